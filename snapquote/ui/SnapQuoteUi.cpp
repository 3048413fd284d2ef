#include "snapquote/ui/SnapQuoteUi.h"

#include "client_framework/SettingsStore.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "client_framework/ui/KorvexGridCtrl.h"
#include "client_framework/ui/KorvexMFCRibbonComboBox.h"
#include "client_framework/ui/RibbonAdders.h"
#include "platform/Registry.h"
#include "platform/ui/Accelerators.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Ribbon.h"
#include "platform/ui/grid/GridCellSpan.h"

#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace tw::snapquote {

namespace {

// The exchange label's id in the symbol panels.
constexpr uint32_t kExchangeLabel = 32790;
constexpr int kMinValueWidth = 67;
constexpr int kBorderWidth = 2;
constexpr int kCaptionPadding = 6;
// The window's place and size on a first start.
constexpr int kDefaultLeft = 100, kDefaultTop = 10, kDefaultWidth = 456, kDefaultHeight = 770;

QColor ToQColor(uint32_t colour)
{
    return QColor(static_cast<int>(GetRValue(colour)), static_cast<int>(GetGValue(colour)),
                  static_cast<int>(GetBValue(colour)));
}

// A swatch of one colour; a double click asks its dialog for another.
class CSwatch final : public QFrame {
public:
    CSwatch(CSnapQuoteColorsDlg& dialog, int id, const uint32_t& colour, QWidget* parent)
        : QFrame(parent), m_dialog(dialog), m_id(id), m_colour(colour)
    {
        setFrameShape(QFrame::Box);
        setMinimumSize(60, 20);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QFrame::paintEvent(event);
        QPainter painter(this);
        painter.fillRect(contentsRect(), ToQColor(m_colour));
    }
    void mouseDoubleClickEvent(QMouseEvent*) override { m_dialog.ChooseColor(m_id); }

private:
    CSnapQuoteColorsDlg& m_dialog;
    int m_id;
    const uint32_t& m_colour;
};

} // namespace

// ---- CSnapQuoteFormView ----

CSnapQuoteFormView::CSnapQuoteFormView(CMainFrame& frame, QWidget* parent) : QWidget(parent), m_frame(frame)
{
    setObjectName("snapQuoteView");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_grid = new CKorvexGridCtrl();
    m_grid->Create(QRect(0, 0, 100, 100), this, kGridId);
    layout->addWidget(m_grid);
    m_grid->setContextMenuPolicy(Qt::NoContextMenu); // the view's menu
    m_frame.Sheet().CellChanged = [this](int row, int column) { CopyCell(row, column); };
    m_frame.Sheet().ChangesEnded = [this] { RepaintChanged(); };
}

CSnapQuoteFormView::~CSnapQuoteFormView()
{
    m_frame.Sheet().CellChanged = nullptr;
    m_frame.Sheet().ChangesEnded = nullptr;
}

void CSnapQuoteFormView::OnInitialUpdate()
{
    m_grid->SetEditable(false);
    m_grid->SetRowCount(kRows);
    m_grid->SetColumnCount(kColumns);
    m_grid->SetFixedRowCount(0);
    m_grid->SetFixedColumnCount(0);
    m_grid->setToolTip({});
    ApplyFont();
    CSnapSheet& sheet = m_frame.Sheet();
    sheet.FillCaptions();
    sheet.ApplyColors();
    for (const int row : {0, kRows - 1}) {
        m_grid->SpanCells(row, 1, kColumns - 2); // see IsSpannedRow
    }
    Layout();
}

void CSnapQuoteFormView::ApplyFont()
{
    sLogFont font;
    font.SetFaceName(SettingsStore::Instance().GetString("FontName"));
    font.lfItalic = SettingsStore::Instance().GetBool("Italic");
    font.lfHeight = -std::max(1, SettingsStore::Instance().GetInt("FontSize"));
    font.lfWeight = sLogFont::kNormal;
    m_grid->SetGridFont(font);
    sLogFont bold = font;
    bold.lfWeight = sLogFont::kBold;
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            m_grid->SetItemFont(row, column, column % 2 == 0 ? &bold : &font);
        }
    }
    m_grid->AutoSizeRows();
}

