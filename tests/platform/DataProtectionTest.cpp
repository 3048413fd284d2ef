#include "platform/DataProtection.h"

#include <gtest/gtest.h>

#include <fstream>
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
    std::vector<uint8_t> plain{1, 2, 3};
    ASSERT_TRUE(tw::UnprotectData(block, plain));
    EXPECT_TRUE(plain.empty());
}

TEST(DataProtection, KeyFileIsPrivate)
{
    std::vector<uint8_t> block;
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

TEST(DataProtection, KeyFileReadableByOthersIsRefused)
{
    std::vector<uint8_t> block;
    ASSERT_TRUE(tw::ProtectData(Bytes("password"), "d", block));
    ASSERT_EQ(::chmod(tw::DataProtectionKeyPath().c_str(), 0644), 0);
    std::vector<uint8_t> plain;
    EXPECT_FALSE(tw::UnprotectData(block, plain));
    std::vector<uint8_t> other;
    EXPECT_FALSE(tw::ProtectData(Bytes("password"), "d", other));
    ASSERT_EQ(::chmod(tw::DataProtectionKeyPath().c_str(), 0600), 0);
    EXPECT_TRUE(tw::UnprotectData(block, plain));
}

TEST(DataProtection, SymlinkedKeyFileIsRefused)
{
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
