// CMainFrame: the market depth program's main frame (its logic; the window
// is the framework's frame window with the panes of market_depth/ui). It
// starts twconnect, opens the Admin connection (protocol "6.0") and, once
// the feed is up, the Lookup, MarketDepth (Level2 port) and Level1
// connections; registers its level 1 and level 2 stores with the
// framework's line step (quotes, summaries, fundamentals, regionals and
// time lines reach them there) and routes the depth lines to the intake; loads a symbol into the level 1 watch and, once
// its fundamentals tell the security type, into the depth watch; and turns
// the stores' paint notices into updates of its two documents, which the
// window's panes show.
//
// The stores post their notices here; the frame delivers them from the
// event loop after the line that caused them. The frame owns the stores,
// the intake, the settings object and the documents; the window, when set,
// must outlive its use here. UI thread only.
#pragma once

#include "client_framework/KorvexMainFrame.h"
#include "client_framework/LookupSystemInfo.h"
#include "client_framework/marketdata/L1DataStore.h"
#include "market_depth/engine/DepthIntake.h"
#include "market_depth/engine/DepthReport.h"
#include "market_depth/engine/L2Settings.h"

#include <memory>
#include <string>
#include <vector>

namespace tw::market_depth {

// Document update hints.
inline constexpr int kHintData = 0;
inline constexpr int kHintSort = 2;
inline constexpr int kHintPriceBars = 32787;
inline constexpr int kHintSizeBars = 32788;
inline constexpr int kHintAutosize = 32802;
inline constexpr int kHintHighlight = 32805;

// Ribbon and popup commands.
namespace cmd {
inline constexpr uint32_t kSettings = 32815, kSettingsPopup = 32782;
inline constexpr uint32_t kPrint = 32821, kPrintPopup = 32789;
inline constexpr uint32_t kSave = 32822, kSavePopup = 32780;
inline constexpr uint32_t kDepthLevels = 32826;
inline constexpr uint32_t kShowStatus = 59393;
inline constexpr uint32_t kLevel1 = 32817, kLevel1Popup = 32784;
inline constexpr uint32_t kLevel2 = 32825, kLevel2Popup = 32785;
inline constexpr uint32_t kTimeAndSales = 32818, kTimeAndSalesPopup = 32786;
inline constexpr uint32_t kOrders = 32829, kOrdersPopup = 32828;
inline constexpr uint32_t kTrackMMID = 32819, kTrackMMIDPopup = 32805;
inline constexpr uint32_t kAutosize = 32816, kAutosizePopup = 32802;
inline constexpr uint32_t kPriceBars = 32823, kPriceBarsPopup = 32787;
inline constexpr uint32_t kSizeBars = 32824, kSizeBarsPopup = 32788;
} // namespace cmd

// The depth levels the ribbon edit accepts.
inline constexpr int kMinDepthLevels = 5;
inline constexpr int kMaxDepthLevels = 10000;

// A document: the symbol registered with its store, and the window
// registered for it (always the frame's).
struct sDocument {
    std::string Symbol;
    marketdata::WindowHandle Window = 0;
};

// What the frame asks of its window.
class IMarketDepthUi {
public:
    virtual ~IMarketDepthUi() = default;
    // An update of every pane on the level 1 / level 2 document.
    virtual void UpdateLevel1Document(int hint) = 0;
    virtual void UpdateLevel2Document(int hint) = 0;
    // Tears the panes down and builds them again from the settings.
    virtual void RebuildPanes() = 0;
    // Hands a level to the orders at level pane, when one is shown.
    virtual void ShowOrdersAtLevel(const std::string& symbol, char side, double price, int precision) = 0;
};

class CMainFrame : public CKorvexMainFrame, private marketdata::IPaintPoster {
public:
    static constexpr const char* kAdminProtocol = "6.0";
    static constexpr marketdata::WindowHandle kFrameWindow = 1;
    // Trades kept per level 1 record.
    static constexpr int kTradesKept = 1000;

    explicit CMainFrame(CKorvexWinAppEx* app);
    ~CMainFrame() override;

    void SetUi(IMarketDepthUi* ui) { m_ui = ui; }

    int OnCreate() override;
    void LoadCurrentSymbol() override;
    std::string GetExeName() const override { return "TWMarketDepth.exe"; }
    std::string GetWorkspaceCommandLine() const override;
    std::string GetLaunchArguments(const std::string& exeName) const override;
    std::string GetProductTitle() const override { return "Tidewell Market Depth"; }
    void RegisterSettings() override;
    const ConnectionTable& Connections() const override;
    void OnReconnected() override;
    // The book and quote shown are live again at the next data line once the
    // feed is back (the links mark them stale from a drop).
    void OnQuoteMessage(std::string_view line) override
    {
        (void)line;
        Links().DataShown();
    }
    void OnSummaryMessage(std::string_view line) override { OnQuoteMessage(line); }

