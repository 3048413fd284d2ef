#include "scans/engine/MainFrame.h"

#include "client_framework/SettingsStore.h"
#include "client_framework/marketdata/SymbolHash.h"
#include "common/TextUtil.h"
#include "platform/EventLoop.h"
#include "platform/Registry.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace tw::scans {

namespace {

std::string_view Trimmed(std::string_view line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.remove_suffix(1);
    }
    return line;
}

std::vector<std::string> Names(const auto& map)
{
    std::vector<std::string> names;
    for (const auto& entry : map) {
        names.push_back(entry.first);
    }
    return names;
}

constexpr const char* kAuthorization = "ScansAuthorization";
constexpr const char* kScanName = "CurrentScanName";

} // namespace

CMainFrame::CMainFrame(CKorvexWinAppEx* app) : CKorvexMainFrame(app) {}

CMainFrame::~CMainFrame()
{
    StopHopRetry();
}

void CMainFrame::RegisterSettings()
{
    SettingsStore& store = SettingsStore::Instance();
    store.RegisterString("CurrentSymbol", "", true);
    store.RegisterInt("Search Type", 1, true);
    store.RegisterBool("ShowStatusBar", true);
    // The authorization comes with each run's greeting; the criteria text
    // with each start: neither is kept.
    store.RegisterInt(kAuthorization, -1, false);
    store.RegisterString("ScansCriteria", "37,4,0,0,14,5,2,0", false);
    store.RegisterString("SettingsTabSelected", kScansCategory, true);
    store.RegisterString("Exchange", "ALL", true);
    store.RegisterInt("RowCount", 10, true);
    store.RegisterString(kScanName, "Volume", true);
    store.RegisterBool("CustomFilterPreferreds", true);
    for (int n = 1; n <= 3; ++n) {
        store.RegisterString(CriterionKey(n, "FieldName"), "none", true);
        store.RegisterString(CriterionKey(n, "Condition"), "Largest", true);
        store.RegisterString(CriterionKey(n, "Value1"), "0", true);
        store.RegisterString(CriterionKey(n, "Value2"), "0", true);
    }
    m_scanType = static_cast<int>(
        ScanTypeOfCode(store.GetString(kScanName), store.GetString(CriterionKey(1, "Condition"))));
}

int CMainFrame::OnCreate()
{
    if (CKorvexMainFrame::OnCreate() == -1) {
        return -1;
    }
    SetStatusText("Launching Tidewell...");
    Links().StartConnections();
    SetStatusText("Connecting to Tidewell Admin port...");
    SettingsStore::Instance().SetString("CurrentSymbol", "");
    return 0;
}

int CMainFrame::Authorization() const
{
    return SettingsStore::Instance().GetInt(kAuthorization);
}

std::string CMainFrame::GetProductTitle() const
{
    switch (Authorization()) {
    case 2:
        return "Tidewell Custom Scans";
    case 1:
        return "Tidewell Market Scans";
    default:
        return "Tidewell Scans - Not Authorized";
    }
}

void CMainFrame::OnRibbonCategoryChanged(const std::string& name)
{
    SettingsStore::Instance().SetString("SettingsTabSelected", name);
}

const ConnectionTable& CMainFrame::Connections() const
{
    // The scans server's time lines drive the ribbon: the Level1 ones are
    // turned off before anything else is asked. The scans server's own
    // connection is made when twconnect's customer line names the token
    // (ConnectScansServer), to the address the configuration gives. A
    // connection to twconnect that gives up says so in the status text that
    // said it was connecting, and in its box.
    static const ConnectionTable table = {
        AdminPort().WithFailureInStatus(), LookupPort().WithFailureInStatus(),
        Level1Port(kScansUpdateFields).WithPendingCommand("S,TIMESTAMPSOFF\n").WithFailureInStatus(),
        sConnectionPlan{.index = kScansConnection, .when = eConnectAt::Asked, .retries = kDataRetries}};
    return table;
}

void CMainFrame::OnFeedConnected()
{
    SetStatusText("Tidewell connected.  Establishing data connections...");
    // The feed came back with the connections still open: nothing waits.
    if (Links().OpenConnections(eConnectAt::FeedConnected) == 0) {
        SetStatusText(kConnectedText);
    }
}

