// FindLineEnd against a byte-by-byte search: every range of a set of
// buffers, so that line ends at and around the 16- and 32-byte steps, ranges
// shorter than a step and the overlapping last step are all met.
#include "common/LineEnds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char* ByteSearch(const char* from, const char* end)
{
    while (from < end && *from != '\r' && *from != '\n') {
        ++from;
    }
    return from;
}

TEST(LineEndsTest, FindsTheFirstCrOrLfOfEveryRangeAsAByteSearchDoes)
{
    // Bytes that must never be taken for a line end: the neighbours of CR
    // and LF, NUL, and bytes with the high bit set (signed char).
    const std::string filler = std::string("\t\x0b\x0c\x0e\x00\x80\xff\x8d\x8a ,|", 13);
    std::vector<std::string> buffers;
    for (size_t length : {0, 1, 15, 16, 17, 31, 32, 33, 47, 48, 49, 63, 64, 65, 100}) {
        std::string plain(length, 'x');
        for (size_t i = 0; i < length; ++i) {
            plain[i] = filler[i % filler.size()];
        }
        buffers.push_back(plain);
        for (size_t at = 0; at < length; ++at) {
            for (char end : {'\r', '\n'}) {
                std::string one = plain;
                one[at] = end;
                buffers.push_back(one);
            }
        }
    }
    buffers.push_back(std::string(70, '\n'));
    buffers.push_back("U,1|AB\r\nU,1|CD\n\rT,x\r\r\n" + std::string(40, 'y') + "\n");

    for (const std::string& buffer : buffers) {
        const char* base = buffer.data();
        for (size_t from = 0; from <= buffer.size(); ++from) {
            for (size_t end = from; end <= buffer.size(); ++end) {
                const char* expected = ByteSearch(base + from, base + end);
                const char* found = tw::FindLineEnd(base + from, base + end);
                ASSERT_EQ(found - base, expected - base)
                    << "buffer of " << buffer.size() << " bytes, range [" << from << ", " << end << ")";
            }
        }
    }
}

} // namespace