void CSnapQuoteFormView::Layout()
{
    m_grid->AutoSizeColumns();
    // Room for the bold captions as the painter's device measures them.
    for (const int column : {0, 2}) {
        m_grid->SetColumnWidth(column, m_grid->GetColumnWidth(column) + kCaptionPadding);
    }
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int width = (this->width() - m_grid->GetColumnWidth(0) - m_grid->GetColumnWidth(2)) / 2 - kBorderWidth -
                      scrollBar + 8;
    for (const int column : {1, 3}) {
        m_grid->SetColumnWidth(column, std::max(width, kMinValueWidth));
    }
    m_grid->Invalidate();
}

void CSnapQuoteFormView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

void CSnapQuoteFormView::CopyCell(int row, int column)
{
    const CSnapSheet& sheet = m_frame.Sheet();
    const CSnapSheet::sCell& cell = sheet.Cell(row, column);
    const COLORREF fore = cell.fore == CSnapSheet::kNoColor ? sheet.Colors.fore : cell.fore;
    const COLORREF back = cell.back == CSnapSheet::kNoColor ? sheet.Colors.back : cell.back;
    // A cell told of a change that left it looking the same is not drawn again.
    if (!m_grid->SetItemTextAndColours(row, column, cell.text, fore, back)) {
        return;
    }
    m_changed[static_cast<size_t>(row)] |= static_cast<uint8_t>(1u << column);
    m_anyChanged = true;
}

// Only the cells' own pixels are painted again, inside their grid lines:
// the lines stay as they are whatever the cells show. A repaint region that
// took them in would reach past the cells, and the grid would fill line
// strips and clip every cell it draws against the whole region; made of the
// cells' insides only, each cell drawn lies within one of its rectangles.
// A spanned row's value runs across the columns after its own, so all of
// them are painted.
//
// The rectangles of all the cells a change of the sheet made are found in
// one walk over the rows on screen, and the viewport is told of them at
// once: a line changes some fourteen cells, each of which would sum its
// row's top and ask the repaint manager on its own.
//
// The walk gives them row by row, left to right. When each lies clear of
// the one before it (a gap to its left in the same band of rows, or below
// it), adding them one by one only appends each to the region, so the
// region is set from the list in one step; else (no grid lines, columns in
// another order) they are added one by one.
void CSnapQuoteFormView::RepaintChanged()
{
    if (!m_anyChanged) {
        return;
    }
    m_anyChanged = false;
    std::array<uint8_t, kRows> changed{};
    std::swap(changed, m_changed);
    if (!m_grid->IsRedrawAllowed()) {
        return;
    }
    std::array<QRect, kRows * kColumns>& rects = m_rects;
    int count = 0;
    bool apart = true;
    m_grid->ForEachCellRect([&](int row) -> uint64_t { return row < kRows ? changed[static_cast<size_t>(row)] : 0; },
                            [&](int row, int column, const QRect& cell) {
                                QRect rect = cell;
                                QRect last;
                                if (IsSpannedRow(row) && column == 1 &&
                                    m_grid->GetCellRect(row, kColumns - 1, &last)) {
                                    rect.setRight(last.right());
                                }
                                if (rect.isEmpty()) {
                                    return; // adds nothing to a region
                                }
                                if (count > 0) {
                                    const QRect& before = rects[static_cast<size_t>(count - 1)];
                                    apart = apart && (rect.top() > before.bottom() + 1 ||
                                                      (rect.top() == before.top() && rect.bottom() == before.bottom() &&
                                                       rect.left() > before.right() + 1));
                                }
                                rects[static_cast<size_t>(count++)] = rect;
                            });
    if (count == 0) {
        return;
    }
    QRegion region;
    if (apart && count > 1) {
        region.setRects(rects.data(), count);
    } else {
        region = QRegion(rects[0]);
        for (int k = 1; k < count; ++k) {
            region += rects[static_cast<size_t>(k)];
        }
    }
    m_grid->viewport()->update(region);
}

