/*
 * Edits a working formatting record held by CCellSettingsData and shows it in the page's controls.
 * Control handlers write the user's choices into that data, while ShowValues copies the data back
 * to the controls after changes that affect more than one of them. The m_showing flag separates
 * the two directions, so filling the controls is not taken for user input. OnApply hands the
 * result to CCellSettingsData, which stores it for the selection.
 */
#include "watchlist/ui/CellSettings.h"

#include "platform/ui/ColorButton.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/CommonDialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tw {

using watchlist::CCellSettingsData;

namespace {

constexpr const char* kAlignmentNames[] = {"Left", "Center", "Right"};

} // namespace

CCellSettings::CCellSettings(watchlist::CWatchlistDoc& doc, const CCellSettingsData::sSelection& selection,
                             int lastVisibleColumn)
    : CPropertyPage("Cell"), m_data(doc, selection, lastVisibleColumn),
      m_alignment(new CComboBox(CComboBox::kDropDownList, this)),
      m_precision(new CComboBox(CComboBox::kDropDownList, this))
{
    auto* layout = new QVBoxLayout(this);
    auto* colours = new QGroupBox("Colors", this);
    auto* grid = new QGridLayout(colours);
    grid->addWidget(new QLabel("Background:", colours), 0, 1);
    grid->addWidget(new QLabel("Foreground:", colours), 0, 2);
    const char* rows[] = {"Default:", "Upward Trend:", "Downward Trend:", "Annotation:"};
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(new QLabel(rows[i], colours), i + 1, 0);
        for (int j = 0; j < 2; ++j) {
            // Row and column give the index into kSwatchIds: the foreground of "Upward Trend:" is
            // 1 * 2 + 1 = 3, so id 250, which Field maps to upText.
            const int id = kSwatchIds[static_cast<size_t>(i * 2 + j)];
            auto* swatch = new CColorButton(colours);
            swatch->setMinimumSize(48, 20);
            swatch->SetChangeHandler([this, id](COLORREF colour) {
                if (!m_showing) {
                    *Field(id) = colour;
                }
            });
            m_swatches[static_cast<size_t>(i * 2 + j)] = swatch;
            SetControl(id, swatch);
            grid->addWidget(swatch, i + 1, j + 1);
        }
    }
    layout->addWidget(colours);

    auto* fontBox = new QGroupBox("Font Options", this);
    auto* fontRow = new QHBoxLayout(fontBox);
    auto* fontText = new QLineEdit(fontBox);
    fontText->setReadOnly(true);
    SetControl(kIdFontText, fontText);
    fontRow->addWidget(fontText, 1);
    fontRow->addWidget(MakeButton(kIdFontChange, "&Change"));
    layout->addWidget(fontBox);

    auto* alignmentBox = new QGroupBox("Alignment", this);
    auto* alignmentRow = new QHBoxLayout(alignmentBox);
    for (const char* name : kAlignmentNames) {
        m_alignment->AddString(name);
    }
    SetControl(kIdAlignment, m_alignment);
    alignmentRow->addWidget(m_alignment);
    layout->addWidget(alignmentBox);

    auto* numbers = new QHBoxLayout;
    auto* precisionLabel = new QLabel("Number Precision:", this);
    SetControl(kIdPrecisionLabel, precisionLabel);
    numbers->addWidget(precisionLabel);
    // Items run from 0 to 6 in order, so the list index is the precision itself.
    for (int p = 0; p <= 6; ++p) {
        m_precision->AddString(std::to_string(p));
    }
    SetControl(kIdPrecision, m_precision);
    numbers->addWidget(m_precision);
    auto* exchange = new QCheckBox("Use Exchange Formatting", this);
    SetControl(kIdExchange, exchange);
    QObject::connect(exchange, &QCheckBox::clicked, this, [this] { OnExchangeFormatting(); });
    numbers->addWidget(exchange);
    numbers->addStretch();
    layout->addLayout(numbers);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(MakeButton(kIdRestore, "Restore Defaults"));
    layout->addLayout(bottom);

    m_alignment->SetSelChangeHandler([this](int index) {
        if (m_showing || index < 0) {
            return;
        }
        // Index 3 is the type-defaults item that OnInitDialog may append. It is kept as a flag
        // beside the record, with the alignment set to left; a choice of one of the first three
        // clears the flag.
        if (index >= 3) {
            m_data.Working().alignment = CCellSettingsData::kLeft;
            m_data.useTypeDefaults = true;
        } else {
            m_data.Working().alignment = index;
            m_data.useTypeDefaults = false;
        }
    });
    m_precision->SetSelChangeHandler([this](int index) {
        if (!m_showing && index >= 0) {
            m_data.precision = index;
        }
    });
    // Only the data is loaded here; the controls get their values in OnInitDialog.
    m_data.LoadFromSelection();
}

CCellSettings::~CCellSettings() = default;

