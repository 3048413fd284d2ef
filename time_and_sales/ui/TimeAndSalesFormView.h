// CTimeAndSalesFormView: the program's one view - a grid in virtual mode
// that shows the history store newest first, one row per tick or bar under
// one header row. It decides what is requested for "CurrentSymbol" (kind,
// counts, dates, times, filter times), hands it to the store, asks the
// frame to send the request, reports progress on a 250 ms timer, answers
// the grid's cell requests from the store, and carries the view's commands:
// the settings sheet, column set-up, search filter, export and printing.
//
// A new load replaces one still running. Dialogs run through RunModal (a
// test answers them there); message boxes go through the frame. The frame
// must outlive the view. UI thread only.
#pragma once

#include "time_and_sales/engine/MainFrame.h"
#include "time_and_sales/engine/TNSRequestPlan.h"

#include <QWidget>

#include <functional>
#include <vector>

class QTimer;

namespace tw {
class CDialog;
class CKorvexGridCtrl;
struct NMHDR;
}

namespace tw::tns {

class CTimeAndSalesFormView : public QWidget, public ITNSView {
public:
    explicit CTimeAndSalesFormView(CMainFrame& frame, QWidget* parent = nullptr);
    ~CTimeAndSalesFormView() override;

    void OnInitialUpdate();

    // ITNSView
    void LoadSymbol() override;
    void SelectRecentRequestType() override;
    void BuildColumnMap() override;
    void OnSettings() override;
    void OnPrintGrid() override;
    void ExportToFile() override;
    void OnFilter() override;
    void OnAutosizeColumns() override;
    void Repaint() override;
    void OnLookupLost() override;
    void OnLevel1Line() override;

    void RequestHistory();
    void OnUndoFilter();
    void ApplyColumnLayout();
    // True when the data type's widths are the user's (they differ from
    // the program's defaults): they are then never auto-sized but by the
    // user's own command.
    bool UsersWidths() const;
    // Writes the grid's column widths to the data type's width list.
    void StoreColumnWidths();
    void ApplyGridFont();
    // One progress step (the 250 ms timer's). The timer runs while a reply
    // loads, while rows wait to be shown or the feed is down, and stops on
    // a tick that finds nothing new; a Level1 line starts it again.
    void OnTimer();
    // The text and colours of a grid cell as the grid shows it.
    void FillCell(int row, int col, std::string& text, uint32_t& background, uint32_t& foreground, bool& header);
    // The context menu's items with their states.
    void ShowContextMenu(const QPoint& global);

    CKorvexGridCtrl& Grid() { return *m_grid; }
    bool IsLoading() const { return m_loading; }
    bool FilterOn() const { return m_filterOn; }
    bool NewsColumn() const { return m_newsColumn; }

    // Runs a dialog modally and returns its result (DoModal by default).
    std::function<int(CDialog& dialog)> RunModal;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    intptr_t OnNotify(NMHDR& header);
    void OnLoadComplete();
    // The grid follows the store's records at the top of the view: a row
    // for each record, newest first. Records added at the end since the
    // last time come in at the top and move the rows painted down with
    // their pixels; rows of replaced records in view are painted again;
    // anything else lays every row out anew.
    void FollowRecords();
    // The column map of a data type; none for a data type outside 0-4.
    std::vector<int>* MapOfDataType(int dataType);

    CMainFrame& m_frame;
    CKorvexGridCtrl* m_grid = nullptr;
    QTimer* m_timer = nullptr;
    std::vector<int> m_tickMap;
    std::vector<int> m_minuteMap;
    std::vector<int> m_historyMap;
    bool m_loading = false;
    bool m_replyEnded = false;     // the store's reply has ended (its notices say so)
    bool m_changesPending = false; // records changed since the grid last followed them
    std::string m_progressText;    // the progress text shown last
    TNSPerTypeArray m_perType;
    bool m_filterOn = false;
    bool m_newsColumn = false;
    int m_previousScroll = 0;
};

} // namespace tw::tns
