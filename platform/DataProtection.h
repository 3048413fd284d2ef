// Protects bytes so that only this user on this machine can read them back;
// the stand-in for the per-user data protection API.
//
// A protected block is authenticated encryption (AES-256-GCM, fresh random
// IV per call) under a per-user random key kept in the file
// "dataprotection.key" of TidewellHomeFolder(). The key file is created on
// first use with mode 0600; an existing key file that is not a regular file
// of this user with exactly that mode and size is refused, so every call
// fails rather than use a key others could read or have planted.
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

// Replaces plain with the bytes protected in block. False (plain emptied)
// for a block that is malformed, altered, or protected under another key.
// The caller owns the plain bytes and must wipe them when done.
bool UnprotectData(std::span<const uint8_t> block, std::vector<uint8_t>& plain);

// Full path of the key file (for tests and diagnostics).
std::string DataProtectionKeyPath();

} // namespace tw
