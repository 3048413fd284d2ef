/*
 * Shows the time and sales records in a virtual grid and carries out the user's commands on them.
 * The grid asks for its cells by notification, and FillCell answers from the frame's store. A load
 * runs through LoadSymbol and RequestHistory; a timer then takes the store's notices, reports
 * progress, lays out rows and ends the load. Column order exists as names in the settings, as ids
 * in this view's maps and as the store's map used for the headings, so a change has to reach all
 * three. The store's fields are read and written here under its lock.
 */
#include "time_and_sales/ui/TimeAndSalesFormView.h"

#include "client_framework/PriceText.h"
#include "client_framework/SymbolSearch.h"
#include "client_framework/ui/CSVOptionsDlg.h"
#include "client_framework/ui/FilterSearchDlg.h"
#include "client_framework/ui/KorvexGridCtrl.h"
#include "platform/Registry.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Menu.h"
#include "platform/ui/UiMessageBox.h"
#include "platform/ui/WaitCursor.h"
#include "time_and_sales/ui/SettingsPropSheet.h"
#include "time_and_sales/engine/TNSConstants.h"
#include "time_and_sales/engine/DelimitedExport.h"
#include "time_and_sales/engine/TNSColumns.h"
#include "time_and_sales/engine/TNSSettings.h"

#include <fmt/format.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

#include <cerrno>
#include <cmath>
#include <filesystem>

