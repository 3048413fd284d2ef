// The "Market Depth Settings" sheet: the "Generic" page (list font, grid
// lines, row banding) and the "Colors" page (foreground and background of
// every tier colour code, "Restore Default Colors"), OK and Cancel only.
//
// What each action keeps: "Select Font" writes the font at once; "Restore
// Default Colors" writes the defaults at once; swatch colours live in
// CL2Settings until OK (the frame's rebuild after Cancel reloads the
// stored ones); check boxes are written by OK only. UI thread only.
#pragma once

#include "market_depth/engine/L2Settings.h"
#include "platform/ColorRef.h"
#include "platform/ui/PropertySheet.h"

#include <string>

class QGroupBox;
class QLabel;

namespace tw {
class CColorButton;
class CListCtrl;
}

namespace tw::market_depth {

class CL2GenericPage final : public CPropertyPage {
public:
    static constexpr int kFontLabel = 242, kSelectFont = 241;
    static constexpr int kLevel1Grid = 227, kLevel2Grid = 228, kTradesGrid = 225;
    static constexpr int kLevel2Banding = 295, kTradesBanding = 296;

    explicit CL2GenericPage(CL2Settings* settings);
    // "<face>, <size>pt <Bold or nothing> <Italic or nothing>" of the store.
    static std::string FontText(const SettingsStore& store);

protected:
    bool OnInitDialog() override;
    void OnCommand(int id) override;
    void OnPageOK() override;

private:
    void SelectFont();

    CL2Settings* m_settings;
    QLabel* m_fontLabel;
};

class CL2ColorPage final : public CPropertyPage {
public:
    static constexpr int kForeground = 252, kBackground = 251, kSelection = 282;
    static constexpr int kList = 283, kRestore = 213;

    explicit CL2ColorPage(CL2Settings* settings);
    CListCtrl* List() const { return m_list; }
    CColorButton* ForegroundSwatch() const { return m_foreground; }
    CColorButton* BackgroundSwatch() const { return m_background; }
    QGroupBox* SelectionBox() const { return m_selection; }

protected:
    bool OnInitDialog() override;
    void OnCommand(int id) override;
    void OnPageOK() override;

private:
    void ShowSelection();
    void SwatchChosen(bool foreground, COLORREF color);
    void PaintRows();

    CL2Settings* m_settings;
    CColorButton* m_foreground;
    CColorButton* m_background;
    QGroupBox* m_selection;
    CListCtrl* m_list;
};

// The sheet with its two pages, run modally; the result of DoModal.
int RunMarketDepthSettings(CL2Settings& settings, QWidget* parent);

} // namespace tw::market_depth
