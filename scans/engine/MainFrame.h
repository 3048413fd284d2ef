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

    void OnQuoteMessage(std::string_view line) override { m_doc.OnLevel1Line(line); }
    void OnSummaryMessage(std::string_view line) override { m_doc.OnLevel1Line(line); }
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

    const sScansConfig& Config() const { return m_config; }
    const sScansAddress& LoginServer() const { return m_loginServer; }
    const sScansAddress& ScansServer() const { return m_scansServer; }
    bool IsRunning() const { return m_running; }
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
    // A connection that gave up connecting: its box, and the status that
    // said it was connecting tells so instead.
    void ReportConnectFailure(int index);

    IScansUi* m_ui = nullptr;
    CMarketScanDoc m_doc;
    sScansConfig m_config;
    sScansAddress m_loginServer;
    sScansAddress m_scansServer;
    std::string m_token;
    std::chrono::milliseconds m_hopLimit{5000};
    CLoginHopTask m_hop;
    bool m_hopAgain = false; // a greeting came while the hop ran
    int m_scanType = 0;
    bool m_running = false;
    bool m_closing = false;
    std::string m_configStatus; // the status of the configuration burst under way
};

} // namespace tw::scans
