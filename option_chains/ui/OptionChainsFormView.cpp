/*
 * Builds the option chain window and keeps its layout, column widths, timers and menu in step with
 * the engine and the display settings. Construction wires the grids, their views, the engine and
 * the timers; OnInitialUpdate then needs all of these to load columns, fonts and sizes. Texts
 * written through the calls and puts views come back to FitColumn, which widens a column in both
 * grids, while grid notices go through OnNotify to the engine's selection or to the user's column
 * widths. Display switches are read from SettingsStore when needed, so a toggle stores its value
 * first and lays out afterwards.
 */
#include "option_chains/ui/OptionChainsFormView.h"

#include "client_framework/SettingsStore.h"
#include "platform/ui/grid/GridCell.h"

#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QTimer>

#include <fmt/format.h>

namespace tw {

namespace {

constexpr int kCellMargin = 2;
// How often the calls and puts grids repaint the cells the level 1 lines
// and the greeks changed: ten times a second, however many lines arrive.
constexpr int kGridRefreshMs = 100;

// The level 1 pane's labels (row, column, text).
struct sPaneLabel {
    int row, col;
    const char* text;
};
// Labels take the even columns 0, 2 and 4. The odd columns to their right stay free for values,
// and OnInitialUpdate relies on this split when it gives odd columns a minimum width.
constexpr sPaneLabel kPaneLabels[] = {{0, 0, "Last"}, {1, 0, "Change"}, {2, 0, "Open"},
                                      {0, 2, "High"}, {1, 2, "Low"},    {2, 2, "Volume"},
                                      {0, 4, "Close"}, {1, 4, "Trade Volume"}, {2, 4, "Tick Trend"}};

} // namespace

// The views must exist before the engine, which is handed references to them. The engine is made
// before the timers, so its constructor must not call StartSortTimer, ScheduleGreeks or
// ScheduleReplyRows on this host: those pointers are still null then.
COptionChainsFormView::COptionChainsFormView(CMainFrame& frame, QWidget* parent) : QWidget(parent), m_frame(frame)
{
    m_pane = new CKorvexGridCtrl();
    m_pane->Create(QRect(0, 0, 600, 60), this, ID_LEVEL_ONE_PANE);
    m_callsLabel = new QLabel("Calls", this);
    m_putsLabel = new QLabel("Puts", this);
    m_calls = new CCallsGrid();
    m_calls->Create(QRect(0, 80, 300, 300), this, ID_CALLS_GRID);
    m_puts = new CPutsGrid();
    m_puts->Create(QRect(300, 80, 300, 300), this, ID_PUTS_GRID);
    // Both grids share one notice handler, so OnNotify has to tell them apart by the control id in
    // the header. The level 1 pane is not connected to it.
    for (CCallsGrid* grid : {m_calls, m_puts}) {
        grid->SetNotifyHandler([this](NMHDR& header) { return OnNotify(header); });
        grid->OnContextMenu = [this](const QPoint& global) { OnContextMenu(global); };
        grid->SetRefreshInterval(kGridRefreshMs);
    }
    m_callsView = std::make_unique<CChainGridView>(*m_calls);
    m_putsView = std::make_unique<CChainGridView>(*m_puts);
    m_paneView = std::make_unique<CChainGridView>(*m_pane);
    // The pane's view gets no such callback, so values written there do not resize its columns;
    // they keep the widths OnInitialUpdate gives them.
    m_callsView->OnText = [this](int row, int col, const std::string& text) { FitColumn(*m_calls, row, col, text); };
    m_putsView->OnText = [this](int row, int col, const std::string& text) { FitColumn(*m_puts, row, col, text); };
    m_callsView->OnSortKeys = [this] { FitHeadings(); };
    m_putsView->OnSortKeys = [this] { FitHeadings(); };
    m_engine = std::make_unique<COptionChainsEngine>(sChainGridRefs{*m_callsView, *m_putsView, *m_paneView}, *this,
                                                     frame.Level1Store());
    // This timer repeats until KillSortTimer stops it, unlike the two single-shot timers below.
    m_sortTimer = new QTimer(this);
    m_sortTimer->setInterval(static_cast<int>(kSortTimerElapse));
    QObject::connect(m_sortTimer, &QTimer::timeout, this, [this] { m_engine->Sorting().OnTimer(); });
    m_greeksTimer = new QTimer(this);
    m_greeksTimer->setSingleShot(true);
    m_greeksTimer->setInterval(static_cast<int>(kGreeksTimerElapse));
    QObject::connect(m_greeksTimer, &QTimer::timeout, this, [this] { m_engine->Greeks().RecalculatePending(); });
    // A zero interval lets the event loop handle waiting input and paint events between slices. Qt
    // stops a single-shot timer before it emits timeout, so PlaceReplyRows may itself lead to
    // ScheduleReplyRows and start the next turn.
    m_replyTimer = new QTimer(this);
    m_replyTimer->setSingleShot(true);
    m_replyTimer->setInterval(0);
    QObject::connect(m_replyTimer, &QTimer::timeout, this, [this] { m_engine->PlaceReplyRows(); });
}

// The body runs while the engine, the views and the frame can still be used. Afterwards members go
// in reverse order of declaration, so the engine is destroyed before the views it refers to; keep
// that order in the class.
COptionChainsFormView::~COptionChainsFormView()
{
    m_engine->Sorting().SetSuspended(true);
    m_sortTimer->stop();
    m_greeksTimer->stop();
    m_replyTimer->stop();
    // Level 1 watches are dropped only when no current symbol is stored; otherwise they are left
    // as they are.
    if (SettingsStore::Instance().GetString("CurrentSymbol").empty()) {
        m_engine->UnwatchAll();
    }
}

// The order of the first steps matters: the columns are applied before m_fit is reset to their
// count, and the fonts are set before FitHeadings measures texts with them.
void COptionChainsFormView::OnInitialUpdate()
{
    m_engine->LoadViewLists();
    m_engine->LoadColumnWidths();
    m_engine->ApplyColumnsToGrids();
    m_fit.Reset(m_calls->GetColumnCount());
    ApplyGridAppearance();
    FitHeadings(); // an empty chain shows its headings whole too
    m_calls->SetPartner(m_puts);
    m_puts->SetPartner(m_calls);

    m_pane->SetRowCount(3);
    m_pane->SetColumnCount(6);
    m_pane->SetEditable(false);
    m_pane->GetDefaultCell(false, false)->SetMargin(kCellMargin);
    for (const sPaneLabel& label : kPaneLabels) {
        SetLevelOneLabelStyle(label.row, label.col);
        m_pane->SetItemText(label.row, label.col, label.text);
    }
    // Sizing comes after the labels have their text and bold font, since both decide how wide the
    // label columns must be.
    m_pane->AutoSize();
    // Room for the bold labels and for values longer than the pane starts with.
    for (int col = 0; col < 6; ++col) {
        const int width = m_pane->GetColumnWidth(col) + CKorvexGridCtrl::kAutoSizeMargin * 2;
        // Odd columns hold values and get at least 90 pixels: a computed width of 60 becomes 90,
        // while 110 stays 110. Label columns keep the computed width.
        m_pane->SetColumnWidth(col, col % 2 == 1 ? std::max(width, 90) : width);
    }

    ShowHeaders();
    OnCycleCallsPuts();

    // The pane is made exactly as large as its cells plus 3 pixels each way: three rows of 20 give
    // a height of 63.
    int width = 3;
    int height = 3;
    for (int col = 0; col < 6; ++col) {
        width += m_pane->GetColumnWidth(col);
    }
    for (int row = 0; row < 3; ++row) {
        height += m_pane->GetRowHeight(row);
    }
    m_pane->setGeometry(0, 0, width, height);
    // RelayOut passes this height to the layout, so it must be set before the call below. Until
    // then it is 0 and a resize would reserve no room for the pane.
    m_nLevelOneHeight = height;
    m_pane->setVisible(SettingsStore::Instance().GetInt("DisplayLevelOne") != 0);
    RelayOut();
    m_engine->SetBusy(false);
    ApplySecurityTypeLayout();
    m_calls->AutoSizeRows();
    m_puts->AutoSizeRows();
    m_calls->Invalidate();
    m_puts->Invalidate();
}

void COptionChainsFormView::SetLevelOneLabelStyle(int row, int col)
{
    // The labels borrow the heading cells' background so that they look like headings. CLR_DEFAULT
    // is a marker rather than a colour to paint with, so a light grey replaces it.
    const COLORREF back = m_pane->GetDefaultCell(true, false)->GetBackClr();
    sLogFont bold;
    if (const sLogFont* font = m_pane->GetDefaultCell(false, false)->GetFont()) {
        bold = *font;
    }
    bold.lfWeight = sLogFont::kBold;
    m_pane->SetItemFont(row, col, &bold);
    m_pane->SetItemBkColour(row, col, back == CLR_DEFAULT ? RGB(240, 240, 240) : back);
}

void COptionChainsFormView::ApplyGridAppearance()
{
    ApplyAppearance(*m_calls);
    ApplyAppearance(*m_puts);
}

// Can be run again on a filled grid, but it resets the selected range and the sort column to -1
// each time.
void COptionChainsFormView::ApplyAppearance(CKorvexGridCtrl& grid)
{
    grid.SetEditable(false);
    grid.SetListMode(true);
    grid.SetHeaderSort(false);
    grid.EnableScrollBars(SB_BOTH, true);
    grid.SetSelectedRange(-1, -1, -1, -1);
    grid.SetSortColumn(-1);
    // A negative setting counts as no frozen columns. The upper limit is applied separately
    // wherever the value is used: a setting of 5 with 3 columns fixes 3.
    const int frozen = std::max(SettingsStore::Instance().GetInt("NumberOfFrozenCols"), 0);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(std::min(frozen, grid.GetColumnCount()));
    CGridDefaultCell* normal = grid.GetDefaultCell(false, false);
    normal->SetBackClr(SettingsStore::Instance().GetColor("GridBackColor"));
    normal->SetTextClr(SettingsStore::Instance().GetColor("GridForeColor"));
    normal->SetMargin(kCellMargin);
    grid.GetDefaultCell(true, false)->SetMargin(kCellMargin);
    if (frozen > 0 && grid.GetRowCount() > 1) {
        // Row 0 is the heading and keeps its own colour; only the data rows of the frozen columns
        // are set cell by cell.
        for (int row = 1; row < grid.GetRowCount(); ++row) {
            for (int col = 0; col < frozen && col < grid.GetColumnCount(); ++col) {
                grid.SetItemFgColour(row, col, SettingsStore::Instance().GetColor("GridForeColor"));
            }
        }
    }
    sLogFont font;
    font.SetFaceName(SettingsStore::Instance().GetString("FontFace"));
    font.lfWeight = SettingsStore::Instance().GetInt("FontBold") == 1 ? sLogFont::kBold : sLogFont::kNormal;
    font.lfItalic = SettingsStore::Instance().GetInt("FontItalic") == 1;
    // Points become pixels at 72 points to the inch: size 10 at 96 dpi gives 13.33, rounded to 13
    // and stored as -13. The negative sign follows the Windows convention for character height
    // rather than cell height.
    font.lfHeight = -static_cast<int>(std::lround(SettingsStore::Instance().GetInt("FontSize") * logicalDpiY() / 72.0));
    normal->SetFont(&font);
    grid.GetDefaultCell(true, false)->SetFont(&font);
    if (frozen > 0) {
        // The frozen cells take the margin the auto-size leaves room for,
        // else their texts end in an ellipsis.
        for (CGridDefaultCell* fixed : {grid.GetDefaultCell(false, true), grid.GetDefaultCell(true, true)}) {
            fixed->SetFont(&font);
            fixed->SetMargin(kCellMargin);
        }
    }
    grid.SetSortColumn(-1);
    grid.Invalidate();
}

// ---- layout ----

void COptionChainsFormView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    RelayOut();
}

