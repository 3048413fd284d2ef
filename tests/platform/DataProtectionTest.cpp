/*
 * Checks that a secret turned into a block by ProtectData comes back through UnprotectData, and
 * that a block which was altered, cut short or met by an unsuitable key is refused. Both calls
 * depend on one key file at DataProtectionKeyPath, which the tests share. Several tests remove
 * that file, replace it or change its mode, so each has to arrange the key state it relies on.
 * ProtectData makes the key when there is none; UnprotectData leaves it missing.
 */
#include "platform/DataProtection.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::vector<uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

TEST(DataProtection, RoundTripAndFreshIvEachTime)
{
    std::vector<uint8_t> first;
    std::vector<uint8_t> second;
    ASSERT_TRUE(tw::ProtectData(Bytes("s3cret pass"), "Tidewell Credential", first));
    ASSERT_TRUE(tw::ProtectData(Bytes("s3cret pass"), "Tidewell Credential", second));
    // Text, description and key are the same for both blocks, so they can differ only through
    // something chosen anew in each call.
    EXPECT_NE(first, second);
    for (const auto* block : {&first, &second}) {
        std::vector<uint8_t> plain;
        ASSERT_TRUE(tw::UnprotectData(*block, plain));
        EXPECT_EQ(std::string(plain.begin(), plain.end()), "s3cret pass");
    }
    // The clear text never appears in the block.
    std::string blob(first.begin(), first.end());
    EXPECT_EQ(blob.find("s3cret"), std::string::npos);
}

TEST(DataProtection, EmptyPlainTextRoundTrips)
{
    std::vector<uint8_t> block;
    ASSERT_TRUE(tw::ProtectData({}, "", block));
    // Starts with three bytes, so an empty result shows that the call cleared the output and did
    // not just leave it alone.
    std::vector<uint8_t> plain{1, 2, 3};
    ASSERT_TRUE(tw::UnprotectData(block, plain));
    EXPECT_TRUE(plain.empty());
}

