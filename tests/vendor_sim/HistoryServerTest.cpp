// The simulated history server over loopback: requests in the binary
// history protocol, answers from the market model (so they agree with its
// minute bars and days), and the error records. The reply is decoded here
// independently of twconnect's decoder.
#include <gtest/gtest.h>

#include "vendor_sim/HistoryServer.h"
#include "vendor_sim/MarketModel.h"
#include "vendor_sim/ModelHistorySource.h"
#include "vendor_sim/SymbolUniverse.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <map>

namespace {

using namespace tw::vsim;

const int64_t kDay = DaysFromCivil(2024, 3, 15); // a Friday
// The model's clock stands still at 11:30 on that day, so replies don't depend on when the test
// runs. The last complete minute is 11:29, minute 689 of the day.
const SimTime kNow = kDay * kMicrosPerDay + (11 * 60 + 30) * kMicrosPerMinute;

// One decoded reply record. An error record (type 18) fills only error and leaves fields empty;
// for other types error stays 0.
struct sRecord {
    int type = 0;
    std::map<int, std::string> fields; // last value per code
    int32_t error = 0;
};

// Reads four little-endian bytes whatever the host's byte order. The inner cast to uint8_t keeps
// bytes from 0x80 up from being sign-extended into the higher bits. The string must hold at least
// pos + 4 bytes.
uint32_t U32(const std::string& s, size_t pos = 0)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        v |= static_cast<uint32_t>(static_cast<uint8_t>(s[pos + static_cast<size_t>(i)])) << (8 * i);
    }
    return v;
}

// Gives the lowest n bytes of v, low byte first: Le(300, 2) is 0x2C 0x01. n may be at most 4,
// because shifting a 32-bit value by 32 or more is undefined.
std::string Le(uint32_t v, int n)
{
    std::string b;
    for (int i = 0; i < n; ++i) {
        b += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    return b;
}

// Frames a request as a two-byte length, three header bytes, zero-terminated text and then the
// coded fields. The length doesn't count itself: the login "SECRET" has a body of 3 + 6 + 1 = 10
// bytes, so the message starts with 10, 0.
std::string Message(int cls, int kind, int marker, const std::string& text, const std::string& fields = {})
{
    std::string body{static_cast<char>(cls), static_cast<char>(kind), static_cast<char>(marker)};
    body += text;
    body += '\0';
    body += fields;
    return Le(static_cast<uint32_t>(body.size()), 2) + body;
}

// Byte 0 is the type and byte 1 is skipped; from byte 2 on, each field is a code byte followed by
// a value whose width depends only on the code. A wrong width here would make every later code be
// read from the wrong place.
sRecord ParseRecord(const std::string& r)
{
    sRecord rec;
    rec.type = static_cast<uint8_t>(r[0]);
    if (rec.type == 18) {
        rec.error = static_cast<int32_t>(U32(r, 2));
        return rec;
    }
    size_t pos = 2;
    while (pos < r.size()) {
        const int code = static_cast<uint8_t>(r[pos++]);
        size_t size = 0;
        switch (code) {
        case 1: size = 4; break;
        case 2: size = 7; break; // tick replies; bar replies are checked by their own fields
        case 3: case 18: case 24: case 33: case 34: size = 1; break;
        case 26: case 27: case 28: case 29: case 30: case 31: case 32: case 35: size = 8; break;
        default: size = 4; break;
        }
        // A value cut off by the end of the record is stored short; pos then passes the size and
        // ends the loop.
        rec.fields[code] = r.substr(pos, size);
        pos += size;
    }
    return rec;
}

class HistoryServerTest : public ::testing::Test {
protected:
    HistoryServerTest()
        : universe(kDay, 7)
        , model(7, universe)
        , source(model, [] { return kNow; })
        , server(source, MakeConfig())
    {
        // Port 0 makes the system pick a free port, which Ask reads back through server.Port(), so
        // no fixed port has to be available.
        EXPECT_TRUE(server.Listen(0));
    }
    static sHistoryServerConfig MakeConfig()
    {
        sHistoryServerConfig c;
        c.loginString = "SECRET";
        c.ioTimeout = std::chrono::milliseconds(2000);
        return c;
    }
    // Sends the login and the request; returns the records of the reply.
    std::vector<std::string> Ask(const std::string& request, const std::string& login = "SECRET")
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(server.Port()));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        // Login and request go out in one send, without waiting for a reply to the login. A
        // refused login therefore shows up as an error record among the returned records.
        const std::string out = Message(1, 9, 2, login) + request;
        EXPECT_EQ(::send(fd, out.data(), out.size(), 0), static_cast<ssize_t>(out.size()));
        std::string in;
        char buffer[65536];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            // Reading goes on until the server closes the connection or 10 seconds pass without
            // data. The end record isn't looked for, so anything sent after it would also be
            // returned and upset the record counts in the tests.
            if (::poll(&p, 1, 10000) <= 0) {
                break;
            }
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                break;
            }
            in.append(buffer, static_cast<size_t>(n));
        }
        ::close(fd);
        std::vector<std::string> records;
        size_t pos = 0;
        // Each frame is a two-byte little-endian length, not counting itself, and that many bytes.
        // A frame starting with 21 carries a byte of 1 and a zlib stream that inflates to several
        // records framed the same way; any other frame is a single record.
        while (in.size() - pos >= 2) {
            const size_t length = static_cast<uint8_t>(in[pos]) | (static_cast<uint8_t>(in[pos + 1]) << 8);
            const std::string frame = in.substr(pos + 2, length);
            pos += 2 + length;
            if (!frame.empty() && frame[0] == 21) {
                EXPECT_EQ(frame[1], 1);
                std::string plain(65535, '\0');
                uLongf size = plain.size();
                EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(plain.data()), &size,
                                     reinterpret_cast<const Bytef*>(frame.data() + 2), frame.size() - 2),
                          Z_OK);
                // The bound is the size uncompress reported, not plain.size(); otherwise the zero
                // padding behind the data would be read as empty records.
                for (size_t p = 0; p + 2 <= size;) {
                    const size_t l = static_cast<uint8_t>(plain[p]) | (static_cast<uint8_t>(plain[p + 1]) << 8);
                    records.push_back(plain.substr(p + 2, l));
                    p += 2 + l;
                }
            } else {
                records.push_back(frame);
            }
        }
        return records;
    }

    // Members are constructed in this order and each constructor takes an earlier member, so the
    // order must stay. Destruction runs in reverse, so the server goes before the source it
    // answers from.
    CSymbolUniverse universe;
    CMarketModel model;
    CModelHistorySource source;
    CHistoryServer server;
};