// Collects the window size and settings, lets ComputeChainLayout work out the places, and moves
// the widgets. Visibility is not touched here, which is why callers that change a display switch
// also call ShowHeaders or set the pane's visibility.
void COptionChainsFormView::RelayOut()
{
    sChainLayoutInput in;
    in.width = width();
    in.height = height();
    in.levelOne = SettingsStore::Instance().GetInt("DisplayLevelOne") != 0;
    in.levelOneHeight = m_nLevelOneHeight;
    in.headers = SettingsStore::Instance().GetInt("DisplayCallsPutsHeader") == 1;
    // Both headings get the size of the larger one plus padding: hints of 30x15 and 28x15 give
    // 38x19.
    const QSize label = m_callsLabel->sizeHint().expandedTo(m_putsLabel->sizeHint());
    in.labelWidth = label.width() + 8;
    in.labelHeight = label.height() + 4;
    in.displayCalls = SettingsStore::Instance().GetInt("DisplayCallsGrid");
    in.displayPuts = SettingsStore::Instance().GetInt("DisplayPutsGrid");
    const sChainLayout out = ComputeChainLayout(in);
    auto place = [](QWidget& widget, const sChainPlace& at) {
        // A place not marked as moved carries no new geometry to apply, so the widget keeps the
        // one it has.
        if (at.moved) {
            widget.setGeometry(at.x, at.y, at.width, at.height);
        }
    };
    place(*m_callsLabel, out.callsLabel);
    place(*m_putsLabel, out.putsLabel);
    place(*m_calls, out.callsGrid);
    place(*m_puts, out.putsGrid);
}

