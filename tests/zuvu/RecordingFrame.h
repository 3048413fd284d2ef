// A frame for the news document without a display: it records what the
// document sends, shows and tells the views, and answers the dialogs from
// the answers a test queued (Cancel when none is left). A send goes to the
// optional sink as well (a real Lookup connection in end-to-end tests).
#pragma once

#include "zuvu/engine/ZuvuFrameLink.h"
#include "zuvu/engine/ZuvuHeadline.h"

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace twtest {

struct RecordingFrame : tw::zuvu::IZuvuFrame {
    struct Sent {
        std::string line;
        bool counted;
    };
    std::vector<Sent> sent;
    std::vector<std::string> statuses;
    std::vector<std::string> titles;
    std::vector<std::string> messages;
    std::vector<tw::zuvu::CCommunicationObject> hints;
    std::vector<std::pair<std::string, std::string>> alerts; // title, text
    std::deque<std::pair<int, std::string>> symbolAnswers;
    int symbolAsks = 0;
    std::function<bool(const std::string&)> sink;

    bool SendLookupRequest(const std::string& line, bool counted) override
    {
        sent.push_back({line, counted});
        return sink ? sink(line) : true;
    }
    void SetStatusText(const std::string& text) override { statuses.push_back(text); }
    void SetTitleSuffix(const std::string& text) override { titles.push_back(text); }
    int AskPremiumSymbol(std::string& symbol) override
    {
        ++symbolAsks;
        if (symbolAnswers.empty()) {
            return tw::zuvu::kIdCancel;
        }
        auto [result, text] = symbolAnswers.front();
        symbolAnswers.pop_front();
        symbol = text;
        return result;
    }
    int RunSearchDialog(std::string&, std::string&) override { return tw::zuvu::kIdCancel; }
    int MessageBox(const std::string& text, const std::string&, unsigned) override
    {
        messages.push_back(text);
        return tw::zuvu::kIdOk;
    }
    void UpdateAllViews(const tw::zuvu::CCommunicationObject& hint) override { hints.push_back(hint); }
    void ShowAlertWindow(const std::string& title, const std::string& text) override
    {
        alerts.emplace_back(title, text);
    }

    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        for (const auto& s : sent) {
            lines.push_back(s.line);
        }
        return lines;
    }
};

// A configuration of one "All Zuvu" category with the given major types,
// each "CODE" or "CODE:MINOR1:MINOR2".
std::string ConfigXml(const std::vector<std::string>& majors);

} // namespace twtest
