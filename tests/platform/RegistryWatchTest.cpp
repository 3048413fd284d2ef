#include "platform/Registry.h"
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
    ASSERT_EQ(made.Create(HKEY_CURRENT_USER, key), ERROR_SUCCESS);
    ASSERT_EQ(made.SetStringValue("Delay", "5"), ERROR_SUCCESS);

    CRegistryWatch watch;
    EXPECT_TRUE(watch.Changed()); // the first look
    EXPECT_FALSE(watch.Changed());

    // Reading changes nothing; other files of the folder do not count.
    std::string text;
    EXPECT_EQ(made.QueryStringValue("Delay", text), ERROR_SUCCESS);
    std::ofstream(RegistryFolder() + "/other-file.txt") << "not the store\n";
    EXPECT_FALSE(watch.Changed());

    ASSERT_EQ(made.SetStringValue("Delay", "7"), ERROR_SUCCESS);
    EXPECT_TRUE(watch.Changed());
    EXPECT_FALSE(watch.Changed());

    // A write through another connection (another thread's, as another
    // process's would be).
    std::thread([&] {
        CRegKey other;
        ASSERT_EQ(other.Open(HKEY_CURRENT_USER, key), ERROR_SUCCESS);
        ASSERT_EQ(other.SetStringValue("Delay", "9"), ERROR_SUCCESS);
    }).join();
    EXPECT_TRUE(watch.Changed());

    CRegKey root;
    ASSERT_EQ(root.Open(HKEY_CURRENT_USER, ""), ERROR_SUCCESS);
    root.RecurseDeleteKey(key);
}

} // namespace