void COptionChainsFormView::ShowHeaders()
{
    const bool shown = SettingsStore::Instance().GetInt("DisplayCallsPutsHeader") == 1;
    m_callsLabel->setVisible(shown);
    m_putsLabel->setVisible(shown);
}

void COptionChainsFormView::RefreshLayout()
{
    RelayOut();
    ShowHeaders();
}

void COptionChainsFormView::ShowLevelOnePane()
{
    m_pane->setVisible(SettingsStore::Instance().GetInt("DisplayLevelOne") == 1);
    RelayOut();
    ShowHeaders();
}

void COptionChainsFormView::ApplySecurityTypeLayout()
{
    m_engine->ApplySecurityTypeRules();
    m_pane->setVisible(SettingsStore::Instance().GetInt("DisplayLevelOne") != 0);
    // The rules may have switched the grids (futures: the calls grid alone),
    // so the view is laid out for them at once.
    RelayOut();
    ShowHeaders();
}

void COptionChainsFormView::OnToggleLevelOne()
{
    // Zero becomes 1 and any other stored value becomes 0, so the setting holds 0 or 1 afterwards.
    SettingsStore::Instance().SetInt("DisplayLevelOne", SettingsStore::Instance().GetInt("DisplayLevelOne") == 0 ? 1 : 0);
    ShowLevelOnePane();
}

