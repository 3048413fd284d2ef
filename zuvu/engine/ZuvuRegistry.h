// Where the news program keeps its filters, bookmarks, font and window in the
// registry stand-in, as typed values: every key of its layout and every value
// with its name and type is spelt once here, and the program reads and writes
// them through CZuvuKey, never by root and value name.
//
// A text (sTextValue) is a REG_SZ value read into a buffer of its size
// (10240 bytes unless it names another): a longer value is refused
// (RegFault::MoreData) and the text is what the buffer holds up to its first
// zero. It is written as the text and its zero; a text that its own buffer
// could not read back (too long, or holding a zero) is refused rather than
// written. A number (sNumberValue) is a 4-byte REG_DWORD.
#pragma once

#include "platform/Registry.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tw::zuvu {

inline constexpr const char* kZuvuKey = "Software\\Korvex\\KorvexTW\\Applications\\Zuvu";
inline constexpr const char* kFiltersKey = "Software\\Korvex\\KorvexTW\\Applications\\Zuvu\\TWFILTERS";
inline constexpr const char* kBookmarksKey = "Software\\Korvex\\KorvexTW\\Applications\\Zuvu\\TWBOOKMARKS";
inline constexpr const char* kFontKey = "Software\\Korvex\\KorvexTW\\Applications\\Zuvu\\FontConfig";
inline constexpr uint32_t kTextBufferBytes = 10240;

struct sTextValue {
    const char* name;
    uint32_t bufferBytes = kTextBufferBytes;
};

struct sNumberValue {
    const char* name;
};

// The program's key.
inline constexpr sTextValue kFilterListValue{"Filters"};           // filter names, "," between
inline constexpr sTextValue kBookmarkFolderListValue{"Bookmarks"}; // folder names, "," between
inline constexpr sTextValue kLimitValue{"Limit"};
inline constexpr sNumberValue kListStartupStyleValue{"ListStartupStyle"};

// A filter's key, "TWFILTERS\<name>".
inline constexpr sTextValue kFilterSourcesValue{"ZuvuTypes"};
inline constexpr sTextValue kFilterWordsValue{"Words"};
inline constexpr sTextValue kFilterSymbolsValue{"Symbols"};
inline constexpr sTextValue kFilterWatchlistsValue{"Watchlists"};
inline constexpr sNumberValue kFilterMessageModeValue{"ShowMessageBox"};
inline constexpr sTextValue kFilterMessageTextValue{"MessageBoxText"};
inline constexpr sNumberValue kFilterSoundModeValue{"PlaySound"};
inline constexpr sTextValue kFilterWaveFileValue{"Multimedia File Location"};
inline constexpr sTextValue kFilterSpeechTextValue{"TTS Text"};

// The older filter layout below the program's key: the key "Alerts" (one
// filter), and under "Filters" one key per filter; its values were read into
// buffers of 260 bytes.
inline constexpr const char* kOldAlertsKey = "Alerts";
inline constexpr const char* kOldFiltersKey = "Filters";
inline constexpr uint32_t kOldValueBytes = 260;
inline constexpr sTextValue kOldSymbolsValue{"Symbols", kOldValueBytes};
inline constexpr sTextValue kOldWatchlistsValue{"Watchlists", kOldValueBytes};
inline constexpr sTextValue kOldWordsValue{"Text", kOldValueBytes}; // words, 0x05 between

// A bookmark folder's key, "TWBOOKMARKS\<folder>", and "TWBOOKMARKS" itself
// for the top level: the records, each ending in 0x05.
inline constexpr sTextValue kBookmarkRecordsValue{"Value"};

// The font key: the colour as a number, the logical font's fields, the size
// in tenths and the face name as texts (FontConfig.h).
inline constexpr sNumberValue kFontColorValue{"Color"};
inline constexpr sTextValue kFontHeightValue{"Height"};
inline constexpr sTextValue kFontWidthValue{"Width"};
inline constexpr sTextValue kFontEscapementValue{"Escapement"};
inline constexpr sTextValue kFontOrientationValue{"Orientation"};
inline constexpr sTextValue kFontWeightValue{"Weight"};
inline constexpr sTextValue kFontItalicValue{"Italic"};
inline constexpr sTextValue kFontUnderlineValue{"Underline"};
inline constexpr sTextValue kFontStrikeOutValue{"StrikeOut"};
inline constexpr sTextValue kFontCharSetValue{"CharSet"};
inline constexpr sTextValue kFontOutPrecisionValue{"OutPrecision"};
inline constexpr sTextValue kFontClipPrecisionValue{"ClipPrecision"};
inline constexpr sTextValue kFontQualityValue{"Quality"};
inline constexpr sTextValue kFontPitchAndFamilyValue{"PitchAndFamily"};
inline constexpr sTextValue kFontFaceNameValue{"FaceName"};
inline constexpr sTextValue kFontSizeValue{"Size"};

// The window key ("WindowConfig", below the program's key): the state as a
// number, the rest as texts; and its "ListConfig" key, the list's column
// widths as numbers.
inline constexpr sNumberValue kWindowStateValue{"State"};
inline constexpr sTextValue kWindowAlwaysOnTopValue{"AlwaysOnTop"};
inline constexpr sTextValue kWindowLeftValue{"TopLeftX"};
inline constexpr sTextValue kWindowTopValue{"TopLeftY"};
inline constexpr sTextValue kWindowHeightValue{"Height"};
inline constexpr sTextValue kWindowWidthValue{"Width"};
inline constexpr sNumberValue kListTitleWidthValue{"Title"};
inline constexpr sNumberValue kListTimeWidthValue{"TimeStamp"};
inline constexpr sNumberValue kListSymbolWidthValue{"Symbol"};

// One key of the layout under the current user, by its path (one of the keys
// above, or a path below one). Open, Create and OpenToWrite open it (closing
// what was open); the value calls answer BadKey while it is not open. A
// change made inside WriteSettings belongs to that save. Moves, never copies.
class CZuvuKey {
public:
    explicit CZuvuKey(std::string path) : m_path(std::move(path)) {}

    // The key below this one (not opened).
    CZuvuKey Child(std::string_view name) const { return CZuvuKey(m_path + "\\" + std::string(name)); }

    // To read; fails when the key is missing.
    RegResult Open();
    // To read and write; fails when the key is missing.
    RegResult OpenToWrite();
    // To read and write, made with the keys above it when missing; *created
    // tells whether the key itself was new.
    RegResult Create(bool* created = nullptr);
    void Close() { m_key.Close(); }

    // A read into text or number, which stays as it was when the read fails.
    // A text is read into its own buffer, or into bufferBytes when given.
    RegResult Read(const sTextValue& value, std::string& text, uint32_t bufferBytes = 0);
    RegResult Read(const sNumberValue& value, uint32_t& number);
    RegResult Write(const sTextValue& value, std::string_view text);
    RegResult Write(const sNumberValue& value, uint32_t number) { return m_key.SetDWORDValue(value.name, number); }

    // The names of the subkeys, in name order (as many as can be read).
    std::vector<std::string> ChildNames();
    // Deletes a subkey with everything below it.
    RegResult DeleteChild(std::string_view name) { return m_key.RecurseDeleteKey(name); }

private:
    std::string m_path;
    CRegKey m_key;
};

} // namespace tw::zuvu
