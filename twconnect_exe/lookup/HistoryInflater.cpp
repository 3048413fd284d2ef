#include "twconnect_exe/lookup/HistoryInflater.h"

#include <system_error>

#include <zlib.h>

namespace tw {

namespace {

// Inflates input into output (CHistoryInflater::kOutputSize bytes) through
// a stream ready for a new block; the result is uncompress's for the same
// bytes. One call with all the input and the whole buffer: a block that
// completes leaves no sliding window behind to fill or copy.
int InflateBlock(z_stream& stream, const std::vector<uint8_t>& input, uint8_t* output, size_t& inflated)
{
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = output;
    stream.avail_out = static_cast<uInt>(CHistoryInflater::kOutputSize);
    const int result = inflate(&stream, Z_FINISH);
    inflated = CHistoryInflater::kOutputSize - stream.avail_out;
    if (result == Z_STREAM_END) {
        return Z_OK;
    }
    if (result == Z_NEED_DICT || (result == Z_BUF_ERROR && stream.avail_out != 0)) {
        return Z_DATA_ERROR; // the data stops short or needs what was never sent
    }
    return result; // Z_BUF_ERROR with the buffer full: the block inflates past it
}

} // namespace

CHistoryInflater::~CHistoryInflater()
{
    Stop();
}

void CHistoryInflater::Give(const uint8_t* data, size_t size)
{
    sSlot& slot = m_slots[m_given % kSlots];
    slot.input.assign(data, data + size);
    if (!slot.output) {
        slot.output = std::make_unique<uint8_t[]>(kOutputSize);
    }
    if (!m_worker.joinable()) {
        try {
            m_worker = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            // No thread to be had: this block inflates here and now.
            z_stream stream{};
            slot.result = inflateInit(&stream);
            if (slot.result == Z_OK) {
                slot.result = InflateBlock(stream, slot.input, slot.output.get(), slot.inflated);
                inflateEnd(&stream);
            }
            std::lock_guard lock(m_mutex);
            ++m_given;
            ++m_inflated;
            return;
        }
    }
    {
        std::lock_guard lock(m_mutex);
        ++m_given;
    }
    m_toWorker.notify_one();
}

CHistoryInflater::sBlock CHistoryInflater::WaitOldest()
{
    std::unique_lock lock(m_mutex);
    m_fromWorker.wait(lock, [this] { return m_inflated > m_released; });
    const sSlot& slot = m_slots[m_released % kSlots];
    return {slot.result, slot.output.get(), slot.result == Z_OK ? slot.inflated : 0};
}

void CHistoryInflater::ReleaseOldest()
{
    ++m_released;
}

void CHistoryInflater::Stop()
{
    if (m_worker.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_toWorker.notify_one();
        m_worker.join();
    }
    m_stop = false;
    m_given = m_inflated = m_released = 0;
}

void CHistoryInflater::Run()
{
    // One stream for the worker's life, reset for each block.
    z_stream stream{};
    bool ready = false;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_toWorker.wait(lock, [this] { return m_stop || m_inflated < m_given; });
        if (m_stop) {
            break;
        }
        sSlot& slot = m_slots[m_inflated % kSlots];
        lock.unlock();
        int result = ready ? inflateReset(&stream) : inflateInit(&stream);
        ready = ready || result == Z_OK;
        if (result == Z_OK) {
            result = InflateBlock(stream, slot.input, slot.output.get(), slot.inflated);
        }
        slot.result = result;
        lock.lock();
        ++m_inflated;
        m_fromWorker.notify_one();
    }
    lock.unlock();
    if (ready) {
        inflateEnd(&stream);
    }
}

} // namespace tw
