/*
 * Draws the ranked scan rows in a grid and connects the scans ribbon to the frame's logic. The
 * grid stores no cell text: it asks for each cell through a notification, which reads the
 * document's rows and records under the document's lock. Creation goes in a fixed order: view,
 * base creation, ribbon, commands, and last the registration of the frame as the user interface of
 * its base class. From then on ribbon commands go to the base class's handlers, and the base class
 * changes combos, edits and visibility through the overrides at the end.
 */
#include "scans/ui/ScansUi.h"

#include "client_framework/SettingsStore.h"
#include "client_framework/ui/CSVOptionsDlg.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "client_framework/ui/KorvexGridCtrl.h"
#include "client_framework/ui/RibbonAdders.h"
#include "platform/ui/Accelerators.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Ribbon.h"
#include "platform/ui/UiMessageBox.h"
#include "platform/ui/UpDownCtrl.h"
#include "platform/ui/WaitCursor.h"
#include "scans/engine/ScanExport.h"
#include "scans/engine/ScansSettings.h"

#include <fmt/format.h>

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QLayout>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <utility>

namespace tw::scans {

namespace {

constexpr int kGridId = 1000;
constexpr const char* kCriteriaPanels[] = {"First Criteria", "Second Criteria", "Third Criteria"};
constexpr const char* kNoteText = "(criteria Vol > 0 and Close >= 2)";

// A ribbon element with its label, shown or hidden as one.
void ShowElement(CRibbonElement* element, bool shown)
{
    if (element == nullptr) {
        return;
    }
    QWidget* widget = element->Widget();
    // A parent whose layout holds exactly two items is taken as the pair of label and widget and
    // switched as a whole. With another count the parent may hold unrelated elements, so only the
    // widget is switched. Adding a third widget beside an edit would therefore leave its label
    // showing when the edit is hidden.
    QWidget* item = widget->parentWidget() != nullptr && widget->parentWidget()->layout() != nullptr &&
                            widget->parentWidget()->layout()->count() == 2
                        ? widget->parentWidget()
                        : widget;
    item->setVisible(shown);
}

} // namespace

// ---- CGridView ----

CGridView::CGridView(CMainFrame& frame, QWidget* parent) : QWidget(parent), m_frame(frame)
{
    setObjectName("scansGridView");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_grid = new CKorvexGridCtrl();
    m_grid->Create(QRect(0, 0, 100, 100), this, kGridId);
    layout->addWidget(m_grid);
    // In virtual mode the grid asks OnNotify for a cell's content when it needs it, so a change in
    // the document needs only a repaint, not a copy into the grid.
    m_grid->SetVirtualMode(true);
    m_grid->SetEditable(false);
    m_grid->SetNotifyHandler([this](NMHDR& header) { return OnNotify(header); });
    // The size is fixed at the heading row plus the largest number of scan rows. A shorter result
    // leaves the lower rows blank instead of resizing the grid.
    m_grid->SetRowCount(kGridRows);
    m_grid->SetColumnCount(kGridColumns);
    m_grid->SetFixedRowCount(1);
    m_grid->SetFixedColumnCount(1);
    // The table's widths, each at least what its bold heading and a sort
    // arrow beside it need, so that no heading is cut short in the grid's
    // font.
    const CGridDefaultCell* heading = m_grid->GetDefaultCell(true, false);
    QFont headingFont = heading->QtFont();
    headingFont.setBold(true);
    const QFontMetrics metrics(headingFont);
    // The caption is measured in bold, because OnNotify draws headings bold, with the cell margin
    // added on both sides. With a margin of 3, a caption 60 wide asks HeadingWidth for 66; the
    // larger of its answer and the table's width is used.
    const auto setWidth = [&](int col, const std::string& caption, int width) {
        const int needed = m_grid->HeadingWidth(
            col, metrics.horizontalAdvance(QString::fromStdString(caption)) + 2 * heading->GetMargin(), true);
        m_grid->SetColumnWidth(col, std::max(width, needed));
    };
    setWidth(0, "Row #", 50);
    for (size_t c = 0; c < kDisplayOrder.size(); ++c) {
        const sScanColumn& column = kScanColumnTable[static_cast<size_t>(kDisplayOrder[c])];
        setWidth(static_cast<int>(c) + 1, column.caption, column.width);
    }
    // Registered last, because an update from the document uses m_grid, which must be set up by
    // then.
    m_frame.Document().SetViews(this);
}

CGridView::~CGridView()
{
    // Takes the view back out of the document, which would otherwise keep a pointer to a destroyed
    // view. The frame and its document must therefore outlive the view.
    m_frame.Document().SetViews(nullptr);
}

// Fills in one cell for the grid and returns 1; other notifications return 0 untouched. Grid row 0
// is the heading and column 0 the row number, so data indexes are one less than grid indexes.
intptr_t CGridView::OnNotify(NMHDR& header)
{
    if (header.code != GVN_GETDISPINFO) {
        return 0;
    }
    auto& info = static_cast<GV_DISPINFO&>(header);
    GV_ITEM& item = info.item;
    const int row = item.row;
    const int col = item.col;
    item.mask |= GVIF_TEXT | GVIF_FORMAT;
    item.nFormat = DT_VCENTER | DT_SINGLELINE;
    // Starts from the heading cell's font, so that only the weight differs. The mask bit tells the
    // grid that the item brings its own font.
    const auto bold = [&] {
        item.mask |= GVIF_FONT;
        if (const sLogFont* font = m_grid->GetDefaultCell(true, false)->GetFont()) {
            item.lfFont = *font;
        }
        item.lfFont.lfWeight = sLogFont::kBold;
    };
    // Tested before the column, so that the corner cell gets "Row #" and not a row number. Grid
    // column 1 takes its caption from kDisplayOrder[0].
    if (row == 0) {
        item.strText = col == 0 ? "Row #" : kScanColumnTable[static_cast<size_t>(kDisplayOrder[static_cast<size_t>(col - 1)])].caption;
        bold();
        return 1;
    }
    if (col == 0) {
        // At least two digits, so row 7 reads "07" and row 12 reads "12".
        item.strText = fmt::format("{:02d}", row);
        bold();
        return 1;
    }
    // Held until the return, since both the row list and the record pointer found below point into
    // the document's data. Headings and row numbers have returned before this and need no lock.
    std::lock_guard lock(m_frame.Document().Lock());
    const std::vector<std::string>& rows = m_frame.Document().Rows();
    // With 12 ranked rows, grid row 12 reads rows[11] and grid row 13 is cleared here. Without the
    // test the index would run past the end.
    if (row - 1 >= static_cast<int>(rows.size())) {
        item.strText.clear();
        return 1;
    }
    const int column = kDisplayOrder[static_cast<size_t>(col - 1)];
    const sScanRecord* record = m_frame.Document().FindRecord(rows[static_cast<size_t>(row - 1)]);
    // A ranked symbol may have no record. Its symbol column, table column 0, then still shows the
    // symbol from the row list, and the other columns format an empty text.
    const sScanCell cell = FormatScanCell(column, record != nullptr ? record->values[static_cast<size_t>(column)]
                                                                    : (column == 0 ? rows[static_cast<size_t>(row - 1)] : ""));
    item.strText = cell.text;
    if (kScanColumnTable[static_cast<size_t>(column)].rightAligned) {
        item.nFormat |= DT_RIGHT;
    }
    // Down is red and every other non-default color is green. Default cells leave the mask bit
    // unset and so bring no color of their own.
    if (cell.color != eCellColor::Default) {
        item.mask |= GVIF_FGCLR;
        item.crFgClr = cell.color == eCellColor::Down ? RGB(255, 0, 0) : RGB(0, 128, 0);
    }
    return 1;
}

void CGridView::ShowSortColumn()
{
    const CMarketScanDoc& doc = m_frame.Document();
    const int column = doc.SortColumn();
    // The document names a column of the table, the grid a position on screen. A match at
    // kDisplayOrder[2] becomes grid column 3, after the row numbers; a sort column that is not
    // displayed becomes -1.
    const auto shown = std::find(kDisplayOrder.begin(), kDisplayOrder.end(), column);
    m_grid->SetSortAscending(doc.SortAscending());
    m_grid->SetSortColumn(shown == kDisplayOrder.end() ? -1 : static_cast<int>(shown - kDisplayOrder.begin()) + 1);
}

void CGridView::OnUpdate(int hint, const std::string& symbol)
{
    // The document keeps the rows in its sort key's order; the heading
    // shows that key (two numbers read, no settings).
    ShowSortColumn();
    switch (hint) {
    // Repaints only the row of the changed symbol, with 1 added for the heading row. A symbol that
    // is not ranked has no row and repaints nothing.
    case CMarketScanDoc::kHintRow: {
        std::lock_guard lock(m_frame.Document().Lock());
        const std::vector<std::string>& rows = m_frame.Document().Rows();
        const auto found = std::find(rows.begin(), rows.end(), symbol);
        if (found != rows.end()) {
            m_grid->RedrawRow(static_cast<int>(found - rows.begin()) + 1);
        }
        break;
    }
    case CMarketScanDoc::kHintAutosize:
        AutoSizeColumns();
        break;
    // Any other hint repaints the whole grid, as it names no single row to limit the work to.
    default:
        m_grid->Invalidate();
        break;
    }
}

void CGridView::AutoSizeColumns()
{
    m_grid->AutoSizeColumns();
    m_grid->Invalidate();
}

void CGridView::Export()
{
    // Tested before the dialogs, so that nobody picks a file for an empty grid. This copy is only
    // a test: the export takes a fresh one after the dialogs, which holds whatever the document
    // has by then.
    if (m_frame.Document().CopyRecords().empty()) {
        m_frame.MessageBox("Operator Error - The Market Scan grid was empty.  We have nothing to save...",
                           m_frame.BoxCaption(), mb::kOk);
        return;
    }
    CCSVOptionsDlg options(this);
    if (options.DoModal() != CDialog::kIdOk) {
        return;
    }
    // Delimiter 1 means tab, any other value comma. The choice also sets the default extension,
    // the suggested name, which filter comes first and the dialog's title.
    const bool comma = options.Delimiter != 1;
    CFileDialog file(false, comma ? "csv" : "txt", comma ? "ScansData.csv" : "ScansData.txt",
                     comma ? "Comma Delimited files (*.csv)|*.csv|Text files (*.txt)|*.txt||"
                           : "Text files (*.txt)|*.txt|Comma Delimited files (*.csv)|*.csv||",
                     this);
    file.SetTitle(comma ? "Where do you want the comma delimited file saved ?"
                        : "Where do you want the tab delimited file saved ?");
    if (file.DoModal() != CCommonDialog::kOk) {
        return;
    }
    const std::string path = file.GetPathName();
    const bool append = options.WriteMode == 0;
    // The records are copied under the scans lock when the dialogs are done;
    // the file is written without it.
    const std::string text = ExportText(m_frame.Document().CopyRecords(), comma ? ',' : '\t', options.IncludeColumnNames != 0);
    CWaitCursor wait;
    // Appending needs an existing file: a missing one is reported as ENOENT instead of being
    // created. Overwriting goes straight to WriteExportFile, and a nonzero result from either path
    // ends in the message below.
    const int error = append && !std::filesystem::exists(path) ? ENOENT : WriteExportFile(path, text, append);
    if (error != 0) {
        m_frame.MessageBox(fmt::format("CFile Open Error - We could not open the file {} as requested!  Error Code {}.\n",
                                       path, error),
                           m_frame.BoxCaption(), mb::kOk);
    }
}

void CGridView::Print(bool direct)
{
    // Direct printing passes this choice on as constructed; otherwise the dialog's answer replaces
    // it, and cancelling prints nothing.
    sPrintChoice choice;
    if (!direct) {
        CPrintDialog dialog(false, this);
        if (dialog.DoModal() != CCommonDialog::kOk) {
            return;
        }
        choice = dialog.GetChoice();
    }
    m_grid->SetPrintTitle(m_frame.GetProductTitle());
    m_grid->Print(choice);
}

void CGridView::PrintPreview()
{
    // The flag is set only while ShowPrintPreview runs, so a second request arriving during that
    // call is dropped here. The update handler of the preview command reads the same flag for its
    // check mark.
    if (m_previewShown) {
        return;
    }
    m_grid->SetPrintTitle(m_frame.GetProductTitle());
    m_previewShown = true;
    m_grid->ShowPrintPreview();
    m_previewShown = false;
}

void CGridView::ShowContextMenu(const QPoint& global)
{
    CMenu menu;
    menu.AppendItem("Save &As...", cmd::kSaveAs);
    menu.AppendItem("&Print...\tCtrl+P", cmd::kPrint);
    menu.AppendItem("Print Pre&view", cmd::kPrintPreview);
    // The menu calls the view's own methods directly instead of going through the frame's command
    // handlers, so a new entry needs its own branch here.
    QMenu* popup = BuildQMenu(menu, this, [this](uint32_t id) {
        if (id == cmd::kSaveAs) {
            Export();
        } else if (id == cmd::kPrint) {
            Print();
        } else if (id == cmd::kPrintPreview) {
            PrintPreview();
        }
    });
    popup->setObjectName("scansMenu");
    // popup() returns at once while the menu stays open, so it cannot be deleted at the end of
    // this method. This attribute makes it delete itself when closed.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->popup(global);
}

void CGridView::contextMenuEvent(QContextMenuEvent* event)
{
    ShowContextMenu(event->globalPos());
}

// ---- CScansMainFrame ----

CScansMainFrame::~CScansMainFrame()
{
    // The base class's destructor runs after this class's part is gone, so the pointer to its
    // interface must be cleared first.
    SetUi(nullptr);
}

int CScansMainFrame::OnCreate()
{
    // Without a window of this type only the base logic runs: no view, ribbon or commands are
    // made, and m_view stays null.
    m_window = dynamic_cast<CKorvexFrameWnd*>(Window());
    if (m_window == nullptr) {
        return CMainFrame::OnCreate();
    }
    // The view is made before the base creation, so it is already registered with the document
    // when the base class starts its work. The window owns it as its central widget.
    auto* view = new CGridView(*this, m_window);
    m_window->setCentralWidget(view);
    m_view = view;
    if (CMainFrame::OnCreate() == -1) {
        return -1;
    }
    BuildRibbon();
    AddCommands();
    // Comes after the ribbon and the commands, because the callbacks look up ribbon elements by id
    // and use m_spacers.
    SetUi(this);
    // Reopens the tab named in the settings. A name that matches no category leaves the active tab
    // as it is.
    if (CRibbonCategory* category = m_window->Ribbon().FindCategory(SettingsStore::Instance().GetString("SettingsTabSelected"))) {
        m_window->Ribbon().SetActiveCategory(category);
    }
    SetStatusText("Waiting on Tidewell connection...");
    return 0;
}

void CScansMainFrame::BuildRibbon()
{
    CKorvexFrameWnd& window = *m_window;
    CRibbonBar& ribbon = window.Ribbon();
    if (CRibbonCategory* home = ribbon.FindCategory(kHomeCategory)) {
        CRibbonPanel* viewPanel = home->AddPanel("View");
        AddRibbonButton(window, viewPanel, cmd::kAutoSize, "AutoSize Columns", 6);
        AddRibbonCheckBox(window, viewPanel, cmd::kStatusBar, "Status Bar");
        AddApplicationLinksPanel();
    }
    CRibbonCategory* scans = ribbon.AddCategory(kScansCategory);
    CRibbonPanel* select = scans->AddPanel("Select Scan");
    select->AddLabel(cmd::kChooseLabel, "Choose Scan Type");
    CRibbonElement* types = AddRibbonComboBox(window, select, cmd::kScanType, "", 150);
    // The items are added in the order of kScanTypes, so the combo's index is the scan type's
    // index. The selection here and the command handler both rely on that; sorting the items would
    // start the wrong scan.
    for (const sScanType& type : kScanTypes) {
        types->AddItem(type.name);
    }
    types->SelectItem(ScanTypeIndex());
    FitComboToItems(*static_cast<QComboBox*>(types->Widget()));
    AddRibbonLabel(window, select, cmd::kNote, kNoteText);
    CRibbonPanel* startStop = scans->AddPanel("Start/Stop");
    AddRibbonButton(window, startStop, cmd::kStart, "Start Scan", -1)->Widget()->setToolTip("Click to start scan");
    AddRibbonButton(window, startStop, cmd::kStop, "Stop Scan", -1)->Widget()->setToolTip("Click to stop scan");
    CRibbonPanel* settings = scans->AddPanel("Scans Settings");
    // Created without items, like the field and condition combos below; FillCombo puts them in.
    AddRibbonComboBox(window, settings, cmd::kExchange, "Exchange", 108);
    CRibbonElement* rows = settings->AddEdit(cmd::kRows, "Rows", 5);
    rows->Widget()->setMinimumWidth(50);
    rows->SetText(std::to_string(SettingsStore::Instance().GetInt("RowCount")));
    // Spin buttons step the edit from 1 to 50; typed text stays free (the
    // command clamps it). A step is taken at once, like a typed number.
    auto* rowsEdit = static_cast<QLineEdit*>(rows->Widget());
    auto* spin = new CUpDownCtrl(rowsEdit->parentWidget());
    spin->setObjectName("rowsSpin");
    spin->SetBuddy(rowsEdit);
    spin->SetRange32(1, kMaxScanRows);
    rowsEdit->parentWidget()->layout()->addWidget(spin);
    for (QToolButton* arrow : spin->findChildren<QToolButton*>()) {
        QObject::connect(arrow, &QToolButton::clicked, spin, [this] { m_window->OnCommand(cmd::kRows); });
    }
    AddRibbonCheckBox(window, settings, cmd::kExclude, "Exclude Non-standard");
    // Criteria are numbered from 1 in command ids and setting keys, but the panel names and
    // m_spacers count from 0, hence the n - 1. The spacers are added between the two value edits,
    // as the panel keeps that order.
    for (int n = 1; n <= 3; ++n) {
        CRibbonPanel* panel = scans->AddPanel(kCriteriaPanels[n - 1]);
        AddRibbonComboBox(window, panel, cmd::Field(n), "Field", 108);
        AddRibbonComboBox(window, panel, cmd::Condition(n), "Condition", 108);
        panel->AddEdit(cmd::Value1(n), "Value", 6)->SetText(SettingsStore::Instance().GetString(CriterionKey(n, "Value1")));
        m_spacers[n - 1][0] = panel->AddLabel(cmd::kSpacer, " ");
        m_spacers[n - 1][1] = panel->AddLabel(cmd::kSpacer, " ");
        panel->AddEdit(cmd::Value2(n), "and", 6)->SetText(SettingsStore::Instance().GetString(CriterionKey(n, "Value2")));
        // Both values start hidden, though their stored texts are already set. A later call with
        // the operand count of the condition brings up the ones it needs.
        ShowValueEdits(n, 0);
    }
    // The note shows for the predefined scans and is hidden for the custom scan, which is the last
    // entry of the table.
    ShowNote(ScanTypeIndex() != static_cast<int>(kCustomScan));
    ribbon.RecalcLayout();
}

std::string CScansMainFrame::ElementText(uint32_t id) const
{
    CRibbonElement* element = m_window->Ribbon().FindByID(id);
    return element != nullptr ? element->GetText() : std::string();
}

void CScansMainFrame::AddCommands()
{
    CKorvexFrameWnd& window = *m_window;
    window.AddCommand(cmd::kStart, [this](uint32_t) { StartScan(); });
    window.AddCommand(cmd::kStop, [this](uint32_t) { StopScan(); });
    window.AddCommand(cmd::kScanType, [this](uint32_t) {
        if (CRibbonElement* combo = m_window->Ribbon().FindByID(cmd::kScanType)) {
            OnScanTypeChosen(combo->GetCurSel());
        }
    });
    window.AddCommand(cmd::kExchange, [this](uint32_t) { OnExchangeChosen(ElementText(cmd::kExchange)); });
    // The text that OnRowsEdited returns replaces what was typed, so the edit shows the value in
    // force: by the "Rows" rule a typed 80 comes back as 50.
    window.AddCommand(cmd::kRows, [this](uint32_t) {
        if (CRibbonElement* edit = m_window->Ribbon().FindByID(cmd::kRows)) {
            edit->SetText(OnRowsEdited(edit->GetText()));
        }
    });
    window.AddCommand(cmd::kExclude, [this](uint32_t) { OnExcludeToggled(); });
    // The handlers run long after this loop has ended, so each captures its own copy of n. A
    // reference would dangle.
    for (int n = 1; n <= 3; ++n) {
        window.AddCommand(cmd::Field(n), [this, n](uint32_t) { OnCriterionField(n, ElementText(cmd::Field(n))); });
        window.AddCommand(cmd::Condition(n),
                          [this, n](uint32_t) { OnCriterionCondition(n, ElementText(cmd::Condition(n))); });
        window.AddCommand(cmd::Value1(n), [this, n](uint32_t) { OnCriterionValue(n, 1, ElementText(cmd::Value1(n))); });
        window.AddCommand(cmd::Value2(n), [this, n](uint32_t) { OnCriterionValue(n, 2, ElementText(cmd::Value2(n))); });
    }
    // This and the following handlers test m_view, a guarded pointer that turns null when the
    // window destroys the view.
    window.AddCommand(cmd::kAutoSize, [this](uint32_t) {
        if (m_view) {
            m_view->AutoSizeColumns();
        }
    });
    window.AddCommand(cmd::kSaveAs, [this](uint32_t) {
        if (m_view) {
            m_view->Export();
        }
    });
    window.AddCommand(cmd::kPrint, [this](uint32_t) {
        if (m_view) {
            m_view->Print();
        }
    });
    window.AddCommand(cmd::kPrintDirect, [this](uint32_t) {
        if (m_view) {
            m_view->Print(true);
        }
    });
    window.AddCommand(cmd::kPrintPreview, [this](uint32_t) {
        if (m_view) {
            m_view->PrintPreview();
        }
    });
    window.AddUpdateHandler(cmd::kPrintPreview, [this](CCmdUI& ui) { ui.SetCheck(m_view && m_view->PreviewShown()); });
    AddAccelerator(window, "Ctrl+P", cmd::kPrint); // as the grid's menu shows
    // The setting is written from the visibility after the switch, so it stores the new state.
    window.AddCommand(cmd::kStatusBar, [&window](uint32_t) {
        window.statusBar()->setVisible(!window.statusBar()->isVisible());
        SettingsStore::Instance().SetBool("ShowStatusBar", window.statusBar()->isVisible());
    });
    window.AddUpdateHandler(cmd::kStatusBar, [&window](CCmdUI& ui) { ui.SetCheck(window.statusBar()->isVisible()); });
    std::vector<uint32_t> scanIds = {cmd::kExchange, cmd::kExclude};
    // Ids in this run, ends included, and the two listed above get the shared update handler. A
    // scan command with an id elsewhere must be added to the list, or nothing here enables or
    // disables it.
    for (uint32_t id = cmd::kStart; id <= 46018; ++id) {
        scanIds.push_back(id);
    }
    for (const uint32_t id : scanIds) {
        window.AddUpdateHandler(id, [this, id](CCmdUI& ui) {
            ui.Enable(IsCommandEnabled(id));
            if (id == cmd::kScanType) {
                // A greyed box says why it is greyed.
                if (CRibbonElement* combo = m_window->Ribbon().FindByID(cmd::kScanType)) {
                    const QString why = IsRunning() ? QString::fromUtf8(cmd::kScanTypeLockedText) : QString();
                    // Update handlers run again and again, so the tooltip is set only when its
                    // text differs.
                    if (combo->Widget()->toolTip() != why) {
                        combo->Widget()->setToolTip(why);
                    }
                }
            }
            if (id == cmd::kStart || id == cmd::kExclude) {
                ui.SetCheck(IsCommandChecked(id));
            }
            if (id == cmd::kRows) {
                // A typed number is taken once the edit loses the focus.
                CRibbonElement* edit = m_window->Ribbon().FindByID(cmd::kRows);
                // While the edit has the focus a half-typed number is left alone. Afterwards a
                // text that differs from the stored row count is taken: with 50 stored, "20" goes
                // to OnRowsEdited once the focus leaves. Equal text is skipped, so later passes do
                // not repeat the command.
                if (edit != nullptr && !edit->Widget()->hasFocus() &&
                    edit->GetText() != std::to_string(SettingsStore::Instance().GetInt("RowCount"))) {
                    edit->SetText(OnRowsEdited(edit->GetText()));
                }
            }
        });
    }
}

void CScansMainFrame::FillCombo(uint32_t id, const std::vector<std::string>& items, const std::string& selected)
{
    CRibbonElement* combo = m_window->Ribbon().FindByID(id);
    if (combo == nullptr) {
        return;
    }
    // The cast is unchecked, so the id must be that of a combo box; an edit's id would give
    // undefined behavior. SelectComboItem has the same condition.
    auto* box = static_cast<QComboBox*>(combo->Widget());
    box->clear();
    for (const std::string& item : items) {
        combo->AddItem(item);
    }
    // Done after the items are in, since the text is searched among them. A text not found leaves
    // the selection that the refill produced.
    SelectComboItem(id, selected);
    m_window->Ribbon().RecalcLayout();
}

void CScansMainFrame::SelectComboItem(uint32_t id, const std::string& text)
{
    if (CRibbonElement* combo = m_window->Ribbon().FindByID(id)) {
        auto* box = static_cast<QComboBox*>(combo->Widget());
        // The search needs the exact text, including case, and gives -1 for none; the current
        // selection then stays instead of being cleared.
        const int index = box->findText(QString::fromStdString(text));
        if (index >= 0) {
            box->setCurrentIndex(index);
        }
    }
}

void CScansMainFrame::SetEditText(uint32_t id, const std::string& text)
{
    if (CRibbonElement* edit = m_window->Ribbon().FindByID(id)) {
        edit->SetText(text);
    }
}

void CScansMainFrame::ShowValueEdits(int n, int count)
{
    // The count is the number of operands: 0 hides both edits, 1 shows the first, and 2 shows both
    // with the blank labels between them. The layout is then computed again, because the panel's
    // width changes.
    ShowElement(m_window->Ribbon().FindByID(cmd::Value1(n)), count >= 1);
    ShowElement(m_window->Ribbon().FindByID(cmd::Value2(n)), count >= 2);
    for (CRibbonElement* spacer : m_spacers[n - 1]) {
        ShowElement(spacer, count >= 2);
    }
    m_window->Ribbon().RecalcLayout();
}

void CScansMainFrame::ShowNote(bool shown)
{
    ShowElement(m_window->Ribbon().FindByID(cmd::kNote), shown);
}

void CScansMainFrame::SelectedRows(int& first, int& last) const
{
    // Both stay -1 without a view or a valid selection. Otherwise they are grid rows, not indexes
    // into the document's rows: the first ranked row is 1.
    first = last = -1;
    if (m_view) {
        const CCellRange range = m_view->Grid()->GetSelectedRange();
        if (range.IsValid()) {
            first = range.minRow;
            last = range.maxRow;
        }
    }
}

void CScansMainFrame::SortChanged()
{
    if (m_view) {
        m_view->ShowSortColumn();
    }
}

void CScansMainFrame::CloseProgram()
{
    // Posted: the hop runs inside a line handler of the connection.
    QPointer<CKorvexFrameWnd> window(m_window);
    QTimer::singleShot(0, [window] {
        if (window) {
            window->close();
        }
    });
}

} // namespace tw::scans
