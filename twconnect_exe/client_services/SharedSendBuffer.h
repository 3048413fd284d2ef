// CSharedSendBuffer: the bytes of lines that several clients of a port send
// alike, held once. A line built for many clients (CQuoteClientCurrent's
// update and summary lines) is copied in once; each client's send queue
// then refers to it by its place (CClientSendQueue), and a client whose
// lines follow one another in the buffer sends them straight from it in one
// piece, so an extra client costs no copy of the line.
//
// Places stay valid while any queue holds a part of the buffer (Hold and
// Release count those queues). Once none does, the buffer is emptied and
// its generation changes: a place noted in an earlier generation is then
// void (a line is placed again when it is next wanted).
//
// Owned by a port's fan-out (CLevel1Fanout), which outlives its clients'
// queues. UI thread only; no locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tw {

class CSharedSendBuffer {
public:
    // Storage kept once the buffer has emptied (a larger burst's is given back).
    static constexpr size_t kKeptBytes = 8u * 1024u * 1024u;

    // Where a line is in the buffer, for the generation it was placed in.
    struct sPlace {
        uint64_t generation = 0; // 0: never placed
        size_t offset = 0;
    };

    CSharedSendBuffer() = default;
    CSharedSendBuffer(const CSharedSendBuffer&) = delete;
    CSharedSendBuffer& operator=(const CSharedSendBuffer&) = delete;

    // The offset of text in the buffer: where place says when it was placed
    // in the current generation, else the text is copied to the end and
    // place notes where.
    [[gnu::always_inline]] size_t Place(std::string_view text, sPlace& place)
    {
        if (place.generation != m_generation) {
            place.generation = m_generation;
            place.offset = m_bytes.size();
            m_bytes.append(text);
        }
        return place.offset;
    }
    const char* Data() const { return m_bytes.data(); }
    size_t Size() const { return m_bytes.size(); }

    // A queue starts or stops referring to the buffer.
    void Hold() { ++m_holders; }
    void Release()
    {
        if (--m_holders == 0) {
            m_bytes.clear();
            ++m_generation;
            if (m_bytes.capacity() > kKeptBytes) {
                std::string().swap(m_bytes);
            }
        }
    }
    size_t Holders() const { return m_holders; }

private:
    std::string m_bytes;
    uint64_t m_generation = 1;
    size_t m_holders = 0;
};

} // namespace tw
