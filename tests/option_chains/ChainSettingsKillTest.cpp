// The settings sheet's OK killed at any moment: the program's own sheet,
// pages and settings store, writing through the profile writer the frame
// uses, run in a child that presses OK again and again with two sets of
// values in turn until the test kills it. Whatever the moment, the store
// then holds one whole set: all old or all new, never a mix.
#include "client_framework/ConfigWriter.h"
#include "tests/support/RegReadInto.h"
#include "client_framework/SettingsStore.h"
#include "option_chains/engine/ChainSettings.h"
#include "option_chains/ui/SettingsPropSheet.h"
#include "platform/Registry.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"
#include "tests/support/KilledSaver.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>

namespace {

using namespace tw;

constexpr const char* kProfile = "OptionChains";
constexpr const char* kSection = "ApplicationSettings";

// What the Greeks page writes on OK, and how each of the two sets begins.
struct sGreeksValue {
    const char* name;
    std::array<const char*, 2> starts;
};
constexpr std::array<sGreeksValue, 6> kGreeksValues = {{
    {"GreeksModel", {"Black-Scholes", "CRR"}},
    {"GreeksVolitility", {"2", "3"}},
    {"GreeksInterestRate", {"1", "2"}},
    {"GreeksUseAmericanStyle", {"0", "1"}},
    {"Greeks365DaysInYear", {"0", "1"}},
    {"UseBidAskMeanPrice", {"Bid", "Ask"}},
}};

// The child: the sheet as the program makes it, OK pressed with set 0 and
// set 1 in turn, for ever.
void PressOkForever(const std::function<void()>& ready)
{
    CUiApplication ui(CUiApplication::Mode::Offscreen);
    SetMessageBoxRecordFile(std::string(std::getenv("TIDEWELL_HOME")) + "/kill_boxes.txt");
    CConfigWriter writer(kProfile, kSection);
    SettingsStore& store = SettingsStore::Instance();
    store.Reset();
    store.SetWriter(&writer);
    RegisterChainSettings(store, [&](const std::string& key, uint32_t colour) { store.RegisterColor(key, colour); });
    store.Seal();
    CSettingsPropSheet sheet;
    sheet.InitDialog();
    sheet.SetActivePage(1);
    CGreeksPage& greeks = sheet.Greeks();
    int presses = 0;
    for (int set = 0;; set ^= 1) {
        const bool second = set == 1;
        greeks.SetCheck(CGreeksPage::kCustom, true);
        greeks.SetItemText(CGreeksPage::kCustomValue, second ? "30" : "20");
        greeks.SetItemText(CGreeksPage::kInterestRate, second ? "2.5" : "1.5");
        greeks.ModelList().SelectString(-1, second ? "CRR" : "Black-Scholes");
        greeks.SetCheck(second ? CGreeksPage::kAmerican : CGreeksPage::kEuropean, true);
        greeks.SetCheck(second ? CGreeksPage::kDays365 : CGreeksPage::kDays253, true);
        greeks.ClickItem(second ? CGreeksPage::kUseAsk : CGreeksPage::kUseBid);
        sheet.PressButton(CDialog::kIdOk);
        if (++presses == 2) {
            ready(); // both sets are stored once
        }
    }
}

// Which set each stored value belongs to (-1: neither), by name.
std::map<std::string, int> StoredSets()
{
    std::map<std::string, int> sets;
    CRegKey key;
    const std::string path = std::string(kDisplayAppsKey) + "\\" + kProfile + "\\" + kSection;
    const bool open = key.Open(HKEY_CURRENT_USER, path, KEY_READ).Ok();
    for (const auto& value : kGreeksValues) {
        std::string text;
        int set = -1;
        if (open && tw::test::ReadInto(key.ReadString(value.name), text).Ok()) {
            for (int s = 0; s < 2; ++s) {
                if (text.rfind(value.starts[static_cast<size_t>(s)], 0) == 0) {
                    set = s;
                }
            }
        }
        sets[value.name] = set;
    }
    return sets;
}

TEST(ChainSettingsKills, SheetOkKilledAnywhereLeavesAllOldOrAllNewValues)
{
    std::mt19937 random(std::random_device{}());
    for (int round = 0; round < 30; ++round) {
        ASSERT_TRUE(twtest::RunAndKill(PressOkForever, random, std::chrono::milliseconds(20))) << "round " << round;
        std::set<int> sets;
        std::string shown;
        for (const auto& [name, set] : StoredSets()) {
            sets.insert(set);
            shown += name + "=" + std::to_string(set) + " ";
        }
        ASSERT_EQ(sets.size(), 1u) << "round " << round << ": a mix of two saves: " << shown;
        ASSERT_NE(*sets.begin(), -1) << shown;
    }
}

} // namespace