TEST_F(HistoryServerTest, TicksNewestOrOldestFirstAreTheSameTrades)
{
    // Braces make std::string{4} a single byte of value 4, here the field code in front of the
    // count. The 26 records expected are 25 ticks and the end record {4, 0}.
    const auto newest = Ask(Message(3, 1, 1, "KRNX", std::string{4} + Le(25, 4)));
    ASSERT_EQ(newest.size(), 26u);
    EXPECT_EQ(newest.back(), (std::string{4, 0}));
    const auto oldest = Ask(Message(3, 1, 1, "KRNX", std::string{4} + Le(25, 4) + std::string{14, 1}));
    ASSERT_EQ(oldest.size(), 26u);
    std::vector<uint32_t> a;
    std::vector<uint32_t> b;
    for (size_t i = 0; i < 25; ++i) {
        a.push_back(U32(ParseRecord(newest[i]).fields[6]));
        b.push_back(U32(ParseRecord(oldest[24 - i]).fields[6]));
        // Oldest first counts the earlier minutes without realizing them:
        // the records are still the same, byte for byte (but for the
        // precision the first record of each reply carries).
        if (i != 0 && i != 24) {
            EXPECT_EQ(newest[i], oldest[24 - i]) << i;
        }
    }
    EXPECT_EQ(a, b);
    EXPECT_GT(a.front(), a.back()); // tick ids fall going back in time
    // The first record carries the symbol's precision.
    EXPECT_EQ(ParseRecord(newest[0]).fields[3], std::string(1, '\2'));
}

TEST_F(HistoryServerTest, MinuteBarsAndDaysAgreeWithTheModel)
{
    // Two one-minute bars of today, oldest first.
    const auto bars = Ask(Message(3, 2, 1, "KRNX", std::string{2} + Le(60, 4) + std::string{4} + Le(2, 4) +
                                                       std::string{14, 1} + std::string{12, 1}));
    // Two bars and the end record; with the oldest first, bars[1] is the later bar.
    ASSERT_EQ(bars.size(), 3u);
    const sSimSymbol* s = universe.Find("KRNX");
    const auto plan = model.DayPlan(*s, kDay);
    // Bar records: 1 date, 2 time (3 bytes), 11-14, 35, 17, 25.
    const std::string& last = bars[1];
    // Starting at byte 28 keeps a 0x11 inside the date, the time or the first prices from being
    // taken for code 17.
    const size_t volumeAt = last.find('\x11', 8 + 4 * 5); // code 17 after the prices
    ASSERT_NE(volumeAt, std::string::npos);
    int m = 11 * 60 + 29;
    // A minute without trades gives no bar, so the latest bar belongs to the last minute up to
    // 11:29 that traded. The loop relies on there being one.
    while (plan->minutes[static_cast<size_t>(m)].trades == 0) {
        --m;
    }
    EXPECT_EQ(U32(last, volumeAt + 1), static_cast<uint32_t>(plan->minutes[static_cast<size_t>(m)].volume));

    // Yesterday's daily bar is the model's.
    const auto days = Ask(Message(3, 3, 1, "KRNX", std::string{2} + Le(1, 4) + std::string{21, 0} + std::string{3} +
                                                       Le(1, 2)));
    ASSERT_EQ(days.size(), 2u);
    const sDailyBar y = model.DailyBar(*s, kDay - 1);
    const std::string& d = days[0];
    // The day before kDay is 14 March 2024, sent after code 1 as century 20, year 24, month 3 and
    // day 14.
    EXPECT_EQ(d.substr(2 + 2, 5), (std::string{1, 20, 24, 3, 14}));
    // The day byte of this date is itself 14, the same value as the code searched for. A search
    // from the front would stop there at byte 8, so it starts at byte 13.
    const size_t closeAt = d.find('\x0E', 4 + 5 + 4); // code 14
    ASSERT_NE(closeAt, std::string::npos);
    // Going through int32_t before widening keeps the sign of a negative price.
    EXPECT_EQ(static_cast<int64_t>(static_cast<int32_t>(U32(d, closeAt + 1))), y.close);

    // Weeks: five of them, newest first.
    const auto weeks = Ask(Message(3, 3, 1, "KRNX", std::string{2} + Le(2, 4) + std::string{21, 1} + std::string{3} +
                                                        Le(5, 2)));
    EXPECT_EQ(weeks.size(), 6u);
}