namespace tw::tns {

namespace {

constexpr int kCellMargin = 2;

} // namespace

// The three maps hold column ids in display order for tick, minute and longer-period data. These
// starting values serve until BuildColumnMap or OnSettings replaces them.
CTimeAndSalesFormView::CTimeAndSalesFormView(CMainFrame& frame, QWidget* parent)
    : QWidget(parent), m_frame(frame), m_tickMap{0, 1, 6, 12, 7, 9, 13, 8, 10, 14, 15, 16, 17, 18},
      m_minuteMap{1, 0, 2, 3, 4, 5, 12, 13, 18}, m_historyMap{0, 2, 3, 4, 5, 13, 11}, m_perType(DefaultPerType())
{
    // The settings, filter and delimiter dialogs run through this callable, so assigning another
    // one changes how they are answered. The print and file dialogs call DoModal directly.
    RunModal = [](CDialog& dialog) { return dialog.DoModal(); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_grid = new CKorvexGridCtrl();
    m_grid->Create(QRect(0, 0, 100, 100), this, kGridId);
    layout->addWidget(m_grid);
    m_timer = new QTimer(this);
    m_timer->setInterval(kProgressTimerMs);
    QObject::connect(m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
    // A view made over a store whose reply already ended starts from there;
    // from now on it learns of changes through the store's notices.
    {
        std::lock_guard lock(m_frame.Store().Lock());
        m_replyEnded = m_frame.Store().replyComplete;
    }
    m_frame.Store().Notices.Take();
}

CTimeAndSalesFormView::~CTimeAndSalesFormView()
{
    m_timer->stop();
    std::lock_guard lock(m_frame.Store().Lock());
    // Live rows stop; a reply still arriving is dropped at its end.
    m_frame.Store().viewAlive = false;
}

void CTimeAndSalesFormView::OnInitialUpdate()
{
    // Has to come before ApplyColumnLayout, which sizes the grid from the stored column counts.
    RepairVisibleColumnCounts(TNSSettings());
    m_grid->SetVirtualMode(true);
    m_grid->SetEditable(false);
    // A row's number decides which record it shows, so the grid must not reorder rows on a header
    // click.
    m_grid->SetHeaderSort(false);
    m_grid->SetRowCount(1);
    m_grid->SetFixedRowCount(1);
    m_grid->SetFixedColumnCount(0);
    m_grid->SetGridBkColor(RGB(192, 192, 192));
    m_grid->SetGridLines(GVL_HORZ);
    // Must be set before ApplyColumnLayout, because fitting the columns needs texts that a virtual
    // grid gets from this handler.
    m_grid->SetNotifyHandler([this](NMHDR& header) { return OnNotify(header); });
    // Cells keep 2 pixels each side, so an auto-sized column shows its
    // widest text whole.
    m_grid->GetDefaultCell(true, false)->SetMargin(kCellMargin);
    m_grid->GetDefaultCell(false, false)->SetMargin(kCellMargin);
    ReadPerTypeLists(TNSSettings(), m_perType);
    ApplyGridFont();
    // ApplyColumnLayout copies the map built here into the store, so the two calls cannot change
    // places.
    BuildColumnMap();
    ApplyColumnLayout();
    SelectRecentRequestType();
    m_grid->AutoSizeRows();
}

std::vector<int>* CTimeAndSalesFormView::MapOfDataType(int dataType)
{
    // Types 2 to 4 share the history map. For other types the result is null, which callers
    // passing a stored data type have to check.
    if (!IsDataType(dataType)) {
        return nullptr;
    }
    return dataType == 0 ? &m_tickMap : dataType == 1 ? &m_minuteMap : &m_historyMap;
}

void CTimeAndSalesFormView::SelectRecentRequestType() { tw::SelectRecentRequestType(TNSSettings()); }

void CTimeAndSalesFormView::BuildColumnMap()
{
    const int dataType = TNSSettings().dataType.Get();
    bool news = false;
    std::vector<int> map = tw::BuildColumnMap(TNSSettings(), dataType, news);
    // RequestHistory copies this flag to the store along with the colours.
    m_newsColumn = news;
    // A data type outside 0-4 builds nothing: no map of its own and no news column.
    if (std::vector<int>* own = MapOfDataType(dataType)) {
        *own = std::move(map);
    }
}

void CTimeAndSalesFormView::ApplyColumnLayout()
{
    const int dataType = TNSSettings().dataType.Get();
    // A data type outside 0-4 has no column set: the grid shows no columns.
    const std::optional<sTNSColumnKeys> keys = ColumnKeysOf(TNSSettings(), dataType);
    std::vector<std::string> widths;
    if (keys) {
        SplitByComma(keys->widths->Get(), widths);
    }
    // The stored count is held to the size of the map: with a map of 9 entries, 99 shows 9 columns
    // and -1 shows none.
    const int shown = keys ? std::clamp(keys->count->Get(), 0, keys->mapSize) : 0;
    m_grid->SetColumnCount(shown);
    const std::vector<int>* map = MapOfDataType(dataType);
    CTNSHistRequest& store = m_frame.Store();
    for (int i = 0; i < shown; ++i) {
        {
            // The lock is taken anew for each column and released before the grid is called,
            // because a grid call can come back through OnNotify to FillCell, which takes the same
            // lock.
            std::lock_guard lock(store.Lock());
            int size = 0;
            // The store finds its maps by request kind, so the data type is turned into one: 0
            // stays 0, 1 becomes 3, and the rest become 6.
            int* storeMap = store.MapOfKind(dataType == 0 ? 0 : dataType == 1 ? 3 : 6, &size);
            if (storeMap != nullptr && map != nullptr && i < size && static_cast<size_t>(i) < map->size()) {
                storeMap[i] = (*map)[static_cast<size_t>(i)];
            }
        }
        // A missing or negative width leaves the column as the grid has it; 0 is accepted as a
        // width.
        if (static_cast<size_t>(i) < widths.size() && AtoiText(widths[static_cast<size_t>(i)]) >= 0) {
            m_grid->SetColumnWidth(i, AtoiText(widths[static_cast<size_t>(i)]));
        }
    }
    m_grid->SetRowCount(1);
    m_grid->SetFixedRowCount(1);
    {
        std::lock_guard lock(store.Lock());
        // Set before the columns are fitted below, since FillCell finds the heading texts through
        // this kind.
        store.requestKind = TNSSettings().requestType.Get();
    }
    // Widths of the user's own are shown as they were left; only the
    // program's default widths give way to the texts.
    if (!UsersWidths()) {
        m_grid->AutoSizeVisibleColumns();
    }
    m_grid->Invalidate();
}

bool CTimeAndSalesFormView::UsersWidths() const
{
    const std::optional<sTNSColumnKeys> keys = ColumnKeysOf(TNSSettings(), TNSSettings().dataType.Get());
    // Widths count as the user's own as soon as the stored text differs from its default. Without
    // a column set the answer is false.
    return keys && keys->widths->Get() != keys->widths->Default();
}

void CTimeAndSalesFormView::StoreColumnWidths()
{
    const std::optional<sTNSColumnKeys> keys = ColumnKeysOf(TNSSettings(), TNSSettings().dataType.Get());
    if (!keys) {
        return;
    }
    std::vector<int> widths;
    for (int i = 0; i < m_grid->GetColumnCount(); ++i) {
        widths.push_back(m_grid->GetColumnWidth(i));
    }
    // The grid knows just the shown columns, so their widths are passed as the leading entries.
    // Once the stored text differs from the default, UsersWidths answers true and the automatic
    // fitting stops for this column set.
    keys->widths->SetLeading(widths);
}

void CTimeAndSalesFormView::ApplyGridFont()
{
    sLogFont font;
    font.SetFaceName(TNSSettings().fontFace.Get());
    font.lfItalic = TNSSettings().fontItalic.Get();
    // Fractions of a point are dropped before the conversion, as in the settings page's font
    // dialog: 9.9 becomes 9, which at 96 dpi gives a height of -12.
    const double size = std::floor(TNSSettings().fontSize.Get());
    font.lfHeight = -static_cast<int>(std::lround(size * logicalDpiY() / 72.0));
    font.lfWeight = TNSSettings().fontBold.Get() ? sLogFont::kBold : sLogFont::kNormal;
    m_grid->SetGridFont(font);
}

void CTimeAndSalesFormView::LoadSymbol()
{
    // A new load replaces one still running: its reply is told apart by the
    // engine and dropped, so nothing of it reaches the new symbol's rows.
    m_timer->stop();
    CTNSHistRequest& store = m_frame.Store();
    store.Clear();
    m_filterOn = false;
    {
        std::lock_guard lock(store.Lock());
        // The filter is switched off in the store as well as in the view, so the records of the
        // new load are not held to the old conditions.
        store.filterActive = false;
        // FollowRecords shifts painted rows only while this offset is -1; with another value it
        // lays the whole grid out again.
        store.displayOffset = -1;
    }
    m_grid->SetRowCount(1);
    const std::string symbol = TNSSettings().currentSymbol.Get();
    // Without a symbol the grid stays empty, nothing is requested and the timer remains stopped.
    if (symbol.empty()) {
        m_loading = false;
        return;
    }
    m_loading = true;
    {
        std::unique_lock lock(store.Lock());
        // A name in the store stands for a running watch. The lock is released before the frame is
        // called to end that watch, and taken again afterwards to blank the name.
        const bool watched = !store.symbol.empty();
        lock.unlock();
        if (watched) {
            m_frame.UnwatchHistorySymbol();
            // Drops whatever the old watch added to the store after the first Clear.
            store.Clear();
            std::lock_guard again(store.Lock());
            store.symbol.clear();
        }
    }
    if (!IsUsableSymbol(symbol)) {
        // A comma or a control character would add fields or lines to the request.
        m_frame.SetStatusText(kSymbolRefusedText, 1);
        m_frame.SetStatusText("Symbols cannot contain any commas or control characters.", ID_STATUS_MAIN);
        // The load ends here without a request, so no timer tick would reset the flag.
        m_loading = false;
        return;
    }
    m_frame.SetTitleSuffix(symbol);
    RequestHistory();
}

void CTimeAndSalesFormView::RequestHistory()
{
    CTNSHistRequest& store = m_frame.Store();
    const std::string symbol = TNSSettings().currentSymbol.Get();
    {
        std::lock_guard lock(store.Lock());
        // LoadSymbol later takes a name found here as a sign of a running watch, so the name is
        // stored together with the call that starts one.
        store.symbol = symbol;
    }
    if (!symbol.empty()) {
        m_frame.WatchHistorySymbol(symbol);
    }
    // PrepareRequest works from these lists, so they are read afresh to take in settings changed
    // since the view opened.
    ReadPerTypeLists(TNSSettings(), m_perType);
    {
        // The whole colour set is replaced under one lock, so a reader holding the lock cannot
        // meet a mixture of old and new colours.
        std::lock_guard lock(store.Lock());
        sTNSColors& c = store.colors;
        c.backgroundOne = TNSSettings().colorBackgroundOne.Get();
        c.backgroundTwo = TNSSettings().colorBackgroundTwo.Get();
        c.text = TNSSettings().colorForeground.Get();
        c.upTick = TNSSettings().colorUpTick.Get();
        c.downTick = TNSSettings().colorDownTick.Get();
        c.quoteBackground = TNSSettings().colorQuoteBackground.Get();
        c.quoteText = TNSSettings().colorQuoteForeground.Get();
        c.extendedBackground = TNSSettings().colorExtendedBackground.Get();
        c.extendedText = TNSSettings().colorExtendedForeground.Get();
        store.newsColumn = m_newsColumn;
    }
    ApplyColumnLayout();
    m_frame.SetStatusText("Requesting history data...", ID_STATUS_MAIN);
    sTNSRequestChoice choice;
    choice.requestType = TNSSettings().requestType.Get();
    choice.dataType = TNSSettings().dataType.Get();
    choice.intervalIndex = TNSSettings().intervalIndex.Get();
    choice.extendedTrades = TNSSettings().extendedTrades.Get();
    choice.exchangeFormat = TNSSettings().exchangeFormat.Get();
    const std::string info = PrepareRequest(store, m_perType, choice);
    if (m_frame.Window() != nullptr) {
        m_frame.Window()->SetPaneText(ID_STATUS_REQUEST_INFO, info);
    }
    // Emptied so that the first tick's text counts as changed and replaces the requesting message,
    // even if it repeats the last text of the load before.
    m_progressText.clear();
    m_timer->start();
    // A request that was not sent brings no reply to complete the load, so the flag is cleared
    // here.
    if (!m_frame.SendHistoryRequest()) {
        m_loading = false;
    }
}

void CTimeAndSalesFormView::OnLevel1Line()
{
    // A quiet tick stops the timer and a new line wakes it. A running timer is left alone, because
    // start() would begin its interval again and a steady stream of lines could put the tick off
    // without end.
    if (!m_timer->isActive()) {
        m_timer->start();
    }
}

// Works in two stages. While the reply is arriving, a tick just reports the record count; after
// its end, ticks lay out changed records, complete the load and finally stop the timer when
// nothing is left to do.
void CTimeAndSalesFormView::OnTimer()
{
    CTNSHistRequest& store = m_frame.Store();
    // What changed since the last tick comes as the store's notices.
    const unsigned notices = store.Notices.Take(m_replyEnded);
    const int count = store.GetRecordCount();
    const int dataType = TNSSettings().dataType.Get();
    // While the feed is down the pane keeps saying so: the rows are stale.
    const bool showProgress = !m_frame.Links().IsFeedDown();
    // The text goes to the status bar (and the log) when it changes.
    const auto showText = [&](std::string text) {
        if (text != m_progressText) {
            m_frame.SetStatusText(text, ID_STATUS_MAIN);
        }
        m_progressText = std::move(text);
    };
    if (!m_replyEnded) {
        if (showProgress) {
            showText(ProgressText(dataType, count, false));
        }
        return;
    }
    if (showProgress) {
        showText(ProgressText(dataType, count, true));
    } else {
        m_progressText.clear(); // shown again once the feed is back
    }
    // Changes wait while the grid is scrolled away from the newest rows.
    m_changesPending = m_changesPending || (notices & CHistoryNotices::kRecordsChanged) != 0;
    if (!m_loading && !m_changesPending) {
        // While the feed is down the timer keeps running, so the text cleared above is shown again
        // at the first tick after the feed returns.
        if (notices == 0 && showProgress) {
            m_timer->stop(); // a quiet tick: nothing to repaint until a line comes
        }
        return;
    }
    // Position 0 is the top, where the newest records are. Pending changes keep the timer running,
    // so a later tick notices when the user has scrolled back.
    if (m_grid->GetScrollPos(SB_VERT) == 0) {
        m_changesPending = false;
        FollowRecords();
    }
    if (m_loading) {
        // A zero timer calls OnLoadComplete from the event loop after this tick has returned, and
        // m_loading stays set until then. With the view as context, Qt drops the call if the view
        // is gone by that time.
        QTimer::singleShot(0, this, [this] { OnLoadComplete(); });
        if (!UsersWidths()) {
            m_grid->AutoSizeVisibleColumns();
        }
        m_grid->Invalidate();
    }
}

void CTimeAndSalesFormView::FollowRecords()
{
    const CTNSHistRequest::sRecordChanges changes = m_frame.Store().TakeRecordChanges();
    const int count = changes.count;
    // One grid row is the header. With 101 rows laid out and 103 records in the store, 103 - 100 =
    // 3 rows are to be added.
    const int added = count - (m_grid->GetRowCount() - 1);
    // The rows count back from the record in row 1 (see FillCell), and
    // since the last layout records were only added at the end or replaced:
    // the rows painted keep their records, one row further down for each
    // record added.
    const bool moved = !changes.reset && changes.displayOffset == -1 && m_grid->GetRowCount() >= 1 && added >= 0;
    if (!moved) {
        // After a reset, with another display offset or with fewer records than rows, the painted
        // rows can no longer be matched to records, so the whole grid is laid out again.
        m_grid->SetRowCount(count + 1);
        return;
    }
    // Comes before the visible range is read, so that the range and the row numbers below both
    // include the added rows.
    m_grid->InsertRowsAtTop(added);
    const CCellRange inView = m_grid->GetVisibleNonFixedCellRange();
    if (changes.replacedLow >= 0 && inView.IsValid()) {
        // A replaced record's row shows new texts, and the row of the record
        // after it new tick colours (they compare with the record before).
        const int from = std::max(count - std::min(changes.replacedHigh + 1, count - 1), inView.minRow);
        // Record i sits in row count - i. With 100 records and record 97 replaced, rows 100 - 98 =
        // 2 to 100 - 97 = 3 are redrawn, as far as they are in view. If the newest record, 99, is
        // replaced, the cap at count - 1 makes the first row 1 and not the header's 0.
        const int to = std::min(count - changes.replacedLow, inView.maxRow);
        for (int row = from; row <= to; ++row) {
            m_grid->RedrawRow(row);
        }
    }
}

void CTimeAndSalesFormView::OnLoadComplete()
{
    m_loading = false;
    // Now that the rows are laid out, the columns fit their texts, unless
    // the user sized them (a reload after a feed outage keeps them too).
    if (!UsersWidths()) {
        m_grid->AutoSizeVisibleColumns();
    }
}

void CTimeAndSalesFormView::OnLookupLost()
{
    // The reply this load waits for will not come; the next load may start.
    m_loading = false;
}

intptr_t CTimeAndSalesFormView::OnNotify(NMHDR& header)
{
    if (header.code == GVN_GETDISPINFO) {
        auto& info = static_cast<GV_DISPINFO&>(header);
        uint32_t background = 0xFFFFFF;
        uint32_t foreground = 0;
        bool isHeader = false;
        // FillCell leaves the text alone for a heading without a valid column id, so it has to be
        // empty beforehand.
        info.item.strText.clear();
        FillCell(info.item.row, info.item.col, info.item.strText, background, foreground, isHeader);
        // The mask tells the grid which fields of the item were filled in; a field without its bit
        // is not taken as set.
        info.item.mask |= GVIF_TEXT | GVIF_BKCLR | GVIF_FGCLR;
        info.item.crBkClr = background;
        info.item.crFgClr = foreground;
        if (isHeader) {
            info.item.mask |= GVIF_FORMAT | GVIF_FONT;
            info.item.nFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
            // The heading takes over the font of the default fixed cell, and its weight alone is
            // then replaced by bold.
            if (const sLogFont* font = m_grid->GetDefaultCell(true, false)->GetFont()) {
                info.item.lfFont = *font;
            }
            info.item.lfFont.lfWeight = sLogFont::kBold;
        }
        return 1;
    }
    if (header.code == GVN_ODCACHEHINT) {
        const auto& hint = static_cast<GV_CACHEHINT&>(header);
        const int first = hint.range.minRow;
        // Acts only if the grid stood at the top when the previous hint came. A first row of 2 or
        // more means that row 1, the newest record, has left the view: a first row of 5 passes
        // true to PinRows, a first row of 1 passes false. The number of records laid out goes with
        // it.
        if (first >= 0 && m_previousScroll == 0) {
            m_frame.Store().PinRows(first >= 2, m_grid->GetRowCount() - 1);
        }
        // Remembered for the next hint, so it has to be updated after the test above.
        m_previousScroll = m_grid->GetScrollPos(SB_VERT);
        return 1;
    }
    if (header.code == GVN_COLUMNWIDTHSCHANGED) {
        StoreColumnWidths();
        return 0;
    }
    return 0;
}

// Serves both the painting in OnNotify and the export. Row 0 gets its text from the store's map
// for the current request kind; record rows are left to GetCell, which is called without the lock
// being held here.
void CTimeAndSalesFormView::FillCell(int row, int col, std::string& text, uint32_t& background, uint32_t& foreground,
                                     bool& header)
{
    CTNSHistRequest& store = m_frame.Store();
    header = row == 0;
    if (row == 0) {
        std::lock_guard lock(store.Lock());
        int size = 0;
        const int* map = store.MapOfKind(store.requestKind, &size);
        // Both the column and the id found in the map are checked before use as indices. If either
        // is out of range the heading stays as the caller passed it.
        if (map != nullptr && col >= 0 && col < size && map[col] >= 0 && map[col] < kColumnIdCount) {
            text = CTNSHistRequest::ColumnNames()[static_cast<size_t>(map[col])];
        }
        background = RGB(236, 233, 216);
        return;
    }
    // Rows count back from the record in row 1 when the grid last made
    // rows: what it painted stays true until it makes more.
    store.GetCell(col, row, text, background, foreground, m_grid->GetRowCount() - 1);
}

void CTimeAndSalesFormView::Repaint() { m_grid->Invalidate(); }

void CTimeAndSalesFormView::OnAutosizeColumns()
{
    m_grid->AutoSizeVisibleColumns();
    StoreColumnWidths(); // what the user asked for comes back next time
}

void CTimeAndSalesFormView::OnSettings()
{
    // The sheet's OK and what is written here from it are one save.
    WriteSettingsToldByStore([&] {
        CSettingsPropSheet sheet(this);
        CGeneralPage& general = sheet.General();
        general.LoadFromSettings(TNSSettings());
        CColumnsDlg* pages[] = {&sheet.TickColumns(), &sheet.MinuteColumns(), &sheet.HistoryColumns()};
        for (int page = 0; page < 3; ++page) {
            // Page 2 covers data types 2 to 4 and uses 2 to find its settings. The three types
            // passed here have a column set, so the result can be dereferenced unchecked.
            const sTNSColumnKeys keys = *ColumnKeysOf(TNSSettings(), page == 0 ? 0 : page == 1 ? 1 : 2);
            const std::vector<std::string> names = keys.list->Items();
            // The list holds the shown columns first and the hidden ones after them. With 9 names
            // and a count of 5, the first 5 go to the displayed side and the other 4 to the
            // available side.
            const size_t shown = static_cast<size_t>(std::clamp(keys.count->Get(), 0, int(names.size())));
            pages[page]->DisplayedColumns.assign(names.begin(), names.begin() + static_cast<long>(shown));
            pages[page]->AvailableColumns.assign(names.begin() + static_cast<long>(shown), names.end());
        }
        // The pages work on their own copies, so leaving the sheet without OK changes no setting.
        if (RunModal(sheet) != CDialog::kIdOk) {
            return true;
        }
        general.SaveToSettings(TNSSettings());
        ApplyGridFont();
        const int dataType = TNSSettings().dataType.Get();
        for (int page = 0; page < 3; ++page) {
            const sTNSColumnKeys keys = *ColumnKeysOf(TNSSettings(), page == 0 ? 0 : page == 1 ? 1 : 2);
            std::vector<std::string> all = pages[page]->DisplayedColumns;
            // Puts the list back in the form it was read in, displayed names first. The count
            // stored below marks where the hidden ones begin, so the two must be written together.
            all.insert(all.end(), pages[page]->AvailableColumns.begin(), pages[page]->AvailableColumns.end());
            std::string list;
            for (size_t i = 0; i < all.size(); ++i) {
                list += (i == 0 ? "" : ",") + all[i];
            }
            keys.list->Set(list);
            keys.count->Set(static_cast<int>(pages[page]->DisplayedColumns.size()));
            std::vector<int>& map = *MapOfDataType(page == 0 ? 0 : page == 1 ? 1 : 2);
            // Slots past the displayed columns keep 0. ApplyColumnLayout copies as many entries as
            // are shown, so these zeros are not used.
            map.assign(static_cast<size_t>(keys.mapSize), 0);
            bool news = false;
            for (size_t i = 0; i < pages[page]->DisplayedColumns.size() && i < map.size(); ++i) {
                map[i] = PageColumnId(page, pages[page]->DisplayedColumns[i]);
                news = news || pages[page]->DisplayedColumns[i] == "Zuvu";
            }
            // The loop runs over all three pages, but the flag belongs to the data type on view,
            // so the other pages must not overwrite it.
            if ((page == 0 && dataType == 0) || (page == 1 && dataType == 1) ||
                (page == 2 && dataType >= 2 && IsDataType(dataType))) {
                m_newsColumn = news;
            }
        }
        // Reads the counts and maps written in the loop, so it has to follow it.
        ApplyColumnLayout();
        // The row heights are fitted again because ApplyGridFont may have changed the font.
        m_grid->AutoSizeRows();
        return true;
    });
}

void CTimeAndSalesFormView::OnFilter()
{
    // The context menu goes by m_filterOn, so it is first brought in line with the stored setting.
    m_filterOn = TNSSettings().filterOn.Get();
    if (m_grid->GetRowCount() == 0) {
        m_frame.MessageBox("List is empty", m_frame.BoxCaption(), mb::kOk);
        return;
    }
    if (TNSSettings().filterOn.Get()) {
        // The filter button toggles: the reload drops the filter.
        TNSSettings().filterOn.Set(false);
        LoadSymbol();
        return;
    }
    CTNSHistRequest& store = m_frame.Store();
    CFilterSearchDlg dialog;
    if (const std::optional<sTNSColumnKeys> keys = ColumnKeysOf(TNSSettings(), TNSSettings().dataType.Get())) {
        dialog.FilterColumns = keys->list->Items();
    }
    {
        // The last conditions are copied into the dialog, which starts from them and runs without
        // the store's lock being held.
        std::lock_guard lock(store.Lock());
        dialog.ConditionColumns = store.filterColumns;
        dialog.ConditionOperators = store.filterOperators;
        dialog.ConditionValues = store.filterValues;
        dialog.MatchAll = store.matchAll ? 1 : 0;
    }
    // OK without a single condition is treated like Cancel and leaves the records unfiltered.
    if (RunModal(dialog) != CDialog::kIdOk || dialog.ConditionColumns.empty()) {
        return;
    }
    CWaitCursor wait;
    m_filterOn = true;
    {
        std::lock_guard lock(store.Lock());
        store.filterActive = true;
        store.filterColumns = dialog.ConditionColumns;
        store.filterOperators = dialog.ConditionOperators;
        // Operators and values are brought to one entry per condition: with 3 columns and 2
        // operators the third operator becomes -1, and a missing value becomes an empty text.
        store.filterOperators.resize(dialog.ConditionColumns.size(), -1);
        store.filterValues = dialog.ConditionValues;
        store.filterValues.resize(dialog.ConditionColumns.size());
        store.matchAll = dialog.MatchAll != 0;
    }
    // The grid is cut to its header before the filter runs, so it does not ask for rows that the
    // filter has removed. Afterwards it gets one row per remaining record plus the header.
    m_grid->SetRowCount(1);
    store.ApplyFilter();
    m_grid->SetRowCount(store.GetRecordCount() + 1);
    // With this set, the next use of the filter command removes the filter instead of opening the
    // dialog.
    TNSSettings().filterOn.Set(true);
}

void CTimeAndSalesFormView::OnUndoFilter() { LoadSymbol(); }

void CTimeAndSalesFormView::ShowContextMenu(const QPoint& global)
{
    CMenu menu;
    menu.AppendItem("&Settings...", ID_MENU_SETTINGS);
    menu.AppendItem("&Autosize Columns", ID_MENU_AUTOSIZE);
    menu.AppendItem("Filter...", ID_MENU_FILTER);
    menu.AppendItem("Undo Filtering", ID_MENU_UNDO_FILTER);
    menu.AppendItem("&Print...", ID_MENU_PRINT);
    menu.AppendItem("Save to &File...", ID_MENU_SAVE);
    // Filter and Undo Filtering exclude each other, so one of the two is greyed: the undo while
    // nothing is filtered, the filter while one is on.
    menu.EnableItem(m_filterOn ? ID_MENU_FILTER : ID_MENU_UNDO_FILTER, false);
    QMenu* popup = BuildQMenu(menu, this, [this](uint32_t id) {
        switch (id) {
        case ID_MENU_SETTINGS:
            // Goes through the frame's handler and not straight to this view's OnSettings.
            m_frame.OnSettings();
            break;
        case ID_MENU_AUTOSIZE:
            OnAutosizeColumns();
            break;
        case ID_MENU_FILTER:
            OnFilter();
            break;
        case ID_MENU_UNDO_FILTER:
            OnUndoFilter();
            break;
        case ID_MENU_PRINT:
            OnPrintGrid();
            break;
        case ID_MENU_SAVE:
            ExportToFile();
            break;
        default:
            break;
        }
    });
    // popup() returns at once while the menu is still open, so the menu has to outlive this method
    // and delete itself when it closes.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->popup(global);
}

void CTimeAndSalesFormView::contextMenuEvent(QContextMenuEvent* event) { ShowContextMenu(event->globalPos()); }

void CTimeAndSalesFormView::OnPrintGrid()
{
    CPrintDialog dialog(false, this);
    if (dialog.DoModal() != CCommonDialog::kOk) {
        return;
    }
    CWaitCursor wait;
    m_grid->EnablePrintWYSIWYG(true);
    m_grid->PrintScale = 1.0;
    m_grid->SetPrintTitle("TimeAndSales");
    m_grid->Print(dialog.GetChoice());
}

void CTimeAndSalesFormView::ExportToFile()
{
    // Fewer than two rows means that there is nothing below the header.
    if (m_grid->GetRowCount() < 2) {
        m_frame.MessageBox("List is empty", m_frame.BoxCaption(), mb::kOk);
        return;
    }
    CCSVOptionsDlg options(this);
    if (RunModal(options) != CDialog::kIdOk) {
        return;
    }
    // The dialog answers in numbers: Delimiter 1 is a tab and other values a comma, while
    // WriteMode 0 appends and other values replace.
    const bool tab = options.Delimiter == 1;
    const bool append = options.WriteMode == 0;
    CFileDialog save(false, tab ? "txt" : "csv", tab ? "TS.txt" : "TS.csv",
                     tab ? "Text files (*.txt)|*.txt|Comma Delimited files (*.csv)|*.csv||"
                         : "Comma Delimited files (*.csv)|*.csv|Text files (*.txt)|*.txt||",
                     this);
    save.SetTitle(tab ? "Where do you want tab delimited file saved ?"
                      : "Where do you want comma delimited file saved ?");
    if (save.DoModal() != CCommonDialog::kOk) {
        return;
    }
    sDelimitedExport request;
    request.path = save.GetPathName();
    request.append = append;
    request.delimiter = tab ? '\t' : ',';
    const int columns = m_grid->GetColumnCount();
    const std::optional<sTNSColumnKeys> keys = ColumnKeysOf(TNSSettings(), TNSSettings().dataType.Get());
    if (options.IncludeColumnNames != 0 && keys) {
        const std::vector<std::string> names = keys->list->Items();
        // The stored list begins with the shown columns in grid order, so its first names match
        // the cells written below them. The second bound covers a list shorter than the grid's
        // column count.
        for (int c = 0; c < columns && static_cast<size_t>(c) < names.size(); ++c) {
            request.header.push_back(names[static_cast<size_t>(c)]);
        }
    }
    request.rows = m_grid->GetRowCount() - 1;
    // The writer counts rows from 0 and the grid's records start at row 1, hence the + 1. Going
    // through FillCell gives the file the same texts and order as the grid, newest record first.
    request.cells = [this, columns](int row, std::vector<std::string>& cells) {
        for (int c = 0; c < columns; ++c) {
            std::string text;
            uint32_t background = 0xFFFFFF;
            uint32_t foreground = 0;
            bool header = false;
            FillCell(row + 1, c, text, background, foreground, header);
            cells.push_back(std::move(text));
        }
    };
    // Appending needs a file that is there (the dialog's rule for append).
    std::error_code ignored;
    // Appending to a missing file reports ENOENT without calling the writer. This form of exists()
    // does not throw; if the check itself fails it returns false, which counts as missing too.
    const int code = append && !std::filesystem::exists(request.path, ignored) ? ENOENT : WriteDelimitedFile(request);
    if (code != 0) {
        m_frame.MessageBox(fmt::format("Could not create Comma Delimited file. Error Code: {}", code),
                           m_frame.BoxCaption(), mb::kOk);
        return;
    }
    m_frame.SetStatusText("Delimited file saved", ID_STATUS_MAIN);
}

} // namespace tw::tns
