// CMainFrame: the scans program's main frame (its logic; the window, the
// ribbon's controls and the grid are in scans/ui). Beyond the framework's
// connections it asks the scans login server named in twconnect's greeting
// where the scans server is (the login hop), logs in to it on connection
// slot 4 with the login id and the greeting's token, takes the server's
// exchanges, fields and conditions into the ribbon on its time lines,
// starts and stops scans, and hands the result lines to the document,
// whose watch texts it sends on the Level1 connection.
//
// The hop runs on the window's event loop without blocking it; greetings
// that come while one runs make one more hop at its end, for the latest
// login server, however many they are. The scans login waits for the hop.
// A hop that fails before any hop of the run found the scans server ends
// the program with its box; one that fails later (the vendor's link went
// during a session) is told in the status pane and tried again after
// pauses that grow up to kMaxHopRetry. A running scan keeps its rows and is
// started again on the next scans connection, and its symbols are watched
// again on every new Level1 greeting.
//
// The frame owns the document; the UI, when set, must outlive its use
// here. UI thread only.
#pragma once

#include "client_framework/KorvexMainFrame.h"
#include "scans/engine/MarketScanDoc.h"
#include "scans/engine/ScansLoginHop.h"
#include "scans/engine/ScansSettings.h"

#include <chrono>
#include <string>
#include <vector>

namespace tw::scans {

namespace cmd {
inline constexpr uint32_t kStart = 46000, kStop = 46016, kScanType = 46001, kRows = 46002;
// The scan type box's tooltip while a scan runs and the box is greyed.
inline constexpr const char* kScanTypeLockedText = "Stop the scan to change its type";
inline constexpr uint32_t kExchange = 331, kExclude = 332, kNote = 333, kChooseLabel = 334;
inline constexpr uint32_t kAutoSize = 45100, kStatusBar = 59393, kSpacer = 46015;
inline constexpr uint32_t kSaveAs = 57604, kSave = 57603, kPrint = 57607, kPrintDirect = 57608, kPrintPreview = 57609;
// Criterion n (1 to 3): field, condition, value, "and".
inline constexpr uint32_t Field(int n) { return 46003 + 4 * static_cast<uint32_t>(n - 1); }
inline constexpr uint32_t Condition(int n) { return Field(n) + 1; }
inline constexpr uint32_t Value1(int n) { return Field(n) + 2; }
inline constexpr uint32_t Value2(int n) { return Field(n) + 3; }
} // namespace cmd

inline constexpr const char* kScansCategory = "Scans";
inline constexpr const char* kScansUpdateFields =
    "Symbol,Last,Change,Percent Change,Total Volume,Most Recent Trade Size,Bid,Ask,Open,High,Low,Close,Range,Spread,"
    "Volatility";

// What the frame asks of its window.
class IScansUi {
public:
    virtual ~IScansUi() = default;
    // Refills a combo and selects the item equal to selected (when there).
    virtual void FillCombo(uint32_t id, const std::vector<std::string>& items, const std::string& selected) = 0;
    virtual void SelectComboItem(uint32_t id, const std::string& text) = 0;
    virtual void SetEditText(uint32_t id, const std::string& text) = 0;
    // Criterion n shows no value edit (0), "Value" (1) or "Value" and "and" (2).
    virtual void ShowValueEdits(int n, int count) = 0;
    virtual void ShowNote(bool shown) = 0;
    // The grid's selected rows (grid rows; -1 and -1 without a grid).
    virtual void SelectedRows(int& first, int& last) const = 0;
    // A fatal hop error was shown: the window closes.
    virtual void CloseProgram() = 0;
    // The scan's sort column or direction changed: the grid's heading
    // follows at once.
    virtual void SortChanged() {}
};

class CMainFrame : public CKorvexMainFrame {
public:
    static constexpr const char* kVersion = "1.9.3.0";
    static constexpr int kMaxLaunchSymbols = 100;
    // The status once the data connections are up (the greeting came, or
    // a feed that came back found them open still).
    static constexpr const char* kConnectedText = "Tidewell connected.";

    explicit CMainFrame(CKorvexWinAppEx* app);
    ~CMainFrame() override;

    void SetUi(IScansUi* ui) { m_ui = ui; }
    CMarketScanDoc& Document() { return m_doc; }

