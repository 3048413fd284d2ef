// CWaitCursor: the wait cursor for as long as the object lives (a long
// write or print), restored when it goes. UI thread only.
#pragma once

#include <QApplication>

namespace tw {

class CWaitCursor {
public:
    CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CWaitCursor() { QApplication::restoreOverrideCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

} // namespace tw