void CMainFrame::OnConnectionOpened(int index)
{
    if (index == kLookupConnection) {
        SetStatusText("Connecting to Tidewell Lookup port...");
    } else if (index == kLevel1Connection) {
        SetStatusText("Connecting to Tidewell Level1 port...");
    }
}

void CMainFrame::OnFeedDisconnected()
{
    CKorvexMainFrame::OnFeedDisconnected();
    SetStatusText("Tidewell Disconnected.");
}

void CMainFrame::OnReconnected()
{
    // Every connection of the outage was closed, the scans connection with
    // them: a running scan starts again on the scans connection the next
    // customer line makes (ConnectScansServer), and its rows were watched
    // again with the greeting (OnSystemMessage).
}

void CMainFrame::OnLookupMessage(std::string_view line)
{
    if (line.starts_with("LSe")) {
        AddSymbolSearchResult(line);
    }
}

// ---- lines ----

void CMainFrame::OnSystemMessage(std::string_view line)
{
    if (line.find("S,STATS,") != std::string_view::npos) {
        return; // the framework keeps the login id (field 14)
    }
    // The greeting and customer lines are twconnect's (Level1); the
    // configuration is the scans server's. A line of one kind from another
    // connection (the scans server can send anything) is not acted on.
    if (line.find("S,IP,") != std::string_view::npos) {
        if (Links().LineFrom(kLevel1Connection)) {
            // The greeting: Level1 is up, the last connection asked for.
            // A new greeting (a new connection, or one after the vendor's
            // link dropped) holds none of the rows' watches.
            SetStatusText(kConnectedText);
            if (m_running && Links().GetSocket(kLevel1Connection) != nullptr) {
                for (const std::string& command : m_doc.WatchCommands()) {
                    Links().SendToSocket(kLevel1Connection, command);
                }
            } else {
                Links().NothingShown(); // no rows: nothing shown is stale
            }
            RunLoginHop(line);
        }
    } else if (line.find("S,CUST,") != std::string_view::npos) {
        if (Links().LineFrom(kLevel1Connection)) {
            OnCustomerLine(line);
        }
    } else if (line.find("S,SCANS PROTOCOL,1") != std::string_view::npos) {
        return;
    } else if (line.find("S,TYPE,") != std::string_view::npos || line.find("S,EXCHANGE,") != std::string_view::npos ||
               line.find("S,FIELD,") != std::string_view::npos || line.find("S,OPERATOR,") != std::string_view::npos) {
        if (Links().LineFrom(kScansConnection)) {
            OnScansConfigLine(line);
        }
    }
}

void CMainFrame::Fatal(const std::string& text)
{
    m_closing = true;
    MessageBox(text, BoxCaption(), 0);
    if (m_ui != nullptr) {
        m_ui->CloseProgram();
    }
}

void CMainFrame::RunLoginHop(std::string_view line)
{
    if (m_closing) {
        return;
    }
    const std::vector<std::string> fields = SplitFieldsKeepTrailing(Trimmed(line), ',');
    if (fields.size() > 11 && !fields[11].empty()) {
        ParseLoginServerField(fields[11], m_loginServer);
    }
    if (m_hop.Running()) {
        m_hopAgain = true; // one more hop at its end, for the latest server
        return;
    }
    // A greeting asks at once; a retry that waited is not needed then.
    StopHopRetry();
    StartLoginHop();
}

void CMainFrame::StopHopRetry()
{
    if (m_hopRetryArmed && m_retryLoop != nullptr) {
        m_retryLoop->KillTimer(reinterpret_cast<uintptr_t>(&m_hop));
    }
    m_hopRetryArmed = false;
}

