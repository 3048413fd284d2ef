/*
 * Turns the program's arguments into settings, and supplies the texts for help and for wrong
 * options. JoinCommandLine makes one blank-separated string; the Has functions search such a
 * string as plain text, FindInvalidOption checks it token by token, and ParseCommandLine reads the
 * options out of it. ParseDeprecatedPasswordArgs works on the separate arguments instead, so its
 * values may contain blanks. Option names stand in the tables, in the parser and in the usage
 * text, which have to be kept in step. ReadPasswordLine takes a password from a stream, with the
 * terminal's echo off.
 */
#include "twconnect_exe/shell/CommandLine.h"

#include "twconnect_exe/shell/ClientGreeting.h"
#include "common/PasswordProtection.h"
#include "twconnect_exe/core/ProgramVersion.h"

#include <algorithm>
#include <cstring>
#include <fmt/format.h>
#include <termios.h>
#include <unistd.h>

namespace tw {

namespace {

// FindInvalidOption looks up lower-cased tokens here, so entries must be lower case.
constexpr std::string_view kAcceptedNames[] = {
    "login",  "l",      "password", "password-stdin", "savelogininfo", "s",      "autoconnect", "a",
    "product", "p",     "version",  "v",              "qshost",        "qsport", "dqhost",      "dqport",
    "lhhost", "lhport", "lnhost",   "lnport",         "lmhost",        "lmport", "lshost",      "lsport",
    "lchost", "lcport", "verbose",  "help",           "h",             "?",      "ignore-unknown-options"};

// Names that ParseCommandLine must read whole although "-" otherwise ends a name.
constexpr std::string_view kHyphenatedNames[] = {"password-stdin", "ignore-unknown-options"};

// After one of these FindInvalidOption skips one token as the value. An option that takes a value
// but is not listed here would have that value checked as if it were an option.
constexpr std::string_view kValueNames[] = {"login",  "l",      "password", "product", "p",      "version", "v",
                                            "qshost", "qsport", "dqhost",   "dqport",  "lhhost", "lhport",  "lnhost",
                                            "lnport", "lmhost", "lmport",   "lshost",  "lsport", "lchost",  "lcport"};

struct ServerOption {
    std::string_view host;
    std::string_view port;
    int kind;
};
// The kind is the index into the overrides and the hostGiven and portGiven flags that
// ParseCommandLine fills, so a new server option needs only a row here for its parsing.
constexpr ServerOption kServerOptions[] = {
    {"qshost", "qsport", kServerLevel1},        {"dqhost", "dqport", kServerLevel2},
    {"lhhost", "lhport", kServerHistory},       {"lnhost", "lnport", kServerNews},
    {"lmhost", "lmport", kServerMarketSummary}, {"lshost", "lsport", kServerSymbolLookup},
    {"lchost", "lcport", kServerOptionChains},
};

bool Contains(std::string_view list, std::string_view name)
{
    return list.find(name) != std::string_view::npos;
}

template <size_t N>
bool In(const std::string_view (&names)[N], std::string_view name)
{
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

bool IsSeparator(char c)
{
    return c == ' ' || c == '-' || c == '/';
}

// Runs of separators give no empty tokens, and "-" splits inside a word too: "-l user
// -password-stdin" becomes l, user, password, stdin.
std::vector<std::string> SplitOptionTokens(std::string_view text)
{
    std::vector<std::string> tokens;
    std::string current;
    for (char c : text) {
        if (IsSeparator(c)) {
            if (!current.empty()) {
                tokens.push_back(current);
                current.clear();
            }
        } else {
            current += c;
        }
    }
    if (!current.empty()) {
        tokens.push_back(current);
    }
    return tokens;
}

// atoi without overflow: leading blanks, sign, digits; saturates.
int ParsePort(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    // Either sign is stepped over by the i++, but only "-" makes the result negative.
    bool negative = i < text.size() && (text[i] == '-' || text[i] == '+') && text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Capping at 2147483648 on every digit keeps the next multiplication far from overflow.
        // The cap is one above INT32_MAX so that INT32_MIN can still be reached; a longer positive
        // number ends as 2147483647 after the clamp. Text without digits gives 0.
        value = std::min<long long>(value * 10 + (text[i] - '0'), 1LL << 31);
    }
    value = negative ? -value : value;
    return static_cast<int>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values, which a plain char can hold, hence the
               // casts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The whole name after the "-" or "/" must match, so "-password-stdin" is not taken for
// "password".
bool IsOption(std::string_view arg, std::initializer_list<std::string_view> names)
{
    if (arg.empty() || (arg[0] != '-' && arg[0] != '/')) {
        return false;
    }
    for (auto name : names) {
        if (EqualsIgnoreCase(arg.substr(1), name)) {
            return true;
        }
    }
    return false;
}

} // namespace

const char* const kDeprecatedPasswordWarning =
    "\r\nWARNING: -password is deprecated and insecure.\r\n"
    "Use -password-stdin instead: echo doduvezozo | twconnect -password-stdin ...\r\n\r\n";
const char* const kPasswordRejectedText =
    "\r\ntwconnect: password rejected - contains invalid characters\r\n"
    "Password must contain only printable ASCII characters (space through tilde).\r\n";

// Starts at 1 to leave out the program name. Quoting is lost here: an argument "my app" can no
// longer be told from two arguments.
std::string JoinCommandLine(int argc, const char* const* argv)
{
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            text += ' ';
        }
        text += argv[i];
    }
    return text;
}

