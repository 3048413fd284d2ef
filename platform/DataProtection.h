// Protects bytes so that only this user on this machine can read them back;
// the stand-in for the per-user data protection API.
//
// A protected block is authenticated encryption (AES-256-GCM, fresh random
// IV per call) under a per-user random key kept in the file
// "dataprotection.key" of TidewellHomeFolder(). The key file is created by
// the first ProtectData with mode 0600; an existing key file that is not a
// regular file of this user with exactly that mode and size is refused, so
// every call fails rather than use a key others could read or have planted.
// UnprotectData never makes a key: a block met where the key is missing (a
// home copied without it) was protected under a key that is gone, and a new
// one could not read it either.
//
// Layout of a block (callers treat it as opaque): "TWDP", version 1, 16-bit
// big-endian description length, description, 12-byte IV, ciphertext,
// 16-byte tag. Everything before the IV is authenticated too, so any change
// to a block makes UnprotectData fail.
//
// Both functions are safe to call from any thread; they keep no state. Key
// material and intermediate plain text are wiped before they are released.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// Replaces out with the protected form of plain. False (out untouched) when
// the key is unusable or encryption fails.
bool ProtectData(std::span<const uint8_t> plain, std::string_view description,
                 std::vector<uint8_t>& out);

// Why a block could not be unprotected.
enum class UnprotectFailure {
    None,
    Malformed,  // not a protected block, or cut short
    NoKey,      // this user has no key (the one it was made under is gone)
    KeyRefused, // the key file is there but must not be used
    NotThisKey, // altered, or protected under another key
};

// Replaces plain with the bytes protected in block. False (plain emptied)
// for a block that is malformed, altered, or protected under another key;
// why, when given, then says which.
// The caller owns the plain bytes and must wipe them when done.
bool UnprotectData(std::span<const uint8_t> block, std::vector<uint8_t>& plain, UnprotectFailure* why = nullptr);

// A few words for a log line ("no data-protection key", ...).
std::string_view UnprotectFailureText(UnprotectFailure why);

// Full path of the key file (for tests and diagnostics).
std::string DataProtectionKeyPath();

} // namespace tw
