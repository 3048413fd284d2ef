// What the end-to-end tests of the watchlist engine put between the engine
// and the real connection manager: a connection on a real socket that keeps
// what it sent, and a poster that marks paint notices in the document as
// the frame does.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/Process.h"
#include "watchlist/engine/WatchlistDoc.h"

namespace tw::watchlist::test {

class SocketConnection : public IClientConnection {
public:
    twtest::LineClient client;
    std::vector<std::string> sent;
    long Send(std::string_view text) override
    {
        sent.emplace_back(text);
        return client.Send(std::string(text)) ? static_cast<long>(text.size()) : -1;
    }
};

class MarkingPoster : public IPaintPoster {
public:
    CWatchlistDoc* doc = nullptr;
    void PostPaint(WindowHandle, int, std::uint32_t hash) override
    {
        if (doc != nullptr) {
            doc->Live().MarkSymbolChanged(hash);
        }
    }
};

} // namespace tw::watchlist::test