bool HasHelpOption(std::string_view commandLine)
{
    // The added blank lets an option at the very end match. The blank in each pattern keeps "-h "
    // from matching a longer name that starts with h.
    std::string text = std::string(commandLine) + " ";
    for (const char* option : {"-help ", "/help ", "-h ", "/h ", "-? ", "/? "}) {
        if (Contains(text, option)) {
            return true;
        }
    }
    return false;
}

std::string UsageText()
{
    // This is a format string, so a literal brace added to the text would have to be doubled.
    return fmt::format(
        "\r\n"
        "TWConnect {}\r\n"
        "Korvex Market Data Feed Client\r\n"
        "\r\n"
        "Usage: twconnect [options]\r\n"
        "\r\n"
        "Authentication Options:\r\n"
        "  -l, -login <username>   Set login username\r\n"
        "  -password-stdin         Read password from stdin (secure)\r\n"
        "  -s, -savelogininfo      Save login credentials to registry\r\n"
        "  -a, -autoconnect        Automatically connect on startup\r\n"
        "\r\n"
        "Product Registration:\r\n"
        "  -p, -product <id>       Product identifier\r\n"
        "  -v, -version <version>  Product version\r\n"
        "\r\n"
        "Server Override Options:\r\n"
        "  -qshost <host>          Quote server host\r\n"
        "  -qsport <port>          Quote server port\r\n"
        "  -dqhost <host>          Depth quote server host\r\n"
        "  -dqport <port>          Depth quote server port\r\n"
        "  -lhhost <host>          History lookup server host\r\n"
        "  -lhport <port>          History lookup server port\r\n"
        "  -lnhost <host>          Zuvu lookup server host\r\n"
        "  -lnport <port>          Zuvu lookup server port\r\n"
        "  -lmhost <host>          Market summary server host\r\n"
        "  -lmport <port>          Market summary server port\r\n"
        "  -lshost <host>          Symbol lookup server host\r\n"
        "  -lsport <port>          Symbol lookup server port\r\n"
        "  -lchost <host>          Chains lookup server host\r\n"
        "  -lcport <port>          Chains lookup server port\r\n"
        "\r\n"
        "Other Options:\r\n"
        "  -verbose                Enable verbose output\r\n"
        "  -h, -help, -?           Display this help message\r\n"
        "  -ignore-unknown-options Continue despite invalid options (backward compat)\r\n"
        "\r\n"
        "Examples:\r\n"
        "  Secure password input (recommended):\r\n"
        "    echo doduvezozo | twconnect -l user -password-stdin -p APP -v 1.0\r\n"
        "\r\n"
        "  Interactive password input:\r\n"
        "    twconnect -l user -password-stdin -p APP -v 1.0\r\n"
        "\r\n"
        "  Auto-connect with saved credentials:\r\n"
        "    twconnect -p APP -v 1.0 -a\r\n"
        "\r\n",
        kProgramVersion);
}

