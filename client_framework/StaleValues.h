// CStaleValues: whether the values a display program shows are stale.
// From a drop (twconnect or the vendor's feed went) until the program's
// first data line read while its links are live (twconnect connected, no
// reconnection under way, and the feed up) the window carries its stale
// mark. Lines twconnect sent before the drop can still be read after the
// drop was told: the drop comes on the Admin connection (or as a closed
// connection), the quotes on Level1, which is read on its own. Such a line
// shows nothing live, so it leaves the mark; the first data line after the
// feed is back takes it away, and every later one costs one test of a flag.
//
// The links must outlive it (a frame's member, bound to its Links()). The
// window may be null (tests without one); it must outlive the calls that
// get it. UI thread only.
#pragma once

#include "client_framework/FrameLinks.h"
#include "client_framework/KorvexFrameWindow.h"

namespace tw {

class CStaleValues {
public:
    explicit CStaleValues(const CFrameLinks& links) : m_links(links) {}
    CStaleValues(const CStaleValues&) = delete;
    CStaleValues& operator=(const CStaleValues&) = delete;

    // The values shown stopped being live.
    void Drop(IKorvexFrameWindow* window)
    {
        m_stale = true;
        if (window != nullptr) {
            window->ShowValuesStale(true);
        }
    }
    // A data line came (or a reply the program asked for is complete): the
    // values are live again, unless the links are not.
    void Data(IKorvexFrameWindow* window)
    {
        if (m_stale && m_links.IsLive()) {
            Clear(window);
        }
    }
    // The program shows no value (no symbol, no rows): nothing shown is
    // stale, whatever the state of the links.
    void NothingShown(IKorvexFrameWindow* window)
    {
        if (m_stale) {
            Clear(window);
        }
    }
    bool IsStale() const { return m_stale; }

private:
    void Clear(IKorvexFrameWindow* window)
    {
        m_stale = false;
        if (window != nullptr) {
            window->ShowValuesStale(false);
        }
    }

    const CFrameLinks& m_links;
    bool m_stale = false;
};

} // namespace tw
