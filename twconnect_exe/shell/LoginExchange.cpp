/*
 * Turns raw lines of the login host into values and builds the texts sent back, keeping no state
 * between calls. An address line is unscrambled and then cleaned up by the number helpers; a
 * dialogue line is matched against fixed texts to tell the caller what to answer. Input that does
 * not fit yields none, zero, Other or defaults, so callers must check the result.
 */
#include "twconnect_exe/shell/LoginExchange.h"

#include "common/LoginScramble.h"
#include "twconnect_exe/core/ProgramVersion.h"

#include <cstring>
#include <fmt/format.h>
#include <sys/utsname.h>

namespace tw {

namespace {

int LeadingNumber(std::string_view text, int limit)
{
    long value = 0;
    size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Tested after each digit, so a long run of digits cannot overflow: with limit 65535,
        // 70000 gives 0, while 443x gives 443.
        if (value > limit) {
            return 0;
        }
    }
    return static_cast<int>(value);
}

std::string WithoutLeadingZeros(std::string text)
{
    // 010 becomes 10, and 000 becomes a single 0 instead of an empty octet.
    size_t first = text.find_first_not_of('0');
    return first == std::string::npos ? std::string("0") : text.substr(first);
}

std::string_view Trim(std::string_view text)
{
    const char* blanks = " \t\r\n\v\f";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

} // namespace

std::optional<sDecodedAddress> DecodeAddressLine(std::string_view line)
{
    if (line.size() < kMinAddressLineLength) {
        return std::nullopt;
    }
    std::string octets[4];
    for (size_t slot = 0; slot < 4; ++slot) {
        // Each slot spans four characters, of which three are read, so groups start at 0, 4, 8 and
        // 12 and the port at 16. kGroupOrder says which octet a slot holds, as the groups need not
        // be in address order.
        octets[loginscramble::kGroupOrder[slot]] =
            WithoutLeadingZeros(loginscramble::UnscrambleText(line.substr(slot * 4, 3)));
    }
    sDecodedAddress address;
    address.host = fmt::format("{}.{}.{}.{}", octets[0], octets[1], octets[2], octets[3]);
    address.port = LeadingNumber(loginscramble::UnscrambleText(line.substr(16)), 65535);
    return address;
}

DialogueLine ClassifyDialogueLine(std::string_view line)
{
    auto has = [&](std::string_view text) { return line.find(text) != std::string_view::npos; };
    if (has("##respond##")) {
        return DialogueLine::Respond;
    }
    if (has("login:")) {
        return DialogueLine::Login;
    }
    if (has("Password:")) {
        return DialogueLine::Password;
    }
    if (has("Ready:I,")) {
        return DialogueLine::LoginReply;
    }
    // Must come before the Acceptance test, whose text is contained in this one; swapped, a
    // refusal would pass as an acceptance.
    if (has("Error - (Press Enter to continue or ctrl-d to exit)")) {
        return DialogueLine::Refusal;
    }
    if (has("(Press Enter to continue or ctrl-d to exit)")) {
        return DialogueLine::Acceptance;
    }
    return DialogueLine::Other;
}

std::string BuildProductLine(const sProductEntry& product, std::string_view osString, int loginType)
{
    return fmt::format("Product={}-{},Version={}({}),{}\n", product.id, osString, product.version, kProgramVersion,
                       loginType);
}

sClientStatsInfo ParseClientStatsFlags(std::string_view field)
{
    sClientStatsInfo info;
    // Without a leading 1 the flags after it are ignored: 0:ANON gives the defaults, 1:CQ sets
    // enabled and clientQueueDetails.
    if (field.empty() || field[0] != '1') {
        return info;
    }
    std::string_view rest = field.substr(1);
    info.enabled = 1;
    info.anonymous = rest.find(":ANON") != std::string_view::npos ? 1 : 0;
    info.clientQueueDetails = rest.find(":CQ") != std::string_view::npos ? 1 : 0;
    return info;
}

std::string BuildOSString()
{
    utsname names{};
    std::string name = "Unknown";
    std::string version;
    if (::uname(&names) == 0) {
        name = names.sysname;
        // "6.1.0-18-amd64" -> "6.1.0": the leading numbers and points only.
        std::string_view release = names.release;
        size_t end = release.find_first_not_of("0123456789.");
        version = std::string(release.substr(0, end));
        while (!version.empty() && version.back() == '.') {
            version.pop_back();
        }
    }
    // If uname fails this gives Unknown().
    std::string text = fmt::format("{}({})", name, version);
    for (char& c : text) {
        if (c == ' ') {
            c = '_';
        }
    }
    return text;
}

void AppendResultText(char* text, size_t capacity, std::string_view line)
{
    std::string_view trimmed = Trim(line);
    if (trimmed.empty() || capacity == 0) {
        return;
    }
    // One byte is kept for the NUL. With capacity 8 and text abc, the line hello adds a blank and
    // hel, giving seven characters.
    size_t used = ::strnlen(text, capacity - 1);
    auto append = [&](std::string_view part) {
        size_t room = capacity - 1 - used;
        size_t n = part.size() < room ? part.size() : room;
        std::memcpy(text + used, part.data(), n);
        used += n;
        text[used] = '\0';
    };
    append(" ");
    append(trimmed);
}

} // namespace tw
