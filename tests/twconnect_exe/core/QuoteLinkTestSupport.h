// Helpers of the quote link tests: an in-memory capture of every log
// category, an observer that records what the link tells it, and a pump
// that drives the test thread's event loop and polls the link as the main
// dialog's timer does.
#pragma once

#include "common/LogCategories.h"
#include "tests/support/LogCapture.h"
#include "twconnect_exe/core/QuoteServer.h"
#include "twconnect_exe/shell/ClientGreeting.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/spdlog.h>

namespace qltest {

using namespace std::chrono_literals;

using twtest::LogCapture;

// Records the link's calls. OnServerConnected runs the opening sequence a
// client manager sends (login string, then the opening commands).
class RecordingObserver : public tw::CQuoteServerObserver {
public:
    struct sSeen {
        std::string line;
        char letter = 0;
        bool quiet = false;
        std::string symbol; // of the record lent with the line; empty when none
    };

    explicit RecordingObserver(tw::CQuoteServer& link, bool level2 = false) : m_link(link), m_level2(level2) {}

    void OnServerMessage(tw::sQuoteServerMessage& message, bool quiet) override
    {
        seen.push_back({message.Line, message.Letter, quiet, message.Record ? message.Record->KeyData.Symbol : ""});
        if (onMessage) {
            onMessage(message);
        }
    }
    void OnServerConnected() override
    {
        ++connected;
        if (!openingSequence) {
            return;
        }
        if (m_level2) {
            m_link.SendLoginString(tw::kServerLevel2);
            m_link.SelectLevel2();
            m_link.ZuvuOff();
            m_link.RequestLZ4();
            m_link.RequestSon();
        } else {
            m_link.SendLoginString(tw::kServerLevel1);
            m_link.ZuvuOff();
            m_link.RequestAll();
            m_link.RequestLZ4();
            m_link.RequestSon();
        }
    }
    void OnServerDisconnected() override { ++disconnected; }
    // The lines seen by each end of a read.
    void OnLinesRead() override { readEnds.push_back(seen.size()); }
    // Each hint that a record's line is a read's last: the lines seen
    // before it and the symbol, "2:ABC".
    void OnLastLineAhead(const tw::sSymbolData* record) override
    {
        lastLineHints.push_back(std::to_string(seen.size()) + ":" + record->KeyData.Symbol);
    }
    void OnStreamStart() override
    {
        ++streamStarts;
        if (onStreamStart) {
            onStreamStart();
        }
    }

    std::vector<std::string> Lines() const
    {
        std::vector<std::string> out;
        for (const auto& s : seen) {
            out.push_back(s.line);
        }
        return out;
    }
    std::vector<std::string> LinesStartingWith(std::string_view prefix) const
    {
        std::vector<std::string> out;
        for (const auto& s : seen) {
            if (s.line.starts_with(prefix)) {
                out.push_back(s.line);
            }
        }
        return out;
    }

    std::vector<sSeen> seen;
    int connected = 0;
    int disconnected = 0;
    std::vector<size_t> readEnds;
    std::vector<std::string> lastLineHints;
    int streamStarts = 0;
    bool openingSequence = true;
    std::function<void(tw::sQuoteServerMessage&)> onMessage;
    std::function<void()> onStreamStart;

private:
    tw::CQuoteServer& m_link;
    bool m_level2;
};

// Pumps the loop and polls the link (as the main dialog's timer does) until
// pred holds or the limit passes.
template <typename Pred>
bool PumpUntil(tw::CEventLoop& loop, tw::CQuoteServer& link, Pred pred, std::chrono::milliseconds limit = 5s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        loop.PumpOnce(2ms);
        link.ReceivePending();
    }
    return true;
}

inline void PumpFor(tw::CEventLoop& loop, tw::CQuoteServer& link, std::chrono::milliseconds span)
{
    PumpUntil(loop, link, [] { return false; }, span);
}

} // namespace qltest
