// CStaleValues: whether the values a display program shows are stale.
// From a drop (twconnect or the vendor's feed went) until the program's
// next data line the window carries its stale mark; the first data line
// takes it away, and every later one costs one test of a flag. The window
// may be null (tests without one); it must outlive the calls that get it.
// UI thread only.
#pragma once

#include "client_framework/KorvexFrameWindow.h"

namespace tw {

class CStaleValues {
public:
    // The values shown stopped being live.
    void Drop(IKorvexFrameWindow* window)
    {
        m_stale = true;
        if (window != nullptr) {
            window->ShowValuesStale(true);
        }
    }
    // A data line came: the values are live again.
    void Data(IKorvexFrameWindow* window)
    {
        if (m_stale) {
            m_stale = false;
            if (window != nullptr) {
                window->ShowValuesStale(false);
            }
        }
    }
    bool IsStale() const { return m_stale; }

private:
    bool m_stale = false;
};

} // namespace tw