void CMainFrame::HopFailed(const std::string& text)
{
    if (!m_hopAnswered) {
        // At start-up, without a scans server, the program cannot work.
        Fatal(text);
        return;
    }
    // The login server went with the vendor's link during a session: the
    // scan and its rows stay, the hop is tried again after a pause that
    // grows with each failure.
    const std::chrono::milliseconds pause = m_hopRetry;
    m_hopRetry = std::min(m_hopRetry * 2, kMaxHopRetry);
    ++m_hopRetries;
    spdlog::warn("Scans login hop failed ({}); trying again in {} ms", text.substr(0, text.find('\n')), pause.count());
    SetStatusText(fmt::format("{}  Trying again in {} s...", text.substr(0, text.find('\n')),
                              (pause.count() + 999) / 1000));
    m_retryLoop = CEventLoop::Current();
    if (m_retryLoop != nullptr &&
        m_retryLoop->SetTimer(reinterpret_cast<uintptr_t>(&m_hop), pause, [this](uintptr_t) {
            StopHopRetry();
            if (!m_closing && !m_hop.Running()) {
                StartLoginHop();
            }
        })) {
        m_hopRetryArmed = true;
    }
}

void CMainFrame::StartLoginHop()
{
    m_hopAgain = false;
    if (!m_hop.Start(m_loginServer, m_hopLimit, [this](const sHopResult& hop) { OnLoginHopDone(hop); })) {
        // No event loop on this thread: the hop waits here instead.
        OnLoginHopDone(RunScansLoginHop(m_loginServer, m_hopLimit));
    }
}

void CMainFrame::OnLoginHopDone(const sHopResult& hop)
{
    if (m_closing) {
        return;
    }
    if (m_hopAgain) {
        // A later greeting named the server to ask; this answer is stale.
        StartLoginHop();
        return;
    }
    switch (hop.kind) {
    case sHopResult::NoSocket:
        spdlog::warn("Scans login hop: no socket ({})", hop.error);
        return;
    case sHopResult::ConnectFailed:
        HopFailed(HopConnectError(hop.error));
        return;
    case sHopResult::CommunicationFailed:
        HopFailed(HopCommunicationError(hop.error, hop.received));
        return;
    case sHopResult::Ok:
        break;
    }
    // Only four octets and a port go on: the address an unchecked reply
    // names receives the login id and token.
    if (DecodeScansLoginReply(hop.reply, m_scansServer) == eHopReply::Malformed) {
        HopFailed(HopCommunicationError(0, hop.received));
        return;
    }
    m_hopAnswered = true;
    m_hopRetry = m_firstHopRetry;
    if (m_hopRetries != 0) {
        m_hopRetries = 0;
        SetStatusText(kConnectedText);
    }
    if (!m_token.empty()) {
        ConnectScansServer();
    }
}

void CMainFrame::OnCustomerLine(std::string_view line)
{
    // twconnect's customer line has 12 fields and a final ","; the token is
    // field 5 and the services field 8. The empty piece after the final ","
    // is no field.
    const std::vector<std::string> fields = SplitFields(Trimmed(line), ',');
    if (fields.size() > 8) {
        SettingsStore::Instance().SetInt(kAuthorization, ScansAuthorization(fields[8]));
    }
    if (fields.size() > 5) {
        m_token = fields[5];
    }
    ConnectScansServer();
}

void CMainFrame::ConnectScansServer()
{
    if (Links().GetSocket(kScansConnection) != nullptr || m_closing || m_hop.Running()) {
        return;
    }
    if (m_scansServer.host.empty() || m_token.empty()) {
        spdlog::warn("Scans: no scans server address or token; no scans login");
        return;
    }
    if (m_scansServer.port <= 0 || m_scansServer.port > 65535) {
        spdlog::warn("Scans: the scans server's port {} is no port; no scans login", m_scansServer.port);
        return;
    }
    std::string commands =
        fmt::format("L{},real_time,{},{}\n", Links().GetFeedStats().loginId, m_token, kVersion) + "cSC,1\naTYPE\n";
    if (m_running) {
        // The scan that ran on a lost scans connection goes on here.
        commands += BuildStartLine(m_config, SettingsStore::Instance(), Authorization());
    }
    const ConnectionTable& table = Connections();
    const auto row = std::find_if(table.begin(), table.end(),
                                  [](const sConnectionPlan& plan) { return plan.index == kScansConnection; });
    Links().OpenConnection(
        row->WithAddress(m_scansServer.host, static_cast<uint16_t>(m_scansServer.port)).WithPendingCommand(commands));
}

