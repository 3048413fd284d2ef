/*
 * Turns the feed's lines for one symbol at a time into cells of the quote sheet. A system line
 * containing "S,IP," loads the command line's symbol; LoadCurrentSymbol then watches it in both
 * the links and the level 1 store. The store's notice comes back through PostPaint, which picks
 * the level 1 or the fundamental writer by the line's first field. Both writers follow the tables
 * of SnapFields, so the field order there, in the request and in the store must agree.
 * m_currentSymbol decides whose lines count, and the tick history is emptied before each new
 * watch.
 */
#include "snapquote/engine/MainFrame.h"

#include "client_framework/KorvexCommandLineInfo.h"
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/PriceText.h"
#include "client_framework/SettingsStore.h"
#include "platform/Registry.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <strings.h>
#include <vector>

namespace tw::snapquote {

namespace {

constexpr const char* kFieldNamesLine = "S,CURRENT UPDATE FIELDNAMES";

// The result is a view into the caller's text and lives no longer than that text. Trailing line
// ends go however many there are; spaces stay.
std::string_view Trimmed(std::string_view line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.remove_suffix(1);
    }
    return line;
}

// Trimming comes first because the last field would otherwise keep the line end: in "n,ABC\r\n"
// that field is the symbol, and it would match no current symbol.
std::vector<std::string> Split(std::string_view line)
{
    std::vector<std::string> fields;
    SplitByComma(std::string(Trimmed(line)), fields);
    return fields;
}

// Reads the leading digits and ignores what follows, so "12x" gives 12. Empty text, a leading '+'
// or space, and a number too large for int give the fallback.
int WholeOr(std::string_view text, int fallback)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end != text.data() ? value : fallback;
}

// A number in fixed notation with places decimals into out, as "{:.Nf}"
// (with plus, "{:+.Nf}") writes it, then suffix. to_chars writes the same
// correctly rounded digits without parsing a pattern or making a string.
void WriteFixed(std::string& out, double value, int places, bool plus, std::string_view suffix = {})
{
    // The largest double has 309 digits before the point; with a sign, the point and the 20 places
    // WriteSignedFixed allows at most, that is 331 characters, so the buffer has room.
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, places);
    if (error != std::errc()) {
        out = plus ? fmt::format("{:+.{}f}", value, places) : fmt::format("{:.{}f}", value, places);
    } else {
        out.clear();
        // to_chars writes a minus sign but no plus. The sign bit is tested rather than value < 0
        // because negative zero already comes out as "-0.00" and would otherwise become "+-0.00".
        if (plus && !std::signbit(value)) {
            out += '+';
        }
        out.append(buffer, end);
    }
    out += suffix;
}

// "%+.*f" of a number; the feed's precision when it gave one, else six
// places as printf writes without one.
void WriteSignedFixed(std::string& out, double value, int precision)
{
    WriteFixed(out, value, precision >= 0 && precision <= 20 ? precision : 6, true);
}

} // namespace

CMainFrame::CMainFrame(CKorvexWinAppEx* app) : CKorvexMainFrame(app)
{
    // The same list goes into the Level1 connection's request in Connections(), so a position in a
    // line means the same field to the feed, the store and kSnapFields. The store is set up
    // completely before it is registered below.
    m_level1.SetUpdateFieldNames(UpdateFieldList());
    // The sheet shows the line's own texts (the fields the record keeps),
    // never the store's decoded values: the store converts only the fields
    // it relies on itself.
    m_level1.SetQuoteFieldsRead(std::vector<bool>(marketdata::kQuoteFieldCount, false));
    m_level1.SetKeepLineFields(true);
    Links().RegisterMarketData(&m_level1, nullptr, &m_storeConnection);
}

CMainFrame::~CMainFrame()
{
    Links().RegisterMarketData(nullptr, nullptr); // the store goes before the framework's part
    if (!m_currentSymbol.empty()) {
        Links().UnwatchSymbol(m_currentSymbol);
    }
}

