// CFrameWndEx: a program's main window. It carries a ribbon (Ribbon.h) and
// a status bar with panes by id, routes commands by id to the handlers the
// window registered, asks update handlers whether a command is enabled,
// checked or chosen (they are run for every ribbon element after each
// command and on a short idle timer, as the platform does when idle), keeps
// its placement (normal rectangle, maximized, minimized, topmost), runs
// window timers by id, and has a window handle (WndHandle.h) through which
// messages posted or sent to it reach WindowProc. The system menu is a
// CMenu the program may extend; choosing an item calls OnSysCommand.
//
// Derived windows override WindowProc, OnTimer, OnSysCommand and OnClose as
// the platform's window would. UI thread only; the window owns its ribbon,
// status bar and timers.
#pragma once

#include "platform/ui/Menu.h"
#include "platform/ui/Ribbon.h"
#include "platform/ui/WndHandle.h"

#include <QColor>
#include <QFont>
#include <QMainWindow>
#include <QRect>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

class QLabel;
class QPaintDevice;
class QPainter;
class QTimer;
class QToolButton;

namespace tw {

// What an update handler sets for one command.
class CCmdUI {
public:
    explicit CCmdUI(uint32_t id) : m_nID(id) {}
    void Enable(bool enabled = true) { m_enabled = enabled; }
    void SetCheck(int check = 1) { m_checked = check != 0; }
    void SetRadio(bool on = true) { m_checked = on; }
    void SetText(const std::string& text) { m_text = text; m_textSet = true; }

    uint32_t m_nID;
    bool m_enabled = true;
    bool m_checked = false;
    bool m_textSet = false;
    std::string m_text;
};

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOW = 5;
constexpr int SW_RESTORE = 9;

struct sWindowPlacement {
    int showCmd = SW_SHOWNORMAL;
    QRect normalPosition; // the restored rectangle, frame included
};

// WM_COMMAND reaches WindowProc for a posted or sent command (wParam: id).
constexpr uint32_t WM_COMMAND = 0x0111;
constexpr uint32_t WM_SYSCOMMAND = 0x0112;
constexpr uint32_t WM_CLOSE = 0x0010;

class CFrameWndEx : public QMainWindow {
public:
    using CommandHandler = std::function<void(uint32_t id)>;
    using UpdateHandler = std::function<void(CCmdUI& ui)>;

    explicit CFrameWndEx(QWidget* parent = nullptr);
    ~CFrameWndEx() override;

    HWND GetSafeHwnd() const { return m_hwnd; }

    // The ribbon and the status bar, made on first use.
    CRibbonBar& Ribbon();
    bool HasRibbon() const { return m_ribbon != nullptr; }
    // Status panes left to right; id 0 is the information text at the left.
    void AddStatusPane(uint32_t id, const std::string& text, const std::string& sizingText);
    bool HasStatusPane(uint32_t id) const;
    bool SetPaneText(uint32_t id, const std::string& text);
    std::string GetPaneText(uint32_t id) const;
    // The text a pane was sized for; widening it widens the pane.
    std::string GetPaneSizingText(uint32_t id) const;
    void SetPaneSizingText(uint32_t id, const std::string& text);
    void RecalcStatusLayout();