void CMainFrame::OnScansConfigLine(std::string_view line)
{
    const std::vector<std::string> fields = SplitFieldsKeepTrailing(Trimmed(line), ',');
    // A burst of configuration lines shows (and logs) its status once.
    const auto status = [this](const char* text) {
        if (m_configStatus != text) {
            m_configStatus = text;
            SetStatusText(text);
        }
    };
    if (line.find("S,TYPE,") != std::string_view::npos) {
        status("Received type configuration.");
        if (fields.size() >= 4 && Links().GetSocket(kScansConnection) != nullptr) {
            // The type goes back in a request line of its own.
            if (marketdata::IsSendableSymbol(fields[2])) {
                Links().SendToSocket(kScansConnection, "a" + fields[2] + "\n");
            } else {
                spdlog::warn("Scans: type \"{}\" not requested: a request line cannot carry it",
                             marketdata::PrintableSymbol(fields[2].substr(0, 80)));
            }
        }
    } else if (line.find("S,EXCHANGE,") != std::string_view::npos) {
        status("Received exchange configuration.");
        m_config.OnExchangeLine(fields);
    } else if (line.find("S,FIELD,") != std::string_view::npos) {
        status("Received field configuration.");
        m_config.OnFieldLine(fields);
    } else {
        status("Received condtions configuration.");
        m_config.OnOperatorLine(fields);
    }
}

void CMainFrame::OnTimeMessage(std::string_view line)
{
    (void)line;
    ApplyConfiguration();
}

void CMainFrame::ApplyConfiguration()
{
    // A burst of configuration lines ends with the time line that applies
    // it: its "Received ..." text no longer tells of work under way.
    if (!m_configStatus.empty()) {
        m_configStatus.clear();
        SetStatusText(std::string());
    }
    // Only a list that differs from the one shown refills its combos and
    // applies the scan type again: the server repeats its configuration,
    // and a time line after each of many cut-off lines must cost nothing.
    bool reapply = false;
    if (m_config.exchangeFlag) {
        m_config.exchangeFlag = false;
        std::vector<std::string> names = Names(m_config.exchanges);
        if (names != m_shownExchanges) {
            m_shownExchanges = std::move(names);
            if (m_ui != nullptr) {
                m_ui->FillCombo(cmd::kExchange, m_shownExchanges, SettingsStore::Instance().GetString("Exchange"));
            }
            reapply = true;
        }
    }
    if (m_config.fieldFlag) {
        m_config.fieldFlag = false;
        m_config.fields["none"] = -1;
        std::vector<std::string> names = Names(m_config.fields);
        if (names != m_shownFields) {
            m_shownFields = std::move(names);
            if (m_ui != nullptr) {
                for (int n = 1; n <= 3; ++n) {
                    m_ui->FillCombo(cmd::Field(n), m_shownFields,
                                    SettingsStore::Instance().GetString(CriterionKey(n, "FieldName")));
                }
            }
            reapply = true;
        }
    }
    if (m_config.operatorFlag) {
        m_config.operatorFlag = false;
        std::vector<std::string> names = Names(m_config.operators);
        if (names != m_shownOperators) {
            m_shownOperators = std::move(names);
            for (int n = 1; n <= 3; ++n) {
                if (m_ui != nullptr) {
                    m_ui->FillCombo(cmd::Condition(n), m_shownOperators,
                                    SettingsStore::Instance().GetString(CriterionKey(n, "Condition")));
                }
                AdjustValueEdits(n);
            }
            reapply = true;
        }
    }
    if (reapply) {
        OnScanTypeChosen(m_scanType);
    }
    const std::string suffix = Authorization() > 0 ? SettingsStore::Instance().GetString(kScanName) : std::string();
    if (!m_titleSet || suffix != m_titleSuffix) {
        m_titleSet = true;
        m_titleSuffix = suffix;
        SetTitleSuffix(m_titleSuffix);
    }
}