TEST(DataProtection, KeyFileIsPrivate)
{
    std::vector<uint8_t> block;
    // Protecting comes first because it makes the key file when none is there yet; stat below
    // needs one to look at.
    ASSERT_TRUE(tw::ProtectData(Bytes("x"), "d", block));
    struct stat st {};
    ASSERT_EQ(::stat(tw::DataProtectionKeyPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    EXPECT_EQ(st.st_uid, ::getuid());
}

TEST(DataProtection, AnyChangedByteIsDetected)
{
    std::vector<uint8_t> block;
    ASSERT_TRUE(tw::ProtectData(Bytes("password"), "Tidewell Credential", block));
    // Flips the lowest bit of one byte at a time, on a new copy, so that every position in the
    // block is shown to be covered.
    for (size_t i = 0; i < block.size(); ++i) {
        auto altered = block;
        altered[i] ^= 0x01;
        std::vector<uint8_t> plain;
        EXPECT_FALSE(tw::UnprotectData(altered, plain)) << "byte " << i;
        EXPECT_TRUE(plain.empty());
    }
    std::vector<uint8_t> plain;
    auto shorter = block;
    shorter.pop_back();
    EXPECT_FALSE(tw::UnprotectData(shorter, plain));
    EXPECT_FALSE(tw::UnprotectData({}, plain));
    EXPECT_FALSE(tw::UnprotectData(Bytes("TWDP"), plain));
}

TEST(DataProtection, BlockFromAnotherKeyIsRefused)
{
    std::vector<uint8_t> block;
    ASSERT_TRUE(tw::ProtectData(Bytes("password"), "d", block));
    ASSERT_EQ(::unlink(tw::DataProtectionKeyPath().c_str()), 0);
    std::vector<uint8_t> plain;
    EXPECT_FALSE(tw::UnprotectData(block, plain));
}

// Each way a block cannot be read back is told apart, and reading never
// makes a key: a home copied without its key stays without one until
// something is protected again.
TEST(DataProtection, FailedUnprotectSaysWhyAndMakesNoKey)
{
    std::vector<uint8_t> block;
    ASSERT_TRUE(tw::ProtectData(Bytes("password"), "d", block));
    const std::string keyPath = tw::DataProtectionKeyPath();
    // Puts a known key of 32 bytes in place, the size KeyFileIsPrivate expects. The stream creates
    // the file with a mode that depends on the umask, so chmod sets the wanted one afterwards.
    auto writeKey = [&](char fill, mode_t mode) {
        ::unlink(keyPath.c_str());
        std::ofstream(keyPath, std::ios::binary) << std::string(32, fill);
        ::chmod(keyPath.c_str(), mode);
    };
    auto altered = block;
    altered.back() ^= 0x80;
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::vector<uint8_t> block;
        tw::UnprotectFailure why;
        bool keyAfter;
    };
    // The cases share one key path and run in this order. The first removes the key that made the
    // block; each later one writes its own key, so none relies on what the case before it left.
    const std::vector<Case> cases = {
        {"no key", [&] { ::unlink(keyPath.c_str()); }, block, tw::UnprotectFailure::NoKey, false},
        {"another key", [&] { writeKey('a', 0600); }, block, tw::UnprotectFailure::NotThisKey, true},
        {"key others can read", [&] { writeKey('a', 0644); }, block, tw::UnprotectFailure::KeyRefused, true},
        {"not a block", [&] { writeKey('a', 0600); }, Bytes("plain text, not protected"),
         tw::UnprotectFailure::Malformed, true},
        {"altered tag", [&] { writeKey('a', 0600); }, altered, tw::UnprotectFailure::NotThisKey, true},
    };
    for (const Case& c : cases) {
        c.arrange();
        std::vector<uint8_t> plain{1, 2};
        // Starts as None, so the reason compared below must have been set by the call.
        tw::UnprotectFailure why = tw::UnprotectFailure::None;
        EXPECT_FALSE(tw::UnprotectData(c.block, plain, &why)) << c.name;
        EXPECT_EQ(why, c.why) << c.name << ": " << tw::UnprotectFailureText(why);
        EXPECT_TRUE(plain.empty()) << c.name;
        // access gives 0 when the file exists. Only the "no key" case expects it to be absent,
        // which shows that the failed read did not create one.
        EXPECT_EQ(::access(keyPath.c_str(), F_OK) == 0, c.keyAfter) << c.name;
    }
    // Protecting makes a fresh key, under which the new block reads back.
    ::unlink(keyPath.c_str());
    std::vector<uint8_t> fresh;
    ASSERT_TRUE(tw::ProtectData(Bytes("again"), "d", fresh));
    std::vector<uint8_t> plain;
    // Starts as a failure, so None afterwards shows that success resets the reason.
    tw::UnprotectFailure why = tw::UnprotectFailure::NotThisKey;
    EXPECT_TRUE(tw::UnprotectData(fresh, plain, &why));
    EXPECT_EQ(why, tw::UnprotectFailure::None);
    EXPECT_EQ(std::string(plain.begin(), plain.end()), "again");
}

TEST(DataProtection, KeyFileReadableByOthersIsRefused)
{
    std::vector<uint8_t> block;
    ASSERT_TRUE(tw::ProtectData(Bytes("password"), "d", block));
    ASSERT_EQ(::chmod(tw::DataProtectionKeyPath().c_str(), 0644), 0);
    std::vector<uint8_t> plain;
    EXPECT_FALSE(tw::UnprotectData(block, plain));
    std::vector<uint8_t> other;
    EXPECT_FALSE(tw::ProtectData(Bytes("password"), "d", other));
    // With the mode restored the old block reads back, so the refused ProtectData did not replace
    // the key.
    ASSERT_EQ(::chmod(tw::DataProtectionKeyPath().c_str(), 0600), 0);
    EXPECT_TRUE(tw::UnprotectData(block, plain));
}

TEST(DataProtection, SymlinkedKeyFileIsRefused)
{
    // The target has the right size and mode for a key, which leaves the link itself as the ground
    // for refusal.
    std::string target = tw::DataProtectionKeyPath() + ".elsewhere";
    {
        std::ofstream out(target, std::ios::binary);
        out << std::string(32, 'k');
    }
    ::chmod(target.c_str(), 0600);
    // Earlier tests in the same process may have made the real key already.
    ::unlink(tw::DataProtectionKeyPath().c_str());
    ASSERT_EQ(::symlink(target.c_str(), tw::DataProtectionKeyPath().c_str()), 0);
    std::vector<uint8_t> block;
    EXPECT_FALSE(tw::ProtectData(Bytes("password"), "d", block));
    ::unlink(tw::DataProtectionKeyPath().c_str());
    ::unlink(target.c_str());
}

} // namespace