TEST_F(HistoryServerTest, ErrorRecordsAndEmptyReplies)
{
    struct sCase {
        const char* name;
        std::string request;
        std::string login;
        int32_t error;
    };
    const std::string ticks10 = std::string{4} + Le(10, 4);
    // Each request breaks one rule: 30 February as the start date, 25 as the filter hour, a count
    // of 0xFFFFFFFF that is -1 when signed, a count field with one of its four bytes, a length of
    // 5000 with ten bytes behind it. "no interval" asks for bars without field 2, which the other
    // bar requests carry.
    const sCase cases[] = {
        {"bad symbol", Message(3, 1, 1, "ab c", ticks10), "SECRET", 20001},
        {"wrong login", Message(3, 1, 1, "KRNX", ticks10), "OTHER", 20013},
        {"unknown field", Message(3, 1, 1, "KRNX", std::string{99, 1}), "SECRET", 20014},
        {"no interval", Message(3, 2, 1, "KRNX", ticks10), "SECRET", 20002},
        {"negative datapoints", Message(3, 1, 1, "KRNX", std::string{4} + Le(0xFFFFFFFF, 4)), "SECRET", 20004},
        {"bad start date", Message(3, 1, 1, "KRNX", std::string{5, 20, 24, 2, 30}), "SECRET", 20005},
        {"bad filter time", Message(3, 1, 1, "KRNX", std::string{9, 25, 0, 0}), "SECRET", 20009},
        {"truncated field", Message(3, 1, 1, "KRNX", std::string{4, 1}), "SECRET", 20016},
        {"oversized message", Le(5000, 2) + std::string(10, 'x'), "SECRET", 20016},
    };
    for (const auto& c : cases) {
        const auto records = Ask(c.request, c.login);
        ASSERT_FALSE(records.empty()) << c.name;
        EXPECT_EQ(ParseRecord(records[0]).error, c.error) << c.name;
    }
    // A symbol the market does not know: just the end record.
    const auto empty = Ask(Message(3, 1, 1, "NOSUCH", ticks10));
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0], (std::string{4, 0}));
}

} // namespace

namespace {

TEST_F(HistoryServerTest, TicksPrintOtherTradesAndOneSettleAtEachSessionClose)
{
    const auto records = Ask(Message(3, 1, 1, "KRNX", std::string{4} + Le(15000, 4)));
    ASSERT_GT(records.size(), 1000u);
    std::map<char, int> bases;
    int settlesAtClose = 0;
    // Stops before the last record, the end record, which has no field 18.
    for (size_t i = 0; i + 1 < records.size(); ++i) {
        sRecord r = ParseRecord(records[i]);
        const std::string basis = r.fields[18];
        // Looking up a missing code yields an empty string, so this check has to come before
        // basis[0] is used.
        ASSERT_EQ(basis.size(), 1u);
        ++bases[basis[0]];
        if (basis[0] == 'S') {
            // No size of its own; the day's volume so far.
            EXPECT_EQ(U32(r.fields[5]), 0u);
            ++settlesAtClose;
        }
    }
    EXPECT_GT(bases['C'], 0);
    EXPECT_GT(bases['E'], 0);
    EXPECT_GT(bases['O'], 0);
    // With 1000 'C' trades, for example, there must be fewer than 100 'O' trades.
    EXPECT_LT(bases['O'], bases['C'] / 10); // now and then
    // The reply reaches back over at least one finished session, one settle each.
    EXPECT_GE(settlesAtClose, 1);
    EXPECT_LE(settlesAtClose, 3);
}

} // namespace