void CMainFrame::AdjustValueEdits(int n)
{
    WriteSettingsToldByStore([&] {
        if (m_config.operators.size() <= 1) {
            return true;
        }
        const int operands = m_config.Operands(SettingsStore::Instance().GetString(CriterionKey(n, "Condition")));
        if (operands == 0) {
            SettingsStore::Instance().SetString(CriterionKey(n, "Value1"), "0");
            SettingsStore::Instance().SetString(CriterionKey(n, "Value2"), "0");
        } else if (operands != 2) {
            SettingsStore::Instance().SetString(CriterionKey(n, "Value2"), "0");
        }
        if (m_ui != nullptr) {
            m_ui->ShowValueEdits(n, operands == 0 ? 0 : operands == 2 ? 2 : 1);
            m_ui->SetEditText(cmd::Value1(n), SettingsStore::Instance().GetString(CriterionKey(n, "Value1")));
            m_ui->SetEditText(cmd::Value2(n), SettingsStore::Instance().GetString(CriterionKey(n, "Value2")));
        }
        return true;
    });
}

void CMainFrame::ReloadCriteria()
{
    for (int n = 1; n <= 3; ++n) {
        if (m_ui != nullptr) {
            m_ui->SelectComboItem(cmd::Field(n), SettingsStore::Instance().GetString(CriterionKey(n, "FieldName")));
            m_ui->SelectComboItem(cmd::Condition(n), SettingsStore::Instance().GetString(CriterionKey(n, "Condition")));
        }
        AdjustValueEdits(n);
    }
}

void CMainFrame::OnMessageA(std::string_view line)
{
    // A result the server sent before it took the stop line is late: a
    // stopped scan shows no more rows and watches no more symbols.
    if (!m_running || !Links().LineFrom(kScansConnection)) {
        return;
    }
    std::vector<std::string> commands;
    m_doc.OnResultLine(line, commands);
    for (const std::string& command : commands) {
        if (Links().GetSocket(kLevel1Connection) != nullptr) {
            Links().SendToSocket(kLevel1Connection, command);
        }
    }
}

// ---- commands ----

void CMainFrame::OnScanTypeChosen(int index)
{
    // The scan type and the criteria it sets together.
    WriteSettingsToldByStore([&] {
        if (index < 0 || static_cast<size_t>(index) >= kScanTypes.size()) {
            return true;
        }
        m_scanType = index;
        const sScanType& type = kScanTypes[static_cast<size_t>(index)];
        SettingsStore& store = SettingsStore::Instance();
        store.SetString(kScanName, type.code);
        const bool custom = static_cast<size_t>(index) == kCustomScan;
        if (!custom) {
            store.SetBool("CustomFilterPreferreds", false);
            const auto set = [&store](int n, const std::string& field, const char* condition, const char* value1) {
                store.SetString(CriterionKey(n, "FieldName"), field);
                store.SetString(CriterionKey(n, "Condition"), condition);
                store.SetString(CriterionKey(n, "Value1"), value1);
                store.SetString(CriterionKey(n, "Value2"), "0");
            };
            set(1, m_config.FieldNameOf(type.sortFieldId), type.smallestFirst != 0 ? "Smallest" : "Largest", "0");
            if (std::string_view(type.code) != "Volume") {
                set(2, "Volume", ">", "0");
                set(3, "Close", ">=", "2");
            } else {
                set(2, "Close", ">=", "2");
                set(3, "none", "none", "0");
            }
        }
        if (m_ui != nullptr) {
            m_ui->ShowNote(!custom);
        }
        ReloadCriteria();
        return true;
    });
}

void CMainFrame::OnExchangeChosen(const std::string& name)
{
    if (m_config.exchanges.count(name) != 0) {
        SettingsStore::Instance().SetString("Exchange", name);
    }
}

std::string CMainFrame::OnRowsEdited(const std::string& text)
{
    const int rows = RowsFromText(text);
    if (rows >= 0) {
        SettingsStore::Instance().SetInt("RowCount", rows);
    }
    return std::to_string(SettingsStore::Instance().GetInt("RowCount"));
}

void CMainFrame::OnExcludeToggled()
{
    SettingsStore::Instance().SetBool("CustomFilterPreferreds", !SettingsStore::Instance().GetBool("CustomFilterPreferreds"));
}