// Walks the tokens and returns the first one that is neither a known name nor the token after a
// value option, in lower case. The result is empty when nothing offends or when unknown options
// are to be ignored.
std::optional<std::string> FindInvalidOption(std::string_view commandLine)
{
    std::string text = std::string(commandLine) + " ";
    if (Contains(text, "-ignore-unknown-options ") || Contains(text, "/ignore-unknown-options ")) {
        return std::nullopt;
    }
    std::optional<std::string> offending;
    bool valueNext = false;
    for (std::string token : SplitOptionTokens(text)) {
        std::transform(token.begin(), token.end(), token.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // The token after a value option is skipped unseen, so a product called "xyz" is not
        // reported.
        if (valueNext) {
            valueNext = false;
            continue;
        }
        if (In(kAcceptedNames, token)) {
            // "-password-stdin" passes through this as well: it arrives as "password" and "stdin",
            // and since "password" is a value name, "stdin" is skipped as its value.
            valueNext = In(kValueNames, token);
        } else if (!(token.size() == 1 && token[0] >= '0' && token[0] <= '9') && !offending) {
            // Later offenders do not replace the first. A lone digit, such as the "1" that opens
            // the positional form, is not reported.
            offending = token;
        }
    }
    return offending;
}

std::string InvalidOptionText(const std::string& token)
{
    return fmt::format("\r\ntwconnect: invalid option '{}'\r\n"
                       "Try 'twconnect -help' for more information.\r\n"
                       "Use -ignore-unknown-options to continue despite invalid options.\r\n",
                       token);
}

bool HasPasswordStdinOption(std::string_view commandLine)
{
    std::string text = std::string(commandLine) + " ";
    return Contains(text, "-password-stdin ") || Contains(text, "/password-stdin ");
}

bool HasDeprecatedPasswordOption(std::string_view commandLine)
{
    // No blank is added here, so a "-password" that ends the line with nothing after it does not
    // count. "-password-stdin" does not match either, because "-" and not a blank follows the
    // word.
    return Contains(commandLine, "-password ") || Contains(commandLine, "/password ");
}

// Takes each value from the argument after its option, whatever that argument looks like. When an
// option is repeated the last value wins.
sDeprecatedPasswordArgs ParseDeprecatedPasswordArgs(const std::vector<std::string>& args)
{
    sDeprecatedPasswordArgs out;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string* target = nullptr;
        if (IsOption(arg, {"login", "l"})) {
            target = &out.login;
        } else if (IsOption(arg, {"password"})) {
            target = &out.password;
        } else if (IsOption(arg, {"product", "p"})) {
            target = &out.product;
        } else if (IsOption(arg, {"version", "v"})) {
            target = &out.version;
        }
        // The value is consumed by ++i and so is never examined as an option itself. An option
        // that comes last has no value and is ignored. The old value is wiped before it is
        // replaced, since it may be a password.
        if (target != nullptr && i + 1 < args.size()) {
            WipeString(*target);
            *target = args[++i];
        } else if (IsOption(arg, {"autoconnect", "a"})) {
            out.autoConnect = true;
        }
    }
    return out;
}

// Name and value are separate elements, and an empty value drops its name too, so that no option
// is left without a value.
std::vector<std::string> RestartArguments(const std::string& product, const std::string& version)
{
    std::vector<std::string> args;
    if (!product.empty()) {
        args.push_back("-product");
        args.push_back(product);
    }
    if (!version.empty()) {
        args.push_back("-version");
        args.push_back(version);
    }
    return args;
}

