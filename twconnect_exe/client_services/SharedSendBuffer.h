// CSharedSendBuffer: the bytes of lines that several clients of a port send
// alike, held once. A line built for many clients (CQuoteClientCurrent's
// update and summary lines) is copied in once; each client's send queue
// then refers to it by its block and offset (CClientSendQueue), and sends
// it straight from there, also when its socket is full and the line waits:
// an extra client costs no copy of the line.
//
// The bytes sit in blocks of kBlockBytes (a longer line gets a block of its
// own size). Lines go to the end of the current block; a queue holds each
// block it refers to (Hold/Release). A block no queue holds any more is
// emptied and used again: the current block at once (so a round whose
// clients all sent everything starts the next one at the block's start),
// a full one kept as a spare (up to kSpareBlocks) or freed. So the buffer
// holds what the slowest client has yet to send, which its queue limit
// bounds, and a block more.
//
// A line's place (sPlace) holds while the block it went to is the current
// one and was not emptied since: a line is found again by the clients of
// one vendor line, and placed anew when it is wanted later.
//
// Owned by a port's fan-out (CLevel1Fanout), which outlives its clients'
// queues. UI thread only; no locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace tw {

class CSharedSendBuffer {
public:
    static constexpr size_t kBlockBytes = 256u * 1024u;
    // Emptied full blocks kept for reuse; more are freed.
    static constexpr size_t kSpareBlocks = 4;

    struct sBlock {
        std::unique_ptr<char[]> bytes;
        size_t capacity = 0;
        size_t size = 0;
        size_t holders = 0;
        uint64_t generation = 0; // taken anew whenever the block starts empty
    };

    // Where a line is, in the generation of the block it went to.
    struct sPlace {
        uint64_t generation = 0; // 0: never placed
        size_t offset = 0;
    };

    CSharedSendBuffer();
    ~CSharedSendBuffer();
    CSharedSendBuffer(const CSharedSendBuffer&) = delete;
    CSharedSendBuffer& operator=(const CSharedSendBuffer&) = delete;

    // A line's block and its offset there.
    struct sAt {
        sBlock* block;
        size_t offset;
    };
    // The block text is in and its offset there: where place says when it
    // still holds, else the text is copied to the end of the current block
    // and place notes where.
    [[gnu::always_inline]] sAt Place(std::string_view text, sPlace& place)
    {
        if (place.generation == m_current->generation) {
            return {m_current, place.offset};
        }
        return PlaceAnew(text, place);
    }

    // A queue starts or stops referring to a block.
    static void Hold(sBlock* block) { ++block->holders; }
    void Release(sBlock* block)
    {
        if (--block->holders == 0) {
            Unheld(block);
        }
    }

    // ---- for tests and figures ----
    // Bytes in the current block; held blocks besides it.
    size_t CurrentBytes() const { return m_current->size; }
    const char* CurrentData() const { return m_current->bytes.get(); }
    size_t FullBlocks() const { return m_full.size(); }
    // Queues' holds on all blocks together.
    size_t Holders() const;

private:
    sAt PlaceAnew(std::string_view text, sPlace& place);
    void Unheld(sBlock* block);
    void Restart(sBlock& block)
    {
        block.size = 0;
        block.generation = ++m_lastGeneration;
    }
    std::unique_ptr<sBlock> NewBlock(size_t capacity);

    sBlock* m_current = nullptr;
    std::unique_ptr<sBlock> m_currentOwner;
    std::vector<std::unique_ptr<sBlock>> m_full;  // no longer current, still held
    std::vector<std::unique_ptr<sBlock>> m_spare; // emptied, of kBlockBytes
    uint64_t m_lastGeneration = 0;
};

} // namespace tw
