#include "vendor_sim/SimOptions.h"

#include "vendor_sim/SimTime.h"

#include <cstdlib>

namespace tw::vsim {

namespace {

// Succeeds only if strtoll consumed the whole text and the number lies in lo to hi, both included:
// "80x" stops at the x and fails. out is written even on failure, so callers pass a scratch
// variable and copy it after success.
bool ToInt(const std::string& text, long long lo, long long hi, long long& out)
{
    // strtoll reads an empty text as 0 with end on the terminator, which would pass the test below
    // as a valid 0.
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    out = std::strtoll(text.c_str(), &end, 10);
    // A number too large for long long comes back as the largest one, which the callers' much
    // smaller hi then refuses.
    return *end == '\0' && out >= lo && out <= hi;
}

// Works like ToInt for fractions; exponents are accepted, so "1e2" gives 100.
bool ToDouble(const std::string& text, double lo, double hi, double& out)
{
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    // "nan" fails because its comparisons are false, and "inf" fails against a finite hi.
    return *end == '\0' && out >= lo && out <= hi;
}

} // namespace

// Returns a string literal, so the caller has nothing to free. The defaults and option names in it
// are plain text: a change to the parser or to a default has to be repeated here by hand.
const char* UsageText()
{
    return "usage: twvendorsim [options]\n"
           "  --level1-port N        level 1 quote server port (0: pick a free one; default 0)\n"
           "  --level2-port N        level 2 depth server port (0: pick a free one; default 0)\n"
           "  --history-port N       history server port (0: pick a free one; default 0)\n"
           "  --control-port N       enable the test control port (0: pick a free one)\n"
           "  --symbol-lookup-port N, --option-chains-port N, --news-port N, --market-summary-port N\n"
           "                         lookup server ports (0: pick a free one; default 0)\n"
           "  --scans-login-port N   scans login server port (0: pick a free one; default 9610)\n"
           "  --scans-port N         scans server port (0: pick a free one; default 9611)\n"
           "  --seed N               market seed (default 1)\n"
           "  --date YYYYMMDD        market day (default today)\n"
           "  --time HH:MM:SS        market time at start (default now)\n"
           "  --speed X              market seconds per real second; 0 stops the clock (default 1)\n"
           "  --rate X               scales every symbol's trade and quote rate (default 1)\n"
           "  --symbol-limit N       watches per connection (default: no limit)\n"
           "  --compression KIND     auto, none, zlib or lz4 (default auto: lz4 when asked, else zlib)\n"
           "  --load N               load mode: send N updates as fast as the link takes them\n"
           "  --load-settle MS       load mode: start once the watches stayed the same MS ms (default 500)\n"
           "  --load-rate N          load mode: send N updates a second, each in a frame of its own\n"
           "                         (default 0: as fast as the link takes them)\n"
           "  --symbols FILE         more symbols (SYMBOL,KIND,NAME,PRICE...); may repeat\n"
           "  --token TEXT           token the level 1 server announces\n"
           "  --require-login        refuse streams without a login carrying the token\n"
           "  --stamp-send-time      level 1 trades carry the real UTC time of day they were sent\n"
           "                         (to the microsecond) instead of the market time\n"
           "  --news-interval SECS   seconds between news lines (0: only on request; default 15)\n"
           "  --login-port N         serve the login host: address list on N (0: a free port)\n"
           "  --login-server-port N  the login host's login server port (default 0: a free one)\n"
           "  --accounts FILE        login accounts, one a line: login, password, symbol limit,\n"
           "                         service codes, account id, separated by tabs\n"
           "  --stats-flags TEXT     usage report flags of the login reply (\"1\", \"1:ANON:CQ\"...; default 0)\n"
           "  --current-version V    latest release the login reply names (default 6.2.4.2)\n"
           "  --web-port N           serve the web host on N (0: a free port)\n"
           "  --web-app FILE         the account verification application it offers\n"
           "  --web-app-name NAME, --web-app-version V\n"
           "                         its file name and version on the setup page\n"
           "  --stats-port N         serve the usage statistics server on N (0: a free port)\n"
           "  --stats-dir DIR        write each usage report received to DIR/report-<n>.xml\n"
           "  --help                 this text\n"
           "Startup lines on standard output: \"<SERVER> PORT <n>\" for each server, then \"READY\".\n";
}

// Returns false with the reason in error at the first bad argument; error is left alone on
// success. Options missing from args keep the values o came with, and an empty args succeeds
// without touching o.
bool ParseSimOptions(const std::vector<std::string>& args, sSimOptions& o, std::string& error)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            // Parsing goes on after this, so a bad option later in the line still makes the call
            // fail.
            o.help = true;
            continue;
        }
        if (a == "--require-login") {
            o.requireLogin = true;
            continue;
        }
        if (a == "--stamp-send-time") {
            o.stampSendTime = true;
            continue;
        }
        // Flags were handled above, so whatever gets here needs a value. A last argument without
        // one may be a known option or a misspelt one, and the message covers both.
        if (i + 1 >= args.size()) {
            error = "unknown option or missing value: " + a;
            return false;
        }
        // The next argument is taken as it stands, even if it looks like an option: "--token
        // --help" sets the token to "--help". The increment makes the loop skip it.
        const std::string& v = args[++i];
        long long n = 0;
        double d = 0;
        // Returns false itself, so that a branch can fill in error and leave with a single return
        // statement.
        auto bad = [&](const char* what) {
            error = "bad value for " + a + " (" + what + "): " + v;
            return false;
        };
        if (a == "--login-port" || a == "--login-server-port") {
            // The range also makes the narrowing to int below lossless. 0 is accepted because it
            // asks for a free port.
            if (!ToInt(v, 0, 65535, n)) {
                return bad("a port from 0 to 65535");
            }
            (a == "--login-port" ? o.loginPort : o.loginServerPort) = static_cast<int>(n);
        } else if (a == "--accounts") {
            // File and folder names are stored without a look at the disk, so a wrong path does
            // not fail here.
            o.accountsFile = v;
        } else if (a == "--web-port" || a == "--stats-port") {
            if (!ToInt(v, 0, 65535, n)) {
                return bad("a port from 0 to 65535");
            }
            (a == "--web-port" ? o.webPort : o.statsPort) = static_cast<int>(n);
        } else if (a == "--web-app") {
            o.webAppFile = v;
        } else if (a == "--web-app-name" || a == "--web-app-version") {
            // These texts appear on the setup page, where <, > and & have a meaning as markup.
            if (v.empty() || v.find_first_of("<>&\r\n") != std::string::npos) {
                return bad("a text without <, >, & or line ends");
            }
            (a == "--web-app-name" ? o.webAppName : o.webAppVersion) = v;
        } else if (a == "--stats-dir") {
            o.statsFolder = v;
        } else if (a == "--stats-flags") {
            // Colons are allowed, so "1:ANON:CQ" passes, while "1,CQ" is refused for its comma.
            if (v.empty() || v.find_first_of(",\r\n") != std::string::npos) {
                return bad("a text without commas or line ends");
            }
            o.statsFlags = v;
        } else if (a == "--current-version") {
            if (v.empty() || v.find_first_of(",\r\n") != std::string::npos) {
                return bad("a text without commas or line ends");
            }
            o.currentVersion = v;
        } else if (a == "--level1-port" || a == "--level2-port" || a == "--control-port" || a == "--history-port") {
            // The last arm of the choice below has no test of its own: a name added to the
            // condition above without an arm would set the control port.
            if (!ToInt(v, 0, 65535, n)) {
                return bad("a port from 0 to 65535");
            }
            (a == "--level1-port"    ? o.level1Port
             : a == "--level2-port"  ? o.level2Port
             : a == "--history-port" ? o.historyPort
                                     : o.controlPort) = static_cast<int>(n);
        } else if (a == "--symbol-lookup-port" || a == "--option-chains-port" || a == "--news-port" ||
                   a == "--market-summary-port" || a == "--scans-login-port" || a == "--scans-port") {
            // Here the arm without a test is the market summary port, so a new name needs both a
            // place in the condition and an arm.
            if (!ToInt(v, 0, 65535, n)) {
                return bad("a port from 0 to 65535");
            }
            (a == "--symbol-lookup-port"    ? o.symbolLookupPort
             : a == "--option-chains-port" ? o.optionChainsPort
             : a == "--news-port"          ? o.newsPort
             : a == "--scans-login-port"   ? o.scansLoginPort
             : a == "--scans-port"         ? o.scansPort
                                           : o.marketSummaryPort) = static_cast<int>(n);
        } else if (a == "--seed") {
            char* end = nullptr;
            o.seed = std::strtoull(v.c_str(), &end, 10);
            // strtoull accepts a minus sign and wraps the number around, turning "-1" into the
            // largest 64-bit value, so the sign is tested separately. The empty text would
            // otherwise count as 0.
            if (v.empty() || *end != '\0' || v[0] == '-') {
                return bad("an unsigned number");
            }
        } else if (a == "--date") {
            int64_t day = 0;
            // The bounds are tested first, so the cast to int cannot lose digits. The day count is
            // needed only for the call; o keeps the date in its YYYYMMDD form.
            if (!ToInt(v, 19000101, 21991231, n) || !DaysFromDateNumber(static_cast<int>(n), day)) {
                return bad("a valid YYYYMMDD date");
            }
            o.date = static_cast<int>(n);
        } else if (a == "--time") {
            // Parsed into a local, so a bad time leaves o.startMicros as it was.
            int64_t micros = 0;
            if (!ParseTimeOfDay(v, micros)) {
                return bad("HH:MM:SS");
            }
            o.startMicros = micros;
        } else if (a == "--speed") {
            // 0 is allowed and makes CSimClock stand still; negative speeds are refused here,
            // before the clock's own clamp to 0.
            if (!ToDouble(v, 0, 10000, d)) {
                return bad("a number from 0 to 10000");
            }
            o.speed = d;
        } else if (a == "--rate") {
            if (!ToDouble(v, 0, 1000, d)) {
                return bad("a number from 0 to 1000");
            }
            o.rate = d;
        } else if (a == "--symbol-limit") {
            if (!ToInt(v, -1, 1000000, n)) {
                return bad("a number from -1 to 1000000");
            }
            o.symbolLimit = static_cast<int>(n);
        } else if (a == "--compression") {
            // Tested before ParseCompression is tried. It only clears the flag: after
            // "--compression lz4 --compression auto" the kind in o.compression is not reset here.
            if (v == "auto") {
                o.forceCompression = false;
            } else if (ParseCompression(v, o.compression)) {
                o.forceCompression = true;
            } else {
                return bad("auto, none, zlib or lz4");
            }
        } else if (a == "--load") {
            // The upper bound of 10^12 does not fit in 32 bits, hence the 64-bit field; the lower
            // bound keeps the cast to unsigned from wrapping.
            if (!ToInt(v, 0, 1000000000000LL, n)) {
                return bad("a count from 0");
            }
            o.loadCount = static_cast<uint64_t>(n);
        } else if (a == "--load-settle") {
            if (!ToInt(v, 0, 600000, n)) {
                return bad("milliseconds from 0 to 600000");
            }
            o.loadSettleMs = static_cast<int>(n);
        } else if (a == "--load-rate") {
            if (!ToInt(v, 0, 10000000, n)) {
                return bad("updates a second from 0 to 10000000");
            }
            o.loadRate = static_cast<int>(n);
        } else if (a == "--symbols") {
            // Files are kept in command line order.
            o.symbolFiles.push_back(v);
        } else if (a == "--token") {
            // The token travels as one field of comma-separated lines, such as the scans login, so
            // a comma or line end inside it would split it. The loop also refuses spaces, control
            // characters and bytes above 126, whether char is signed or not.
            bool ok = !v.empty() && v.size() <= 200;
            for (char c : v) {
                ok = ok && c > ' ' && c < 127 && c != ',';
            }
            if (!ok) {
                return bad("1 to 200 printable characters without commas");
            }
            o.token = v;
        } else if (a == "--news-interval") {
            if (!ToDouble(v, 0, 86400, d)) {
                return bad("seconds from 0 to 86400");
            }
            // Fractions of a millisecond are cut off: 0.5 gives 500, and 0.0004 gives 0, the same
            // as asking for no timed news. The largest value, 86400000, fits in an int.
            o.newsIntervalMs = static_cast<int>(d * 1000);
        } else {
            // Reached only when another argument followed the unknown name; that argument was
            // already taken as its value and is not reported.
            error = "unknown option: " + a;
            return false;
        }
    }
    return true;
}

} // namespace tw::vsim
