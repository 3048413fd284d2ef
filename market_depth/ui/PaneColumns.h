// The column widths of a depth pane's list: the layout kept in the registry
// (order and width per display position, under the view's own key), the
// widths a first run starts from, and the "Auto size columns" command.
//
// A column whose width nobody chose (no stored width, or the stored width is
// the caption width a first run gives) is widened, never narrowed, to the
// texts it shows in view, from a symbol's first screen on, so no value is
// cut. A width the user set, by dragging a header edge or kept from an
// earlier run, is never changed by that. Which columns are still the
// program's is kept by the frame window for its whole life, so panes built
// again (the settings sheet, a pane toggle) go on from where the last ones
// left. UI thread only; the list and model must outlive the object.
#pragma once

#include "platform/ui/ColumnFit.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <set>
#include <string>
#include <vector>

class QTableView;
class QWidget;

namespace tw::market_depth {

class CPaneModel;
class CProgramColumns;

class CPaneColumns {
public:
    // window: the frame window that keeps which columns are the program's
    // (null: this object alone keeps it).
    CPaneColumns(const char* viewName, QTableView& list, CPaneModel& model, QWidget* window);
    ~CPaneColumns();
    CPaneColumns(const CPaneColumns&) = delete;
    CPaneColumns& operator=(const CPaneColumns&) = delete;

    // Reads the stored order and widths; columns without a stored width get
    // their caption's ("..." included).
    void RestoreLayout();
    // Writes the order and widths of every display position.
    void SaveLayout() const;
    // A text a cell in view shows (the pane's refresh hands over each):
    // a column of the program's too narrow for it is widened. True when it
    // was (the columns after it moved).
    bool Shown(int row, int column, const std::string& text);
    // The "Auto size columns" command: every column to the widest text of
    // the rows in view plus 15 pixels on each side; without rows, to its
    // caption.
    void AutoSize();
    // How many texts were handed to Shown since the pane was built.
    long long ShownCount() const { return m_shownCount; }
    // The columns whose width is still the program's.
    const std::set<int>& ProgramColumns() const { return m_fit.Program(); }

private:
    int CaptionWidth(int column) const;
    void SetWidth(int column, int width);
    void UserResized(int column);

    std::string m_viewName;
    QTableView& m_list;
    CPaneModel& m_model;
    QPointer<CProgramColumns> m_memory; // the window's record of the program's columns, or null
    CColumnFit m_fit; // the program's columns, the longest texts, widths set here
    long long m_shownCount = 0;
    QMetaObject::Connection m_resized;
};

// Which columns of each view still have the program's width, kept by a
// frame window for its whole life.
class CProgramColumns final : public QObject {
public:
    static CProgramColumns& Of(QWidget& window);
    // Null when no pane of the view was built yet in the window's life.
    const std::set<int>* Find(const std::string& view) const;
    void Set(const std::string& view, const std::set<int>& columns) { m_views[view] = columns; }
    // The user set the column's width.
    void Forget(const std::string& view, int column);

private:
    explicit CProgramColumns(QObject* parent);
    std::map<std::string, std::set<int>> m_views;
};

} // namespace tw::market_depth