void COptionChainsFormView::OnToggleHeaders()
{
    SettingsStore::Instance().SetInt("DisplayCallsPutsHeader", SettingsStore::Instance().GetInt("DisplayCallsPutsHeader") == 0 ? 1 : 0);
    RelayOut();
    ShowHeaders();
}

void COptionChainsFormView::AutoSizeGrids()
{
    // Frozen columns are measured too, else they keep the width they had
    // before (50 after the settings sheet). Hidden columns (width 0) stay
    // hidden.
    for (CKorvexGridCtrl* grid : {static_cast<CKorvexGridCtrl*>(m_calls), static_cast<CKorvexGridCtrl*>(m_puts)}) {
        std::vector<int> hidden;
        for (int col = 0; col < grid->GetColumnCount(); ++col) {
            if (grid->GetColumnWidth(col) == 0) {
                hidden.push_back(col);
            }
        }
        grid->AutoSizeVisibleColumns(true);
        for (int col : hidden) {
            grid->SetColumnWidth(col, 0);
        }
        grid->Invalidate();
    }
    // Each grid was measured by its own texts, so the same column may now differ between them;
    // this brings both back to one shared width.
    KeepColumnWidths();
}

void COptionChainsFormView::OnAutoSizeCommand()
{
    m_fit.ForgetMeasures();
    // The old user widths must go before the auto-size, because KeepColumnWidths would otherwise
    // put them back. With none stored, a user's column takes the wider of the two grids: 72 in
    // calls and 65 in puts gives 72, which is then recorded below.
    m_userWidths.clear();
    AutoSizeGrids();
    // What the user asked for is the width now: the program's columns widen
    // again from here as longer values come, the user's keep these widths.
    for (int col = 0; col < m_calls->GetColumnCount(); ++col) {
        const int width = m_calls->GetColumnWidth(col);
        if (m_fit.IsProgram(col)) {
            m_fit.Widened(col, width);
        } else {
            m_userWidths[col] = width;
        }
    }
}

