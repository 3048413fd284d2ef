// The market scans window: CGridView shows the document's ranked rows in a
// virtual grid (row numbers, 16 of the 34 columns) and runs the export and
// printing; CScansMainFrame is the frame the program runs: the logic of
// CMainFrame with the "Scans" ribbon, the view and the commands built in
// its creation.
//
// The view is a child of the frame window and goes with it; the frame keeps
// a guarded pointer. UI thread only.
#pragma once

#include "scans/engine/MainFrame.h"

#include <QPointer>
#include <QWidget>

namespace tw {
class CKorvexFrameWnd;
class CKorvexGridCtrl;
class CRibbonElement;
struct NMHDR;
}

namespace tw::scans {

class CGridView : public QWidget, public IScanViews {
public:
    static constexpr int kGridRows = kMaxScanRows + 1;
    static constexpr int kGridColumns = static_cast<int>(kDisplayOrder.size()) + 1;

    CGridView(CMainFrame& frame, QWidget* parent = nullptr);
    ~CGridView() override;

    void OnUpdate(int hint, const std::string& symbol) override;
    CKorvexGridCtrl* Grid() const { return m_grid; }
    // Header and cells measured, then repainted.
    void AutoSizeColumns();
    // "Save As": the CSV options, the file, the records written.
    void Export();
    // Through the print dialog, or (direct) to the default printer.
    void Print(bool direct = false);
    // The printout in the preview window; nothing without a display.
    void PrintPreview();
    bool PreviewShown() const { return m_previewShown; }
    void ShowContextMenu(const QPoint& global);
    // The heading of the column the document's rows are ordered by shows
    // the direction.
    void ShowSortColumn();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    intptr_t OnNotify(NMHDR& header);

    CMainFrame& m_frame;
    CKorvexGridCtrl* m_grid = nullptr;
    bool m_previewShown = false;
};

class CScansMainFrame final : public CMainFrame, private IScansUi {
public:
    using CMainFrame::CMainFrame;
    ~CScansMainFrame() override;
    int OnCreate() override;
    CGridView* View() const { return m_view.data(); }

private:
    void FillCombo(uint32_t id, const std::vector<std::string>& items, const std::string& selected) override;
    void SelectComboItem(uint32_t id, const std::string& text) override;
    void SetEditText(uint32_t id, const std::string& text) override;
    void ShowValueEdits(int n, int count) override;
    void ShowNote(bool shown) override;
    void SelectedRows(int& first, int& last) const override;
    void CloseProgram() override;
    void SortChanged() override;

    void BuildRibbon();
    void AddCommands();
    std::string ElementText(uint32_t id) const;

    QPointer<CGridView> m_view;
    CKorvexFrameWnd* m_window = nullptr;
    // The two blank labels before each criterion's "and" edit.
    CRibbonElement* m_spacers[3][2] = {};
};

} // namespace tw::scans
