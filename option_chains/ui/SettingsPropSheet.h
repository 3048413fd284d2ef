// The option chains settings sheet "Settings": the General page (grid font,
// the six colours, frozen columns, decimal display), the Greeks page (the
// greeks recalculation's model, volatility, interest rate, style, days in
// a year and price) and the column order page (the framework's chooser).
//
// The view fills the General page's font, decimal, frozen and first four
// colour fields before the sheet runs and stores them after OK; a colour
// chosen on a swatch is written to its setting at once (it stays when the
// sheet is cancelled). The Greeks page reads its settings when built and
// checks and writes them itself when the sheet closes with OK; a refusal
// keeps the sheet open on it. UI thread only.
#pragma once

#include "client_framework/ui/ColumnsDlg.h"
#include "platform/ColorRef.h"
#include "platform/ui/PropertySheet.h"

#include <array>
#include <string>

class QLabel;

namespace tw {

class CColorButton;
class CComboBox;

class CGeneralPage : public CPropertyPage {
public:
    static constexpr int kFontButton = 211;
    static constexpr int kFontText = 212;
    static constexpr int kFrozenCols = 247;
    static constexpr int kDisplayDecimal = 268;
    // Swatches in colour order: grid back, grid fore, up tick, down tick,
    // non-standard back and fore.
    static constexpr std::array<int, 6> kSwatchIds = {229, 230, 231, 232, 233, 234};
    static constexpr std::array<const char*, 6> kColorKeys = {"GridBackColor", "GridForeColor",
                                                              "UpTickColor",   "DownTickColor",
                                                              "GridNonStandardBackColor", "GridNonStandardForeColor"};

    CGeneralPage();
    ~CGeneralPage() override;

    // 'Arial,BOLD,Size: 8' into FontDescription and the page.
    void UpdateFontText();
    void OnFont();

    std::string FontDescription;
    std::string FaceName = "Arial";
    int Bold = 0, Italic = 0, Underline = 0, StrikeOut = 0;
    int Size = 8;
    int DisplayDecimal = 1;
    std::string FrozenCols = "0";
    std::array<COLORREF, 6> Colors{};

    CColorButton& Swatch(size_t index) { return *m_swatches[index]; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    bool OnApply() override;
    void OnCommand(int id) override;

private:
    void Build();

    QLabel* m_fontText = nullptr;
    std::array<CColorButton*, 6> m_swatches{};
};

class CGreeksPage : public CPropertyPage {
public:
    static constexpr int kModel = 41008;
    static constexpr int kHistorical = 41005, kImplied = 41006, kCustom = 41007, kCustomValue = 251;
    static constexpr int kInterestRate = 250;
    static constexpr int kAmerican = 261, kEuropean = 262;
    static constexpr int kDays365 = 263, kDays253 = 264;
    static constexpr int kUseLast = 272, kUseBid = 269, kUseAsk = 270, kUseMean = 271;

    CGreeksPage();
    ~CGreeksPage() override;

    std::string InterestRate;
    std::string CustomVolatility;
    int American = 1;
    int Days365 = 1;
    std::string PriceChoice;

    CComboBox& ModelList() { return *m_model; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    bool OnApply() override;
    void OnCommand(int id) override;

private:
    void Build();
    bool Refuse(const std::string& message, int focusId, bool selectAll);
    std::string BoxCaption() const;
    void OnModelChange();

    CComboBox* m_model = nullptr;
};

class CSettingsPropSheet : public CPropertySheet {
public:
    explicit CSettingsPropSheet(QWidget* parent = nullptr);
    ~CSettingsPropSheet() override;

    CGeneralPage& General() { return m_general; }
    CGreeksPage& Greeks() { return m_greeks; }
    CColumnsDlg& Columns() { return m_columns; }

private:
    CGeneralPage m_general;
    CGreeksPage m_greeks;
    CColumnsDlg m_columns{"Column Order"};
};

} // namespace tw
