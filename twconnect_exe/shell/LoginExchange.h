// The texts of the two exchanges with the vendor's login host, free of
// sockets and of the store: decoding an address-list line, recognising the
// login server's lines, building the product line, reading the statistics
// flags of the login reply, and the operating-system description sent with
// the product. The login thread (AuthenticationThread.h) drives them.
#pragma once

#include "twconnect_exe/shell/AuthRequest.h"

#include <optional>
#include <string>
#include <string_view>

namespace tw {

// Lines of 18 characters or fewer carry no address.
inline constexpr size_t kMinAddressLineLength = 19;

struct sDecodedAddress {
    std::string host; // dotted IPv4 text
    int port = 0;     // 0 when the port digits are missing or out of range
};

// Restores the scrambled groups and port of one address-list line; none for
// a line that is too short.
std::optional<sDecodedAddress> DecodeAddressLine(std::string_view line);

// What a line of the login dialogue asks for; the first matching text wins.
enum class DialogueLine { Respond, Login, Password, LoginReply, Refusal, Acceptance, Other };
DialogueLine ClassifyDialogueLine(std::string_view line);

// "Product=<id>-<os>,Version=<version>(6.2.4.2),<login type>\n"
std::string BuildProductLine(const sProductEntry& product, std::string_view osString, int loginType);

// Login reply field 9: "1" first enables the upload; then ":ANON" and ":CQ".
sClientStatsInfo ParseClientStatsFlags(std::string_view field);

// Describes this system as "<name>(<major.minor.patch>)" from uname, e.g.
// "Linux(6.1.0)"; blanks become "_".
std::string BuildOSString();

// Appends " " and the trimmed line to a NUL-terminated text of capacity
// bytes, cutting what does not fit; blank lines add nothing.
void AppendResultText(char* text, size_t capacity, std::string_view line);

} // namespace tw
