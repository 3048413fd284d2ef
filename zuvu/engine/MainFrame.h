// CMainFrame: the news program's main frame logic. On the framework's
// frame it registers the program's settings, starts twconnect, opens the
// Admin connection and, once the feed is up, Level1 and Lookup; it starts
// the news stream and the configuration request on twconnect's greeting,
// hands configuration, headline and story replies and Level1 news lines to
// the document it owns, counts the headline requests still waiting for
// their end line, and keeps the window placement and font in the registry.
//
// The document reaches the frame through IZuvuFrame; the frame reaches its
// window (views, dialogs, splitter sizes) through IZuvuWindow, which the
// news window sets once it is built. Without one (tests), view hints go
// nowhere, dialogs answer Cancel and boxes take their default answer.
//
// The frame owns the document; the window must outlive its registration.
// UI thread only.
#pragma once

#include "client_framework/KorvexMainFrame.h"
#include "zuvu/engine/FontConfig.h"
#include "zuvu/engine/ZuvuDoc.h"
#include "zuvu/engine/ZuvuFrameLink.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tw::zuvu {

class CZuvuCommandLineInfo;

// What the frame asks of the news window.
class IZuvuWindow {
public:
    virtual void UpdateAllViews(const CCommunicationObject& hint) = 0;
    virtual int AskPremiumSymbol(std::string& symbol) = 0;
    virtual int RunSearchDialog(std::string& symbols, std::string& dates) = 0;
    virtual void ShowAlertWindow(const std::string& title, const std::string& text) = 0;
    // The tree column's width and the list row's height as they are now.
    virtual int TreeWidth() const = 0;
    virtual int ListHeight() const = 0;

protected:
    ~IZuvuWindow() = default;
};

// The stored window placement ("WindowConfig"); complete only when all
// five values of the placement exist.
struct sZuvuWindowConfig {
    bool Complete = false;
    bool AlwaysOnTop = false;
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    uint32_t State = 0; // 2 maximised, 1 minimised, else nothing
};

class CMainFrame : public CKorvexMainFrame, public IZuvuFrame {
public:
    static constexpr const char* kProductId = "TIDEWELL_ZUVU";
    static constexpr const char* kVersion = "1.8.3.0";
    static constexpr const char* kDoneText = "Done retrieving headlines from all sources.";
    static constexpr const char* kNewsOn = "S,NEWSON\r\n";
    static constexpr const char* kConfigRequest = "NCG,x,LConfig\r\n";
    static constexpr const char* kWindowConfigKey = "Software\\Korvex\\KorvexTW\\Applications\\Zuvu\\WindowConfig";

    explicit CMainFrame(CKorvexWinAppEx* app);
    ~CMainFrame() override;

    CZuvuDoc& Document() { return m_document; }
    void SetZuvuWindow(IZuvuWindow* window) { m_zuvuWindow = window; }
    // The command line's keyword (a start-up search instead of headlines).
    void SetCommandLine(const CZuvuCommandLineInfo& info);
    const std::string& CommandLineKeyword() const { return m_keyword; }
    uint32_t OutstandingRequests() const { return m_outstanding; }
    // Whether an earlier run stored the list's height (before this run's
    // settings wrote their defaults).
    bool ListHeightStored() const { return m_listHeightStored; }

    // --- framework hooks ---
    int OnCreate() override;
    std::string GetProductTitle() const override { return CZuvuDoc::kTitle; }
    std::string GetExeName() const override { return "DUVazu.exe"; }
    std::string GetWorkspaceCommandLine() const override;
    void ApplyCommandLinePlacement(const CKorvexCommandLineInfo& info) override;
    void RegisterSettings() override;
    void OnSearchSymbolChosen() override;
    void OnZuvuMessage(std::string_view line) override;
    void OnSystemMessage(std::string_view line) override;
    void OnLookupMessage(std::string_view line) override;
    const ConnectionTable& Connections() const override;
    void OnConnectionClosed(int index) override;
    // The headlines listed are stale from a drop until news comes again
    // once the feed is back: a news line, or the end of the headlines asked
    // for since. twconnect's greeting after the vendor's return (which asks
    // for them) comes on Level1 and can be read up to a status line before
    // the Admin connection says the feed is back; a load asked for on it
    // and ended before that is news all the same, and the list goes live
    // when the feed is told back.
    void OnFeedConnected() override;
    void OnFeedDisconnected() override;
    int MessageBox(const std::string& text, const std::string& caption, unsigned type) override
    {
        return CKorvexMainFrame::MessageBox(text, caption, type);
    }

    // --- IZuvuFrame ---
    bool SendLookupRequest(const std::string& line, bool counted) override;
    void SetStatusText(const std::string& text) override
    {
        m_statusText = text;
        CKorvexMainFrame::SetStatusText(text);
    }
    void SetTitleSuffix(const std::string& text) override { CKorvexMainFrame::SetTitleSuffix(text); }
    int AskPremiumSymbol(std::string& symbol) override;
    int RunSearchDialog(std::string& symbols, std::string& dates) override;
    void UpdateAllViews(const CCommunicationObject& hint) override;
    void ShowAlertWindow(const std::string& title, const std::string& text) override;

    // A headline text "x,<source>,<story id>,<symbols>,<time>,<headline...>"
    // into the document; fewer than five commas: nothing.
    void ParseHeadlineLine(std::string_view text, const std::string& tag);

    // The premium symbol was entered: true when the story shown is a
    // premium story and must be requested again.
    bool OnPremiumSymbolEntered(const std::string& symbol, const std::string& shownKey);
    // The story received last, CR LF lines, for "Save".
    const std::string& SavedStoryText() const { return m_document.GetStoryText(); }
    // Deletes the story page and stores the pane sizes; the window closes after.
    void OnClose();

    static sZuvuWindowConfig LoadWindowConfig();

private:
    bool m_listHeightStored = false;
    // Sends now on a connected socket, else keeps the text as the one the
    // connection sends once it is up. False when the slot is empty.
    bool SendWhenConnected(int index, const std::string& text);
    void OnConfigReply(std::string_view line);
    void OnStoryReply(std::string_view line);
    void OnHeadlineReply(std::string_view line);
    void OnHeadlinesEnd(std::string_view line);
    // The status text still tells of work that has ended (its reply came,
    // or the connection it waited on is gone): it is replaced.
    enum class eWork { Load, Search, Story, Email, Any };
    void EndStatus(eWork work, const std::string& replacement);

    CZuvuDoc m_document;
    IZuvuWindow* m_zuvuWindow = nullptr;
    std::string m_keyword;
    uint32_t m_outstanding = 0;
    // The configuration and the story being received, each with a size
    // limit; past it the rest up to the end line is dropped (logged once
    // per reply).
    static constexpr size_t kMaxConfigBytes = 4 * 1024 * 1024;
    static constexpr size_t kMaxStoryBytes = 1024 * 1024;
    static void AppendBounded(std::string& text, std::string_view part, size_t limit, bool& cut, const char* what);
    std::string m_configText;
    std::string m_storyText;
    // The last status text the document showed.
    std::string m_statusText;
    bool m_configCut = false;
    bool m_storyCut = false;
    bool m_firstLoadDone = false;
    bool m_greetedSinceDrop = false; // a Level1 greeting was read since the last drop
    bool m_loadedSinceDrop = false;  // a load asked for on such a greeting ended
};

} // namespace tw::zuvu
