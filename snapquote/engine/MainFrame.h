// CMainFrame: the snapshot quote program's main frame (its logic; the
// window, the grid and the dialogs are in snapquote/ui). It starts
// twconnect, opens the Admin connection and, once the feed is up, the
// Lookup and Level1 connections (asking for the 48 fields of the field
// table); loads one symbol at a time into the Level1 watch and into its
// level 1 store (registered with the framework, which feeds it the 'Q',
// 'P' and 'F' lines); and writes each line the store took for that symbol
// into its sheet as the store's notice comes, keeping the tick history and
// the ribbon's exchange text. A 'P' line before twconnect confirmed the
// field list shows the configuration box, once.
//
// The frame owns the sheet and the store; the UI, when set, must outlive
// its use here. UI thread only.
#pragma once

#include "client_framework/KorvexMainFrame.h"
#include "client_framework/LookupSystemInfo.h"
#include "client_framework/marketdata/L1DataStore.h"
#include "snapquote/engine/SnapSheet.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tw::snapquote {

// Ribbon, popup and frame commands.
namespace cmd {
inline constexpr uint32_t kColors = 32769;
inline constexpr uint32_t kExchangeFormatting = 32773;
inline constexpr uint32_t kPrint = 32774;
inline constexpr uint32_t kFonts = 45101;
inline constexpr uint32_t kShowStatus = 59393;
} // namespace cmd

// The window size the "-type NoFund" launch gives.
inline constexpr int kNoFundWidth = 475;
inline constexpr int kNoFundHeight = 480;

// What the frame asks of its window beyond the framework's.
class ISnapQuoteUi {
public:
    virtual ~ISnapQuoteUi() = default;
    // The ribbon's exchange label text ("Exchange : <market>").
    virtual void ShowExchange(const std::string& text) = 0;
    // The whole grid repainted now (after clearing it).
    virtual void RepaintGrid() = 0;
};

class CMainFrame : public CKorvexMainFrame, private marketdata::IPaintPoster {
public:
    static constexpr const char* kConfigurationError =
        "The application encountered an error while configuring the connection to Tidewell.\n"
        "Please restart the application.\nIf the error persists, please contact customer service.";
    static constexpr const char* kInvalidSymbol = "Invalid Symbol";
    static constexpr size_t kTickHistoryLength = 10;

    explicit CMainFrame(CKorvexWinAppEx* app);
    ~CMainFrame() override;

    void SetUi(ISnapQuoteUi* ui) { m_ui = ui; }

    int OnCreate() override;
    void RegisterSettings() override;
    void LoadCurrentSymbol() override;
    std::string GetExeName() const override { return "TWSnapQuote.exe"; }
    std::string GetProductTitle() const override { return "Tidewell SnapQuote"; }
    std::string GetWorkspaceCommandLine() const override;
    std::string GetLaunchArguments(const std::string& exeName) const override;
    const ConnectionTable& Connections() const override;

    // The configuration check of a 'P' line (the store has taken its values).
    void OnSummaryMessage(std::string_view line) override;
    // The sheet is live again at the next Level1 line once the feed is back
    // (the links mark it stale from a drop).
    void OnQuoteMessage(std::string_view line) override
    {
        (void)line;
        Links().DataShown();
    }
    void OnFundamentalMessage(std::string_view line) override { OnQuoteMessage(line); }
    void OnSystemMessage(std::string_view line) override;
    // The message pane shows the links' "Tidewell Status: ..." text.
    void OnTidewellStatus(const std::string& text) override { SetStatusText(text); }
    void OnNotFoundMessage(std::string_view line) override;
    void OnLookupMessage(std::string_view line) override;

    // "Use Exchange Formatting": turned over, the values cleared and the
    // symbol watched again so fresh lines fill the grid.
    void ToggleExchangeFormatting();
    // New colours: stored, and every cell gets the foreground and background.
    void SetColors(const sSnapColors& colors);
    void ClearAllValues();

    CSnapSheet& Sheet() { return m_sheet; }
    const CSnapSheet& Sheet() const { return m_sheet; }
    const std::string& CurrentSymbol() const { return m_currentSymbol; }
    const std::string& TickHistory() const { return m_tickHistory; }
    bool FieldListConfirmed() const { return m_fieldsConfirmed; }
    const std::string& ExchangeText() const { return m_exchangeText; }
    // The listed market's short name for a feed id; empty outside 0..255.
    virtual std::string ListedMarketName(int id);

private:
    // The store's notice: the record's last line goes into the sheet at
    // once (the tick history takes each line in turn).
    void PostPaint(marketdata::WindowHandle window, int kind, std::uint32_t hash) override;
    void ApplyLevel1Fields(const std::vector<std::string_view>& fields);
    void ApplyFundamentalFields(const std::vector<std::string_view>& fields);
    // The shown text of a level 1 field written in a form of its own (the
    // changes and percentages; empty for any other field).
    const std::string& Shown(size_t field, std::string_view text, int precision);
    bool IsCurrentSymbol(std::string_view symbol) const;

    // The store sends nothing: the symbol's watch goes through the frame's
    // watch queue.
    class CNoSendConnection final : public marketdata::IClientConnection {
    public:
        long Send(std::string_view text) override { return static_cast<long>(text.size()); }
    };
    static constexpr marketdata::WindowHandle kSheetWindow = 1;

    CNoSendConnection m_storeConnection;
    marketdata::NoReferenceNames m_names; // market names come from the frame's own table
    marketdata::CL1DataStore m_level1{*this, m_names};

    ISnapQuoteUi* m_ui = nullptr;
    CListedMarkets m_listedMarkets;
    CSnapSheet m_sheet;
    std::string m_currentSymbol;
    std::string m_tickHistory;
    std::string m_exchangeText;
    bool m_fieldsConfirmed = false;
    std::vector<std::string_view> m_lineFields; // the line being written, kept for its capacity
    // A formatted field's last text and precision, and what they showed as.
    struct sShown {
        bool made = false;
        int precision = 0;
        std::string text;
        std::string value;
    };
    std::array<sShown, kFieldCount> m_shown;
};

} // namespace tw::snapquote