void CMainFrame::RegisterSettings()
{
    SettingsStore& store = SettingsStore::Instance();
    store.RegisterString("CurrentSymbol", "");
    store.RegisterString("Symbols", "");
    store.RegisterInt("Search Type", 1);
    RegisterColorSetting("BackColor", 0xFFFFFF);
    RegisterColorSetting("DownTickColor", 255);
    RegisterColorSetting("ForeColor", 0);
    RegisterColorSetting("UpTickColor", 65280);
    store.RegisterBool("Bold", false);
    store.RegisterBool("Italic", false);
    store.RegisterString("FontName", "Arial");
    store.RegisterInt("FontSize", 10, SettingsStore::kMinFontPoints, SettingsStore::kMaxFontPoints);
    store.RegisterBool("StrikeOut", false);
    store.RegisterBool("Underline", false);
    store.RegisterBool("UseExchangeFormatting", false);
    // Read after the registrations above, so the sheet starts with the registered settings. Later
    // changes must be copied into the sheet as well, as SetColors and ToggleExchangeFormatting do.
    m_sheet.Colors = {store.GetColor("BackColor"), store.GetColor("ForeColor"), store.GetColor("UpTickColor"),
                      store.GetColor("DownTickColor")};
    m_sheet.UseExchangeFormatting = store.GetBool("UseExchangeFormatting");
}

int CMainFrame::OnCreate()
{
    if (CKorvexMainFrame::OnCreate() == -1) {
        return -1;
    }
    // The stored symbol is emptied before the connections start, so a session begins with none; a
    // command line symbol is put in later by OnSystemMessage.
    SettingsStore::Instance().SetString("CurrentSymbol", "");
    Links().StartConnections();
    return 0;
}

const ConnectionTable& CMainFrame::Connections() const
{
    // Built at the first call and kept, so the returned reference stays valid for later callers.
    static const ConnectionTable table = {AdminPort(), LookupPort(), Level1Port(UpdateFieldList())};
    return table;
}

std::string CMainFrame::GetWorkspaceCommandLine() const
{
    const std::string symbol = SettingsStore::Instance().GetString("CurrentSymbol");
    return symbol.empty() ? std::string() : "-symbol " + symbol;
}

std::string CMainFrame::GetLaunchArguments(const std::string& exeName) const
{
    const std::string symbol = SettingsStore::Instance().GetString("CurrentSymbol");
    // Another program is handed the symbol, as "-symbol ABC"; a further copy of this one gets no
    // arguments and starts without a symbol.
    if (exeName == GetExeName() || symbol.empty()) {
        return {};
    }
    return "-symbol " + symbol;
}

// Moves the watch from the old symbol to the one in the settings. With no sendable symbol it
// returns before touching anything, so the old one stays watched and shown. The old symbol must be
// unwatched before m_currentSymbol is overwritten, since that member is the only record here of
// what to unwatch. Loading the same symbol again restarts its watch and its tick history.
void CMainFrame::LoadCurrentSymbol()
{
    const std::string symbol = SendableCurrentSymbol();
    if (symbol.empty()) {
        return;
    }
    SetTitleSuffix(symbol);
    if (!m_currentSymbol.empty()) {
        Links().UnwatchSymbol(m_currentSymbol);
        m_level1.Unwatch(m_currentSymbol, kSheetWindow);
    }
    m_currentSymbol = symbol;
    m_tickHistory.clear();
    Links().WatchSymbol(symbol);
    m_level1.Watch(symbol, kSheetWindow);
    if (Window() != nullptr) {
        Window()->SetSymbolBoxText(symbol);
    }
    AddSymbolToHistory("Symbols", symbol);
}

// Exact and case-sensitive. While no symbol is loaded nothing matches, not even an empty field.
bool CMainFrame::IsCurrentSymbol(std::string_view symbol) const
{
    return !m_currentSymbol.empty() && symbol == m_currentSymbol;
}

// The -1 that WholeOr gives for an unreadable id falls outside the range and ends as an empty
// name, so callers need no check of their own.
std::string CMainFrame::ListedMarketName(int id)
{
    return id >= 0 && id <= 255 ? m_listedMarkets.GetShortName(id) : std::string();
}

