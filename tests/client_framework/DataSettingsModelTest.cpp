// The data settings pop-up's work on the settings, without windows: what
// is enabled for which data type and range, the element of the current
// data type, the recent request types, what closing reports, and Revert.
#include "client_framework/DataSettingsModel.h"
#include "client_framework/SettingsStore.h"
#include "time_and_sales/engine/TNSSettings.h"

#include <gtest/gtest.h>

namespace {

using namespace tw;

// The time and sales program's own table, on a store of the test's own,
// with per-type lists whose entries differ so that a wrong entry shows.
class DataSettingsModelTest : public ::testing::Test {
protected:
    // The table is built with this store's address, so the store must be declared first: members
    // are constructed in declaration order and destroyed in reverse, which keeps the pointer valid
    // for the table's whole life.
    SettingsStore store;
    CTNSSettings table{&store};

    // Returned by value, so a test can change its copy (a null quote updates key, an unknown days
    // key) without touching the table. The key names come from the table itself, not from a second
    // list kept here.
    sDataSettingsKeys TimeAndSalesKeys() const { return table.DataSettingsKeys(); }

    void SetUp() override
    {
        // Registration comes before the values because the store does not take a write to a key it
        // does not know; the last test shows this with "NoSuchKey".
        table.Register();
        // Each list holds one element per data type, indexed by "DataType". Type 2 therefore reads
        // 300 datapoints, 3 days and the begin date 20260104, and a model using the wrong index
        // gives a visibly different value.
        table.datapoints.Set("100,200,300,400,500");
        table.days.Set("1,2,3,4,5");
        // Only index 1 is true, so the filter box loads checked for type 1 alone.
        table.filterChecked.Set("false,true,false,false,false");
        table.beginDate.Set("20260102,20260103,20260104,20260105,20260106");
        table.endDate.Set("20260202,20260203,20260204,20260205,20260206");
        table.exchangeFormat.Set(false);
        table.labelAtBeginning.Set(false);
    }
};

TEST_F(DataSettingsModelTest, DailyTimeframeEnablesTheDatesOnly)
{
    store.SetInt("DataType", 2);
    // Index 2 holds 7, and that entry is what makes Load choose the timeframe range for type 2;
    // SelectedRequestType then gives the same 7 back from the controls.
    store.SetString("RequestRecentType", "0,3,7,8,9");
    CDataSettingsModel model(TimeAndSalesKeys(), store);
    sDataSettingsControls controls;
    model.Load(controls);
    EXPECT_EQ(controls.range, sDataSettingsControls::kTimeframe);
    EXPECT_EQ(controls.datapoints, "300");
    EXPECT_EQ(controls.beginDate, (sSystemTime{2026, 1, 4, 0, 0, 0}));
    // A time picker's value carries the date 1899-12-30, day zero of OLE Automation dates; only
    // its time part matters.
    EXPECT_EQ(controls.beginTime, (sSystemTime{1899, 12, 30, 9, 30, 0}));
    const sDataSettingsEnables e = model.Enables(controls);
    EXPECT_TRUE(e.datePickers);
    EXPECT_FALSE(e.timePickers);
    EXPECT_FALSE(e.daysRadio);
    EXPECT_TRUE(e.timeframeRadio);
    EXPECT_FALSE(e.filterTime);
    EXPECT_FALSE(e.extendedTrades);
    EXPECT_EQ(model.SelectedRequestType(controls), 7);
}

TEST_F(DataSettingsModelTest, MinuteDaysWithFilterTimeAndTheRecentList)
{
    store.SetInt("DataType", 1);
    // Index 1 holds 4, which loads as the days range. The list is deliberately two entries short,
    // to see what Save makes of it.
    store.SetString("RequestRecentType", "0,4,6");
    CDataSettingsModel model(TimeAndSalesKeys(), store);
    sDataSettingsControls controls;
    model.Load(controls);
    EXPECT_EQ(controls.range, sDataSettingsControls::kDays);
    EXPECT_TRUE(controls.filterTime);
    sDataSettingsEnables e = model.Enables(controls);
    EXPECT_TRUE(e.filterTime);
    EXPECT_TRUE(e.filterPickers);
    EXPECT_TRUE(e.labelAtBeginning);

    // Unchecking the box must change only index 1 of the stored list. The pickers follow the box's
    // state in the controls.
    controls.filterTime = false;
    model.Save(controls);
    EXPECT_EQ(store.GetString("RequestFilterChecked"), "false,false,false,false,false");
    EXPECT_FALSE(model.Enables(controls).filterPickers);
    // A recent list of three becomes the five defaults with this type's entry.
    EXPECT_EQ(store.GetString("RequestRecentType"), "0,4,6,8,9");
    EXPECT_EQ(store.GetInt("RequestType"), 4);
}

TEST_F(DataSettingsModelTest, ClosingReportsTheRequestTheDisplayOrNothing)
{
    CDataSettingsModel unchanged(TimeAndSalesKeys(), store);
    sDataSettingsControls controls;
    unchanged.Load(controls);
    EXPECT_EQ(unchanged.Close(controls), 0u);

    // Each case needs a new model, built after the previous one closed, so that its comparison
    // starts from what the store holds by then.
    CDataSettingsModel display(TimeAndSalesKeys(), store);
    display.Load(controls);
    controls.exchangeFormat = true;
    EXPECT_EQ(display.Close(controls), DisplaySettingsChangedMessage);

    CDataSettingsModel request(TimeAndSalesKeys(), store);
    request.Load(controls);
    // No Save is called here: Close itself writes the edit. "DataType" was not set, so index 0
    // changes from 100 to 150 and the other four elements stay.
    controls.datapoints = "150";
    EXPECT_EQ(request.Close(controls), DataSettingsChangedMessage);
    EXPECT_EQ(store.GetString("RequestDatapoints"), "150,200,300,400,500");
}

TEST_F(DataSettingsModelTest, RevertRestoresEverySettingAndReportsNothing)
{
    const std::vector<const char*> keys = {"RequestDatapoints", "RequestDays", "RequestFilterChecked",
                                           "RequestBeginDate", "RequestEndTime", "EnableQuoteUpdates",
                                           "RequestRecentType", "ExchangeFormat", "EnableExtendedTrades",
                                           "RequestType"};
    std::vector<std::string> before;
    for (const char* key : keys) {
        before.push_back(store.GetString(key));
    }
    CDataSettingsModel model(TimeAndSalesKeys(), store);
    sDataSettingsControls controls;
    model.Load(controls);
    controls.range = sDataSettingsControls::kTimeframe;
    controls.datapoints = "1";
    controls.days = "9";
    controls.filterTime = true;
    controls.exchangeFormat = true;
    controls.extendedTrades = true;
    controls.quoteUpdates = true;
    controls.beginDate = {2020, 5, 6, 0, 0, 0};
    model.Save(controls);
    // Proves that Save really reached the store; without it the loop below would also pass if Save
    // and Revert both did nothing.
    EXPECT_NE(store.GetString("RequestDatapoints"), before[0]);
    model.Revert();
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(store.GetString(keys[i]), before[i]) << keys[i];
    }
    // The controls still hold the edited values, yet closing after Revert neither reports them nor
    // writes them back.
    EXPECT_EQ(model.Close(controls), 0u);
    EXPECT_EQ(store.GetString("RequestDatapoints"), before[0]);
}

