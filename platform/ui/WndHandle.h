// Window handles: a number for every window that takes messages, and the
// two ways of handing it one. PostMessage queues the message on the UI
// thread's Qt loop and returns at once (any thread); SendMessage calls the
// window's procedure and returns its result (on the UI thread directly,
// from another thread by waiting for the UI thread to run it).
//
// Handles are never reused while the process runs. A message to a handle
// whose window is gone, also one posted before the window went and not yet
// delivered, is dropped (PostMessage then returns false, or the message
// simply never arrives; SendMessage returns 0).
#pragma once

#include <cstdint>
#include <functional>

class QObject;

namespace tw {

using HWND = uintptr_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

using WindowProcedure = std::function<LRESULT(uint32_t message, WPARAM wParam, LPARAM lParam)>;

// Gives a window its handle: context is the Qt object whose thread runs the
// procedure and whose destruction ends the handle as well.
HWND RegisterWindowHandle(QObject* context, WindowProcedure procedure);
// Ends the handle at once (the window's destructor calls it).
void UnregisterWindowHandle(HWND hwnd);
bool IsWindow(HWND hwnd);

bool PostMessage(HWND hwnd, uint32_t message, WPARAM wParam = 0, LPARAM lParam = 0);
LRESULT SendMessage(HWND hwnd, uint32_t message, WPARAM wParam = 0, LPARAM lParam = 0);

} // namespace tw