std::uint32_t* CCellSettings::Field(int swatchId)
{
    watchlist::CSettings::SETTINGS& s = m_data.Working();
    // The order must match kSwatchIds entry by entry, because the position of the id picks the
    // field. Swapping two entries in only one of the lists would make swatches edit the wrong
    // colour. An unknown id falls back to the default background.
    std::uint32_t* fields[] = {&s.background,     &s.text,     &s.upBackground,         &s.upText,
                               &s.downBackground, &s.downText, &s.annotationBackground, &s.annotationText};
    for (size_t i = 0; i < kSwatchIds.size(); ++i) {
        if (kSwatchIds[i] == swatchId) {
            return fields[i];
        }
    }
    return fields[0];
}

std::vector<std::string> CCellSettings::AlignmentItems() const
{
    std::vector<std::string> items;
    for (int i = 0; i < m_alignment->GetCount(); ++i) {
        items.push_back(m_alignment->GetLBText(i));
    }
    return items;
}

void CCellSettings::ChooseAlignment(const std::string& item)
{
    m_alignment->SetCurSel(m_alignment->FindStringExact(-1, item));
}

void CCellSettings::ChoosePrecision(int precision)
{
    m_precision->SetCurSel(precision);
}

// Writes the record directly and then refreshes the swatches from it, so this path does not depend
// on the swatch's change handler.
void CCellSettings::ChooseColour(int swatchId, std::uint32_t colour)
{
    *Field(swatchId) = colour;
    ShowValues();
}

bool CCellSettings::OnInitDialog()
{
    // Appended after the three fixed names, so its index is 3, the value that the selection
    // handler and ShowValues rely on.
    if (m_data.OffersTypeDefaults()) {
        m_alignment->AddString(kTypeDefaults);
    }
    ShowValues();
    return true;
}

void CCellSettings::ShowValues()
{
    // While this is set, the colour, alignment and precision handlers ignore changes. Without it,
    // showing a value could write it back, for instance replacing an out-of-range precision by the
    // clamped one or clearing useTypeDefaults.
    m_showing = true;
    const watchlist::CSettings::SETTINGS& s = m_data.Working();
    for (size_t i = 0; i < kSwatchIds.size(); ++i) {
        m_swatches[i]->SetColor(*Field(kSwatchIds[i]));
    }
    SetItemText(kIdFontText, m_data.FontText());
    if (m_data.OffersTypeDefaults() && m_data.useTypeDefaults) {
        m_alignment->SetCurSel(3);
    } else {
        // Any stored alignment other than 1 or 2 is shown as "Left".
        m_alignment->SetCurSel(s.alignment == 1 ? 1 : s.alignment == 2 ? 2 : 0);
    }
    m_precision->SetCurSel(std::clamp(m_data.precision, 0, 6));
    SetCheck(kIdExchange, s.useExchangeFormatting != 0);
    // A fixed precision can be chosen only while exchange formatting is off, so the label and the
    // box follow the flag together.
    EnableItem(kIdPrecisionLabel, s.useExchangeFormatting == 0);
    EnableItem(kIdPrecision, s.useExchangeFormatting == 0);
    m_showing = false;
}

void CCellSettings::OnExchangeFormatting()
{
    m_data.Working().useExchangeFormatting = IsChecked(kIdExchange) ? 1 : 0;
    // Refreshing the page is what enables or disables the precision controls after the click.
    ShowValues();
}

void CCellSettings::OnFont()
{
    watchlist::CSettings::SETTINGS& s = m_data.Working();
    sLogFont font;
    font.SetFaceName(s.face);
    font.lfHeight = -s.size; // negative: points
    font.lfWeight = s.bold != 0 ? sLogFont::kBold : sLogFont::kNormal;
    font.lfItalic = s.italic != 0;
    CFontDialog dialog(font, this);
    // Cancelling returns before the record is touched.
    if (dialog.DoModal() != CCommonDialog::kOk) {
        return;
    }
    const sLogFont& chosen = dialog.GetLogFont();
    s.face = chosen.lfFaceName;
    s.bold = chosen.lfWeight == sLogFont::kBold ? 1 : 0;
    s.italic = chosen.lfItalic ? 1 : 0;
    // The sign tells the unit: -10 is 10 points, while a positive height is converted at 96 pixels
    // per 72 points, so 16 gives 12. A height of 1 would round down to 0 and is raised to 1. Zero
    // keeps the current size.
    if (chosen.lfHeight < 0) {
        s.size = -chosen.lfHeight;
    } else if (chosen.lfHeight > 0) {
        s.size = std::max(1, chosen.lfHeight * 72 / 96); // a cell height in pixels
    }
    // The limit also covers a size the dialog did not change, so the record leaves here within the
    // allowed range.
    s.size = std::clamp(s.size, watchlist::CSettings::kMinFontSize, watchlist::CSettings::kMaxFontSize);
    ShowValues();
}

void CCellSettings::OnRestoreDefaults()
{
    m_data.RestoreDefaults();
    // The defaults can change several values at once, so the whole page is shown again.
    ShowValues();
}

void CCellSettings::OnCommand(int id)
{
    if (id == kIdFontChange) {
        OnFont();
    } else if (id == kIdRestore) {
        OnRestoreDefaults();
    } else {
        // Other ids go to the base page, so its own command handling keeps working.
        CPropertyPage::OnCommand(id);
    }
}

bool CCellSettings::OnApply()
{
    m_data.Apply();
    return true;
}

} // namespace tw