void CMainFrame::OnSummaryMessage(std::string_view line)
{
    Links().DataShown();
    if (!m_fieldsConfirmed) {
        // Set before the box opens, so another 'P' line handled while it is up cannot open a
        // second. From here on the flag means confirmed or already reported.
        m_fieldsConfirmed = true; // the box shows once
        MessageBox(kConfigurationError, BoxCaption(), 0);
    }
    (void)line;
}

// Picks up the line through the record rather than from the arguments. Two fields are the least it
// can work with: the message type in fields[0] and the symbol in fields[1].
void CMainFrame::PostPaint(marketdata::WindowHandle window, int kind, std::uint32_t hash)
{
    (void)kind;
    (void)hash;
    const marketdata::CL1SymbolRec* record = m_level1.FindSymbol(m_currentSymbol);
    if (window != kSheetWindow || record == nullptr || record->GetLineFieldCount() < 2) {
        return; // the registration's own notice: no line yet
    }
    // The fields are read where the record keeps its line, valid until the
    // store takes the next one.
    std::vector<std::string_view>& fields = m_lineFields;
    fields.resize(record->GetLineFieldCount());
    for (size_t k = 0; k < fields.size(); ++k) {
        fields[k] = record->GetLineField(k);
    }
    // Lines of a symbol no longer shown (still on their way after its
    // unwatch) would mix into the new one's values.
    if (!IsCurrentSymbol(fields[1])) {
        return;
    }
    // The line's changed cells are shown together once it is in.
    const CSnapSheet::CChanges changes(m_sheet);
    if (fields[0] == "F") {
        ApplyFundamentalFields(fields);
    } else {
        ApplyLevel1Fields(fields);
    }
}

// Walks the line in field order, and that order matters: the fraction code, precision and contents
// are fields 2 to 4, so they are known before the prices and changes that use them. All three
// start afresh with each line. Fields without a special rule go straight to the cell the table
// names; that includes the symbol, whose row is -1.
void CMainFrame::ApplyLevel1Fields(const std::vector<std::string_view>& fields)
{
    const bool summary = fields[0] == "P";
    int fractionCode = -1;
    int precision = -1;
    bool trade = false;
    // A short line leaves the cells of its absent fields as they were, and fields beyond the table
    // are ignored.
    const size_t count = std::min(fields.size(), static_cast<size_t>(kFieldCount));
    for (size_t k = 1; k < count; ++k) {
        const sSnapField& entry = kSnapFields[k];
        const std::string_view text = fields[k];
        if (!entry.special) {
            m_sheet.SetValue(entry.row, entry.column, entry.type, text, -1, fractionCode);
            continue;
        }
        switch (static_cast<int>(k)) {
        case kFieldFractionCode:
            fractionCode = WholeOr(text, -1);
            break;
        case kFieldPrecision:
            precision = WholeOr(text, -1);
            break;
        case kFieldContents:
            // One capital C, E or O anywhere in the contents marks a trade. A 'Q' line with
            // contents "ba" therefore leaves the Last cell alone, while "Cba" writes it; a 'P'
            // line writes it whatever its contents.
            trade = text.find_first_of("CEO") != std::string_view::npos;
            break;
        case kFieldLast:
            if (trade || summary) {
                m_sheet.SetValue(entry.row, entry.column, entry.type, text, -1, fractionCode);
            }
            break;
        case kFieldTick: {
            // Codes 173, 175 and 183 become the single bytes 0xAD, 0xAF and 0xB7, the same numbers
            // in hexadecimal. Any other text is kept as received, with kind 0.
            std::string tick(text);
            int kind = 0;
            if (text == "183") {
                tick = std::string(1, kTickFlat);
            } else if (text == "173") {
                tick = std::string(1, kTickUp);
                kind = 1;
            } else if (text == "175") {
                tick = std::string(1, kTickDown);
                kind = 2;
            }
            // The newest tick goes in front and the text is cut to ten bytes: with ten ticks held,
            // an eleventh pushes out the oldest. An empty tick leaves an existing history and its
            // cell alone; with no history yet it writes the cell empty.
            if (!tick.empty() || m_tickHistory.empty()) {
                m_tickHistory = (tick + m_tickHistory).substr(0, std::min(kTickHistoryLength, tick.size() + m_tickHistory.size()));
                m_sheet.SetValue(entry.row, entry.column, kTypeTick, TickHistoryText(m_tickHistory), kind, fractionCode);
            }
            break;
        }
        case kFieldMarketCenter:
            m_sheet.SetValue(entry.row, entry.column, entry.type, ListedMarketName(WholeOr(text, -1)), 0, fractionCode);
            break;
        default:
            // The special fields without a case above are the two changes and the three
            // percentages, and Shown has a branch for each. A new special field needs a case here
            // or a branch there, or its cell stays empty.
            m_sheet.SetValue(entry.row, entry.column, entry.type, Shown(k, text, precision), 0, fractionCode);
            break;
        }
    }
}

