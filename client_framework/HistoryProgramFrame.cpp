/*
 * Turns connection events, ribbon picks and command-line values into stored settings, then loads
 * the symbol those settings name. LoadCurrentSymbol takes no argument and reads currentSymbol, so
 * a caller has to store the symbol before calling it. Lookup lines are routed by their prefix,
 * while m_requestKept and m_historyWatch remember the one request waiting on a connecting socket
 * and the one symbol watched on Level1. The ribbon may be null, so each use tests it and the
 * settings are kept up to date without it.
 */
#include "client_framework/HistoryProgramFrame.h"

#include "client_framework/SettingsStore.h"

#include "client_framework/HistoryLevel1.h"
#include "client_framework/KorvexCommandLineInfo.h"
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/ProgramConstants.h"
#include "client_framework/SymbolSearch.h"

#include <fmt/format.h>

namespace tw {

namespace {

template <size_t N>
int IndexOfText(const std::array<const char*, N>& texts, const std::string& text)
{
    // The match is exact, case included: "minute" does not find "Minute".
    for (size_t i = 0; i < N; ++i) {
        if (text == texts[i]) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

CHistoryProgramFrame::CHistoryProgramFrame(CKorvexWinAppEx* app, sHistoryFrameTraits traits)
    : CKorvexMainFrame(app), m_traits(traits)
{
}

// The result is dereferenced at once, so m_traits.exeName must name an entry of the program table.
const ProgramConstants& CHistoryProgramFrame::Program() const { return *FindProgramConstants(m_traits.exeName); }

std::string CHistoryProgramFrame::GetExeName() const { return Program().exeName; }

std::string CHistoryProgramFrame::GetProductTitle() const { return Program().productTitle; }

int CHistoryProgramFrame::OnCreate()
{
    if (CKorvexMainFrame::OnCreate() == -1) {
        return -1;
    }
    // Every start begins without a symbol.
    ResetSettingsAtStart();
    S().currentSymbol->Set("");
    // An unset MakeView is skipped; one that returns false fails the creation before any
    // connection is started here.
    if (MakeView && !MakeView()) {
        return -1;
    }
    if (Window() != nullptr) {
        AddStatusPanes();
    }
    // Comes last, so the view and its panes are in place before the feed can deliver a line.
    Links().StartConnections();
    return 0;
}

std::string CHistoryProgramFrame::GetLaunchArguments(const std::string& exeName) const
{
    (void)exeName;
    const std::string symbol = S().currentSymbol->Get();
    // With "ABC" stored this gives "-symbol ABC". The same arguments go to every sibling program,
    // as exeName is not used.
    return symbol.empty() ? std::string() : "-symbol " + symbol;
}

void CHistoryProgramFrame::OnSystemMessage(std::string_view line)
{
    // The mark is accepted anywhere in the line, not just at its start; other system lines are
    // ignored.
    if (line.find("S,IP,") == std::string_view::npos) {
        return;
    }
    if (SettingsStore::Instance().GetString("CurrentSymbol").empty()) {
        Links().NothingShown(); // no symbol: no value shown is stale
    }
    OnTidewellConnected();
    // A load empties the command line's symbol, so if the connected line comes again after a
    // reconnect, this call returns early and the user's later pick stays.
    ApplyCommandLineRequest();
    FocusSymbolBox();
}

void CHistoryProgramFrame::OnLookupMessage(std::string_view line)
{
    // Replies are told apart by three characters. "Loo" matches the labels Lookup0 to Lookup9 that
    // FormatHistoryRequest puts in its requests.
    if (line.starts_with("LSe")) {
        AddSymbolSearchResult(line);
    } else if (line.starts_with("Loo")) {
        HistorySession().OnHistoryReply(line);
    } else {
        OnOtherLookupLine(line);
    }
}

void CHistoryProgramFrame::OnConnectionClosed(int index)
{
    if (index == kLookupConnection) {
        // No reply that was asked for will come on this connection.
        HistorySession().OnLookupConnectionLost();
        OnLookupLost();
    }
}

const ConnectionTable& CHistoryProgramFrame::Connections() const
{
    // Built at the first call and shared by later ones, so a port or field list that changes
    // afterwards does not reach the table.
    static const ConnectionTable table = {AdminPort(), LookupPort(), Level1Port(HistoryUpdateFieldList())};
    return table;
}

void CHistoryProgramFrame::OnNotFoundMessage(std::string_view line)
{
    // Drops a two-character prefix: "n,ABC" leaves "ABC". The size test is needed because
    // substr(2) throws on a line shorter than two characters.
    const std::string_view rest = line.size() > 2 ? line.substr(2) : std::string_view();
    SetStatusText(fmt::format("Symbol {} has no results...", rest), m_traits.statusPaneId);
}

bool CHistoryProgramFrame::SendLookupRequest(const std::string& line)
{
    CTidewellClientAppSocket* lookup = Links().GetSocket(kLookupConnection);
    if (lookup == nullptr) {
        return false;
    }
    if (!lookup->IsConnected()) {
        // Still connecting (the Level1 greeting can come first): the request
        // goes out right after the connection's own lines. The connection
        // holds one such line, so a request kept there already is replaced
        // and will never be answered.
        if (m_requestKept) {
            // The history session is told through this hook, so it does not go on waiting for the
            // reply of a line that was never sent.
            OnLookupRequestWithdrawn();
        }
        lookup->SetPendingCommand(line);
        m_requestKept = true;
        return true;
    }
    // A line kept while connecting has gone out by now. Leaving the flag set would make a later
    // reconnect report that request as withdrawn.
    m_requestKept = false;
    // A result of zero or below counts as a failed send.
    return Links().SendToSocket(kLookupConnection, line) > 0;
}

void CHistoryProgramFrame::WatchHistorySymbol(const std::string& symbol)
{
    // An empty symbol leaves the present watch alone. A new one overwrites m_historyWatch without
    // unwatching the old, so call UnwatchHistorySymbol first, as LoadCurrentSymbol does.
    if (!symbol.empty()) {
        m_historyWatch = symbol;
        Links().WatchSymbol(symbol);
    }
}

void CHistoryProgramFrame::UnwatchHistorySymbol()
{
    if (!m_historyWatch.empty()) {
        Links().UnwatchSymbol(m_historyWatch);
        m_historyWatch.clear();
    }
}

void CHistoryProgramFrame::ApplyCommandLineRequest()
{
    if (App() == nullptr) {
        return;
    }
    CKorvexCommandLineInfo& info = App()->CommandLine();
    // Without -symbol, the -type and -interval values are not applied either.
    if (info.m_symbol.empty()) {
        return;
    }
    if (!IsRequestableSymbol(info.m_symbol)) {
        // It would change the request line: refused as the symbol box refuses it.
        App()->Log().LogInfo("-symbol refused: {} characters, not a symbol a request can carry",
                             info.m_symbol.size());
        SetStatusText(kSymbolRefusedText, m_traits.statusPaneId);
        info.ClearOneShotValues();
        return;
    }
    S().currentSymbol->Set(info.m_symbol);
    // -interval counts only with a known -type.
    const int type = info.m_type.empty() ? -1 : IndexOfText(kHistoryDataTypeNames, info.m_type);
    // An unknown or absent type gives -1, and both stored settings stay as they were.
    if (type >= 0) {
        if (m_ribbon != nullptr) {
            m_ribbon->SelectComboIndex(m_traits.dataTypeComboId, type);
        }
        S().dataType->Set(type);
        // The request kind follows the data type, as a pick in the combo
        // does (else "-type Minute" would ask for ticks).
        OnCommandLineDataType();
        const int interval = info.m_interval.empty() ? -1 : IndexOfText(kHistoryIntervalNames, info.m_interval);
        if (interval >= 0) {
            if (m_ribbon != nullptr) {
                m_ribbon->SelectComboIndex(m_traits.intervalComboId, interval);
            }
            // Stored directly rather than through OnInterval, which would start a load of its own
            // before the one below.
            S().intervalIndex->Set(interval);
        }
    }
    LoadCurrentSymbol();
    info.m_symbol.clear();
    info.m_interval.clear();
    info.m_type.clear();
    info.m_left = info.m_top = info.m_right = info.m_bottom = 0;
}

void CHistoryProgramFrame::LoadCurrentSymbol()
{
    const std::string symbol = S().currentSymbol->Get();
    // Without a symbol nothing is touched: title, symbol box and watch stay as they are.
    if (symbol.empty()) {
        return;
    }
    SetTitleSuffix(symbol);
    // The old symbol's watch ends before the view is given the new one, so m_historyWatch never
    // has to hold two.
    UnwatchHistorySymbol();
    if (Window() != nullptr) {
        Window()->SetSymbolBoxText(symbol);
    }
    AddSymbolToHistory(S().symbols->Key(), symbol);
    LoadSymbolIntoView(symbol);
}

std::string CHistoryProgramFrame::GetWorkspaceCommandLine() const
{
    std::string line;
    const std::string symbol = S().currentSymbol->Get();
    if (!symbol.empty()) {
        line = "-symbol " + symbol;
    }
    std::string type;
    std::string interval;
    if (m_ribbon != nullptr) {
        type = m_ribbon->ComboItemText(m_traits.dataTypeComboId, S().dataType->Get());
        interval = m_ribbon->ComboItemText(m_traits.intervalComboId, S().intervalIndex->Get());
    }
    // With "ABC", "Minute" and "5" this gives "-symbol ABC -type Minute -interval 5".
    // ApplyCommandLineRequest accepts these texts only when they equal an entry of its name
    // tables.
    return line + fmt::format(" -type {} -interval {}", type, interval);
}

void CHistoryProgramFrame::OnRibbonComboSelection(uint32_t comboId, int index)
{
    if (comboId == m_traits.intervalComboId) {
        OnInterval(index);
    } else if (comboId == m_traits.dataTypeComboId) {
        OnDataType(index);
    } else {
        CKorvexMainFrame::OnRibbonComboSelection(comboId, index);
    }
}

std::optional<std::string> CHistoryProgramFrame::PickedSymbol(int index) const
{
    (void)index;
    // The box's text as the ribbon reads it (trimmed, upper case).
    if (m_ribbon == nullptr) {
        // No ribbon means no answer, which differs from the empty string of an empty symbol box.
        return std::nullopt;
    }
    return m_ribbon->SymbolComboText();
}

void CHistoryProgramFrame::ShowRequestSettingsInRibbon()
{
    if (m_ribbon != nullptr) {
        m_ribbon->SelectComboIndex(m_traits.dataTypeComboId, S().dataType->Get());
        m_ribbon->SelectComboIndex(m_traits.intervalComboId, S().intervalIndex->Get());
    }
}

void CHistoryProgramFrame::OnMoreDataSettings()
{
    if (m_ribbon != nullptr) {
        m_ribbon->ShowDataSettings();
    }
}

void CHistoryProgramFrame::OnSymbolCombo()
{
    if (m_ribbon != nullptr) {
        S().currentSymbol->Set(m_ribbon->SymbolComboText());
    }
}

void CHistoryProgramFrame::OnInterval(int index)
{
    // A negative index selects nothing, and picking the present interval again must not throw away
    // and reload the history.
    if (index < 0 || index == S().intervalIndex->Get()) {
        return;
    }
    S().intervalIndex->Set(index);
    // With no ribbon or an empty symbol box the new interval is only stored, for a later load to
    // use.
    if (m_ribbon != nullptr && !m_ribbon->SymbolComboText().empty()) {
        // LoadCurrentSymbol unwatches too; its call then finds m_historyWatch empty and sends
        // nothing.
        UnwatchHistorySymbol();
        // Emptied before the reload, so records of the old interval do not mix with those of the
        // new one.
        ClearHistory();
        LoadCurrentSymbol();
    }
}

} // namespace tw
