/*
 * Holds lines that several send queues share, so that each text is copied in once. PlaceAnew
 * appends to the current block and, when the text does not fit, empties that block or moves on to
 * another; Release calls Unheld when a block's last hold ends. The bytes of a held block are never
 * moved or overwritten, since queues still send from them.
 */
#include "twconnect_exe/client_services/SharedSendBuffer.h"

#include <algorithm>
#include <cstring>

namespace tw {

CSharedSendBuffer::CSharedSendBuffer()
{
    m_currentOwner = NewBlock(kBlockBytes);
    m_current = m_currentOwner.get();
}

CSharedSendBuffer::~CSharedSendBuffer() = default;

std::unique_ptr<CSharedSendBuffer::sBlock> CSharedSendBuffer::NewBlock(size_t capacity)
{
    auto block = std::make_unique<sBlock>();
    block->bytes = std::make_unique_for_overwrite<char[]>(capacity);
    block->capacity = capacity;
    // The first generation is 1, so a place with generation 0 never matches a block.
    Restart(*block);
    return block;
}

CSharedSendBuffer::sAt CSharedSendBuffer::PlaceAnew(std::string_view text, sPlace& place)
{
    sBlock* block = m_current;
    if (text.size() > block->capacity - block->size) {
        if (block->holders == 0 && text.size() <= block->capacity) {
            Restart(*block);
        } else {
            // The current block is full while queues still send from it:
            // it stays theirs, and lines go to a fresh one.
            if (block->holders != 0) {
                // A block without holders gets here only when the text is larger than its whole
                // capacity; it is freed when m_currentOwner is assigned below.
                m_full.push_back(std::move(m_currentOwner));
            }
            if (text.size() <= kBlockBytes && !m_spare.empty()) {
                m_currentOwner = std::move(m_spare.back());
                m_spare.pop_back();
                Restart(*m_currentOwner);
            } else {
                m_currentOwner = NewBlock(std::max(kBlockBytes, text.size()));
            }
            block = m_current = m_currentOwner.get();
        }
    }
    std::memcpy(block->bytes.get() + block->size, text.data(), text.size());
    const size_t offset = block->size;
    block->size += text.size();
    place.generation = block->generation;
    place.offset = offset;
    return {block, offset};
}

void CSharedSendBuffer::Unheld(sBlock* block)
{
    if (block == m_current) {
        // Nobody sends from it: the next line starts at its beginning again.
        Restart(*block);
        return;
    }
    const auto it = std::find_if(m_full.begin(), m_full.end(), [block](const auto& b) { return b.get() == block; });
    if (it == m_full.end()) {
        return;
    }
    std::unique_ptr<sBlock> done = std::move(*it);
    *it = std::move(m_full.back());
    m_full.pop_back();
    // PlaceAnew relies on every spare having kBlockBytes. Larger blocks, and those beyond
    // kSpareBlocks, are freed when done goes out of scope.
    if (done->capacity == kBlockBytes && m_spare.size() < kSpareBlocks) {
        m_spare.push_back(std::move(done));
    }
}

size_t CSharedSendBuffer::Holders() const
{
    size_t holders = m_current->holders;
    for (const auto& block : m_full) {
        holders += block->holders;
    }
    return holders;
}

} // namespace tw
