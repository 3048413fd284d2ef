/*
 * Moves a data settings pop-up's values between its controls and the settings store. Many settings
 * are comma lists with one element per data type, and Element and ReplaceElement touch just the
 * element of the current type. Load takes a snapshot of the stored values and fills the controls;
 * Close saves the controls, reads the store again and compares it with that snapshot to choose the
 * message to return. Revert writes the snapshot back and makes a later Close do nothing. Load
 * therefore has to come before Close or Revert.
 */
#include "client_framework/DataSettingsModel.h"

#include "client_framework/PriceText.h"
#include "client_framework/SettingsStore.h"
#include "platform/Registry.h"

#include <fmt/format.h>

#include <cstdlib>
#include <vector>

namespace tw {

namespace {

// Load runs this before Digits, so the fixed positions cut out there lie within the text.
bool IsDigits(const std::string& text, size_t length)
{
    if (text.size() != length) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// at must not lie beyond the end of text, or substr throws.
int Digits(const std::string& text, size_t at, size_t count)
{
    return std::atoi(text.substr(at, count).c_str());
}

// Items must not contain a comma, as the lists are split at commas and read by position.
std::string Join(const std::vector<std::string>& items)
{
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        text += (i > 0 ? "," : "") + items[i];
    }
    return text;
}

// 9:05:00 gives "090500", the six-digit form that Load accepts.
std::string TimeText(const sSystemTime& value)
{
    return fmt::format("{:02d}{:02d}{:02d}", value.hour, value.minute, value.second);
}

} // namespace

CDataSettingsModel::CDataSettingsModel(const sDataSettingsKeys& keys, SettingsStore& store)
    : m_keys(keys), m_store(store)
{
}

int CDataSettingsModel::DataType() const
{
    // -1 stands for no data type key; Element and ReplaceElement then do nothing.
    return m_keys.dataType == nullptr ? -1 : m_store.GetInt(m_keys.dataType);
}

// With data type 1 and a stored list "100,200,300" the value is "200". On false, value is left as
// it was, so callers must test the result before using it.
bool CDataSettingsModel::Element(const char* key, std::string& value) const
{
    const int t = DataType();
    if (key == nullptr || t < 0) {
        return false;
    }
    std::vector<std::string> items;
    SplitByComma(m_store.GetString(key), items);
    if (static_cast<size_t>(t) >= items.size()) {
        return false;
    }
    value = items[static_cast<size_t>(t)];
    return true;
}

void CDataSettingsModel::ReplaceElement(const char* key, const std::string& value)
{
    const int t = DataType();
    if (key == nullptr || t < 0) {
        return;
    }
    std::vector<std::string> items;
    SplitByComma(m_store.GetString(key), items);
    // A list too short for the data type is left alone, not extended.
    if (static_cast<size_t>(t) >= items.size()) {
        return;
    }
    items[static_cast<size_t>(t)] = value;
    // The whole list is written back, so the other data types keep their elements.
    m_store.SetString(key, Join(items));
}

CDataSettingsModel::sOpening CDataSettingsModel::Read() const
{
    // A null key reads as empty text or false. It does so in each snapshot, so Close sees no
    // difference for a setting the pop-up lacks.
    auto text = [this](const char* key) { return key == nullptr ? std::string() : m_store.GetString(key); };
    auto flag = [this](const char* key) { return key != nullptr && m_store.GetBool(key); };
    sOpening values;
    values.datapoints = text(m_keys.datapoints);
    values.days = text(m_keys.days);
    values.filterOn = text(m_keys.filterOn);
    values.quoteUpdates = text(m_keys.quoteUpdates);
    values.beginDate = text(m_keys.beginDate);
    values.beginTime = text(m_keys.beginTime);
    values.endDate = text(m_keys.endDate);
    values.endTime = text(m_keys.endTime);
    values.beginFilterTime = text(m_keys.beginFilterTime);
    values.endFilterTime = text(m_keys.endFilterTime);
    values.requestType = m_keys.requestType == nullptr ? 0 : m_store.GetInt(m_keys.requestType);
    values.extendedTrades = flag(m_keys.extendedTrades);
    values.exchangeFormat = flag(m_keys.exchangeFormat);
    values.labelAtBeginning = flag(m_keys.labelAtBeginning);
    return values;
}

void CDataSettingsModel::Load(sDataSettingsControls& controls)
{
    if (m_keys.dataType == nullptr) {
        return;
    }
    // The base for Close's comparison and for Revert, taken before the controls can change
    // anything.
    m_opening = Read();
    int r = m_opening.requestType;
    std::string element;
    // The element kept for this data type wins over the single request type, which may come from
    // another data type. Text that is no number gives 0 and so selects datapoints.
    if (Element(m_keys.recentType, element)) {
        r = std::atoi(element.c_str());
    }
    // The reverse of SelectedRequestType: several request types share one range, as each data type
    // has its own number for it.
    switch (r) {
    case 0: case 3: case 6: case 8: case 9:
        controls.range = sDataSettingsControls::kDatapoints;
        break;
    case 1: case 4:
        controls.range = sDataSettingsControls::kDays;
        break;
    case 2: case 5: case 7:
        controls.range = sDataSettingsControls::kTimeframe;
        break;
    default:
        controls.range = sDataSettingsControls::kNone;
        break;
    }
    if (Element(m_keys.datapoints, element)) {
        controls.datapoints = element;
    }
    if (Element(m_keys.days, element)) {
        controls.days = element;
    }
    auto date = [&](const char* key, sSystemTime& picker) {
        // "20240315" gives 2024, 3, 15. A missing or malformed element leaves the picker as the
        // caller set it.
        if (Element(key, element) && IsDigits(element, 8)) {
            picker = {Digits(element, 0, 4), Digits(element, 4, 2), Digits(element, 6, 2), 0, 0, 0};
        }
    };
    auto time = [&](const char* key, sSystemTime& picker) {
        if (Element(key, element) && IsDigits(element, 6)) {
            // The date part is a fixed filler; Save writes only hour, minute and second of a time
            // picker.
            picker = {1899, 12, 30, Digits(element, 0, 2), Digits(element, 2, 2), Digits(element, 4, 2)};
        }
    };
    date(m_keys.beginDate, controls.beginDate);
    time(m_keys.beginTime, controls.beginTime);
    date(m_keys.endDate, controls.endDate);
    time(m_keys.endTime, controls.endTime);
    // Only the exact text "true" counts; a missing element means off.
    controls.filterTime = Element(m_keys.filterOn, element) && element == "true";
    time(m_keys.beginFilterTime, controls.filterBegin);
    time(m_keys.endFilterTime, controls.filterEnd);
    // This flag, like the two others taken from the snapshot, is one value for all data types, not
    // a list element.
    controls.extendedTrades = m_opening.extendedTrades;
    controls.quoteUpdates = Element(m_keys.quoteUpdates, element) && element == "true";
    controls.exchangeFormat = m_opening.exchangeFormat;
    controls.labelAtBeginning = m_opening.labelAtBeginning;
}

int CDataSettingsModel::SelectedRequestType(const sDataSettingsControls& controls) const
{
    const int t = DataType();
    switch (controls.range) {
    case sDataSettingsControls::kDatapoints: {
        static constexpr int kTypes[] = {0, 3, 6, 8, 9};
        // Indexed by data type: type 2 with datapoints gives 6.
        return t >= 0 && t <= 4 ? kTypes[t] : 0;
    }
    case sDataSettingsControls::kDays:
        // Data types without a days request fall back to 0, as do those without a timeframe
        // request below.
        return t == 0 ? 1 : t == 1 ? 4 : 0;
    case sDataSettingsControls::kTimeframe:
        return t == 0 ? 2 : t == 1 ? 5 : t == 2 ? 7 : 0;
    default:
        return 0;
    }
}

sDataSettingsEnables CDataSettingsModel::Enables(const sDataSettingsControls& controls) const
{
    const int r = SelectedRequestType(controls);
    const int t = DataType();
    const bool timeframe = r == 2 || r == 5 || r == 7;
    sDataSettingsEnables e;
    // Goes by the request type, not the chosen range: days with data type 3 falls back to 0, so
    // the datapoints edit is on and the days edit off.
    e.datapointsEdit = r == 0 || r == 3 || r == 6 || r == 8 || r == 9;
    e.daysEdit = r == 1 || r == 4;
    e.datePickers = timeframe;
    // Data type 2 has a timeframe (request type 7) but takes dates only.
    e.timePickers = timeframe && t != 2;
    e.datapointsRadio = true;
    e.daysRadio = t == 0 || t == 1;
    e.timeframeRadio = t == 0 || t == 1 || t == 2;
    e.extendedTrades = t == 0;
    e.quoteUpdatesShown = m_keys.quoteUpdates != nullptr;
    e.quoteUpdates = e.quoteUpdatesShown && t == 0;
    e.labelAtBeginning = t == 1;
    e.exchangeFormat = true;
    e.filterTime = (controls.range == sDataSettingsControls::kDays ||
                    controls.range == sDataSettingsControls::kTimeframe) &&
                   (t == 0 || t == 1);
    // The pickers need both a range that allows the filter and its check box set.
    e.filterPickers = e.filterTime && controls.filterTime;
    return e;
}

void CDataSettingsModel::Save(const sDataSettingsControls& controls)
{
    if (m_keys.dataType == nullptr) {
        return;
    }
    // The pop-up's values are one save: all or none of them after a crash.
    WriteSettingsToldByStore([&] {
        ReplaceElement(m_keys.datapoints, controls.datapoints);
        ReplaceElement(m_keys.days, controls.days);
        ReplaceElement(m_keys.filterOn, controls.filterTime ? "true" : "false");
        auto dateText = [](const sSystemTime& v) { return fmt::format("{:04d}{:02d}{:02d}", v.year, v.month, v.day); };
        ReplaceElement(m_keys.beginDate, dateText(controls.beginDate));
        ReplaceElement(m_keys.beginTime, TimeText(controls.beginTime));
        ReplaceElement(m_keys.endDate, dateText(controls.endDate));
        ReplaceElement(m_keys.endTime, TimeText(controls.endTime));
        ReplaceElement(m_keys.beginFilterTime, TimeText(controls.filterBegin));
        ReplaceElement(m_keys.endFilterTime, TimeText(controls.filterEnd));
        // ReplaceElement ignores a null key by itself; the direct store calls need their own test.
        if (m_keys.extendedTrades != nullptr) {
            m_store.SetBool(m_keys.extendedTrades, controls.extendedTrades);
        }
        if (m_keys.quoteUpdates != nullptr) {
            ReplaceElement(m_keys.quoteUpdates, controls.quoteUpdates ? "true" : "false");
        }
        if (m_keys.exchangeFormat != nullptr) {
            m_store.SetBool(m_keys.exchangeFormat, controls.exchangeFormat);
        }
        if (m_keys.labelAtBeginning != nullptr) {
            m_store.SetBool(m_keys.labelAtBeginning, controls.labelAtBeginning);
        }
        const int r = SelectedRequestType(controls);
        if (m_keys.requestType != nullptr) {
            // Holds the request for the current data type only; the list below remembers one for
            // each type.
            m_store.SetInt(m_keys.requestType, r);
        }
        if (m_keys.recentType != nullptr) {
            std::vector<std::string> recent;
            // ReplaceElement would not do here, as it leaves a short list alone. Fewer than five
            // elements means the whole list starts over from the defaults, including the other
            // types' choices.
            SplitByComma(m_store.GetString(m_keys.recentType), recent);
            if (recent.size() < 5) {
                // Each data type's datapoints request.
                recent = {"0", "3", "6", "8", "9"};
            }
            const int t = DataType();
            if (t >= 0 && static_cast<size_t>(t) < recent.size()) {
                // Data type 1 with a timeframe has r = 5, so "0,3,6,8,9" becomes "0,5,6,8,9", and
                // the next Load for that type selects the timeframe again.
                recent[static_cast<size_t>(t)] = std::to_string(r);
            }
            m_store.SetString(m_keys.recentType, Join(recent));
        }
        return true;
    });
}

void CDataSettingsModel::Revert()
{
    WriteSettingsToldByStore([&] {
        auto text = [this](const char* key, const std::string& value) {
            if (key != nullptr) {
                m_store.SetString(key, value);
            }
        };
        // The full stored texts go back, not single elements, so the lists return to their state
        // at Load for every data type.
        text(m_keys.datapoints, m_opening.datapoints);
        text(m_keys.days, m_opening.days);
        text(m_keys.filterOn, m_opening.filterOn);
        text(m_keys.quoteUpdates, m_opening.quoteUpdates);
        text(m_keys.beginDate, m_opening.beginDate);
        text(m_keys.beginTime, m_opening.beginTime);
        text(m_keys.endDate, m_opening.endDate);
        text(m_keys.endTime, m_opening.endTime);
        text(m_keys.beginFilterTime, m_opening.beginFilterTime);
        text(m_keys.endFilterTime, m_opening.endFilterTime);
        if (m_keys.requestType != nullptr) {
            m_store.SetInt(m_keys.requestType, m_opening.requestType);
        }
        auto flag = [this](const char* key, bool value) {
            if (key != nullptr) {
                m_store.SetBool(key, value);
            }
        };
        flag(m_keys.extendedTrades, m_opening.extendedTrades);
        flag(m_keys.exchangeFormat, m_opening.exchangeFormat);
        flag(m_keys.labelAtBeginning, m_opening.labelAtBeginning);
        std::string element;
        // The snapshot does not hold this list, so its element is set from the opening request
        // type. Load prefers the element, and without this step it would still select the range
        // saved in between.
        if (Element(m_keys.recentType, element)) {
            ReplaceElement(m_keys.recentType, std::to_string(m_opening.requestType));
        }
        // Keeps Close from saving the controls over the values just restored.
        m_reverted = true;
        return true;
    });
}

uint32_t CDataSettingsModel::Close(const sDataSettingsControls& controls)
{
    if (m_reverted) {
        return 0;
    }
    Save(controls);
    // Compared as stored, not as shown in the controls: a value that ReplaceElement could not
    // place counts as no change.
    const sOpening now = Read();
    const bool request = now.datapoints != m_opening.datapoints || now.days != m_opening.days ||
                         now.filterOn != m_opening.filterOn || now.requestType != m_opening.requestType ||
                         now.labelAtBeginning != m_opening.labelAtBeginning || now.beginDate != m_opening.beginDate ||
                         now.beginTime != m_opening.beginTime || now.endDate != m_opening.endDate ||
                         now.endTime != m_opening.endTime || now.beginFilterTime != m_opening.beginFilterTime ||
                         now.endFilterTime != m_opening.endFilterTime;
    // A changed request comes first: if display settings changed as well, only the data message is
    // returned.
    if (request) {
        return DataSettingsChangedMessage;
    }
    const bool display = now.exchangeFormat != m_opening.exchangeFormat ||
                         now.extendedTrades != m_opening.extendedTrades ||
                         (m_keys.quoteUpdates != nullptr && now.quoteUpdates != m_opening.quoteUpdates);
    return display ? DisplaySettingsChangedMessage : 0;
}

} // namespace tw
