// The news window's split between the headline list and the story: a list
// height stored by an earlier run is kept; without one the list gets at
// least half of the height the two share.
#include "tests/zuvu/ZuvuWindowFixture.h"

#include "client_framework/ConfigWriter.h"
#include "platform/Registry.h"
#include "platform/ui/SplitterWnd.h"

namespace {

class ZuvuPanes : public ::testing::Test, public twtest::ZuvuWindowFixture {};

} // namespace

TEST_F(ZuvuPanes, TheListTakesHalfUnlessAHeightWasStored)
{
    struct sCase {
        const char* name;
        const char* stored; // "ListHeight" in the settings, nullptr for none
        QSize size;
    };
    const sCase cases[] = {
        {"first run, 900 x 600", nullptr, {900, 600}},
        {"first run, large", nullptr, {1600, 1000}},
        {"stored 250", "250", {900, 600}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Close();
        tw::CConfigWriter writer("Zuvu", "ApplicationSettings");
        if (c.stored != nullptr) {
            writer.WriteString("ListHeight", c.stored);
        } else {
            tw::CRegKey key;
            if (key.Open(tw::HKEY_CURRENT_USER, writer.KeyPath(), tw::KEY_READ | tw::KEY_WRITE).Ok()) {
                key.DeleteValue("ListHeight");
            }
        }
        Open();
        window->resize(c.size);
        Pump();
        auto* list = Ui().List();
        auto* inner = dynamic_cast<tw::CSplitterWnd*>(list->parentWidget());
        ASSERT_NE(inner, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return inner->height() > 100; }));
        int current = 0;
        int minimum = 0;
        inner->GetRowInfo(0, current, minimum);
        if (c.stored == nullptr) {
            EXPECT_GE(current, (inner->height() - inner->handleWidth()) / 2 - 1) << "of " << inner->height();
        } else {
            EXPECT_EQ(current, std::atoi(c.stored));
        }
        if (c.size.width() == 900 && c.stored == nullptr) {
            EXPECT_TRUE(Shot("zuvu_window_900x600.png"));
        }
    }
}
