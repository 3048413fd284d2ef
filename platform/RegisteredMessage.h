// Registered messages between the programs of one user: the stand-in for
// registering a window message by name and broadcasting it to every
// top-level window.
//
// RegisterWindowMessage gives each name one id (from 0xC000 up), the same in
// every process of the user: the names live in a table file in the user's
// runtime folder, extended under an exclusive file lock. Names compare
// without regard to ASCII case.
//
// A program that wants to receive broadcasts owns a CMessageBroadcastReceiver
// on its UI thread's event loop: it binds a Unix datagram socket named after
// the process id in the runtime folder's "messages" folder and posts every
// message that arrives to that loop (message id, wParam, lParam), where the
// loop's message handler sees it like any posted message.
//
// BroadcastMessage sends one datagram to every receiver socket in that
// folder (the caller's own included, as a broadcast reaches its sender's
// windows too) without waiting: a receiver whose queue is full misses the
// message, and the socket of a process that is gone is removed. Only ids of
// registered messages are delivered; anything else arriving is dropped. The folder
// is private to the user (mode 0700), so only the user's programs take part.
#pragma once

#include "platform/EventLoop.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tw {

inline constexpr uint32_t kFirstRegisteredMessage = 0xC000;
inline constexpr uint32_t kLastRegisteredMessage = 0xFFFF;

// The id of the name, registering it on first use; 0 when the name is empty
// or longer than 255 bytes, holds a line end, or the table cannot be used.
uint32_t RegisterWindowMessage(std::string_view name);

// The folder of the receivers' sockets (created private on demand by users).
std::string MessageSocketFolder();

// Sends the message to every receiver of the user; the number of receivers
// reached (-1 when the folder cannot be read).
int BroadcastMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

class CMessageBroadcastReceiver : private CFdHandler {
public:
    // Bounds the datagrams taken in one readiness event.
    static constexpr int kMaxPerEvent = 64;

    CMessageBroadcastReceiver();
    ~CMessageBroadcastReceiver();
    CMessageBroadcastReceiver(const CMessageBroadcastReceiver&) = delete;
    CMessageBroadcastReceiver& operator=(const CMessageBroadcastReceiver&) = delete;

    // Binds the socket and registers it with the loop (owner thread only).
    // False when either fails; then nothing is received.
    bool Start(CEventLoop& loop);
    void Stop();
    bool IsStarted() const { return m_fd >= 0; }
    const std::string& SocketPath() const { return m_path; }

private:
    void OnFdEvents(uint32_t events) override;
    void OnLoopClosing() override;

    CEventLoop* m_loop = nullptr;
    int m_fd = -1;
    std::string m_path;
};

} // namespace tw
