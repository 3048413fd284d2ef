// The settings sheet: the General page (grid font and the nine row and text
// colours) and three column-order pages (tick, minute, daily/weekly). The
// pages never write the settings; the view's settings command fills them
// from the store before the sheet runs and stores their values after OK.
// UI thread only.
#pragma once

#include "client_framework/ui/ColumnsDlg.h"
#include "platform/ColorRef.h"
#include "platform/ui/PropertySheet.h"

#include <array>
#include <string>

class QLabel;

namespace tw {
class CColorButton;
class CTNSSettings;
}

namespace tw::tns {

class CGeneralPage : public CPropertyPage {
public:
    static constexpr int kFontButton = 211;
    static constexpr int kFontText = 212;
    static constexpr int kResetColors = 248;
    // Swatch ids in colour order (the fields below).
    static constexpr std::array<int, 9> kSwatchIds = {229, 237, 230, 231, 232, 233, 234, 235, 236};
    // The settings' defaults in the same order.
    static constexpr std::array<COLORREF, 9> kDefaultColors = {0xFFFFFF, 0xFFFFFF, 0, 0x00AF00, 0x0000C8,
                                                               0xC4E0FF, 0,        0x80FFFF, 0};

    CGeneralPage();
    ~CGeneralPage() override;

    void LoadFromSettings(const CTNSSettings& settings);
    void SaveToSettings(const CTNSSettings& settings) const;

    // "face,BOLD,Italic,Underline,StrikeOut,Size: 8." as chosen.
    void UpdateFontText();
    void OnFont();
    void OnResetColors();

    std::string FontDescription;
    std::string FaceName = "Arial";
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    double Size = 8;
    std::array<COLORREF, 9> Colors = kDefaultColors;

protected:
    bool OnInitDialog() override;
    void OnCommand(int id) override;

private:
    void ShowColors();

    QLabel* m_fontText = nullptr;
    std::array<CColorButton*, 9> m_swatches{};
};

class CSettingsPropSheet : public CPropertySheet {
public:
    explicit CSettingsPropSheet(QWidget* parent = nullptr);

    CGeneralPage& General() { return m_general; }
    CColumnsDlg& TickColumns() { return m_tick; }
    CColumnsDlg& MinuteColumns() { return m_minute; }
    CColumnsDlg& HistoryColumns() { return m_history; }

private:
    CGeneralPage m_general;
    CColumnsDlg m_tick{"Tick Column Order"};
    CColumnsDlg m_minute{"Minute Column Order"};
    CColumnsDlg m_history{"Daily/Weekly Column Order"};
};

// The description's number: up to 7 significant digits, a whole number
// keeping its point ("8.", "9.5").
std::string FontSizeText(double size);

} // namespace tw::tns
