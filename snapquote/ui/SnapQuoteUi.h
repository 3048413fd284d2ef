// The snapshot quote window: CSnapQuoteFormView shows the frame's sheet in a
// 41 by 4 grid (the name and options rows run across the value columns),
// with the fonts and colours of the settings and the context menu;
// CSnapQuoteColorsDlg picks the four colours; CSnapQuoteMainFrame is the
// frame the program runs: the logic of CMainFrame with the ribbon, the view
// and the commands built in its creation.
//
// The view is a child of the frame window and goes with it; the frame keeps
// a guarded pointer. UI thread only.
#pragma once

#include "platform/ui/UiDialog.h"
#include "snapquote/engine/MainFrame.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <array>

namespace tw {
class CKorvexFrameWnd;
class CKorvexGridCtrl;
}

namespace tw::snapquote {

class CSnapQuoteFormView : public QWidget {
public:
    static constexpr int kGridId = 233;

    CSnapQuoteFormView(CMainFrame& frame, QWidget* parent = nullptr);
    ~CSnapQuoteFormView() override;

    // Rows, columns, fonts, colours, captions, the spanned rows, the layout.
    void OnInitialUpdate();
    // The grid's fonts from the settings: bold captions, normal values.
    void ApplyFont();
    // The grid fills the view; the value columns share what is left.
    void Layout();
    CKorvexGridCtrl* Grid() const { return m_grid; }

    // The commands the view runs (the frame offers them here first).
    void OnColors();
    void OnFont();
    void OnPrint();
    void ShowContextMenu(const QPoint& global);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The name and options rows: their value runs from column 1 across the
    // columns after it.
    static bool IsSpannedRow(int row) { return row == 0 || row == kRows - 1; }
    void CopyCell(int row, int column);
    // The insides of the cells CopyCell changed, repainted as one region.
    void RepaintChanged();

    // The value columns changed since the last repaint, one bit a column,
    // by row.
    std::array<uint8_t, kRows> m_changed{};
    bool m_anyChanged = false;
    // The rectangles of a repaint, kept for their room.
    std::array<QRect, kRows * kColumns> m_rects;

    CMainFrame& m_frame;
    CKorvexGridCtrl* m_grid = nullptr;
};

// "Snap Quote Colors": four swatches; a double click on one opens the colour
// chooser on it.
class CSnapQuoteColorsDlg : public CUiDialog {
public:
    static constexpr int kBackSwatch = 229, kForeSwatch = 230, kUpSwatch = 231, kDownSwatch = 232;
    static constexpr int kOk = 1, kCancel = 2;

    CSnapQuoteColorsDlg(const sSnapColors& colors, QWidget* parent = nullptr);
    const sSnapColors& Colors() const { return m_colors; }
    // What a double click on the swatch does.
    void ChooseColor(int swatchId);

private:
    uint32_t& ColorOf(int swatchId);

    sSnapColors m_colors;
};

class CSnapQuoteMainFrame final : public CMainFrame, private ISnapQuoteUi {
public:
    using CMainFrame::CMainFrame;
    ~CSnapQuoteMainFrame() override;
    int OnCreate() override;
    CSnapQuoteFormView* View() const { return m_view.data(); }

private:
    void ShowExchange(const std::string& text) override;
    void RepaintGrid() override;
    void BuildRibbon(CKorvexFrameWnd& window);
    void AddCommands(CKorvexFrameWnd& window);

    QPointer<CSnapQuoteFormView> m_view;
    CKorvexFrameWnd* m_window = nullptr;
};

} // namespace tw::snapquote