// The reference points into m_shown and holds its text until the next call for the same field.
const std::string& CMainFrame::Shown(size_t field, std::string_view text, int precision)
{
    // A field's text comes again in most lines; its shown form is made
    // again only when the text or the precision changed.
    sShown& shown = m_shown[field];
    // The made flag is needed because a fresh entry has empty text and precision 0, which a first
    // call with those values would otherwise match, returning a text that was never formatted.
    if (shown.made && shown.text == text && shown.precision == precision) {
        return shown.value;
    }
    shown.made = true;
    shown.text.assign(text);
    shown.precision = precision;
    // Tested before the empty check below, which would otherwise blank this field.
    if (field == kFieldChangeFromOpen) {
        WriteSignedFixed(shown.value, LeadingNumber(text), precision); // written also when empty
    } else if (text.empty()) {
        shown.value.clear();
    } else if (field == kFieldChange) {
        WriteSignedFixed(shown.value, LeadingNumber(text), precision);
    } else if (field == kFieldPercentChange) {
        // The feed gives a fraction, so 0.0123 is shown as "+1.23%". The volatility below is
        // scaled the same way but carries no plus sign.
        WriteFixed(shown.value, LeadingNumber(text) * 100, 2, true, "%");
    } else if (field == kFieldOffAverageVolume) {
        WriteFixed(shown.value, LeadingNumber(text) * 100, 3, true, "%");
    } else if (field == kFieldVolatility) {
        WriteFixed(shown.value, LeadingNumber(text) * 100, 2, false, "%");
    } else {
        shown.value.clear();
    }
    return shown.value;
}

// Goes through the table rather than the line, so 'F' fields without a place are skipped, and a
// line too short for a place leaves that cell unchanged.
void CMainFrame::ApplyFundamentalFields(const std::vector<std::string_view>& fields)
{
    for (const sFundamentalPlace& place : kFundamentalPlaces) {
        if (static_cast<size_t>(place.field) >= fields.size()) {
            continue;
        }
        const std::string_view text = fields[static_cast<size_t>(place.field)];
        if (place.field == kFundListedMarket) {
            // Kept in the member as well, so ExchangeText() has it even when no UI is set. The
            // entry has no cell, hence the continue before any SetValue.
            m_exchangeText = "Exchange : " + ListedMarketName(WholeOr(text, -1));
            if (m_ui != nullptr) {
                m_ui->ShowExchange(m_exchangeText);
            }
            continue;
        }
        // Unlike the level 1 percentages this one is not multiplied by 100: 1.5 is shown as
        // "1.5000%". An empty yield takes the last branch and is written empty.
        if (place.field == kFundDividendYield && !text.empty()) {
            m_sheet.SetValue(place.row, place.column, place.type, fmt::format("{:.4f}%", LeadingNumber(text)), 0,
                             kFundamentalDisplayCode);
        } else if (place.field == kFundFiscalYearEnd) {
            m_sheet.SetValue(place.row, place.column, place.type, MonthName(text), 0, kFundamentalDisplayCode);
        } else {
            m_sheet.SetValue(place.row, place.column, place.type, text, 0, kFundamentalDisplayCode);
        }
    }
}

