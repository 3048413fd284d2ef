// CHistoryProgramFrame: what the frames of the two history programs (charts,
// time and sales) share. At creation it clears the current symbol, makes
// the view, starts twconnect and opens the Admin connection; once the feed
// is connected it opens the Lookup connection and the Level1 connection
// selecting the 24 history fields, and once twconnect is connected to the
// vendor it applies the command line's -symbol, -type and -interval. It
// loads the current symbol (title, symbol box, recent symbols, Level1
// watch), answers the symbol, data type and interval combos, gives
// workspaces their command line and sibling programs their arguments, sends
// history requests on the Lookup connection - kept on a connection that is
// still connecting and sent right after its own lines - and hands the
// program's history session its reply lines and Level1 lines.
//
// Each program names its settings, its combo ids and its status pane
// (sHistoryFrameTraits) and fills in the hooks below. The ribbon's
// combos are reached through IHistoryRibbon (the window gives one; tests may
// give none); it must outlive its use here. UI thread only.
#pragma once

#include "client_framework/HistoryRequestLines.h"
#include "client_framework/HistorySession.h"
#include "client_framework/KorvexMainFrame.h"
#include "client_framework/SettingsTable.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tw {

struct ProgramConstants;

// The ribbon combos a history frame reads and selects, by command id.
class IHistoryRibbon {
public:
    virtual ~IHistoryRibbon() = default;
    virtual bool HasCombo(uint32_t id) const = 0;
    // The text of item index; empty when the combo or item is missing.
    virtual std::string ComboItemText(uint32_t id, int index) const = 0;
    // Selects the item with the text; its index, or -1 when none has it.
    virtual int SelectComboText(uint32_t id, const std::string& text) = 0;
    virtual void SelectComboIndex(uint32_t id, int index) = 0;
    virtual std::string SymbolComboText() const = 0;
    virtual void RecalcLayout() {}
    // Shows the data settings pop-up.
    virtual void ShowDataSettings() {}
};

// Settings of the program's table the history frame reads and writes.
struct sHistoryFrameSettings {
    const CTextSetting* currentSymbol;
    const CTextSetting* symbols;       // the symbol box's recent symbols
    const CIntSetting* dataType;
    const CIntSetting* intervalIndex;
};

struct sHistoryFrameTraits {
    const char* exeName;              // the program's entry in the program table
    sHistoryFrameSettings settings;
    uint32_t dataTypeComboId;
    uint32_t intervalComboId;
    uint32_t statusPaneId;        // where "Symbol ... has no results..." goes
};

class CHistoryProgramFrame : public CKorvexMainFrame {
public:
    CHistoryProgramFrame(CKorvexWinAppEx* app, sHistoryFrameTraits traits);

    void SetRibbon(IHistoryRibbon* ribbon) { m_ribbon = ribbon; }
    const sHistoryFrameSettings& HistorySettings() const { return m_traits.settings; }

    int OnCreate() override;
    std::string GetExeName() const override;
    std::string GetProductTitle() const override;
    // "-symbol <current symbol>", or nothing without one.
    std::string GetLaunchArguments(const std::string& exeName) const override;
    void OnSystemMessage(std::string_view line) override;
    void OnLookupMessage(std::string_view line) override;
    // A Level1 line once the feed is back makes the values shown live again.
    void OnQuoteMessage(std::string_view line) override
    {
        Links().DataShown();
        OnLevel1Update(line);
    }
    void OnSummaryMessage(std::string_view line) override
    {
        Links().DataShown();
        OnLevel1Update(line);
    }
    void OnFundamentalMessage(std::string_view line) override
    {
        Links().DataShown();
        OnLevel1Update(line);
    }
    void OnConnectionClosed(int index) override;
    const ConnectionTable& Connections() const override;
    uint32_t FeedStatusPane() const override { return m_traits.statusPaneId; }
    void OnNotFoundMessage(std::string_view line) override;
    void LoadCurrentSymbol() override;
    void OnRibbonComboSelection(uint32_t comboId, int index) override;
    std::optional<std::string> PickedSymbol(int index) const override;
    std::string GetWorkspaceCommandLine() const override;

    void ApplyCommandLineRequest();
    // Watches the history's symbol on Level1. The frame remembers it, so
    // the unwatch goes out once however many steps of a reload ask for it.
    void WatchHistorySymbol(const std::string& symbol);
    // Ends the history's Level1 watch, when there is one.
    void UnwatchHistorySymbol();

    // Selects the stored data type and interval in their combos.
    void ShowRequestSettingsInRibbon();

    // Ribbon commands.
    void OnMoreDataSettings();
    void OnSymbolCombo();
    void OnInterval(int index);
    virtual void OnDataType(int value) = 0;
    // The data settings pop-up closed with changed request settings, or
    // with only display settings changed.
    virtual void OnRequestSettingsChanged() = 0;
    virtual void OnDisplaySettingsChanged() = 0;

    // The view, made during OnCreate after the settings are registered
    // (false fails the creation).
    std::function<bool()> MakeView;

protected:
    virtual CHistorySession& HistorySession() = 0;
    // A Level1 'Q', 'P' or 'F' line.
    virtual void OnLevel1Update(std::string_view line) = 0;
    // At creation, before the view: settings every start resets besides
    // the current symbol.
    virtual void ResetSettingsAtStart() {}
    // At creation, once the view is made: the program's status panes.
    virtual void AddStatusPanes() {}
    // twconnect is connected to the vendor, before the command line's request.
    virtual void OnTidewellConnected() {}
    // A Lookup line that is neither a symbol search result nor history.
    virtual void OnOtherLookupLine(std::string_view line) { (void)line; }
    // The Lookup connection is gone (after the session has been told).
    virtual void OnLookupLost() {}

    // Sends a request line on the Lookup connection. On a connection still
    // connecting the line is kept and goes out after the connection's own
    // lines; the connection keeps one such line, so a line kept earlier is
    // replaced and OnLookupRequestWithdrawn says so. False when there is no
    // connection or the send failed.
    bool SendLookupRequest(const std::string& line);

    // Empties the history store.
    virtual void ClearHistory() = 0;
    // The data type was set from the command line: the request kind (and
    // whatever else depends on the data type) follows it.
    virtual void OnCommandLineDataType() = 0;
    // Hands the current symbol to the view, when there is one.
    virtual void LoadSymbolIntoView(const std::string& symbol) = 0;
    // A request kept on a connecting connection was replaced unsent.
    virtual void OnLookupRequestWithdrawn() { HistorySession().OnRequestWithdrawn(); }

    IHistoryRibbon* m_ribbon = nullptr;

private:
    const sHistoryFrameSettings& S() const { return m_traits.settings; }
    const ProgramConstants& Program() const;

    sHistoryFrameTraits m_traits;
    bool m_requestKept = false; // a request waits for the Lookup connection
    std::string m_historyWatch; // the symbol the history watches on Level1
};

} // namespace tw
