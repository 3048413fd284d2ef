/*
 * Builds the two pages of the depth settings dialog, fills them from the stored settings and
 * writes the user's choices back. Each constructor makes its controls and registers them by id
 * with SetControl; OnInitDialog then loads the values, OnCommand routes button ids, and OnPageOK
 * saves. Both pages work on the one CL2Settings passed to RunMarketDepthSettings, while the check
 * boxes and the font label use SettingsStore directly. On the colour page a row's item data holds
 * its colour code, and painting, selection and swatch changes find their colours through that
 * code, not through the row number.
 */
#include "market_depth/ui/SettingsPages.h"

#include "market_depth/ui/DepthPanes.h"
#include "platform/ui/ColorButton.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/ListCtrl.h"

#include <fmt/format.h>

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

namespace tw::market_depth {

namespace {

// Ties a check box to the store key of its setting, so that loading and saving run over one table
// and cannot use different keys.
struct sCheck {
    int id;
    const char* key;
};

// A box the constructor makes but this table leaves out would be neither loaded nor saved. An id
// listed here needs its box made first, as both loops use the control at once.
constexpr sCheck kChecks[] = {
    {CL2GenericPage::kLevel1Grid, "ShowLevel1Grid"},
    {CL2GenericPage::kLevel2Grid, "ShowLevel2Grid"},
    {CL2GenericPage::kTradesGrid, "ShowTimeAndSalesGrid"},
    {CL2GenericPage::kLevel2Banding, "ShowBandingLevel2"},
    {CL2GenericPage::kTradesBanding, "ShowBandingOrdersAtLevel"},
};

// The colour list's rows, top to bottom, as codes.
constexpr int kRowCodes[] = {kTierDefault, kTierMajorBand, kTierMinorBand, kTierUpTick, kTierDownTick, kTierStale,
                             kTierMarked};

} // namespace

// ---- Generic ----

CL2GenericPage::CL2GenericPage(CL2Settings* settings) : CPropertyPage("Generic"), m_settings(settings)
{
    auto* layout = new QVBoxLayout(this);
    auto* font = new QGroupBox("Font", this);
    auto* fontRows = new QVBoxLayout(font);
    // This text shows only until OnInitDialog sets the label from the store.
    m_fontLabel = new QLabel("Times New Roman, 12pt", font);
    SetControl(kFontLabel, m_fontLabel);
    fontRows->addWidget(m_fontLabel);
    auto* select = new QPushButton("Select Font", font);
    SetControl(kSelectFont, select);
    QObject::connect(select, &QPushButton::clicked, this, [this] { OnCommand(kSelectFont); });
    fontRows->addWidget(select);
    layout->addWidget(font);
    const auto group = [&](const char* title, std::initializer_list<std::pair<int, const char*>> boxes) {
        auto* box = new QGroupBox(title, this);
        auto* rows = new QVBoxLayout(box);
        for (const auto& item : boxes) {
            auto* check = new QCheckBox(item.second, box);
            SetControl(item.first, check);
            rows->addWidget(check);
        }
        layout->addWidget(box);
    };
    // Qt takes a single & in a check box's text as a shortcut mark, so && is what shows one: "T&S
    // / Orders".
    group("Gridlines", {{kLevel1Grid, "Level 1"}, {kLevel2Grid, "Level 2 Windows"}, {kTradesGrid, "T&&S / Orders"}});
    group("Row Banding", {{kLevel2Banding, "Level 2 Windows"}, {kTradesBanding, "T&&S / Orders"}});
    layout->addStretch();
}

// Reads the store, not CL2Settings, so a changed font must be saved before this is called. The
// separating spaces stay when a style is off: Arial at 10 in italic only gives "Arial, 10pt
// Italic", with two spaces.
std::string CL2GenericPage::FontText(const SettingsStore& store)
{
    return fmt::format("{}, {}pt {} {}", store.GetString("FontFace"), store.GetInt("FontSize"),
                       store.GetBool("FontBold") ? "Bold" : "", store.GetBool("FontItalic") ? "Italic" : "");
}

bool CL2GenericPage::OnInitDialog()
{
    m_fontLabel->setText(QString::fromStdString(FontText(SettingsStore::Instance())));
    for (const sCheck& check : kChecks) {
        ControlAs<QCheckBox>(check.id)->setChecked(SettingsStore::Instance().GetBool(check.key));
    }
    return true;
}

void CL2GenericPage::OnCommand(int id)
{
    if (id == kSelectFont) {
        SelectFont();
        return;
    }
    CPropertyPage::OnCommand(id);
}

void CL2GenericPage::SelectFont()
{
    const sListFont& current = m_settings->Font;
    sLogFont initial;
    initial.SetFaceName(current.faceName);
    // The setting's height is in tenths of a point. The dialog gets whole points, negative as a
    // Windows LOGFONT marks a character height, and the exact tenths beside them: 125 gives -12
    // here and 125 in lfPointTenths.
    initial.lfHeight = -(current.height / 10);
    initial.lfPointTenths = current.height;
    initial.lfWeight = current.weight;
    initial.lfItalic = current.italic != 0;
    CFontDialog dialog(initial, this);
    // Cancel leaves the setting, the store and the label as they were.
    if (dialog.DoModal() != CCommonDialog::kOk) {
        return;
    }
    // The chosen face, weight, slant, lines and size in tenths of a point;
    // everything else zero.
    const sLogFont& chosen = dialog.GetLogFont();
    sListFont font;
    const size_t n = std::min(chosen.lfFaceName.size(), sizeof font.faceName - 1);
    std::memcpy(font.faceName, chosen.lfFaceName.data(), n);
    // Without a size in tenths the height is turned back into one: -12 gives 120.
    font.height = chosen.lfPointTenths > 0 ? chosen.lfPointTenths : -chosen.lfHeight * 10;
    font.weight = chosen.lfWeight;
    font.italic = chosen.lfItalic ? 1 : 0;
    font.underline = chosen.lfUnderline ? 1 : 0;
    font.strikeOut = chosen.lfStrikeOut ? 1 : 0;
    m_settings->Font = font;
    // Saved before the label is set, because FontText reads the store.
    m_settings->SaveFont();
    m_fontLabel->setText(QString::fromStdString(FontText(SettingsStore::Instance())));
}

void CL2GenericPage::OnPageOK()
{
    for (const sCheck& check : kChecks) {
        // Checked or partly checked counts as on.
        SettingsStore::Instance().SetBool(check.key, ControlAs<QCheckBox>(check.id)->checkState() != Qt::Unchecked);
    }
}

// ---- Colors ----

CL2ColorPage::CL2ColorPage(CL2Settings* settings) : CPropertyPage("Colors"), m_settings(settings)
{
    auto* layout = new QGridLayout(this);
    m_list = new CListCtrl(CListCtrl::kSingleSelection | CListCtrl::kNoHeader, this);
    m_list->setObjectName("colorList");
    SetControl(kList, m_list);
    layout->addWidget(m_list, 0, 0, 3, 1);
    m_selection = new QGroupBox("Current Selection", this);
    SetControl(kSelection, m_selection);
    auto* swatches = new QGridLayout(m_selection);
    m_foreground = new CColorButton(m_selection);
    m_background = new CColorButton(m_selection);
    SetControl(kForeground, m_foreground);
    SetControl(kBackground, m_background);
    swatches->addWidget(new QLabel("Foreground", m_selection), 0, 0);
    swatches->addWidget(m_foreground, 0, 1);
    swatches->addWidget(new QLabel("Background:", m_selection), 1, 0);
    swatches->addWidget(m_background, 1, 1);
    layout->addWidget(m_selection, 0, 1);
    auto* restore = new QPushButton("Restore Default Colors", this);
    SetControl(kRestore, restore);
    QObject::connect(restore, &QPushButton::clicked, this, [this] { OnCommand(kRestore); });
    layout->addWidget(restore, 1, 1);
    // The third row takes the spare height, which keeps the selection box and the button at the
    // top beside the list that spans all three rows.
    layout->setRowStretch(2, 1);
    m_foreground->SetChangeHandler([this](COLORREF color) { SwatchChosen(true, color); });
    m_background->SetChangeHandler([this](COLORREF color) { SwatchChosen(false, color); });
}

bool CL2ColorPage::OnInitDialog()
{
    m_list->InsertColumn(0, "Configurable colors", 220);
    // Each row is put on top, deepest level first, so the list reads
    // "Default" ... "Marked", "Tier 1" ... "Tier 20".
    for (int code = kTierDefault - 1; code >= 0; --code) {
        // Inserting at 0 pushes the earlier rows down, so the code must be attached to row 0
        // before the next insertion.
        m_list->InsertItem(0, TierCaption(code));
        m_list->SetItemData(0, code);
    }
    for (auto code = std::rbegin(kRowCodes); code != std::rend(kRowCodes); ++code) {
        m_list->InsertItem(0, TierCaption(*code));
        m_list->SetItemData(0, *code);
    }
    m_list->setFont(ListFont(m_settings->Font));
    PaintRows();
    // Set after the rows are in, so that filling the list does not call ShowSelection.
    m_list->SetSelChangeHandler([this] { ShowSelection(); });
    return true;
}

void CL2ColorPage::PaintRows()
{
    for (int row = 0; row < m_list->GetItemCount(); ++row) {
        const int code = static_cast<int>(m_list->GetItemData(row));
        m_list->SetRowColors(row, m_settings->Foreground(code), m_settings->Background(code));
    }
}

// With nothing selected, the title and swatches keep what they last showed.
void CL2ColorPage::ShowSelection()
{
    const std::vector<int> rows = m_list->GetSelectedRows();
    if (rows.empty()) {
        return;
    }
    const int row = rows.front();
    m_selection->setTitle(QString::fromStdString(m_list->GetItemText(row, 0)));
    const int code = static_cast<int>(m_list->GetItemData(row));
    m_foreground->SetColor(m_settings->Foreground(code));
    m_background->SetColor(m_settings->Background(code));
}

void CL2ColorPage::SwatchChosen(bool foreground, COLORREF color)
{
    for (const int row : m_list->GetSelectedRows()) {
        const int code = static_cast<int>(m_list->GetItemData(row));
        // Only codes from 0 to kTierCodeCount - 1 are passed on to the settings; a row with
        // another code is skipped.
        if (code < 0 || code >= kTierCodeCount) {
            continue;
        }
        if (foreground) {
            m_settings->SetForeground(code, color);
        } else {
            m_settings->SetBackground(code, color);
        }
    }
    PaintRows();
}

void CL2ColorPage::OnCommand(int id)
{
    if (id == kRestore) {
        // The reset comes first, since the rows and then the swatches read their colours back from
        // the settings.
        m_settings->ResetColors();
        PaintRows();
        ShowSelection();
        update();
        return;
    }
    CPropertyPage::OnCommand(id);
}

void CL2ColorPage::OnPageOK()
{
    m_settings->SaveColors();
    m_settings->SaveFont();
}

int RunMarketDepthSettings(CL2Settings& settings, QWidget* parent)
{
    // Locals are destroyed in reverse order, so the sheet goes before the pages whose addresses it
    // was given.
    CL2GenericPage generic(&settings);
    CL2ColorPage colors(&settings);
    CPropertySheet sheet("Market Depth Settings", parent);
    sheet.setObjectName("marketDepthSettings");
    sheet.AddPage(&generic);
    sheet.AddPage(&colors);
    return sheet.DoModal();
}

} // namespace tw::market_depth