void COptionChainsFormView::SetSharedColumnWidth(int col, int width)
{
    for (CKorvexGridCtrl* grid : {static_cast<CKorvexGridCtrl*>(m_calls), static_cast<CKorvexGridCtrl*>(m_puts)}) {
        // Skipping an unchanged width saves the scroll bar reset and repaint, which matters
        // because texts can arrive at a high rate.
        if (col < grid->GetColumnCount() && grid->GetColumnWidth(col) != width) {
            grid->SetColumnWidth(col, width);
            grid->ResetScrollBars();
            grid->Invalidate();
        }
    }
}

void COptionChainsFormView::FitColumn(CKorvexGridCtrl& grid, int row, int col, const std::string& text)
{
    // Hidden columns (width 0) stay hidden; headings are fitted with the rows.
    if (row < 1 || col >= grid.GetColumnCount() || grid.GetColumnWidth(col) <= 0 || !m_fit.Longer(col, text.size())) {
        return;
    }
    const int needed = grid.GetTextExtent(row, col, text).width() + CKorvexGridCtrl::kAutoSizeMargin;
    // The heading takes part too: a value needing 58 under a heading needing 64 asks for 64.
    // Widened has the final say on the width both grids get.
    SetSharedColumnWidth(col, m_fit.Widened(col, std::max(needed, HeadingWidth(grid, col))));
}

int COptionChainsFormView::HeadingWidth(const CKorvexGridCtrl& grid, int col)
{
    const int text = grid.GetTextExtent(0, col, grid.GetItemText(0, col)).width() + CKorvexGridCtrl::kAutoSizeMargin;
    // The grid adds the sort arrow's room only with exactly one fixed row, the state
    // ApplyAppearance sets up; otherwise the plain text width counts.
    return grid.GetFixedRowCount() == 1 ? grid.HeadingWidth(col, text) : text;
}

void COptionChainsFormView::FitHeadings()
{
    for (int col = 0; col < m_calls->GetColumnCount(); ++col) {
        if (!m_fit.IsProgram(col) || m_calls->GetColumnWidth(col) <= 0) {
            continue;
        }
        int needed = HeadingWidth(*m_calls, col);
        if (col < m_puts->GetColumnCount()) {
            needed = std::max(needed, HeadingWidth(*m_puts, col));
        }
        // With a fitted width of 60, a heading that needs 71 once it carries an arrow widens the
        // column; one that needs 59 changes nothing.
        if (needed > m_fit.Fitted(col)) {
            SetSharedColumnWidth(col, m_fit.Widened(col, needed));
        }
    }
}

void COptionChainsFormView::RefitColumns()
{
    // The old measures have to be dropped first, or widths fitted to the former font or columns
    // would still count.
    m_fit.ForgetMeasures();
    for (int col = 0; col < m_calls->GetColumnCount(); ++col) {
        if (!m_fit.IsProgram(col) || m_calls->GetColumnWidth(col) <= 0) {
            continue;
        }
        int needed = 0;
        for (CKorvexGridCtrl* grid : {static_cast<CKorvexGridCtrl*>(m_calls), static_cast<CKorvexGridCtrl*>(m_puts)}) {
            if (col >= grid->GetColumnCount()) {
                continue;
            }
            needed = std::max(needed, HeadingWidth(*grid, col));
            for (int row = 1; row < grid->GetRowCount(); ++row) {
                const std::string text = grid->GetItemText(row, col);
                // The result is ignored on purpose: the call passes the text's length to m_fit,
                // which FitColumn asks before it measures later texts.
                m_fit.Longer(col, text.size());
                needed = std::max(needed, grid->GetTextExtent(row, col, text).width() + CKorvexGridCtrl::kAutoSizeMargin);
            }
        }
        SetSharedColumnWidth(col, m_fit.Widened(col, needed));
    }
}