void CSnapQuoteFormView::OnColors()
{
    CSnapQuoteColorsDlg dialog(m_frame.Sheet().Colors, this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    m_frame.SetColors(dialog.Colors());
    m_grid->Invalidate();
}

void CSnapQuoteFormView::OnFont()
{
    WriteSettingsToldByStore([&] {
        sLogFont initial;
        initial.SetFaceName(SettingsStore::Instance().GetString("FontName"));
        initial.lfHeight = -std::max(1, SettingsStore::Instance().GetInt("FontSize"));
        initial.lfWeight = SettingsStore::Instance().GetBool("Bold") ? sLogFont::kBold : sLogFont::kNormal;
        initial.lfItalic = SettingsStore::Instance().GetBool("Italic");
        CFontDialog dialog(initial, this);
        if (dialog.DoModal() != CCommonDialog::kOk) {
            return true;
        }
        const sLogFont& chosen = dialog.GetLogFont();
        if (!chosen.lfFaceName.empty() && chosen.lfFaceName != SettingsStore::Instance().GetString("FontName")) {
            SettingsStore::Instance().SetString("FontName", chosen.lfFaceName);
        }
        if (chosen.lfItalic != SettingsStore::Instance().GetBool("Italic")) {
            SettingsStore::Instance().SetBool("Italic", chosen.lfItalic);
        }
        // The dialog answers in points (negative) or pixels; sizes are kept in points.
        const int points = chosen.lfHeight < 0
                               ? -chosen.lfHeight
                               : static_cast<int>(std::lround(chosen.lfHeight * 72.0 / std::max(1, logicalDpiY())));
        if (points > 0 && points != SettingsStore::Instance().GetInt("FontSize")) {
            SettingsStore::Instance().SetInt("FontSize", points);
        }
        ApplyFont();
        Layout();
        return true;
    });
}

void CSnapQuoteFormView::OnPrint()
{
    CPrintDialog dialog(false, this);
    if (dialog.DoModal() != CCommonDialog::kOk) {
        return;
    }
    m_grid->SetPrintTitle(m_frame.GetProductTitle());
    m_grid->Print(dialog.GetChoice());
}

void CSnapQuoteFormView::ShowContextMenu(const QPoint& global)
{
    CMenu menu;
    menu.AppendItem("&Print...", cmd::kPrint);
    menu.AppendItem("&Colors...", cmd::kColors);
    menu.AppendItem("Use Exchange Formatting", cmd::kExchangeFormatting);
    menu.AppendItem("&Help...\tF1", ID_HELP);
    menu.CheckItem(cmd::kExchangeFormatting, SettingsStore::Instance().GetBool("UseExchangeFormatting"));
    QMenu* popup = BuildQMenu(menu, this, [this](uint32_t id) {
        if (auto* window = dynamic_cast<CKorvexFrameWnd*>(m_frame.Window())) {
            window->OnCommand(id);
        }
    });
    popup->setObjectName("operationsMenu");
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->popup(global);
}

void CSnapQuoteFormView::contextMenuEvent(QContextMenuEvent* event)
{
    ShowContextMenu(event->globalPos());
}

// ---- CSnapQuoteColorsDlg ----

CSnapQuoteColorsDlg::CSnapQuoteColorsDlg(const sSnapColors& colors, QWidget* parent)
    : CUiDialog(parent), m_colors(colors)
{
    SetCaption("Snap Quote Colors");
    auto* layout = new QVBoxLayout(this);
    struct sGroup {
        const char* title;
        int first;
        const char* firstLabel;
        int second;
        const char* secondLabel;
    };
    const sGroup groups[] = {{"Snap Quote colors...", kBackSwatch, "Background:", kForeSwatch, "Foreground:"},
                             {"Trend indication colors", kUpSwatch, "Upward trend:", kDownSwatch, "Downward trend:"}};
    for (const sGroup& group : groups) {
        auto* box = new QGroupBox(group.title, this);
        auto* form = new QFormLayout(box);
        for (const auto& [id, label] : {std::pair{group.first, group.firstLabel}, std::pair{group.second, group.secondLabel}}) {
            auto* swatch = new CSwatch(*this, id, ColorOf(id), box);
            form->addRow(label, swatch);
            SetControl(id, swatch);
        }
        layout->addWidget(box);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SetControl(kOk, buttons->button(QDialogButtonBox::Ok));
    SetControl(kCancel, buttons->button(QDialogButtonBox::Cancel));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

uint32_t& CSnapQuoteColorsDlg::ColorOf(int swatchId)
{
    switch (swatchId) {
    case kForeSwatch:
        return m_colors.fore;
    case kUpSwatch:
        return m_colors.up;
    case kDownSwatch:
        return m_colors.down;
    default:
        return m_colors.back;
    }
}

void CSnapQuoteColorsDlg::ChooseColor(int swatchId)
{
    CColorDialog chooser(ColorOf(swatchId), this);
    if (chooser.DoModal() == CCommonDialog::kOk) {
        ColorOf(swatchId) = chooser.GetColor();
        update();
        for (const int id : {kBackSwatch, kForeSwatch, kUpSwatch, kDownSwatch}) {
            if (QWidget* swatch = Control(id)) {
                swatch->update();
            }
        }
    }
}

// ---- CSnapQuoteMainFrame ----

CSnapQuoteMainFrame::~CSnapQuoteMainFrame()
{
    SetUi(nullptr);
}

int CSnapQuoteMainFrame::OnCreate()
{
    m_window = dynamic_cast<CKorvexFrameWnd*>(Window());
    if (m_window == nullptr) {
        return CMainFrame::OnCreate();
    }
    // The view and ribbon first: the connections' first lines find them.
    auto* view = new CSnapQuoteFormView(*this, m_window);
    m_window->setCentralWidget(view);
    m_view = view;
    if (CMainFrame::OnCreate() == -1) {
        return -1;
    }
    SetUi(this);
    BuildRibbon(*m_window);
    AddCommands(*m_window);
    m_window->SetWindowPos(false, kDefaultLeft, kDefaultTop, kDefaultWidth, kDefaultHeight);
    view->OnInitialUpdate();
    return 0;
}

void CSnapQuoteMainFrame::BuildRibbon(CKorvexFrameWnd& window)
{
    CRibbonCategory* home = window.Ribbon().FindCategory(kHomeCategory);
    if (home == nullptr) {
        return;
    }
    CRibbonPanel* symbolPanel = home->AddPanel(kSymbolPanelName);
    symbolPanel->AddLabel(0, "Symbol");
    CRibbonPanel* settings = home->AddPanel("Settings");
    AddRibbonButton(window, settings, cmd::kFonts, "Fonts", -1);
    AddSymbolSearchPanel();
    AddApplicationLinksPanel();
    AddToSymbolPanel(window, [this](CRibbonPanel& panel) {
        CKorvexMFCRibbonComboBox* box = CKorvexMFCRibbonComboBox::Create(panel, ID_SYMBOL_BOX, true, 108);
        box->Owner = this;
        return box->Element();
    });
    AddToSymbolPanel(window, [](CRibbonPanel& panel) { return panel.AddLabel(kExchangeLabel, ""); });
    AddRibbonCheckBox(window, FindRibbonPanel(window, "Settings", kHomeCategory), cmd::kShowStatus, "Show Status");
    LoadSymbolCombo("Symbols");
}

void CSnapQuoteMainFrame::AddCommands(CKorvexFrameWnd& window)
{
    window.AddCommand(cmd::kExchangeFormatting, [this](uint32_t) { ToggleExchangeFormatting(); });
    window.AddUpdateHandler(cmd::kExchangeFormatting,
                            [](CCmdUI& ui) { ui.SetCheck(SettingsStore::Instance().GetBool("UseExchangeFormatting")); });
    window.AddCommand(cmd::kColors, [this](uint32_t) {
        if (m_view) {
            m_view->OnColors();
        }
    });
    window.AddCommand(cmd::kPrint, [this](uint32_t) {
        if (m_view) {
            m_view->OnPrint();
        }
    });
    window.AddCommand(cmd::kFonts, [this](uint32_t) {
        if (m_view) {
            m_view->OnFont();
        }
    });
    window.AddCommand(cmd::kShowStatus, [&window](uint32_t) {
        window.statusBar()->setVisible(!window.statusBar()->isVisible());
    });
    window.AddUpdateHandler(cmd::kShowStatus, [&window](CCmdUI& ui) { ui.SetCheck(window.statusBar()->isVisible()); });
    AddAccelerator(window, "Ctrl+P", cmd::kPrint);
}

void CSnapQuoteMainFrame::ShowExchange(const std::string& text)
{
    if (m_window == nullptr) {
        return;
    }
    for (CRibbonElement* label : m_window->Ribbon().FindAllByID(kExchangeLabel)) {
        label->SetText(text);
    }
    m_window->Ribbon().RecalcLayout();
}

void CSnapQuoteMainFrame::RepaintGrid()
{
    if (m_view) {
        m_view->Grid()->Invalidate();
        m_view->Grid()->repaint();
    }
}

} // namespace tw::snapquote
