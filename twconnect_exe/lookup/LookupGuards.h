// Guards shared by the symbol, option chain, news and market summary lookup
// services.
//
// Client text copied into a vendor command: those commands are single lines,
// and the news server also takes "|" as the end of an option, so a client
// field holding a line break, another control character or "|" could add
// options or whole lines to the command. Services refuse such fields with
// their own error reply before anything is sent.
//
// Vendor exchanges that fail after the connect (the request cannot be sent
// whole, or the answer cannot be read to its end) still end the client's
// reply with an error reply and its end marker, so that the client neither
// waits for more nor takes a cut answer for a complete or empty one.
#pragma once

#include <string>
#include <string_view>

#include <fmt/format.h>

namespace tw {

inline bool IsPlainVendorField(std::string_view text)
{
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F || c == '|') {
            return false;
        }
    }
    return true;
}

inline constexpr const char* kServerSendFailedText = "Unable to send request to server.";
// The server closed in the middle of a block or message.
inline constexpr const char* kServerAnswerCutText = "Incomplete answer from server.";
// An answer (or one line or message of it) larger than the service takes.
inline constexpr const char* kServerAnswerTooLongText = "Answer from server too long.";

// Same wording as the news service's receive error.
inline std::string ServerReceiveFailedText(int socketError)
{
    return fmt::format("Unable to receive from server.  Socket Error: {}", socketError);
}

} // namespace tw
