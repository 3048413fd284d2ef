// CKorvexFrameWnd: the window of a display program's main frame. It gives
// the frame's logic (CKorvexMainFrame) its status bar, ribbon, title,
// placement and message boxes, and routes the framework's commands to it:
// help/about, the eight application links, the look commands. Closing the
// window stores its placement under the program's key (so the next start
// comes back where it was) and, for the program's main window, asks the
// thread's event loop to quit.
//
// The logic object must outlive the window. UI thread only.
#pragma once

#include "client_framework/KorvexFrameWindow.h"
#include "platform/ui/FrameWnd.h"

#include <QPointer>

namespace tw {

class CKorvexMainFrame;

class CKorvexFrameWnd : public CFrameWndEx, public IKorvexFrameWindow {
public:
    explicit CKorvexFrameWnd(CKorvexMainFrame& frame, QWidget* parent = nullptr);
    ~CKorvexFrameWnd() override;

    // Connects the logic to this window and runs its OnCreate: 0 or -1.
    int Create();
    CKorvexMainFrame& Frame() { return m_frame; }
    // Quit the event loop when the window closes (the program's main window).
    void SetQuitOnClose(bool quit) { m_quitOnClose = quit; }
    // Shows the window where the last run left it (maximised again when it
    // was), moved onto a screen that exists when its screen is gone; with
    // nothing stored, where it is.
    void ShowAtSavedPlacement();
    // Stores the window's placement under the program's key.
    void SavePlacement() const;

    bool CreateStatusBar() override;
    void AddStatusPane(uint32_t id, const std::string& text, const std::string& sizingText) override;
    bool HasStatusPane(uint32_t id) const override;
    std::string GetPaneSizingText(uint32_t id) const override;
    void SetPaneSizingText(uint32_t id, const std::string& text) override;
    void SetPaneText(uint32_t id, const std::string& text) override;
    void RecalcStatusLayout() override;
    void SetInformationText(const std::string& text) override;
    bool CreateRibbon(const std::string& homeCategory) override;
    bool HasRibbonCategory(const std::string& name) const override;
    bool AddLinksPanel(const std::string& category) override;
    void FocusSymbolBox() override;
    void SetTitle(const std::string& title) override;
    sFramePlacement GetPlacement() const override;
    void ApplyPlacement(int left, int top, int width, int height, bool maximize, bool minimize) override;
    int MessageBox(const std::string& text, const std::string& caption, unsigned type) override;
    // A banner across the bottom of the window's view ("staleMark"), over
    // whatever the view shows there, while the values are stale; it says
    // the words given (kStaleText when none), and stays across the bottom
    // of the view however the window is laid out or resized.
    void ShowValuesStale(bool stale, const std::string& words) override;
    bool ValuesShownStale() const override;
    static constexpr const char* kStaleText = "Not live: disconnected from Tidewell. The values shown are the last ones received.";
    bool HasSymbolBox() const override;
    std::vector<std::string> SymbolBoxItems() const override;
    void SetSymbolBoxItems(const std::vector<std::string>& items) override;
    void SetSymbolBoxText(const std::string& text) override;
    bool AddSymbolSearchPanel(const std::string& category) override;
    bool HasSearchEdit() const override;
    std::string SearchEditText() const override;
    bool RunSymbolSearchDialog(const std::string& seed, std::string& chosen) override;

protected:
    bool OnClose() override;
    void resizeEvent(QResizeEvent* event) override;
    // The view's own moves and resizes (the layout's, which come after the
    // window's resize) place the stale mark again.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void OnSysCommand(uint32_t id) override;

private:
    CRibbonElement* Element(uint32_t id) const;

    void PlaceStaleMark();

    CKorvexMainFrame& m_frame;
    bool m_quitOnClose = false;
    QLabel* m_staleMark = nullptr; // made at the first drop
    QPointer<QWidget> m_watchedView; // the view whose geometry the mark follows
};

} // namespace tw
