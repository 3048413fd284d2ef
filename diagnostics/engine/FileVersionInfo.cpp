/*
 * Reads a file's version resource in two ways. Create loads the fixed record and the texts into
 * the object, choosing one translation by language preference, while FileVersionText fetches a
 * single text without an object and falls back to "Unknown". Both build the query path from a
 * translation entry, language first and code page second.
 */
#include "diagnostics/engine/FileVersionInfo.h"

#include "platform/ProgramLauncher.h"
#include "platform/VersionResource.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <fmt/format.h>

namespace tw::diagnostics {

// Indexed by the Text enum, so the order here must match it, or Create stores texts under the
// wrong members.
const std::array<const char*, CFileVersionInfo::TextCount> CFileVersionInfo::kTextNames = {
    "CompanyName", "FileDescription", "FileVersion", "InternalName",    "LegalCopyright", "OriginalFileName",
    "ProductName", "ProductVersion",  "Comments",    "LegalTrademarks", "PrivateBuild",   "SpecialBuild"};

void CFileVersionInfo::Reset()
{
    m_fixed.fill(0);
    for (std::string& text : m_texts) {
        text.clear();
    }
}

bool CFileVersionInfo::Create(const std::string& file)
{
    // Resetting before the read keeps a reused object from showing the previous file's values when
    // this one fails.
    Reset();
    const std::optional<sVersionResource> resource = ReadVersionResource(file);
    if (!resource) {
        return false;
    }
    // The size check guards the memcpy; a record of another length leaves m_fixed all zeros.
    if (const auto fixed = QueryVersionValue(*resource, "\\"); fixed && fixed->size() == m_fixed.size()) {
        std::memcpy(m_fixed.data(), fixed->data(), m_fixed.size());
    }
    // The translation to read: the user's language, then the same primary
    // language, then neutral, then English, else the first one listed.
    std::vector<uint32_t> entries;
    if (const auto translation = QueryVersionValue(*resource, "\\VarFileInfo\\Translation")) {
        // Each entry takes 4 bytes; a shorter remainder at the end is ignored.
        for (size_t at = 0; at + 4 <= translation->size(); at += 4) {
            uint32_t entry = 0;
            std::memcpy(&entry, translation->data() + at, 4);
            entries.push_back(entry);
        }
    }
    if (entries.empty()) {
        // Still a success: the fixed record may be filled, only the texts stay empty.
        return true;
    }
    const uint16_t user = kUserDefaultLanguage;
    const auto language = [](uint32_t entry) { return static_cast<uint16_t>(entry & 0xFFFF); };
    // Tried in order over the whole list, so a later entry matching an earlier rule beats the
    // first entry matching a later one. The low byte of a language is its primary language.
    const std::array<std::function<bool(uint32_t)>, 6> rules = {
        [&](uint32_t e) { return language(e) == user; },
        [&](uint32_t e) { return (language(e) & 0xFF) == (user & 0xFF); },
        [&](uint32_t e) { return language(e) == 0; },
        [&](uint32_t e) { return (language(e) & 0xFF) == 0; },
        [&](uint32_t e) { return language(e) == 9; },
        [&](uint32_t e) { return (language(e) & 0xFF) == 9; },
    };
    uint32_t chosen = entries.front();
    for (const auto& rule : rules) {
        const auto found = std::find_if(entries.begin(), entries.end(), rule);
        if (found != entries.end()) {
            chosen = *found;
            break;
        }
    }
    // The low word is the language and the high word the code page: 0x04B00409 gives "040904B0".
    const std::string block = fmt::format("\\StringFileInfo\\{:04X}{:04X}\\", chosen & 0xFFFF, chosen >> 16);
    for (int i = 0; i < TextCount; ++i) {
        if (const auto text = QueryVersionValue(*resource, block + kTextNames[static_cast<size_t>(i)])) {
            m_texts[static_cast<size_t>(i)] = *text;
        }
    }
    return true;
}

std::string NormalizeVersionText(std::string text)
{
    std::replace(text.begin(), text.end(), ',', '.');
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

std::string FileVersionText(const std::string& file)
{
    const std::optional<sVersionResource> resource = ReadVersionResource(file);
    if (!resource) {
        return "Unknown";
    }
    std::optional<std::string> value;
    const auto translation = QueryVersionValue(*resource, "\\VarFileInfo\\Translation");
    // Only a file listing exactly one translation is read by its own entry; with none or several,
    // the user's default language and code page 04B0 are used.
    if (translation && translation->size() == 4) {
        uint32_t entry = 0;
        std::memcpy(&entry, translation->data(), 4);
        value = QueryVersionValue(*resource,
                                  fmt::format("\\StringFileInfo\\{:04X}{:04X}\\FileVersion", entry & 0xFFFF, entry >> 16));
    } else {
        value = QueryVersionValue(*resource, fmt::format("\\StringFileInfo\\{:04X}04B0\\FileVersion", kUserDefaultLanguage));
    }
    if (!value) {
        return "Unknown";
    }
    if (value->size() >= 256) {
        // Cutting comes before normalising, so the result can end up shorter than 250 characters.
        value->resize(250);
    }
    return NormalizeVersionText(*value);
}

std::string OwnVersionText() { return FileVersionText(ExecutableFolder() + "/Diagnostics"); }

} // namespace tw::diagnostics
