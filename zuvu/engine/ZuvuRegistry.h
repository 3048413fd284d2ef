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

// ERROR_SUCCESS and the text up to its zero; a value that does not fit the
// buffer is refused (ERROR_MORE_DATA).
long ReadText(CRegKey& key, const char* name, std::string& text, uint32_t bufferBytes = kTextBufferBytes);
long WriteText(CRegKey& key, const char* name, const std::string& text);

} // namespace tw::zuvu