    int OnCreate() override;
    void RegisterSettings() override;
    std::string GetExeName() const override { return "TWScans.exe"; }
    std::string GetProductTitle() const override;
    std::string GetLaunchArguments(const std::string& exeName) const override;
    void OnRibbonCategoryChanged(const std::string& name) override;
    const ConnectionTable& Connections() const override;
    void OnFeedConnected() override;
    void OnConnectionOpened(int index) override;
    void OnFeedDisconnected() override;
    void OnReconnected() override;

    void OnQuoteMessage(std::string_view line) override
    {
        Links().DataShown();
        m_doc.OnLevel1Line(line);
    }
    void OnSummaryMessage(std::string_view line) override
    {
        Links().DataShown();
        m_doc.OnLevel1Line(line);
    }
    void OnFundamentalMessage(std::string_view line) override { m_doc.OnFundamentalLine(line); }
    void OnMessageA(std::string_view line) override;
    void OnSystemMessage(std::string_view line) override;
    void OnTimeMessage(std::string_view line) override;
    void OnLookupMessage(std::string_view line) override;

    // --- ribbon commands ---
    void OnScanTypeChosen(int index);
    void OnExchangeChosen(const std::string& name);
    // The "Rows" edit left with text: the text it shows afterwards.
    std::string OnRowsEdited(const std::string& text);
    void OnExcludeToggled();
    void OnCriterionField(int n, const std::string& name);
    void OnCriterionCondition(int n, const std::string& name);
    void OnCriterionValue(int n, int which, const std::string& text);
    void StartScan();
    void StopScan();
    bool IsCommandEnabled(uint32_t id) const;
    bool IsCommandChecked(uint32_t id) const;

    // The login hop's time limit (tests shorten it).
    void SetHopLimit(std::chrono::milliseconds limit) { m_hopLimit = limit; }
    // The first pause before a failed hop of a session is tried again (it
    // doubles with each failure up to kMaxHopRetry; tests shorten it).
    static constexpr std::chrono::milliseconds kFirstHopRetry{1000};
    static constexpr std::chrono::milliseconds kMaxHopRetry{30000};
    void SetFirstHopRetry(std::chrono::milliseconds pause) { m_firstHopRetry = m_hopRetry = pause; }
    // Hops tried again after a failure since the last one that answered.
    int HopRetries() const { return m_hopRetries; }

    const sScansConfig& Config() const { return m_config; }
    const sScansAddress& LoginServer() const { return m_loginServer; }
    const sScansAddress& ScansServer() const { return m_scansServer; }
    bool IsRunning() const { return m_running; }
    // The rows shown are from before a drop, until the next quote.
    int ScanTypeIndex() const { return m_scanType; }
    int Authorization() const;

private:
    void RunLoginHop(std::string_view line);
    void StartLoginHop();
    void OnLoginHopDone(const sHopResult& hop);
    void OnCustomerLine(std::string_view line);
    // Logs in to the scans server once its address and the token are known
    // and no hop is still finding the address.
    void ConnectScansServer();
    void OnScansConfigLine(std::string_view line);
    void ApplyConfiguration();
    void AdjustValueEdits(int n);
    void ReloadCriteria();
    void Fatal(const std::string& text);
    // A hop failed: fatal at start-up, else told and tried again.
    void HopFailed(const std::string& text);
    void StopHopRetry();
    // The scan's sort key from the first criterion, handed to the document.
    void UpdateSortKey();

    IScansUi* m_ui = nullptr;
    CMarketScanDoc m_doc;
    sScansConfig m_config;
    sScansAddress m_loginServer;
    sScansAddress m_scansServer;
    std::string m_token;
    std::chrono::milliseconds m_hopLimit{5000};
    CLoginHopTask m_hop;
    bool m_hopAgain = false; // a greeting came while the hop ran
    bool m_hopAnswered = false; // a hop of this run found the scans server
    bool m_hopRetryArmed = false;
    int m_hopRetries = 0;
    std::chrono::milliseconds m_firstHopRetry = kFirstHopRetry;
    std::chrono::milliseconds m_hopRetry = kFirstHopRetry; // the next pause
    CEventLoop* m_retryLoop = nullptr; // the loop the retry timer is set on
    // What the last applied configuration put into the ribbon: a time line
    // applies only what differs (a flood of cut-off configuration lines,
    // each followed by a time line, changes nothing and costs nothing).
    std::vector<std::string> m_shownExchanges;
    std::vector<std::string> m_shownFields;
    std::vector<std::string> m_shownOperators;
    std::string m_titleSuffix;
    bool m_titleSet = false;
    int m_scanType = 0;
    bool m_running = false;
    bool m_closing = false;
    std::string m_configStatus; // the status of the configuration burst under way
};

} // namespace tw::scans