void COptionChainsFormView::KeepColumnWidths()
{
    for (int col = 0; col < m_calls->GetColumnCount(); ++col) {
        const int width = m_calls->GetColumnWidth(col);
        if (width <= 0) {
            continue;
        }
        // A column of the program's is exactly as wide as its widest text
        // so far, its heading at least; a user's column as the user made it
        // (the automatic auto-sizes after a sort or a settings change do not
        // undo a drag); others as the grids have them (the wider).
        const auto user = m_userWidths.find(col);
        // Suppose calls has 50, puts 80, the fitted width is 70 with shorter headings, and the
        // user's width is 40. A program column ends at 70, a user column at 40, and a user column
        // without a stored width at 80.
        int kept = std::max(width, m_puts->GetColumnWidth(col));
        if (m_fit.IsProgram(col)) {
            kept = m_fit.Widened(col, std::max(HeadingWidth(*m_calls, col), HeadingWidth(*m_puts, col)));
        } else if (user != m_userWidths.end()) {
            kept = user->second;
        }
        SetSharedColumnWidth(col, kept);
    }
}

void COptionChainsFormView::ColumnWidthsApplied() { KeepColumnWidths(); }

// ---- frame services ----

bool COptionChainsFormView::SendLookupLine(const std::string& line)
{
    // Only a negative result counts as failure here, and likewise in UnwatchAllLevel1.
    return m_frame.Links().SendToSocket(kLookupConnection, line) >= 0;
}

bool COptionChainsFormView::UnwatchAllLevel1()
{
    return m_frame.Links().UnwatchAll() >= 0;
}

int COptionChainsFormView::WatchedAndInFlight() const
{
    // Requests still in flight are added to the feed's own count: 480 watched and 15 in flight
    // give 495.
    return static_cast<int>(m_frame.Links().GetFeedStats().symbolsWatched + m_frame.Links().InFlightWatchCount());
}

// Starting a running QTimer restarts its interval, so repeated calls push the next sort tick back.
void COptionChainsFormView::StartSortTimer() { m_sortTimer->start(); }

void COptionChainsFormView::ScheduleGreeks()
{
    // A running timer is left alone, so the delay counts from the first request. Restarting it at
    // each price change would let a steady stream of changes postpone the greeks without end.
    if (!m_greeksTimer->isActive()) {
        m_greeksTimer->start();
    }
}

bool COptionChainsFormView::ScheduleReplyRows()
{
    // Several requests before the event loop turns lead to one PlaceReplyRows call.
    if (!m_replyTimer->isActive()) {
        m_replyTimer->start();
    }
    return true;
}

void COptionChainsFormView::KillSortTimer() { m_sortTimer->stop(); }

bool COptionChainsFormView::SortTimerActive() const { return m_sortTimer->isActive(); }

void COptionChainsFormView::RepaintLevelOnePane() { m_pane->Invalidate(); }

// ---- notices and menu ----

intptr_t COptionChainsFormView::OnNotify(NMHDR& header)
{
    if (header.code == GVN_SELCHANGED) {
        CCallsGrid* grid = header.idFrom == ID_CALLS_GRID ? m_calls : header.idFrom == ID_PUTS_GRID ? m_puts : nullptr;
        if (grid != nullptr) {
            // A selection of several rows is reported by its top row: rows 4 to 7 give 4.
            const CCellRange range = grid->GetSelectedRange();
            m_engine->StoreSelection(header.idFrom == ID_CALLS_GRID ? *m_callsView : *m_putsView, range.minRow,
                                     false);
        }
    } else if (header.code == GVN_COLUMNWIDTHSCHANGED) {
        // A divider dragged or double-clicked names its column (the grids'
        // own width sync names none): that column is the user's from now on.
        const auto& cell = static_cast<const NM_GRIDVIEW&>(header);
        CCallsGrid* sized = header.idFrom == ID_PUTS_GRID ? m_puts : m_calls;
        if (cell.iRow == -1 && cell.iColumn >= 0 && cell.iColumn < sized->GetColumnCount()) {
            m_fit.UserSized(cell.iColumn);
            m_userWidths[cell.iColumn] = sized->GetColumnWidth(cell.iColumn);
        }
        // One list serves both grids, as their widths are shared. Hidden columns are written as 0,
        // for example "55,0,72", so positions still match column numbers.
        std::string widths;
        for (int col = 0; col < m_calls->GetColumnCount(); ++col) {
            widths += (col > 0 ? "," : "") + std::to_string(m_calls->GetColumnWidth(col));
        }
        SettingsStore::Instance().SetString("CallsPutsColumnWidths", widths);
    } else if (header.code == NM_DBLCLK) {
        OnGridDoubleClick();
    }
    return 0;
}

