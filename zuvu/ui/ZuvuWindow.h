// The news window: the ribbon's "Display Options" and "Edit" panels, the
// three views in their splitters (tree left, list top right, story below
// it), the context menus of the tree and the list, the pane switch of Tab
// and clicks, the font, the stored placement with its "Always On Top" item,
// the alert windows, and the commands: search, filters, settings, save,
// print, font, premium symbol, bookmark, e-mail and removal.
// CZuvuMainFrame is the frame the program runs: the logic of CMainFrame
// with this window built in its creation.
//
// The views are children of the frame window and go with it; the UI object
// keeps guarded pointers to them. UI thread only.
#pragma once

#include "platform/ui/ImageList.h"
#include "platform/ui/Menu.h"
#include "zuvu/engine/MainFrame.h"
#include "zuvu/ui/ZuvuViews.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace tw {
class CKorvexFrameWnd;
class CSplitterWnd;
} // namespace tw

namespace tw::zuvu {

// Command ids of the news window.
namespace cmd {
inline constexpr uint32_t kEditFilter = 32781;
inline constexpr uint32_t kPremiumSymbol = 32783;
inline constexpr uint32_t kTreeBookmark = 32784;
inline constexpr uint32_t kTreeRemoveBookmark = 32785;
inline constexpr uint32_t kSearchMenu = 32788;
inline constexpr uint32_t kSettingsMenu = 32790;
inline constexpr uint32_t kTreeEmail = 32791;
inline constexpr uint32_t kListBookmark = 32792;
inline constexpr uint32_t kListEmail = 32793;
inline constexpr uint32_t kListRemoveBookmark = 32794;
inline constexpr uint32_t kDeleteFilter = 32798;
inline constexpr uint32_t kSettings = 32799;
inline constexpr uint32_t kSave = 32808;
inline constexpr uint32_t kPrint = 32809;
inline constexpr uint32_t kSetFont = 32811;
inline constexpr uint32_t kFilters = 32812;
inline constexpr uint32_t kSearchBySymbol = 32814;
inline constexpr uint32_t kAlwaysOnTop = 10101;
} // namespace cmd

class CZuvuUi final : public QObject, public IZuvuWindow, public CZuvuHub {
public:
    CZuvuUi(CMainFrame& frame, CKorvexFrameWnd& window);
    ~CZuvuUi() override;

    // --- IZuvuWindow ---
    void UpdateAllViews(const CCommunicationObject& hint) override { SendHint(nullptr, hint); }
    int AskPremiumSymbol(std::string& symbol) override;
    int RunSearchDialog(std::string& symbols, std::string& dates) override;
    void ShowAlertWindow(const std::string& title, const std::string& text) override;
    int TreeWidth() const override;
    int ListHeight() const override;

    // --- CZuvuHub ---
    CZuvuDoc& Doc() override { return m_frame.Document(); }
    void SendHint(const void* sender, const CCommunicationObject& hint) override;
    void SetContextTarget(ContextTarget target) override { m_contextTarget = target; }
    void PostTab(int lParam) override;
    int Box(const std::string& text, unsigned type) override;
    QWidget* DialogParent() override;
    std::string LookupSymbol() override;
    void ShowContextMenu(const QPoint& global) override;

    // The context menu the last right press asks for (empty: none).
    CMenu BuildContextMenu();
    // The pane switch itself (what the posted message does).
    void OnTabMessage(int lParam);
    // 1 the list is the active pane, 2 the tree.
    int ActivePane() const { return m_activePane; }
    bool RunCommand(uint32_t id);
    void OnSysCommand(uint32_t id);
    void OnClose();

    CZuvuTreeView* Tree() const { return m_tree; }
    CZuvuListView* List() const { return m_list; }
    CZuvuHtmlView* Story() const { return m_story; }
    const sZuvuFont& Font() const { return m_font; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildRibbon();
    void BuildPanes();
    void ApplyFont();
    void ApplyWindowConfig();
    void OnSaveStory();
    void OnFilters();
    void OnSettings();
    void OnSetFont();
    void OnPremiumSymbol();
    void OnPrint();
    void DeleteSelectedFilter();

    CMainFrame& m_frame;
    CKorvexFrameWnd& m_window;
    QPointer<QObject> m_windowAlive; // the window may go before this object
    CImageList m_treeImages;
    CImageList m_listImages;
    QPointer<CSplitterWnd> m_outer;
    QPointer<CSplitterWnd> m_inner;
    QPointer<CZuvuTreeView> m_tree;
    QPointer<CZuvuListView> m_list;
    QPointer<CZuvuHtmlView> m_story;
    sZuvuFont m_font;
    ContextTarget m_contextTarget = ContextTarget::kNobody;
    int m_activePane = 1;
    bool m_alwaysOnTop = false;
    bool m_closed = false;
    // No list height was ever stored: the list gets at least half the
    // height at every size, until the user moves the split.
    bool m_listHalfPending = false;
    uint32_t m_tabMessage = 0;
};

class CZuvuMainFrame final : public CMainFrame {
public:
    using CMainFrame::CMainFrame;
    ~CZuvuMainFrame() override;
    int OnCreate() override;
    void OnSysCommand(uint32_t id) override;
    CZuvuUi* Ui() const { return m_ui.get(); }

private:
    std::unique_ptr<CZuvuUi> m_ui;
};

} // namespace tw::zuvu
