// CFileVersionInfo: the version block of one file (the fixed record and the
// twelve texts), read through platform/VersionResource.h. OwnVersionText is
// Diagnostics' own version as the About box and the end-to-end test show
// it: the FileVersion text of the program "Diagnostics" beside the running
// one, commas turned to dots and blanks removed ("6, 2, 4, 2" reads
// "6.2.4.2"); "Unknown" when there is none.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tw::diagnostics {

class CFileVersionInfo {
public:
    enum Text {
        CompanyName,
        FileDescription,
        FileVersion,
        InternalName,
        LegalCopyright,
        OriginalFileName,
        ProductName,
        ProductVersion,
        Comments,
        LegalTrademarks,
        PrivateBuild,
        SpecialBuild,
        TextCount
    };
    static const std::array<const char*, TextCount> kTextNames;

    CFileVersionInfo() = default;
    virtual ~CFileVersionInfo() = default;
    // Clears the fixed record to zeros and empties the texts.
    virtual void Reset();

    // Reads the block of file; false (and everything reset) when it has none.
    bool Create(const std::string& file);

    const std::array<uint8_t, 52>& FixedFileInfo() const { return m_fixed; }
    const std::string& GetText(Text text) const { return m_texts[text]; }
    const std::string& GetFileVersion() const { return m_texts[FileVersion]; }
    const std::string& GetProductVersion() const { return m_texts[ProductVersion]; }
    const std::string& GetFileDescription() const { return m_texts[FileDescription]; }
    const std::string& GetCompanyName() const { return m_texts[CompanyName]; }
    const std::string& GetProductName() const { return m_texts[ProductName]; }

private:
    std::array<uint8_t, 52> m_fixed{};
    std::array<std::string, TextCount> m_texts;
};

// "6, 2, 4, 2" -> "6.2.4.2": commas become dots, blanks go.
std::string NormalizeVersionText(std::string text);

// The FileVersion text of a file as the About box shows it (cut to 250
// characters when 256 or longer, then normalised); "Unknown" without one.
std::string FileVersionText(const std::string& file);

// FileVersionText of "Diagnostics" in the running program's folder.
std::string OwnVersionText();

} // namespace tw::diagnostics
