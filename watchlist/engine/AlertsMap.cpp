/*
 * Keeps the alerts of each symbol in two stores, a live one that fires and a working one that the
 * alerts dialog edits. EditAlerts copies live to working, runs the dialog and copies back only
 * when it is accepted. Value alerts fire through EvaluateAlert and Fire, news alerts through
 * FireZuvuAlerts, and both are switched off before the window is told. ResetAlert arms a live
 * alert again. Saving and loading work on the live store, as text records ended by ";".
 */
#include "watchlist/engine/AlertsMap.h"

#include <spdlog/spdlog.h>

#include <fmt/format.h>

#include "watchlist/engine/ColumnMap.h"
#include "client_framework/marketdata/FeedNumbers.h"
#include "watchlist/engine/ListItems.h"

namespace tw::watchlist {

using namespace tw::marketdata;

namespace {

// GetOperationText indexes this by the operation number, so the order must follow the operation
// constants.
const char* const kOperationTexts[] = {"equal to", "greater than", "greater than or equal to", "less than",
                                       "less than or equal to"};

// Writes the short form that ReadOperation reads back. An unknown operation is written as "=".
const char* FileOperationSymbol(int operation)
{
    switch (operation) {
    case CAlertsMap::kGreater:
        return ">";
    case CAlertsMap::kGreaterOrEqual:
        return ">=";
    case CAlertsMap::kLess:
        return "<";
    case CAlertsMap::kLessOrEqual:
        return "<=";
    default:
        return "=";
    }
}

// Takes both the long texts and the file symbols. Text that matches neither becomes kEqual without
// an error.
int ReadOperation(std::string_view text)
{
    if (text == "greater than" || text == ">") {
        return CAlertsMap::kGreater;
    }
    if (text == "greater than or equal to" || text == ">=") {
        return CAlertsMap::kGreaterOrEqual;
    }
    if (text == "less than" || text == "<") {
        return CAlertsMap::kLess;
    }
    if (text == "less than or equal to" || text == "<=") {
        return CAlertsMap::kLessOrEqual;
    }
    return CAlertsMap::kEqual;
}

// A comparison with a NaN is false, so a value or threshold that is no
// number never fires.
bool Compare(int operation, double v, double t)
{
    switch (operation) {
    case CAlertsMap::kEqual:
        return v == t;
    case CAlertsMap::kGreater:
        return v > t;
    case CAlertsMap::kGreaterOrEqual:
        return v >= t;
    case CAlertsMap::kLess:
        return v < t;
    case CAlertsMap::kLessOrEqual:
        return v <= t;
    // An alert with an unknown operation never fires.
    default:
        return false;
    }
}

const char* Bool(int on)
{
    return on != 0 ? "TRUE" : "FALSE";
}

// The text up to the next ","; rest moves past it. found tells whether a
// "," was there.
std::string_view NextComma(std::string_view& rest, bool& found)
{
    // For "a,b" the first call returns "a" with found true, the second "b" with found false. After
    // that rest is empty and further calls return empty pieces. The pieces are views into the
    // caller's text and must not outlive it.
    const size_t comma = rest.find(',');
    found = comma != std::string_view::npos;
    const std::string_view piece = rest.substr(0, comma);
    rest = found ? rest.substr(comma + 1) : std::string_view();
    return piece;
}

// Used for saved thresholds as well, so a threshold of 0.12345678 comes back from its text as
// 0.123457.
std::string SixDecimals(double value)
{
    return fmt::format("{:.6f}", value);
}

} // namespace

std::string sFiredAlert::FormatText() const
{
    std::string others;
    // Each threshold is followed by "-", so 5 and 7.5 give "5.000000-7.500000-" as the last field.
    for (const double t : otherThresholds) {
        others += SixDecimals(t) + "-";
    }
    return fmt::format("{},{},{},{},{},{},{},{},{},{},{},{},{},", operationText, symbol, SixDecimals(value),
                       SixDecimals(last), SixDecimals(bid), SixDecimals(ask), SixDecimals(threshold), fieldName,
                       soundKind, repeatSound ? 1 : 0, soundFile, index, others);
}

// Gives for example "ABC,2,12.500000", the form that the text version of ResetAlert takes apart.
std::string sAlertReset::FormatText() const
{
    return fmt::format("{},{},{}", symbol, index, SixDecimals(threshold));
}

void CAlertsMap::AddAlert(const std::string& symbol, int enabled, int fieldIndex, int operation, double threshold,
                          int skipZeroValues, int soundKind, int repeatSound, const std::string& soundFile,
                          Which which)
{
    A_INFO alert;
    alert.Enabled = enabled;
    alert.FieldIndex = fieldIndex;
    alert.Operation = operation;
    alert.Threshold = threshold;
    alert.SkipZeroValues = skipZeroValues;
    alert.SoundKind = soundKind;
    alert.RepeatSound = repeatSound;
    alert.SoundFile = soundFile;
    AddAlert(symbol, alert, which);
}

void CAlertsMap::AddAlert(const std::string& symbol, const A_INFO& alert, Which which)
{
    // operator[] creates the symbol's list when this is its first alert.
    AlertList& list = Get(which)[symbol];
    for (A_INFO& existing : list) {
        // Alerts are the same when field, operation, zero rule and threshold agree. A repeat only
        // passes on its Enabled flag; the stored alert keeps its sound settings and its place, so
        // indices don't shift.
        if (existing.FieldIndex == alert.FieldIndex && existing.Operation == alert.Operation
            && existing.SkipZeroValues == alert.SkipZeroValues && existing.Threshold == alert.Threshold) {
            existing.Enabled = alert.Enabled;
            return;
        }
    }
    list.push_back(alert);
}

void CAlertsMap::RemoveAlert(std::string_view symbol, int index, Which which)
{
    Store& store = Get(which);
    const auto it = store.find(symbol);
    if (it == store.end() || index < 0 || index >= static_cast<int>(it->second.size())) {
        return;
    }
    // Later alerts move down by one: after removing index 1 of three, the former index 2 is index
    // 1. Indices held from before are stale.
    it->second.erase(it->second.begin() + index);
    // A symbol whose last alert is gone is dropped too, so GetAlertsText and the other loops don't
    // meet it again.
    if (it->second.empty()) {
        store.erase(it);
    }
}

// Touches the live store only; a working copy under edit keeps the symbol's alerts.
void CAlertsMap::RemoveSymbolAlerts(std::string_view symbol)
{
    const auto it = m_live.find(symbol);
    if (it != m_live.end()) {
        m_live.erase(it);
    }
}

void CAlertsMap::ClearAlerts(Which which)
{
    Get(which).clear();
}

void CAlertsMap::CopyAlerts(Which target)
{
    // The source is the store that isn't the target. Copying goes through AddAlert, so alerts that
    // ResetAlert has made identical, say two thresholds now both 10, merge into one in the copy.
    const Store& source = target == kLive ? m_working : m_live;
    Get(target).clear();
    for (const auto& [symbol, list] : source) {
        for (const A_INFO& alert : list) {
            AddAlert(symbol, alert, target);
        }
    }
}

int CAlertsMap::GetAlertCount(std::string_view symbol, Which which) const
{
    const Store& store = GetStore(which);
    const auto it = store.find(symbol);
    return it == store.end() ? 0 : static_cast<int>(it->second.size());
}

// Null stands for both an unknown symbol and an empty list, so a caller that gets a pointer has at
// least one alert. It points into the store and ends with the symbol's entry.
const CAlertsMap::AlertList* CAlertsMap::FindAlerts(std::string_view symbol, Which which) const
{
    const Store& store = GetStore(which);
    const auto it = store.find(symbol);
    return it == store.end() || it->second.empty() ? nullptr : &it->second;
}

// The pointer refers to the stored alert itself; adding or removing alerts of the symbol can
// invalidate it. An index out of range, negative ones included, gives null.
const CAlertsMap::A_INFO* CAlertsMap::GetAlert(std::string_view symbol, int index, Which which) const
{
    const Store& store = GetStore(which);
    const auto it = store.find(symbol);
    if (it == store.end() || index < 0 || index >= static_cast<int>(it->second.size())) {
        return nullptr;
    }
    return &it->second[static_cast<size_t>(index)];
}

void CAlertsMap::SetEnabled(std::string_view symbol, int index, int value)
{
    // Casting const away only reuses the lookup: the alert belongs to this object, which is not
    // const here. Live alerts stay as they are until EditAlerts copies the working store back.
    if (auto* alert = const_cast<A_INFO*>(GetAlert(symbol, index, kWorking))) {
        alert->Enabled = value;
    }
}

void CAlertsMap::EnableAll()
{
    for (auto& [symbol, list] : m_working) {
        for (A_INFO& alert : list) {
            alert.Enabled = 1;
        }
    }
}

std::string CAlertsMap::GetOperationText(int operation)
{
    if (operation < 0 || operation >= static_cast<int>(std::size(kOperationTexts))) {
        return {};
    }
    return kOperationTexts[operation];
}

// Doesn't look at Enabled: CAlertChecks::Check passes on enabled alerts only, and another caller
// has to do the same or a switched-off alert fires again.
bool CAlertsMap::EvaluateAlert(std::string_view symbol, int index, double value, double last, double bid, double ask)
{
    const A_INFO* alert = GetAlert(symbol, index, kLive);
    if (alert == nullptr) {
        return false;
    }
    // CAlertChecks reads 0 for a symbol without a quote. An alert for "less than 5" would fire on
    // that 0 if this rule didn't hold it back.
    if (alert->SkipZeroValues == 1 && value == 0.0) {
        return false;
    }
    if (!Compare(alert->Operation, value, alert->Threshold)) {
        return false;
    }
    Fire(std::string(symbol), index, value, last, bid, ask);
    return true;
}

void CAlertsMap::Fire(const std::string& symbol, int index, double value, double last, double bid, double ask)
{
    // The result of find is used unchecked: the symbol must be in the live store and the index in
    // range, which EvaluateAlert has established through GetAlert.
    AlertList& list = m_live.find(symbol)->second;
    A_INFO& alert = list[static_cast<size_t>(index)];
    sFiredAlert fired;
    for (const A_INFO& other : list) {
        // Collects the thresholds of the same field, whatever their operation. The fired alert
        // drops out by itself, as its threshold equals its own.
        if (other.FieldIndex == alert.FieldIndex && other.Threshold != alert.Threshold) {
            fired.otherThresholds.push_back(other.Threshold);
        }
    }
    // Switched off at once, so the next refresh with the same value doesn't fire it again. The
    // entry stays in the list, which Check relies on while it loops.
    alert.Enabled = 0;
    fired.operationText = GetOperationText(alert.Operation);
    fired.symbol = symbol;
    fired.value = value;
    fired.last = last;
    fired.bid = bid;
    fired.ask = ask;
    fired.threshold = alert.Threshold;
    // FieldIndex is one below the column id: FieldIndex 4 is named by column 5. LoadAlertsText
    // subtracts the same 1.
    fired.fieldName = m_document->GetAlertColumns().GetColumnName(alert.FieldIndex + 1);
    fired.soundKind = alert.SoundKind;
    fired.repeatSound = alert.RepeatSound != 0;
    fired.soundFile = alert.SoundFile;
    fired.index = index;
    spdlog::info("Watchlist: alert fired: {}", fired.FormatText());
    // Without a window the alert still counts as fired: it is logged and switched off, but no
    // notice appears.
    if (m_window != nullptr) {
        m_window->PostAlertFired(fired);
    }
}

// Takes symbols separated by commas, such as "ABC,XYZ", and goes through the live alerts of each
// in turn.
void CAlertsMap::FireZuvuAlerts(std::string_view symbols)
{
    const int zuvu = m_document->GetZuvuColumnIndex();
    while (!symbols.empty()) {
        const size_t comma = symbols.find(',');
        const std::string symbol(symbols.substr(0, comma));
        symbols = comma == std::string_view::npos ? std::string_view() : symbols.substr(comma + 1);
        // The notice runs a modal loop in which the alerts may change: the
        // alert is looked up again by index after every notice.
        for (int index = 0;; ++index) {
            const auto it = m_live.find(symbol);
            if (it == m_live.end() || index >= static_cast<int>(it->second.size())) {
                break;
            }
            A_INFO& alert = it->second[static_cast<size_t>(index)];
            if (alert.FieldIndex != zuvu || alert.Enabled != 1) {
                continue;
            }
            // Must come before the notice: news arriving during its modal loop could otherwise
            // fire the same alert again. The alert reference may be dangling once ShowAlertNotice
            // returns, so everything needed is copied out first.
            alert.Enabled = 0;
            sFiredAlert fired;
            // Value, threshold and quotes are not filled in; AlertNoticeMessage uses none of them
            // for a "Zuvu" alert.
            fired.symbol = symbol;
            fired.fieldName = "Zuvu";
            fired.soundKind = alert.SoundKind;
            fired.repeatSound = alert.RepeatSound != 0;
            fired.soundFile = alert.SoundFile;
            fired.index = index;
            spdlog::info("Watchlist: news alert fired: {}", fired.FormatText());
            if (m_window != nullptr) {
                m_window->ShowAlertNotice(fired);
            }
        }
    }
}

// Sets the new threshold and arms the alert in one step, in the live store. False means that the
// symbol has no alert at this index.
bool CAlertsMap::ResetAlert(std::string_view symbol, int index, double threshold)
{
    auto* alert = const_cast<A_INFO*>(GetAlert(symbol, index, kLive));
    if (alert == nullptr) {
        return false;
    }
    alert->Threshold = threshold;
    alert->Enabled = 1;
    return true;
}

bool CAlertsMap::ResetAlert(std::string_view text, std::string& symbolOut)
{
    bool found = false;
    // "ABC,2,12.5" yields symbol ABC, index 2 and, as what is left after the second comma,
    // threshold 12.5. symbolOut is filled even when the reset then fails.
    symbolOut = std::string(NextComma(text, found));
    const int index = ReadInt(NextComma(text, found));
    return ResetAlert(symbolOut, index, ReadDouble(text));
}

bool CAlertsMap::EditAlerts()
{
    if (m_window == nullptr) {
        return false;
    }
    const sAlertChoices choices = m_document->GetAlertChoices();
    ClearAlerts(kWorking);
    CopyAlerts(kWorking);
    const bool ok = m_window->RunAlertsDialog(*this, choices);
    if (ok) {
        // Replaces the whole live store by the edited copy. A cancelled dialog skips this, and its
        // changes vanish with the working store below.
        CopyAlerts(kLive);
    }
    ClearAlerts(kWorking);
    return ok;
}

std::string CAlertsMap::GetAlertsText() const
{
    const CColumnMap& columns = m_document->GetAlertColumns();
    std::string text;
    for (const auto& [symbol, list] : m_live) {
        for (const A_INFO& alert : list) {
            // Writes records such as "ABC:Last,>,12.500000,TRUE,FALSE,0,FALSE,ding.wav;". The
            // field order must match the order in which LoadAlertsText takes the pieces.
            text += fmt::format("{}:{},{},{},{},{},{},{},{};", symbol, columns.GetColumnName(alert.FieldIndex + 1),
                                FileOperationSymbol(alert.Operation), SixDecimals(alert.Threshold),
                                Bool(alert.Enabled), Bool(alert.SkipZeroValues), alert.SoundKind,
                                Bool(alert.RepeatSound), alert.SoundFile);
        }
    }
    return text;
}

// Adds to the live store without clearing it, so alerts already there stay unless the caller
// clears them first.
void CAlertsMap::LoadAlertsText(std::string_view text)
{
    const CColumnMap& columns = m_document->GetAlertColumns();
    const int zuvu = m_document->GetZuvuColumnIndex();
    // A record is ended by its ";": text after the last one is no record.
    ForEachListItem(text, ItemEnd::kCompleteOnly, [&](std::string_view record) {
        const size_t colon = record.find(':');
        if (colon == 0 || colon == std::string_view::npos) {
            return; // no symbol
        }
        const std::string symbol(record.substr(0, colon));
        std::string_view rest = record.substr(colon + 1);
        bool found = false;
        const std::string_view fieldName = NextComma(rest, found);
        int fieldIndex = -1;
        // The news field is accepted under either fixed name or the name its column has now, and
        // is stored as the news column index.
        if (fieldName == "Zuvu" || fieldName == "Latest Headline"
            || (zuvu >= 0 && fieldName == columns.GetColumnName(zuvu))) {
            fieldIndex = zuvu;
        } else {
            const int id = columns.FindColumnByName(fieldName);
            if (id < 0) {
                spdlog::warn("Watchlist: alert of \"{}\" on the unknown field \"{}\" skipped", symbol, fieldName);
                // Leaves only the lambda: this record is dropped, and those added before it stay.
                return;
            }
            fieldIndex = id - 1;
        }
        A_INFO alert;
        alert.FieldIndex = fieldIndex;
        // Each NextComma call uses up one piece, so these statements can't be reordered.
        alert.Operation = ReadOperation(NextComma(rest, found));
        alert.Threshold = ReadDouble(NextComma(rest, found));
        const std::string_view enabled = NextComma(rest, found);
        alert.Enabled = enabled == "TRUE" ? 1 : 0;
        if (!found) {
            alert.SkipZeroValues = 1; // a record ending after its enabled flag
        } else {
            const std::string_view skip = NextComma(rest, found);
            alert.SkipZeroValues = skip == "TRUE" ? 1 : 0;
            // A record that stops after the zero rule keeps the sound settings A_INFO starts with.
            if (found) {
                alert.SoundKind = ReadInt(NextComma(rest, found));
                alert.RepeatSound = NextComma(rest, found) == "TRUE" ? 1 : 0;
                // Takes the whole remainder, so a path containing commas survives.
                alert.SoundFile = std::string(rest);
            }
        }
        // Of records that describe the same alert, the first keeps its sound settings and the last
        // decides whether it is enabled.
        AddAlert(symbol, alert, kLive);
    });
}

} // namespace tw::watchlist
