/*
 * Extracts a version block from an ELF file's note sections and answers queries on it.
 * ReadVersionResource checks the header, walks the section table and loads one note section at a
 * time; FindNote steps through its notes and hands the matching descriptor to ParseDescriptor. The
 * result holds its own copies, so QueryVersionValue works without the file.
 */
#include "platform/VersionResource.h"

#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

namespace tw {

namespace {

constexpr uint32_t kNoteType = 1;
constexpr std::string_view kNoteName = "Tidewell";
constexpr uint64_t kMaxNoteSection = 1 << 20;
constexpr uint32_t kShtNote = 7;

class CFile {
public:
    explicit CFile(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~CFile()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    // A copy would close the same descriptor twice.
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    bool Open() const { return m_fd >= 0; }
    uint64_t Size() const
    {
        struct stat st{};
        // Anything but a regular file counts as size 0, which ReadVersionResource then rejects as
        // shorter than a header.
        return ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    }
    bool ReadAt(uint64_t offset, void* data, size_t bytes) const
    {
        auto* out = static_cast<char*>(data);
        while (bytes > 0) {
            // pread may deliver fewer bytes than asked, hence the loop; end of file before the
            // last byte counts as failure.
            const ssize_t n = ::pread(m_fd, out, bytes, static_cast<off_t>(offset));
            if (n <= 0) {
                return false;
            }
            out += n;
            offset += static_cast<uint64_t>(n);
            bytes -= static_cast<size_t>(n);
        }
        return true;
    }

private:
    int m_fd;
};

// Copies the bytes because p may be unaligned for T; they are taken in the machine's own byte
// order.
template <typename T>
T Get(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

uint32_t Align4(uint32_t n) { return (n + 3u) & ~3u; }

std::optional<sVersionResource> ParseDescriptor(const uint8_t* p, uint32_t size)
{
    sVersionResource r;
    // 52 fixed bytes plus two 16-bit ids make 56, the least a descriptor can hold.
    if (size < 56) {
        return std::nullopt;
    }
    std::memcpy(r.fixed.data(), p, 52);
    r.language = Get<uint16_t>(p + 52);
    r.codePage = Get<uint16_t>(p + 54);
    size_t at = 56;
    auto takeText = [&](std::string& out) {
        // The search stops at the descriptor's end. A name that ends exactly there leaves 0 bytes
        // for its value, so the pair is dropped.
        const void* end = std::memchr(p + at, '\0', size - at);
        if (end == nullptr) {
            return false;
        }
        const size_t length = static_cast<const uint8_t*>(end) - (p + at);
        out.assign(reinterpret_cast<const char*>(p + at), length);
        at += length + 1;
        return true;
    };
    while (at < size) {
        std::string name;
        std::string value;
        // An empty name or a cut-off pair ends the list; pairs already read are kept.
        if (!takeText(name) || name.empty() || !takeText(value)) {
            break;
        }
        r.texts.emplace_back(std::move(name), std::move(value));
    }
    return r;
}

std::optional<sVersionResource> FindNote(const std::vector<uint8_t>& section)
{
    size_t at = 0;
    // at never passes the section's end, because descEnd is checked below, so the subtraction
    // cannot wrap.
    while (section.size() - at >= 12) {
        const uint32_t nameSize = Get<uint32_t>(&section[at]);
        const uint32_t descSize = Get<uint32_t>(&section[at + 4]);
        const uint32_t type = Get<uint32_t>(&section[at + 8]);
        // Name and descriptor are each padded to 4 bytes: for a note at 0, "Tidewell" with its NUL
        // is 9 bytes, padded to 12, so the descriptor starts at 24.
        const uint64_t nameEnd = at + 12 + static_cast<uint64_t>(Align4(nameSize));
        const uint64_t descEnd = nameEnd + static_cast<uint64_t>(Align4(descSize));
        // The raw sizes are tested too, since Align4 wraps to 0 above 0xFFFFFFFC and descEnd alone
        // would then look small.
        if (nameSize > section.size() || descSize > section.size() || descEnd > section.size()) {
            return std::nullopt;
        }
        const std::string_view name(reinterpret_cast<const char*>(&section[at + 12]), nameSize);
        if (type == kNoteType && nameSize == kNoteName.size() + 1 && name.substr(0, kNoteName.size()) == kNoteName) {
            return ParseDescriptor(&section[nameEnd], descSize);
        }
        at = static_cast<size_t>(descEnd);
    }
    return std::nullopt;
}

} // namespace

std::optional<sVersionResource> ReadVersionResource(const std::string& path)
{
    CFile file(path);
    if (!file.Open()) {
        return std::nullopt;
    }
    const uint64_t fileSize = file.Size();
    uint8_t header[64];
    if (fileSize < sizeof header || !file.ReadAt(0, header, sizeof header)) {
        return std::nullopt;
    }
    // 64-bit, little-endian ELF only: the programs this suite builds.
    if (std::memcmp(header, "\x7f" "ELF", 4) != 0 || header[4] != 2 || header[5] != 1) {
        return std::nullopt;
    }
    const uint64_t sectionTable = Get<uint64_t>(header + 0x28);
    const uint16_t entrySize = Get<uint16_t>(header + 0x3A);
    const uint16_t entries = Get<uint16_t>(header + 0x3C);
    // Testing sectionTable first keeps the subtraction from wrapping. Entries may be larger than
    // the 64 bytes read, so entrySize is the stride.
    if (entrySize < 64 || sectionTable > fileSize || uint64_t{entrySize} * entries > fileSize - sectionTable) {
        return std::nullopt;
    }
    for (uint16_t i = 0; i < entries; ++i) {
        uint8_t entry[64];
        if (!file.ReadAt(sectionTable + uint64_t{entrySize} * i, entry, sizeof entry)) {
            return std::nullopt;
        }
        if (Get<uint32_t>(entry + 4) != kShtNote) {
            continue;
        }
        const uint64_t offset = Get<uint64_t>(entry + 0x18);
        const uint64_t size = Get<uint64_t>(entry + 0x20);
        // Checked before the buffer is allocated; an unfit section is skipped and the search goes
        // on.
        if (size > kMaxNoteSection || offset > fileSize || size > fileSize - offset) {
            continue;
        }
        std::vector<uint8_t> section(static_cast<size_t>(size));
        if (!file.ReadAt(offset, section.data(), section.size())) {
            continue;
        }
        if (auto found = FindNote(section)) {
            return found;
        }
    }
    return std::nullopt;
}

std::optional<std::string> QueryVersionValue(const sVersionResource& resource, std::string_view subBlock)
{
    if (subBlock == "\\") {
        return std::string(reinterpret_cast<const char*>(resource.fixed.data()), resource.fixed.size());
    }
    if (strcasecmp(std::string(subBlock).c_str(), "\\VarFileInfo\\Translation") == 0) {
        std::string bytes(4, '\0');
        // Language 0x0409 with code page 0x04B0 gives 0x04B00409.
        const uint32_t entry = resource.language | (uint32_t{resource.codePage} << 16);
        std::memcpy(bytes.data(), &entry, 4);
        return bytes;
    }
    constexpr std::string_view kStrings = "\\StringFileInfo\\";
    // The 10 are eight hex digits, a backslash and at least one character of name, so the indexing
    // below stays inside subBlock.
    if (subBlock.size() < kStrings.size() + 10 ||
        strncasecmp(subBlock.data(), kStrings.data(), kStrings.size()) != 0) {
        return std::nullopt;
    }
    const std::string block(subBlock.substr(kStrings.size(), 8));
    if (subBlock[kStrings.size() + 8] != '\\' ||
        strcasecmp(block.c_str(), fmt::format("{:04X}{:04X}", resource.language, resource.codePage).c_str()) != 0) {
        return std::nullopt;
    }
    const std::string_view name = subBlock.substr(kStrings.size() + 9);
    for (const auto& [key, value] : resource.texts) {
        // Equal lengths are required first, so a prefix does not match; of duplicate names the
        // first wins.
        if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace tw
