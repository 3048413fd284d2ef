// The change notices a history store gives its view: records were appended
// or rewritten, a reply was opened, a reply ended. The store raises them as
// it changes; the view takes them on its timer tick and repaints from them,
// so any number of changes between two ticks cost one repaint, and no view
// polls the reply flag or compares record counts to find out what arrived.
// The notices live with the store, so none is lost when a view goes while a
// reply arrives: the next view starts from the store's state.
//
// Raise runs on whatever thread changes the store; Take on the view's (UI)
// thread.
#pragma once

#include <atomic>

namespace tw {

class CHistoryNotices {
public:
    enum Notice : unsigned {
        kRecordsChanged = 1,
        kReplyOpened = 2,
        kReplyEnded = 4,
    };

    void Raise(Notice notice)
    {
        if (notice == kReplyOpened) {
            // A new reply makes an end not yet taken stale: an end seen with
            // an open in the same take is the new reply's.
            m_pending.fetch_and(~static_cast<unsigned>(kReplyEnded));
        } else if ((m_pending.load(std::memory_order_acquire) & notice) != 0) {
            // Still waiting to be taken (a reply raises this once per
            // record): the take that clears it comes after this change.
            return;
        }
        m_pending.fetch_or(notice);
    }
    // The notices raised since the last take (a mask of Notice), cleared.
    unsigned Take() { return m_pending.exchange(0); }
    // Take, with the reply's open and end applied to the view's replyEnded.
    unsigned Take(bool& replyEnded)
    {
        const unsigned notices = Take();
        if (notices & kReplyOpened) {
            replyEnded = false;
        }
        if (notices & kReplyEnded) {
            replyEnded = true;
        }
        return notices;
    }

private:
    std::atomic<unsigned> m_pending{0};
};

} // namespace tw
