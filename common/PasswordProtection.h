// The saved password in its protected form. A password is 1 or more
// printable ASCII characters (space to tilde); only its protected byte block
// (data protection for this user, description "Tidewell Credential") is
// passed around and stored. The clear text is recovered only into secure
// memory, by the credential store, when the login server asks for it.
#pragma once

#include "common/SecureText.h"
#include "platform/DataProtection.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

inline constexpr std::string_view kCredentialDescription = "Tidewell Credential";

// True for 1 or more characters, each from space (0x20) to tilde (0x7E).
bool IsValidPasswordText(std::string_view text);

// Refused text (missing, empty, a character outside the range): block
// emptied, false. Protection failure: block unchanged, false. Otherwise the
// block holds the protected bytes. The caller wipes its clear text.
bool ProtectPassword(const char* text, std::vector<uint8_t>& block);

// Empties text; false for an empty block or one that cannot be unprotected
// (why, when given, then says which way; None for an empty block).
bool UnprotectPassword(const std::vector<uint8_t>& block, CSecureText& text, UnprotectFailure* why = nullptr);

// What the user is told, once, when the saved password cannot be read back
// (a home restored or copied without its data-protection key): the saved
// password is dropped and asked for again.
inline constexpr std::string_view kUnreadablePasswordText =
    "The saved password could not be read; please enter it again";

// Overwrites the bytes with zeros (for byte blocks and password buffers).
void WipeBytes(void* data, size_t size);
void WipeBlock(std::vector<uint8_t>& block);
void WipeString(std::string& text);

// The form in which a password may appear in a log line or reply: nothing of
// the password itself, only that one was given ("(*****)"; empty for none).
std::string MaskedPassword(std::string_view password);

// Text for a log line: every "S,CUST," line in text (the client greeting's
// second line) with its account token field masked as a password is. A line
// cut short is masked as far as it goes.
std::string MaskGreetingToken(std::string_view text);

} // namespace tw
