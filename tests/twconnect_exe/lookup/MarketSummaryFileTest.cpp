/*
 * Feeds zlib-packed text to CMarketSummaryFile and checks what reaches its sink. Deflate packs a
 * text, Inflate hands over the bytes, and Sink records the callbacks in order for comparison with
 * the expected list. The cases cover field counts, input larger than the work buffer, broken input
 * and the 8-byte header.
 */
#include "twconnect_exe/lookup/MarketSummaryFile.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace tw {
namespace {

// Lines and both kinds of error share one list, told apart by "D:", "E:" and "Z:", so their order
// can be checked too.
struct Sink : CMarketSummaryFile::ISink {
    std::vector<std::string> out;
    int steps = 0;
    void OnDataLine(std::string_view line) override { out.push_back("D:" + std::string(line)); }
    void OnErrorLine(int code, std::string_view text) override
    {
        out.push_back("E:" + std::to_string(code) + ":" + std::string(text));
    }
    void OnDecompressError(int code) override { out.push_back("Z:" + std::to_string(code)); }
    void OnStepDone() override { ++steps; }
};

std::string Deflate(const std::string& text)
{
    // compressBound gives the worst case; compress then sets size to the bytes really written.
    uLongf size = compressBound(text.size());
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
             text.size());
    packed.resize(size);
    return packed;
}

bool Inflate(CMarketSummaryFile& file, const std::string& packed)
{
    return file.Inflate(reinterpret_cast<const unsigned char*>(packed.data()), packed.size());
}

TEST(MarketSummaryFile, ChecksFieldCountsAgainstTheFirstLine)
{
    Sink sink;
    CMarketSummaryFile file(sink);
    // The quoted comma does not split a field and the trailing comma yields an empty third one.
    // The four-field line is reported instead of delivered, yet LineCount includes it. "tail" has
    // no line end and is neither delivered nor counted.
    EXPECT_TRUE(Inflate(file, Deflate("A,B,C\n1,\"x,y\",3\n1,2,3,4\n5,6,\ntail")));
    EXPECT_EQ(sink.out, (std::vector<std::string>{
                            "D:A,B,C", "D:1,\"x,y\",3",
                            "E:0:Bad line in file.  Expected 3 fields.  Received 4.  First field contains: 1.",
                            "D:5,6,"}));
    EXPECT_EQ(file.LineCount(), 4u);
}

TEST(MarketSummaryFile, LargeFileArrivesInStepsWithLinesWhole)
{
    std::string text;
    int lines = 0;
    while (text.size() < 3 * CMarketSummaryFile::kWorkBufferSize) {
        text += "SYM" + std::to_string(lines++) + ",1234.56,78\n";
    }
    Sink sink;
    CMarketSummaryFile file(sink);
    EXPECT_TRUE(Inflate(file, Deflate(text)));
    EXPECT_GE(sink.steps, 3);
    ASSERT_EQ(sink.out.size(), static_cast<size_t>(lines));
    for (int i = 0; i < lines; ++i) {
        ASSERT_EQ(sink.out[i], "D:SYM" + std::to_string(i) + ",1234.56,78");
    }
}

TEST(MarketSummaryFile, DamagedCutAndOverlongInputEndWithOneError)
{
    {
        Sink sink;
        CMarketSummaryFile file(sink);
        std::string packed = Deflate("A,B\n1,2\n");
        // The zlib header is two bytes, so this damages the packed data behind it. -3 is zlib's
        // Z_DATA_ERROR, also expected for the cut input below.
        packed[3] ^= 0x55;
        packed[4] ^= 0x55;
        EXPECT_FALSE(Inflate(file, packed));
        ASSERT_FALSE(sink.out.empty());
        EXPECT_EQ(sink.out.back(), "Z:-3");
    }
    {
        Sink sink;
        CMarketSummaryFile file(sink);
        std::string packed = Deflate(std::string(5000, 'a') + "\n");
        EXPECT_FALSE(Inflate(file, packed.substr(0, packed.size() / 2)));
        EXPECT_EQ(sink.out, std::vector<std::string>{"Z:-3"});
    }
    {
        Sink sink;
        CMarketSummaryFile file(sink);
        // The stream itself is valid here; the line exceeds the work buffer, so a text error
        // arrives instead of a zlib code.
        EXPECT_FALSE(Inflate(file, Deflate(std::string(CMarketSummaryFile::kWorkBufferSize + 10, 'a') + "\n")));
        ASSERT_EQ(sink.out.size(), 1u);
        EXPECT_EQ(sink.out[0].rfind("E:0:Line in file longer than", 0), 0u);
    }
}

TEST(MarketSummaryFile, ReadsTheHeader)
{
    // The length is little-endian: 10 20 30 40 reads as 0x40302010.
    const unsigned char bytes[8] = {0, 0, 21, 2, 0x10, 0x20, 0x30, 0x40};
    auto h = CMarketSummaryFile::ReadHeader(bytes);
    EXPECT_EQ(h.type, 21);
    EXPECT_EQ(h.compression, 2);
    EXPECT_EQ(h.length, 0x40302010u);
}

} // namespace
} // namespace tw