TEST_F(DataSettingsModelTest, WithoutAQuoteUpdatesKeyTheBoxIsHiddenAndNotCompared)
{
    sDataSettingsKeys keys = TimeAndSalesKeys();
    keys.quoteUpdates = nullptr;
    CDataSettingsModel model(keys, store);
    sDataSettingsControls controls;
    model.Load(controls);
    EXPECT_FALSE(model.Enables(controls).quoteUpdatesShown);
    // With no key the checked box has nowhere to go: Close sees no change, and the table's own
    // list keeps its five false entries.
    controls.quoteUpdates = true;
    EXPECT_EQ(model.Close(controls), 0u);
    EXPECT_EQ(store.GetString("EnableQuoteUpdates"), "false,false,false,false,false");
}

TEST_F(DataSettingsModelTest, AnElementOfTheWrongLengthLeavesThePickerAndClosingStoresItsValue)
{
    // The first element has seven characters instead of the eight of a yyyymmdd date, so Load
    // cannot use it and leaves the control alone.
    store.SetString("RequestBeginDate", "2026010,20260103,20260104,20260105,20260106");
    CDataSettingsModel model(TimeAndSalesKeys(), store);
    sDataSettingsControls controls;
    controls.beginDate = {2026, 12, 14, 0, 0, 0}; // the picker's own value: today
    model.Load(controls);
    EXPECT_EQ(controls.beginDate, (sSystemTime{2026, 12, 14, 0, 0, 0}));
    // The picker's 20261214 differs from the stored "2026010", so closing counts as a request
    // change although the user edited nothing. Only index 0 is rewritten.
    EXPECT_EQ(model.Close(controls), DataSettingsChangedMessage);
    EXPECT_EQ(store.GetString("RequestBeginDate"), "20261214,20260103,20260104,20260105,20260106");

    // An unregistered list is one element that cannot be written.
    sDataSettingsKeys keys = TimeAndSalesKeys();
    keys.days = "NoSuchKey";
    CDataSettingsModel missing(keys, store);
    missing.Load(controls);
    controls.days = "4";
    missing.Save(controls);
    // "Config Error" is what the store answers for an unknown key, so Save did not create the key
    // by writing "4".
    EXPECT_EQ(store.GetString("NoSuchKey"), "Config Error");
}

} // namespace
