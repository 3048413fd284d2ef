// CCellSettings: the "Cell" page of the watchlist's "Settings" sheet. It
// shows one formatting record (the eight colours, the font, alignment,
// number precision, "Use Exchange Formatting") of the selection's first
// cell and, when the sheet's OK is pressed, stores it for the selection
// (CCellSettingsData holds the rules). "Restore Defaults" acts at once.
//
// The document must outlive the page. UI thread only.
#pragma once

#include "platform/ui/PropertySheet.h"
#include "watchlist/engine/CellSettingsData.h"

#include <array>

namespace tw {

class CColorButton;
class CComboBox;

class CCellSettings : public CPropertyPage {
public:
    // Swatches in record order: default, upward, downward, annotation; each
    // background then text.
    static constexpr std::array<int, 8> kSwatchIds = {242, 244, 247, 250, 248, 251, 252, 255};
    static constexpr int kIdFontText = 213;
    static constexpr int kIdFontChange = 214;
    static constexpr int kIdAlignment = 1006;
    static constexpr int kIdPrecisionLabel = 1071;
    static constexpr int kIdPrecision = 1012;
    static constexpr int kIdExchange = 1007;
    static constexpr int kIdRestore = 5;
    static constexpr const char* kTypeDefaults = "Use Cell Type Defaults";

    CCellSettings(watchlist::CWatchlistDoc& doc, const watchlist::CCellSettingsData::sSelection& selection,
                  int lastVisibleColumn);
    ~CCellSettings() override;

    watchlist::CCellSettingsData& Data() { return m_data; }
    // The alignment list's items as shown.
    std::vector<std::string> AlignmentItems() const;
    // As the user choosing an alignment item, a precision or a swatch colour.
    void ChooseAlignment(const std::string& item);
    void ChoosePrecision(int precision);
    void ChooseColour(int swatchId, std::uint32_t colour);

protected:
    bool OnInitDialog() override;
    bool OnApply() override;
    void OnCommand(int id) override;

private:
    void OnFont();
    void OnExchangeFormatting();
    void OnRestoreDefaults();
    // Controls from the working record.
    void ShowValues();
    std::uint32_t* Field(int swatchId);

    watchlist::CCellSettingsData m_data;
    std::array<CColorButton*, 8> m_swatches{};
    CComboBox* m_alignment;
    CComboBox* m_precision;
    bool m_showing = false;
};

} // namespace tw
