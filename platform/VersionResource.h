// A program's version block, the stand-in for reading a file's version
// resource. Tidewell programs carry it as an ELF note (cmake/Tidewell.cmake,
// tw_version_block, fixes its layout); ReadVersionResource finds it in a
// file and QueryVersionValue answers the sub-block queries callers make of
// a version resource: "\" (the 52-byte fixed record),
// "\VarFileInfo\Translation" (4 bytes per entry: language in the low 16
// bits, code page in the high 16 bits) and "\StringFileInfo\LLLLCCCC\Name"
// (a text, for the block's own language and code page; the hex digits
// compare without regard to case).
//
// Reading never trusts the file: only 64-bit little-endian ELF files are
// read, every offset and size is checked against the file, and a note
// section above 1 MiB is not read. A file without a block gives nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw {

struct sVersionResource {
    std::array<uint8_t, 52> fixed{};
    uint16_t language = 0;
    uint16_t codePage = 0;
    std::vector<std::pair<std::string, std::string>> texts;
};

std::optional<sVersionResource> ReadVersionResource(const std::string& path);

// The bytes of the sub-block (texts without their NUL); nullopt when the
// block has no such entry.
std::optional<std::string> QueryVersionValue(const sVersionResource& resource, std::string_view subBlock);

// The user's default language id of the version queries (English).
inline constexpr uint16_t kUserDefaultLanguage = 0x0409;

} // namespace tw