void COptionChainsFormView::OnGridDoubleClick()
{
    // The notice's header is not passed in, so the grid is found by the flag it holds during a
    // double click. Clicks on row 0, the heading, are ignored.
    CCallsGrid* grid = m_calls->m_bInDoubleClick != 0 ? m_calls : m_puts->m_bInDoubleClick != 0 ? m_puts : nullptr;
    if (grid != nullptr && grid->m_nClickRow != 0) {
        m_engine->StoreSelection(grid == m_calls ? *m_callsView : *m_putsView, grid->m_nClickRow, false);
    }
}

void COptionChainsFormView::OnContextMenu(const QPoint& global)
{
    m_bContextOnCalls = m_calls->m_bInContextMenu != 0;
    m_bContextOnPuts = m_puts->m_bInContextMenu != 0;
    CCallsGrid* grid = m_bContextOnCalls ? m_calls : m_bContextOnPuts ? m_puts : nullptr;
    // With at most one cell selected no menu opens. The two flags above have changed by then, but
    // m_nContextRow still holds the row of the last menu shown.
    if (grid == nullptr || grid->GetSelectedCount() <= 1) {
        return;
    }
    m_nContextRow = grid->m_nClickRow;
    m_engine->StoreSelection(grid == m_calls ? *m_callsView : *m_putsView, m_nContextRow, true);
    ShowContextMenu(global);
}

CMenu COptionChainsFormView::BuildContextMenu() const
{
    CMenu menu;
    menu.AppendItem("Display Greeks Calculator...", ID_MENU_GREEKS_CALCULATOR);
    menu.AppendItem("Chains Criteria...", ID_MENU_CHAINS_CRITERIA);
    menu.AppendItem("&Settings...", ID_MENU_SETTINGS);
    menu.AppendItem("AutoSize", ID_MENU_AUTOSIZE);
    menu.AppendSeparator();
    menu.AppendItem("&Filter Lists...", ID_MENU_FILTER);
    menu.AppendItem("&Undo Filtering", ID_MENU_UNDO_FILTER);
    menu.AppendSeparator();
    menu.AppendItem("Sort &Lists...", ID_MENU_SORT_LISTS);
    menu.AppendSeparator();
    menu.AppendItem("&Hide Selected Rows", ID_MENU_HIDE_ROWS);
    menu.AppendSeparator();
    menu.AppendItem("&Print...", ID_MENU_PRINT);
    menu.AppendItem("Save to &File...", ID_MENU_SAVE);
    // Row 0 is the heading, so a count of 1 means an empty chain. The calls grid alone decides
    // this, and undoing a filter depends instead on whether rows are hidden.
    if (m_calls->GetRowCount() <= 1) {
        for (uint32_t id : {ID_MENU_PRINT, ID_MENU_SAVE, ID_MENU_FILTER, ID_MENU_SORT_LISTS, ID_MENU_HIDE_ROWS}) {
            menu.EnableItem(id, false);
        }
    }
    if (!m_engine->RowsHidden()) {
        menu.EnableItem(ID_MENU_UNDO_FILTER, false);
    }
    return menu;
}

void COptionChainsFormView::ShowContextMenu(const QPoint& global)
{
    m_lastMenu = BuildContextMenu();
    QMenu* popup = BuildQMenu(m_lastMenu, this, [this](uint32_t id) { OnMenuCommand(id); });
    popup->setTitle("Options");
    popup->setAttribute(Qt::WA_DeleteOnClose);
    // popup returns at once and the chosen command arrives later from the event loop, so the menu
    // cannot be a local object; Qt deletes it when it closes.
    popup->popup(global);
}

std::string COptionChainsFormView::SelectedRowsText() const
{
    return m_calls->GetSelectedRowsText() + m_puts->GetSelectedRowsText();
}

} // namespace tw