void CMainFrame::OnSystemMessage(std::string_view line)
{
    if (line.find(kFieldNamesLine) != std::string_view::npos) {
        const std::string_view trimmed = Trimmed(line);
        // The extra 1 skips the comma after the heading. The rest must equal the requested list
        // exactly, names and order; otherwise the flag stays false and the next 'P' line opens the
        // configuration box.
        const size_t start = std::string_view(kFieldNamesLine).size() + 1;
        if (trimmed.size() >= start && trimmed.substr(start) == UpdateFieldList()) {
            m_fieldsConfirmed = true;
        }
    } else if (line.find("S,IP,") != std::string_view::npos && App() != nullptr) {
        // A reference to the application's own command line values, so they must be used before
        // ClearOneShotValues empties them below. Clearing them keeps a later "S,IP," line from
        // applying the launch values again.
        CKorvexCommandLineInfo& info = App()->CommandLine();
        if (!info.m_symbol.empty()) {
            SettingsStore::Instance().SetString("CurrentSymbol", info.m_symbol);
            LoadCurrentSymbol();
        }
        if (m_currentSymbol.empty()) {
            Links().NothingShown(); // no symbol: no value shown is stale
        }
        if (strcasecmp(info.m_type.c_str(), "NoFund") == 0 && Window() != nullptr) {
            const sFramePlacement now = Window()->GetPlacement();
            // A rectangle on the command line gives only the position here; the size is the fixed
            // NoFund one either way.
            const int left = info.HasRectangle() ? info.m_left : now.left;
            const int top = info.HasRectangle() ? info.m_top : now.top;
            Window()->ApplyPlacement(left, top, kNoFundWidth, kNoFundHeight, false, false);
        }
        info.ClearOneShotValues();
        FocusSymbolBox();
    }
}

void CMainFrame::OnNotFoundMessage(std::string_view line)
{
    // "n,<symbol>": only the shown symbol's answer counts, and only the
    // Level1 connection's.
    if (!Links().LineFrom(kLevel1Connection)) {
        return;
    }
    const std::vector<std::string> fields = Split(line);
    // An answer too short to name a symbol is taken as meant for the current one.
    if (fields.size() >= 2 && !IsCurrentSymbol(fields[1])) {
        return;
    }
    // A repeated answer changes nothing: no repaint, so a flood of them
    // costs the window nothing.
    if (m_sheet.Cell(0, 1).text == kInvalidSymbol && m_sheet.ClearValues() == 1) {
        m_sheet.SetValue(0, 1, kTypeText, kInvalidSymbol, 0, -1);
        return;
    }
    ClearAllValues();
    m_sheet.SetValue(0, 1, kTypeText, kInvalidSymbol, 0, -1);
}

void CMainFrame::OnLookupMessage(std::string_view line)
{
    if (line.starts_with("LSe") && Links().LineFrom(kLookupConnection)) {
        AddSymbolSearchResult(line);
    }
}

// Empties the cells only: the current symbol, the tick history and the exchange text stay, and
// callers reset those themselves where needed.
void CMainFrame::ClearAllValues()
{
    m_sheet.ClearValues();
    if (m_ui != nullptr) {
        m_ui->RepaintGrid();
    }
}

void CMainFrame::ToggleExchangeFormatting()
{
    const bool use = !SettingsStore::Instance().GetBool("UseExchangeFormatting");
    SettingsStore::Instance().SetBool("UseExchangeFormatting", use);
    // The sheet must have the new mode before the symbol is watched again, since the fresh lines
    // are written by it. The store's own watch stays in place, and the texts cached in m_shown
    // remain valid because they do not depend on this setting.
    m_sheet.UseExchangeFormatting = use;
    ClearAllValues();
    if (!m_currentSymbol.empty()) {
        Links().UnwatchSymbol(m_currentSymbol);
        m_tickHistory.clear();
        Links().WatchSymbol(m_currentSymbol);
    }
}

void CMainFrame::SetColors(const sSnapColors& colors)
{
    WriteSettingsToldByStore([&] {
        SettingsStore::Instance().SetColor("BackColor", colors.back);
        SettingsStore::Instance().SetColor("ForeColor", colors.fore);
        SettingsStore::Instance().SetColor("UpTickColor", colors.up);
        SettingsStore::Instance().SetColor("DownTickColor", colors.down);
        // ApplyColors takes no arguments, so the sheet's colours have to be in place before it is
        // called.
        m_sheet.Colors = colors;
        m_sheet.ApplyColors();
        return true;
    });
}

} // namespace tw::snapquote
