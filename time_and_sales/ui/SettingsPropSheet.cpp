/*
 * Fills the General page of the settings sheet and puts the sheet's four pages together. Values
 * travel from the settings into the page's fields, from the fields into the controls when the
 * dialog is built, and back to the settings through SaveToSettings. The font dialog, the swatches
 * and the reset button change the fields alone. LoadFromSettings touches no control, so it has to
 * run before the dialog is initialised.
 */
#include "time_and_sales/ui/SettingsPropSheet.h"

#include "platform/Registry.h"
#include "platform/ui/ColorButton.h"
#include "platform/ui/CommonDialogs.h"
#include "time_and_sales/engine/TNSSettings.h"

#include <fmt/format.h>

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace tw::tns {

namespace {

// The page's nine swatches, in order.
std::array<const CColorSetting*, 9> ColorSettings(const CTNSSettings& s)
{
    // A colour is known by its position here, which has to match kSwatchIds, kDefaultColors and
    // the indices in OnInitDialog. Index 3, for example, is the up tick: swatch 231, default
    // 0x00AF00.
    return {&s.colorBackgroundOne,   &s.colorBackgroundTwo,      &s.colorForeground,
            &s.colorUpTick,          &s.colorDownTick,           &s.colorQuoteBackground,
            &s.colorQuoteForeground, &s.colorExtendedBackground, &s.colorExtendedForeground};
}

} // namespace

std::string FontSizeText(double size)
{
    // 8 prints as "8" and gains its point, while 9.5 already has one. The search includes "e" so
    // that an exponent form such as "1e+07" gets no point behind it.
    std::string text = fmt::format("{:.7g}", size);
    if (text.find_first_of(".e") == std::string::npos) {
        text += '.';
    }
    return text;
}

CGeneralPage::CGeneralPage() : CPropertyPage("General") {}

CGeneralPage::~CGeneralPage() = default;

void CGeneralPage::LoadFromSettings(const CTNSSettings& s)
{
    Bold = s.fontBold.Get();
    Italic = s.fontItalic.Get();
    Underline = s.fontUnderline.Get();
    StrikeOut = s.fontStrikeOut.Get();
    Size = s.fontSize.Get();
    FaceName = s.fontFace.Get();
    for (size_t i = 0; i < Colors.size(); ++i) {
        Colors[i] = ColorSettings(s)[i]->Get();
    }
}

void CGeneralPage::SaveToSettings(const CTNSSettings& s) const
{
    // The view's OnSettings calls this from inside its own WriteSettingsToldByStore, so the two
    // calls nest.
    WriteSettingsToldByStore([&] {
        s.fontFace.Set(FaceName);
        s.fontBold.Set(Bold);
        s.fontItalic.Set(Italic);
        s.fontUnderline.Set(Underline);
        s.fontStrikeOut.Set(StrikeOut);
        s.fontSize.Set(Size);
        for (size_t i = 0; i < Colors.size(); ++i) {
            ColorSettings(s)[i]->Set(Colors[i]);
        }
        return true;
    });
}

bool CGeneralPage::OnInitDialog()
{
    auto* layout = new QVBoxLayout(this);
    auto* font = new QGroupBox("Font", this);
    auto* fontLayout = new QGridLayout(font);
    fontLayout->addWidget(MakeButton(kFontButton, "Font...."), 0, 0);
    m_fontText = new QLabel(font);
    SetControl(kFontText, m_fontText);
    fontLayout->addWidget(m_fontText, 0, 1);
    layout->addWidget(font);

    struct sGroup {
        const char* title;
        std::vector<std::pair<const char*, std::vector<size_t>>> rows;
    };
    // The numbers are indices into Colors. The two alternating backgrounds share one row and land
    // in columns 1 and 2, beside the label in column 0.
    const sGroup groups[] = {
        {"Trade colors", {{"Background (alternating):", {0, 1}}, {"Text:", {2}}}},
        {"Tick change colors", {{"Up Tick:", {3}}, {"Down Tick:", {4}}}},
        {"Quote colors", {{"Background:", {5}}, {"Text:", {6}}}},
        {"Extended Trade colors", {{"Background:", {7}}, {"Text:", {8}}}},
    };
    for (const sGroup& group : groups) {
        auto* box = new QGroupBox(group.title, this);
        auto* grid = new QGridLayout(box);
        int row = 0;
        for (const auto& [label, swatches] : group.rows) {
            grid->addWidget(new QLabel(label, box), row, 0);
            int column = 1;
            for (size_t index : swatches) {
                auto* swatch = new CColorButton(box);
                swatch->setFixedSize(40, 18);
                SetControl(kSwatchIds[index], swatch);
                // The index is captured by value because the handler runs long after this loop has
                // ended.
                swatch->SetChangeHandler([this, index](COLORREF colour) { Colors[index] = colour; });
                m_swatches[index] = swatch;
                grid->addWidget(swatch, row, column++);
            }
            ++row;
        }
        layout->addWidget(box);
    }
    layout->addWidget(MakeButton(kResetColors, "Reset to Default colors"));
    // The label and swatches exist from here on, so the values loaded earlier can now be shown.
    UpdateFontText();
    ShowColors();
    return true;
}

void CGeneralPage::ShowColors()
{
    for (size_t i = 0; i < m_swatches.size(); ++i) {
        // The swatches are null until OnInitDialog has made them.
        if (m_swatches[i] != nullptr) {
            m_swatches[i]->SetColor(Colors[i]);
        }
    }
}

void CGeneralPage::UpdateFontText()
{
    FontDescription = FaceName + ",";
    if (Bold) {
        FontDescription += "BOLD,";
    }
    if (Italic) {
        FontDescription += "Italic,";
    }
    if (Underline) {
        FontDescription += "Underline,";
    }
    if (StrikeOut) {
        FontDescription += "StrikeOut,";
    }
    FontDescription += "Size: " + FontSizeText(Size);
    if (m_fontText != nullptr) {
        m_fontText->setText(QString::fromStdString(FontDescription));
    }
}

void CGeneralPage::OnFont()
{
    sLogFont font;
    // A negative height means character height in pixels. At 96 dpi a size of 9.5 is floored to 9
    // and gives -(9 * 96 / 72) = -12.
    font.lfHeight = -static_cast<int>(std::lround(std::floor(Size) * logicalDpiY() / 72.0));
    font.lfWeight = Bold ? sLogFont::kBold : sLogFont::kNormal;
    font.lfItalic = Italic;
    font.SetFaceName(FaceName);
    CFontDialog dialog(font, this);
    if (dialog.DoModal() != CCommonDialog::kOk) {
        return;
    }
    const sLogFont& chosen = dialog.GetLogFont();
    FaceName = chosen.lfFaceName;
    Bold = chosen.lfWeight == sLogFont::kBold;
    Italic = chosen.lfItalic;
    // A height of 0 names no size, so the old one stays. At 96 dpi a height of -13 gives 97.5
    // tenths, rounded to 98, so 9.8 points.
    if (chosen.lfHeight != 0) {
        // Back to points in tenths, as the dialog reports its size.
        Size = std::lround(std::abs(chosen.lfHeight) * 72.0 * 10 / logicalDpiY()) / 10.0;
    }
    UpdateFontText();
}

void CGeneralPage::OnResetColors()
{
    // The stored colours stay as they are until SaveToSettings runs.
    Colors = kDefaultColors;
    ShowColors();
}

void CGeneralPage::OnCommand(int id)
{
    if (id == kFontButton) {
        OnFont();
    } else if (id == kResetColors) {
        OnResetColors();
    } else {
        CPropertyPage::OnCommand(id);
    }
}

CSettingsPropSheet::CSettingsPropSheet(QWidget* parent) : CPropertySheet("Settings", parent)
{
    // The pages are members of the sheet, so their fields can still be read after the dialog has
    // closed, as OnSettings does.
    AddPage(&m_general);
    AddPage(&m_tick);
    AddPage(&m_minute);
    AddPage(&m_history);
}

} // namespace tw::tns