sCommandLineOptions ParseCommandLine(std::string_view input)
{
    sCommandLineOptions out;
    // The positional loop below ends a word only at a blank, and the check for hyphenated names
    // needs one after the name; the added blank serves both at the end of the text.
    std::string text = std::string(input) + " ";
    if (!text.empty() && text[0] == '1') {
        // Positional form: "1 <product> <any> <version>".
        std::vector<std::string> words;
        size_t start = 0;
        // Stops after four words, the last one needed. "1 APP x 2.0" gives product APP and version
        // 2.0. Two blanks in a row produce an empty word that still counts as a position.
        for (size_t pos; (pos = text.find(' ', start)) != std::string::npos && words.size() < 4; start = pos + 1) {
            words.push_back(text.substr(start, pos - start));
        }
        if (words.size() > 1) {
            out.product = words[1];
        }
        if (words.size() > 3) {
            out.version = words[3];
        }
        return out;
    }

    size_t pos = 0;
    // Both lambdas advance the shared pos, so a value has to be read right after its name and
    // before the next name.
    auto nextName = [&]() {
        while (pos < text.size() && IsSeparator(text[pos])) {
            ++pos;
        }
        size_t start = pos;
        while (pos < text.size() && !IsSeparator(text[pos])) {
            ++pos;
        }
        // Names that contain "-" are one name, not a name and a stray token
        // per part.
        for (std::string_view joined : kHyphenatedNames) {
            // Compares at the start of the name and moves pos past the whole of it. For
            // "-password-stdin " the loop above stopped after "password"; without this step
            // "stdin" would come back as a name of its own.
            if (text.compare(start, joined.size(), joined) == 0 && start + joined.size() < text.size() &&
                text[start + joined.size()] == ' ') {
                pos = start + joined.size();
                break;
            }
        }
        return text.substr(start, pos - start);
    };
    // Unlike a name, a value ends only at a blank, so "my-app" or "a/b" stays in one piece. At the
    // end of the text the result is empty, and the callers then keep what they had.
    auto nextValue = [&]() {
        while (pos < text.size() && text[pos] == ' ') {
            ++pos;
        }
        size_t start = pos;
        while (pos < text.size() && text[pos] != ' ') {
            ++pos;
        }
        return text.substr(start, pos - start);
    };

    while (true) {
        std::string name = nextName();
        // Separators have been skipped by now, so an empty name can only mean the end of the text.
        // Any other name moves pos forward, which is why the loop ends.
        if (name.empty()) {
            break;
        }
        if (name == "product" || name == "p") {
            if (std::string v = nextValue(); !v.empty()) {
                out.product = v;
            }
        } else if (name == "version" || name == "v") {
            if (std::string v = nextValue(); !v.empty()) {
                out.version = v;
            }
        } else if (name == "login" || name == "l") {
            if (std::string v = nextValue(); !v.empty()) {
                out.login = v;
            }
        } else if (name == "autoconnect" || name == "a") {
            out.autoConnect = true;
        } else if (name == "savelogininfo" || name == "s") {
            out.saveLoginInfo = true;
        } else if (name == "verbose" || name == "help" || name == "h" || name == "?" || name == "password-stdin" ||
                   name == "ignore-unknown-options") {
            // nothing to do
        } else {
            bool server = false;
            for (const auto& option : kServerOptions) {
                if (name == option.host || name == option.port) {
                    // Set before the value is read, so a server option without a value is dropped
                    // quietly and not listed as invalid.
                    server = true;
                    std::string value = nextValue();
                    if (value.empty()) {
                        break;
                    }
                    // Host and port are recorded apart: "-qsport 9100" sets the port and portGiven
                    // for the Level1 kind and leaves its hostGiven alone.
                    if (name == option.host) {
                        out.overrides[option.kind].host = value;
                        out.hostGiven[option.kind] = true;
                    } else {
                        out.overrides[option.kind].port = ParsePort(value);
                        out.portGiven[option.kind] = true;
                    }
                    break;
                }
            }
            if (!server) {
                out.invalidTokens.push_back(name);
            }
        }
    }
    return out;
}

// Returns one line without its line end, or an empty string at the end of input or on a read
// error. The caller owns the returned copy and has to wipe it.
std::string ReadPasswordLine(std::FILE* in)
{
    int fd = ::fileno(in);
    termios old{};
    bool restore = false;
    // Input from a pipe or a file is not a terminal, so the settings are left alone and the line
    // is simply read.
    if (fd >= 0 && ::isatty(fd) && ::tcgetattr(fd, &old) == 0) {
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // The old settings are put back only if this call succeeded. TCSAFLUSH also throws away
        // input typed before echo went off.
        restore = ::tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
    }
    char buffer[256] = {};
    std::string line;
    // At most 255 characters fit beside the terminating zero; the rest of a longer line stays in
    // the stream.
    if (std::fgets(buffer, sizeof buffer, in) != nullptr) {
        size_t n = std::strlen(buffer);
        // Removes "\n" as well as "\r\n", so a line piped in with either ending gives the same
        // password.
        while (n > 0 && (buffer[n - 1] == '\r' || buffer[n - 1] == '\n')) {
            --n;
        }
        line.assign(buffer, n);
    }
    // Runs whether or not a line was read, so that no password characters stay behind on the stack
    // in this buffer.
    WipeBytes(buffer, sizeof buffer);
    if (restore) {
        ::tcsetattr(fd, TCSAFLUSH, &old);
    }
    return line;
}

} // namespace tw
