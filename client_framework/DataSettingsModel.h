// What the data settings pop-up does with the owner's settings, without
// windows. Most settings are comma lists with one element per data type
// (0 tick, 1 minute, 2 daily, 3 weekly, 4 monthly); the pop-up edits only
// the element of the current data type, and only when the list has it.
//
// Load fills the controls' values from the settings and remembers the
// values at opening; Save writes the controls back; Close saves (unless
// Revert ran) and tells what changed: the request (the owner requests
// again, message 1534), only the display (1535), or nothing. Revert puts
// every opening value back and makes Close report nothing.
//
// Keys are the owner's constant texts; a null key is a setting this owner
// does not have. The store must outlive the model. UI thread only.
#pragma once

#include "platform/SystemTime.h"

#include <cstdint>
#include <string>

namespace tw {

class SettingsStore;

inline constexpr uint32_t DataSettingsChangedMessage = 1534;
inline constexpr uint32_t DisplaySettingsChangedMessage = 1535;

struct sDataSettingsKeys {
    const char* dataType = nullptr; // required
    const char* requestType = nullptr;
    const char* intervalIndex = nullptr;
    const char* datapoints = nullptr;
    const char* days = nullptr;
    const char* filterOn = nullptr;
    const char* beginDate = nullptr;
    const char* beginTime = nullptr;
    const char* endDate = nullptr;
    const char* endTime = nullptr;
    const char* beginFilterTime = nullptr;
    const char* endFilterTime = nullptr;
    const char* extendedTrades = nullptr;
    const char* quoteUpdates = nullptr;
    const char* exchangeFormat = nullptr;
    const char* labelAtBeginning = nullptr;
    const char* recentType = nullptr;
};

struct sDataSettingsControls {
    enum Range { kNone = -1, kDatapoints = 0, kDays = 1, kTimeframe = 2 };
    int range = kNone;
    std::string datapoints; // edit 4006
    std::string days;       // edit 4007
    // Pickers: dates use year, month, day; times hour, minute, second.
    sSystemTime beginDate, beginTime, endDate, endTime, filterBegin, filterEnd;
    bool filterTime = false;
    bool extendedTrades = false;
    bool exchangeFormat = false;
    bool quoteUpdates = false;
    bool labelAtBeginning = false;
};

struct sDataSettingsEnables {
    bool datapointsEdit = false;
    bool daysEdit = false;
    bool datePickers = false;
    bool timePickers = false;
    bool datapointsRadio = true;
    bool daysRadio = false;
    bool timeframeRadio = false;
    bool extendedTrades = false;
    bool quoteUpdates = false;
    bool labelAtBeginning = false;
    bool exchangeFormat = true;
    bool filterTime = false;
    bool filterPickers = false;
    bool quoteUpdatesShown = true;
};

class CDataSettingsModel {
public:
    CDataSettingsModel(const sDataSettingsKeys& keys, SettingsStore& store);

    const sDataSettingsKeys& Keys() const { return m_keys; }
    int DataType() const;
    // Fills the controls (pickers keep what they hold when an element does
    // not fit) and keeps the opening values. Nothing without a data type key.
    void Load(sDataSettingsControls& controls);
    // 0 to 9 from the data type and the checked radio; 0 for anything else.
    int SelectedRequestType(const sDataSettingsControls& controls) const;
    sDataSettingsEnables Enables(const sDataSettingsControls& controls) const;
    void Save(const sDataSettingsControls& controls);
    void Revert();
    bool Reverted() const { return m_reverted; }
    // The message to post when the pop-up closes: 1534, 1535 or 0.
    uint32_t Close(const sDataSettingsControls& controls);

private:
    struct sOpening {
        std::string datapoints, days, filterOn, quoteUpdates;
        std::string beginDate, beginTime, endDate, endTime, beginFilterTime, endFilterTime;
        int requestType = 0;
        bool extendedTrades = false;
        bool exchangeFormat = false;
        bool labelAtBeginning = false;
    };
    sOpening Read() const;
    bool Element(const char* key, std::string& value) const;
    void ReplaceElement(const char* key, const std::string& value);

    sDataSettingsKeys m_keys;
    SettingsStore& m_store;
    sOpening m_opening;
    bool m_reverted = false;
};

} // namespace tw
