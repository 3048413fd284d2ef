/*
 * Carries the font and colours between the settings store and the general page, and puts the sheet
 * together from its four pages. LoadFromSettings fills the page's fields, the controls and the
 * font dialog change only those fields, and SaveToSettings writes them back, so edits that are not
 * saved leave the store alone. Loading belongs before OnInitDialog, which shows the fields as they
 * are then. Colours are handled by index throughout, with one numbering shared by keys, swatches
 * and values.
 */
#include "time_and_sales/SettingsPropSheet.h"

#include "client_framework/SettingsStore.h"
#include "platform/ui/ColorButton.h"
#include "platform/ui/CommonDialogs.h"

#include <fmt/format.h>

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace tw::tns {

namespace {

// The position here is the index into Colors, and the group table in OnInitDialog uses the same
// numbers. Moving a key would store a colour under another name. The load and save loops run to
// Colors.size(), which must not exceed this table.
constexpr std::array<const char*, 9> kColorKeys = {
    "ColorBackgroundOne",   "ColorBackgroundTwo",   "ColorForeGround",
    "ColorUpTick",          "ColorDownTick",        "ColorQuoteBackground",
    "ColorQuoteForeground", "ColorQuoteExtendedBackground", "ColorQuoteExtendedForeground"};

} // namespace

std::string FontSizeText(double size)
{
    std::string text = fmt::format("{:.7g}", size);
    // The general format drops trailing zeros, so a whole size gets a bare point: 10 becomes "10."
    // while 9.5 stays "9.5". A text with an exponent is left alone.
    if (text.find_first_of(".e") == std::string::npos) {
        text += '.';
    }
    return text;
}

CGeneralPage::CGeneralPage() : CPropertyPage("General") {}

CGeneralPage::~CGeneralPage() = default;

void CGeneralPage::LoadFromSettings(const SettingsStore& s)
{
    Bold = s.GetBool("FontBold");
    Italic = s.GetBool("FontItalic");
    Underline = s.GetBool("FontUnderline");
    StrikeOut = s.GetBool("FontStrikeOut");
    Size = s.GetDouble("FontSize");
    FaceName = s.GetString("FontFace");
    for (size_t i = 0; i < Colors.size(); ++i) {
        Colors[i] = s.GetColor(kColorKeys[i]);
    }
}

void CGeneralPage::SaveToSettings(SettingsStore& s) const
{
    s.SetString("FontFace", FaceName);
    s.SetBool("FontBold", Bold);
    s.SetBool("FontItalic", Italic);
    s.SetBool("FontUnderline", Underline);
    s.SetBool("FontStrikeOut", StrikeOut);
    s.SetDouble("FontSize", Size);
    for (size_t i = 0; i < Colors.size(); ++i) {
        s.SetColor(kColorKeys[i], Colors[i]);
    }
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
    // The numbers are colour indexes. A row may hold several swatches: {0, 1} puts two side by
    // side in columns 1 and 2, after the label in column 0.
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
                // The index is captured by value, so each swatch keeps writing its own entry after
                // the loop has moved on.
                swatch->SetChangeHandler([this, index](COLORREF colour) { Colors[index] = colour; });
                m_swatches[index] = swatch;
                grid->addWidget(swatch, row, column++);
            }
            ++row;
        }
        layout->addWidget(box);
    }
    layout->addWidget(MakeButton(kResetColors, "Reset to Default colors"));
    // Both calls fill controls, so they come after the label and the swatches have been made.
    UpdateFontText();
    ShowColors();
    return true;
}

void CGeneralPage::ShowColors()
{
    for (size_t i = 0; i < m_swatches.size(); ++i) {
        // Entries without a control are skipped, so the colours can also be reset before the page
        // is built.
        if (m_swatches[i] != nullptr) {
            m_swatches[i]->SetColor(Colors[i]);
        }
    }
}

void CGeneralPage::UpdateFontText()
{
    // Bold Arial at 10 points gives "Arial,BOLD,Size: 10.". The text is kept in the field even
    // when there is no label to show it.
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
    // Points become pixels at 72 points to the inch, with the fraction of a point dropped first:
    // 12.5 points at 96 dpi gives 12 * 96 / 72 = 16, stored as -16. The minus sign marks a
    // character height, not a cell height.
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
    // A height of zero names no size, so the old one stays. Otherwise 14 pixels at 96 dpi give 14
    // * 720 / 96 = 105 tenths, which is 10.5 points.
    if (chosen.lfHeight != 0) {
        // Back to points in tenths, as the dialog reports its size.
        Size = std::lround(std::abs(chosen.lfHeight) * 72.0 * 10 / logicalDpiY()) / 10.0;
    }
    UpdateFontText();
}

void CGeneralPage::OnResetColors()
{
    // Only the page's fields and swatches change here; the store follows when SaveToSettings runs.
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
    // The pages are members of the sheet, not heap objects, so no holder of these pointers may
    // delete them.
    AddPage(&m_general);
    AddPage(&m_tick);
    AddPage(&m_minute);
    AddPage(&m_history);
}

} // namespace tw::tns
