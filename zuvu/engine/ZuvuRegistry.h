// Where the news program keeps its filters, bookmarks and font in the
// registry stand-in, and the text reads and writes they share: texts are read
// into a 10240-byte buffer and written as the text and its zero.
#pragma once

#include "platform/Registry.h"

#include <string>

namespace tw::zuvu {

inline constexpr const char* kZuvuKey = "Software\\Korvex\\KorvexTW\\Applications\\Zuvu";
inline constexpr const char* kFiltersKey = "Software\\Korvex\\KorvexTW\\Applications\\Zuvu\\TWFILTERS";
inline constexpr const char* kBookmarksKey = "Software\\Korvex\\KorvexTW\\Applications\\Zuvu\\TWBOOKMARKS";
inline constexpr const char* kFontKey = "Software\\Korvex\\KorvexTW\\Applications\\Zuvu\\FontConfig";
inline constexpr uint32_t kTextBufferBytes = 10240;

// The text up to its zero; a value that does not fit the buffer is refused
// (RegFault::MoreData).
RegResult ReadText(CRegKey& key, const char* name, std::string& text, uint32_t bufferBytes = kTextBufferBytes);
// A REG_DWORD value into value; value stays as it was when there is none.
RegResult ReadNumber(CRegKey& key, const char* name, uint32_t& value);
RegResult WriteText(CRegKey& key, const char* name, const std::string& text);

} // namespace tw::zuvu