void CMainFrame::OnCriterionField(int n, const std::string& name)
{
    SettingsStore::Instance().SetString(CriterionKey(n, "FieldName"), name);
}

void CMainFrame::OnCriterionCondition(int n, const std::string& name)
{
    SettingsStore::Instance().SetString(CriterionKey(n, "Condition"), name);
    AdjustValueEdits(n);
}

void CMainFrame::OnCriterionValue(int n, int which, const std::string& text)
{
    SettingsStore::Instance().SetString(CriterionKey(n, which == 1 ? "Value1" : "Value2"), text.empty() ? "0" : text);
}

void CMainFrame::StartScan()
{
    // Without a scans connection there is no one to ask.
    if (Links().GetSocket(kScansConnection) == nullptr) {
        return;
    }
    SettingsStore::Instance().SetString("ScansCriteria", BuildCriteriaText(m_config, SettingsStore::Instance()));
    const std::string line = BuildStartLine(m_config, SettingsStore::Instance(), Authorization());
    m_running = Links().SendToSocket(kScansConnection, line) >= 0;
    UpdateSortKey();
}

void CMainFrame::UpdateSortKey()
{
    // The server ranks by the first criterion when its condition is
    // "Largest" or "Smallest"; the rows are kept in that column's order.
    const SettingsStore& store = SettingsStore::Instance();
    const std::string condition = store.GetString(CriterionKey(1, "Condition"));
    const bool ranked = condition == "Largest" || condition == "Smallest";
    m_doc.SetSortKey(ranked ? ScanColumnOfField(store.GetString(CriterionKey(1, "FieldName"))) : -1,
                     condition == "Smallest");
    if (m_ui != nullptr) {
        m_ui->SortChanged();
    }
}

void CMainFrame::StopScan()
{
    if (Links().GetSocket(kScansConnection) != nullptr) {
        Links().SendToSocket(kScansConnection, "r" + SettingsStore::Instance().GetString(kScanName) + "\n");
    }
    Links().UnwatchAll("\r\n");
    m_doc.Clear();
    m_running = false;
    Links().NothingShown(); // the rows are gone
}

bool CMainFrame::IsCommandEnabled(uint32_t id) const
{
    const int authorization = Authorization();
    if (authorization <= 0) {
        return false;
    }
    if (authorization == 1 && ((id >= cmd::Field(1) && id <= cmd::Value2(3)) || id == 46017 || id == 46018)) {
        return false;
    }
    if (id == cmd::kStop) {
        return true;
    }
    if (id == cmd::kExclude) {
        return !m_running && authorization == 2;
    }
    return !m_running;
}

bool CMainFrame::IsCommandChecked(uint32_t id) const
{
    if (id == cmd::kStart) {
        return m_running;
    }
    if (id == cmd::kExclude) {
        return SettingsStore::Instance().GetBool("CustomFilterPreferreds");
    }
    return false;
}

std::string CMainFrame::GetLaunchArguments(const std::string& exeName) const
{
    if (exeName == GetExeName() || m_ui == nullptr) {
        return {};
    }
    std::lock_guard lock(m_doc.Lock());
    const std::vector<std::string>& rows = m_doc.Rows();
    if (rows.empty()) {
        return {};
    }
    int first = -1;
    int last = -1;
    m_ui->SelectedRows(first, last);
    const int count = static_cast<int>(rows.size());
    if (exeName == "TWWatchlist.exe" || exeName == "DUVazu.exe") {
        if (last <= 0) {
            last = count;
        }
        std::string list;
        int taken = 0;
        for (int i = std::max(first - 1, 0); i < std::min(last, count) && taken < kMaxLaunchSymbols; ++i, ++taken) {
            const std::string symbol(TrimBlanks(rows[static_cast<size_t>(i)]));
            if (!symbol.empty()) {
                list += (list.empty() ? "" : ",") + symbol;
            }
        }
        return list.empty() ? std::string() : "-symbol " + list;
    }
    const int row = std::max(first - 1, 0);
    if (row < count) {
        const std::string symbol(TrimBlanks(rows[static_cast<size_t>(row)]));
        if (!symbol.empty()) {
            return "-symbol " + symbol;
        }
    }
    return {};
}

} // namespace tw::scans
