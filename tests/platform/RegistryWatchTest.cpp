#include "platform/Registry.h"
#include "tests/support/RegReadInto.h"
#include "platform/RegistryWatch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>

using namespace tw;

namespace {

// The watch answers "changed" after any write to the store, by this
// process's connection or another one, and not while the store stays as it
// was, whatever else changes in its folder.
TEST(RegistryWatch, ChangesOnlyWithWritesToTheStore)
{
    const std::string key = "Software\\RegistryWatchTest";
    CRegKey made;
    ASSERT_EQ(made.Create(HKEY_CURRENT_USER, key), RegFault::None);
    ASSERT_EQ(made.SetStringValue("Delay", "5"), RegFault::None);

    CRegistryWatch watch;
    EXPECT_TRUE(watch.Changed()); // the first look
    EXPECT_FALSE(watch.Changed());

    // Reading changes nothing; other files of the folder do not count.
    std::string text;
    EXPECT_EQ(tw::test::ReadInto(made.ReadString("Delay"), text), RegFault::None);
    std::ofstream(RegistryFolder() + "/other-file.txt") << "not the store\n";
    EXPECT_FALSE(watch.Changed());

    ASSERT_EQ(made.SetStringValue("Delay", "7"), RegFault::None);
    EXPECT_TRUE(watch.Changed());
    EXPECT_FALSE(watch.Changed());

    // A write through another connection (another thread's, as another
    // process's would be).
    std::thread([&] {
        CRegKey other;
        ASSERT_EQ(other.Open(HKEY_CURRENT_USER, key), RegFault::None);
        ASSERT_EQ(other.SetStringValue("Delay", "9"), RegFault::None);
    }).join();
    EXPECT_TRUE(watch.Changed());

    CRegKey root;
    ASSERT_EQ(root.Open(HKEY_CURRENT_USER, ""), RegFault::None);
    root.RecurseDeleteKey(key);
}

} // namespace