    // Depth lines are taken from the MarketDepth connection only.
    void FromDepth(std::string_view line, void (CDepthIntake::*handler)(std::string_view))
    {
        if (Links().LineFrom(kMarketDepthConnection)) {
            Links().DataShown();
            (m_intake.*handler)(line);
        }
    }
    void OnMessage3(std::string_view line) override { FromDepth(line, &CDepthIntake::OnOrderMessage); }
    void OnMessage4(std::string_view line) override { FromDepth(line, &CDepthIntake::OnOrderMessage); }
    void OnMessage6(std::string_view line) override { FromDepth(line, &CDepthIntake::OnOrderMessage); }
    void OnMessage5(std::string_view line) override { FromDepth(line, &CDepthIntake::OnOrderDelete); }
    void OnMessage7(std::string_view line) override { FromDepth(line, &CDepthIntake::OnLevelMessage); }
    void OnMessage8(std::string_view line) override { FromDepth(line, &CDepthIntake::OnLevelMessage); }
    void OnMessage9(std::string_view line) override { FromDepth(line, &CDepthIntake::OnLevelDelete); }
    void OnMessageM(std::string_view line) override { FromDepth(line, &CDepthIntake::OnMarketMakerLine); }
    void OnMessageLowerQ(std::string_view line) override { FromDepth(line, &CDepthIntake::OnDepthNotFound); }
    void OnSystemMessage(std::string_view line) override;
    // The message pane shows the links' "Tidewell Status: ..." text.
    void OnTidewellStatus(const std::string& text) override { SetStatusText(text); }
    void OnLookupMessage(std::string_view line) override;

    // --- commands ---
    // A boolean setting turned over; "ShowTimeAndSales" and
    // "ShowOrdersAtLevel" turn each other off.
    void Toggle(const std::string& key);
    // Runs a ribbon or popup command; false for an id that is not the frame's.
    bool OnCommand(uint32_t id);
    // The check mark of a toggle command; false for others.
    bool IsChecked(uint32_t id) const;
    // The "Depth Levels" edit left with a text: a whole number from 5 to
    // 10000 becomes "MaxDepthLevels" and restarts the depth watch; anything
    // else is refused (false) and the edit shows the setting again.
    bool OnDepthLevelsEdited(const std::string& text);

    // --- documents and stores ---
    const sDocument& L1Document() const { return m_l1Doc; }
    const sDocument& L2Document() const { return m_l2Doc; }
    bool DepthWatchStarted() const { return m_depthWatchStarted; }
    marketdata::CL1DataStore& Level1Store() { return m_level1; }
    marketdata::CL2DataStore& Level2Store() { return m_level2; }
    CDepthIntake& Intake() { return m_intake; }
    CDepthBook* CurrentBook() const { return m_intake.FindSymbol(m_l2Doc.Symbol); }
    CL2Settings& Settings() { return m_settings; }
    // What the report and the export read of the symbol on display.
    sDepthSources Sources() const { return {m_level1, m_level2, m_intake}; }
    // The print command: the report of "CurrentSymbol" through the
    // printer; a box when its file cannot be made or written.
    CL2ReportPrinter::Result PrintReport(IReportPrinter& printer);
    // The system colours the colour defaults stand on (the window's).
    void SetSystemColors(const sSystemColors& colors) { m_systemColors = colors; }

    // The paint notice ("TWDOCS PAINT MSG") as the frame handles it.
    void OnPaintMessage(int kind, std::uint32_t hash);
    // Handles the notices posted so far (the event loop calls it before it
    // sleeps).
    void DeliverPaintNotices();
    void ShowOrdersAtLevel(const std::string& symbol, char side, double price, int precision);
    // An update of every pane of a document.
    void UpdateLevel1(int hint);
    void UpdateLevel2(int hint);

private:
    void PostPaint(marketdata::WindowHandle window, int kind, std::uint32_t hash) override;
    void SetDepthSymbol(const std::string& symbol, std::uint8_t kind);

    struct sNotice {
        int kind;
        std::uint32_t hash;
        bool operator==(const sNotice&) const = default;
    };

    IMarketDepthUi* m_ui = nullptr;
    CListedMarkets m_listedMarkets;
    CSecurityTypes m_securityTypes;
    std::unique_ptr<marketdata::IReferenceNames> m_names;
    // What the stores ask while a connection still connects waits for it.
    CFrameConnection m_level1Connection;
    CFrameConnection m_depthConnection;
    marketdata::CL1DataStore m_level1;
    marketdata::CL2DataStore m_level2;
    CDepthIntake m_intake;
    CL2Settings m_settings;
    sSystemColors m_systemColors;
    sDocument m_l1Doc;
    sDocument m_l2Doc;
    bool m_depthWatchStarted = false;
    // The frames whose notices wait for the loop's before-sleep hook.
    static std::vector<CMainFrame*>& WaitingFrames();
    static void DeliverWaitingFrames();

    std::vector<sNotice> m_notices;
    bool m_deliveryArmed = false;
};

} // namespace tw::market_depth