    // How the status panes draw a plain text (one line, no rich text, only
    // characters their font has) cheaper than laying it out at every paint:
    // elided gives text cut to width with an ellipsis at its end as
    // QFontMetrics(font, device).elidedText does, draw draws text into rect
    // as QPainter::drawText(rect, flags, text) does in font and the
    // painter's pen. When back is valid, every pixel of bounds that dc can
    // draw on (a pane's painter is clipped to the pane) is already that
    // opaque colour, which draw may count on where the text's pixels all
    // lie within bounds. Both must give the pixels Qt's would. Without
    // them (the default) a pane lays its text out each time; any other text
    // always is. advance, when given, measures a pane's new text (any text)
    // as QFontMetrics(font, device).horizontalAdvance(text) does: the
    // pane's size and whether its text is cut follow from that width.
    // fillAndDraw, when given, does dc.fillRect(cell, back) and then draw
    // on that fill in one go (back opaque, cell holding every pixel of the
    // pane): a pane that paints its own background for a new text asks for
    // it in place of the fill and the draw.
    struct sPlainTextPainter {
        using Elided = std::function<QString(const QString& text, const QFont& font, QPaintDevice* device, int width)>;
        using Draw = std::function<void(QPainter& dc, const QRect& rect, int flags, const QString& text,
                                        const QFont& font, const QColor& back, const QRect& bounds)>;
        using Advance = std::function<int(const QString& text, const QFont& font, QPaintDevice* device)>;
        using FillAndDraw = std::function<void(QPainter& dc, const QRect& cell, const QRect& rect, int flags,
                                               const QString& text, const QFont& font, const QColor& back)>;
        sPlainTextPainter() = default;
        sPlainTextPainter(Elided cut, Draw put, Advance measure = {}, FillAndDraw fillPut = {})
            : elided(std::move(cut)), draw(std::move(put)), advance(std::move(measure)), fillAndDraw(std::move(fillPut))
        {
        }
        Elided elided;
        Draw draw;
        Advance advance;
        FillAndDraw fillAndDraw;
    };
    void SetStatusTextPainter(const sPlainTextPainter& painter);

    void SetTitle(const std::string& title);
    std::string GetTitle() const;

    // Command routing. Registering an id again replaces its handler.
    void AddCommand(uint32_t id, CommandHandler handler);
    void AddCommandRange(uint32_t first, uint32_t last, CommandHandler handler);
    void AddUpdateHandler(uint32_t id, UpdateHandler handler);
    void AddUpdateRange(uint32_t first, uint32_t last, UpdateHandler handler);
    // Runs the command's handler; false when none has it.
    bool OnCommand(uint32_t id);
    // The state the update handler gives the command (enabled when none).
    CCmdUI QueryCommandUI(uint32_t id);
    // Applies every update handler to the ribbon elements of its id.
    void UpdateCommandUI();

    // Placement.
    sWindowPlacement GetWindowPlacement() const;
    // Moves and sizes the window (frame rectangle); topmost keeps it above others.
    void SetWindowPos(bool topmost, int left, int top, int width, int height);
    bool IsTopmost() const;
    void SetTopmost(bool topmost);
    void ShowWindow(int command);

    // Window timers: OnTimer(id) every period; setting an id again replaces it.
    void SetTimer(uintptr_t id, std::chrono::milliseconds period);
    void KillTimer(uintptr_t id);
    bool HasTimer(uintptr_t id) const { return m_timers.count(id) != 0; }

    // The system menu (window menu) the program may add items to.
    CMenu& GetSystemMenu() { return m_systemMenu; }
    // Shows the system menu at the cursor.
    void ShowSystemMenu();

    // Draws the window into a PNG file.
    bool SaveImage(const std::string& path);

    // Messages through the window handle: WM_COMMAND runs OnCommand,
    // WM_SYSCOMMAND OnSysCommand, WM_CLOSE closes; anything else 0.
    virtual LRESULT WindowProc(uint32_t message, WPARAM wParam, LPARAM lParam);

protected:
    virtual void OnTimer(uintptr_t id);
    virtual void OnSysCommand(uint32_t id);
    // Asked before the window closes; false keeps it open.
    virtual bool OnClose() { return true; }

    void closeEvent(QCloseEvent* event) override;

private:
    struct sPane {
        QLabel* label = nullptr;
        std::string sizingText;
    };

    HWND m_hwnd = 0;
    CRibbonBar* m_ribbon = nullptr;
    QToolButton* m_systemMenuButton = nullptr; // made with the ribbon
    std::map<uint32_t, sPane> m_panes;
    sPlainTextPainter m_textPainter;
    std::map<uint32_t, CommandHandler> m_commands;
    std::map<uint32_t, UpdateHandler> m_updates;
    std::map<uintptr_t, QTimer*> m_timers;
    QTimer* m_idle = nullptr;
    CMenu m_systemMenu;
    bool m_topmost = false;
};

} // namespace tw
