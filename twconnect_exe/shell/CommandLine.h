// The connection manager's command line, as text functions: the help
// check and usage text, the check for unknown options, the options that
// carry a password, and the reading of the remaining options (product,
// login, flags, server overrides per server kind). Every option may begin
// with "-" or "/". CTwconnectApp applies the results (TwconnectApp.h).
//
// The command line is the text after the program path: the arguments
// joined by single blanks (JoinCommandLine).
#pragma once

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

std::string JoinCommandLine(int argc, const char* const* argv);

// "-help", "-h", "-?" (or with "/") followed by a blank.
bool HasHelpOption(std::string_view commandLine);
// The usage text with the program version filled in.
std::string UsageText();

// The first unknown option token (lower-cased), or none; always none with
// "-ignore-unknown-options".
std::optional<std::string> FindInvalidOption(std::string_view commandLine);
// The three lines written to standard error for an unknown option.
std::string InvalidOptionText(const std::string& token);

bool HasPasswordStdinOption(std::string_view commandLine);
// The deprecated plain "-password" (not "-password-stdin").
bool HasDeprecatedPasswordOption(std::string_view commandLine);
extern const char* const kDeprecatedPasswordWarning;
extern const char* const kPasswordRejectedText;

// What the deprecated form's arguments carry (arguments without the
// program path). The caller wipes password after use.
struct sDeprecatedPasswordArgs {
    std::string login;
    std::string password;
    std::string product;
    std::string version;
    bool autoConnect = false;
};
sDeprecatedPasswordArgs ParseDeprecatedPasswordArgs(const std::vector<std::string>& args);
// The arguments of the restarted program: "-product" id, "-version" text.
std::vector<std::string> RestartArguments(const std::string& product, const std::string& version);

struct sServerOverride {
    std::string host;
    int port = 0;
};

// The options as ProcessCommandLine reads them.
struct sCommandLineOptions {
    std::string product;
    std::string version;
    std::string login;
    bool autoConnect = false;
    bool saveLoginInfo = false;
    std::array<sServerOverride, 17> overrides; // by server kind; only given parts are set
    std::array<bool, 17> hostGiven{};
    std::array<bool, 17> portGiven{};
    std::vector<std::string> invalidTokens;
};
sCommandLineOptions ParseCommandLine(std::string_view text);

// Reads one line of at most 255 characters from in, without its line end;
// echo is switched off while reading from a terminal. Empty when nothing.
std::string ReadPasswordLine(std::FILE* in);

} // namespace tw
