/*
 * Maps handle numbers to a Qt object and a procedure, and runs the procedure on that object's
 * thread. Posting and sending both look the handle up first and again in Deliver, since the window
 * may be unregistered while a call waits in the queue. One mutex guards the table and the handle
 * counter, and it is released before a procedure runs, so a procedure may itself post, send or
 * unregister.
 */
#include "platform/ui/WndHandle.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <map>
#include <memory>
#include <mutex>

namespace tw {

namespace {

// The QPointer turns null when the object is deleted. The procedure is shared so that a copied
// entry keeps it alive even if the handle is unregistered during the call.
struct sWindowEntry {
    QPointer<QObject> context;
    std::shared_ptr<WindowProcedure> procedure;
};

std::mutex g_mutex;
std::map<HWND, sWindowEntry> g_windows;
HWND g_nextHandle = 0x10000;

// The window's entry when it still exists.
bool Find(HWND hwnd, sWindowEntry& entry)
{
    std::lock_guard lock(g_mutex);
    const auto it = g_windows.find(hwnd);
    if (it == g_windows.end() || it->second.context.isNull()) {
        return false;
    }
    // Copied under the lock, so the caller can use the entry after the table has changed.
    entry = it->second;
    return true;
}

LRESULT Deliver(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    sWindowEntry entry;
    if (!Find(hwnd, entry)) {
        return 0;
    }
    return (*entry.procedure)(message, wParam, lParam);
}

} // namespace

HWND RegisterWindowHandle(QObject* context, WindowProcedure procedure)
{
    if (!context || !procedure) {
        return 0;
    }
    std::lock_guard lock(g_mutex);
    const HWND hwnd = g_nextHandle++;
    g_windows[hwnd] = {QPointer<QObject>(context), std::make_shared<WindowProcedure>(std::move(procedure))};
    // A context destroyed without unregistering still ends the handle.
    QObject::connect(context, &QObject::destroyed, [hwnd] { UnregisterWindowHandle(hwnd); });
    return hwnd;
}

void UnregisterWindowHandle(HWND hwnd)
{
    // Erasing an unknown handle does nothing, so a window may unregister itself and have its
    // destroyed signal do so again.
    std::lock_guard lock(g_mutex);
    g_windows.erase(hwnd);
}

bool IsWindow(HWND hwnd)
{
    sWindowEntry entry;
    return Find(hwnd, entry);
}

bool PostMessage(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    sWindowEntry entry;
    if (!Find(hwnd, entry)) {
        return false;
    }
    // Queued on the context: Qt drops the call when the context is deleted
    // first, and Deliver looks the handle up again for one unregistered since.
    return QMetaObject::invokeMethod(
        entry.context.data(), [hwnd, message, wParam, lParam] { Deliver(hwnd, message, wParam, lParam); },
        Qt::QueuedConnection);
}

LRESULT SendMessage(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    sWindowEntry entry;
    if (!Find(hwnd, entry)) {
        return 0;
    }
    // A blocking queued call to the current thread would deadlock, so the procedure is called
    // directly here.
    if (entry.context->thread() == QThread::currentThread()) {
        return Deliver(hwnd, message, wParam, lParam);
    }
    LRESULT result = 0;
    // Capturing by reference works because this thread blocks until the call has run. The result
    // stays 0 when the call is not delivered.
    QMetaObject::invokeMethod(
        entry.context.data(), [&] { result = Deliver(hwnd, message, wParam, lParam); },
        Qt::BlockingQueuedConnection);
    return result;
}

} // namespace tw
