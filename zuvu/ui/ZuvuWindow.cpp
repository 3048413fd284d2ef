/*
 * Builds the contents of the news window and carries out its commands. Ribbon buttons,
 * accelerators and the popup menus lead to one command switch, which opens a dialog, calls a view
 * or asks the main frame. Hints go from the frame or a view to the tree, the list and the story in
 * that order. The constructor must finish the panes before the frame is given this object, and the
 * views may go before it, so they are held by guarded pointers. Alerts are separate windows that
 * own themselves and share one cascade for their places.
 */
#include "zuvu/ui/ZuvuWindow.h"

#include "platform/UserFile.h"


#include "client_framework/SettingsStore.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "client_framework/ui/RibbonAdders.h"
#include "platform/RegisteredMessage.h"
#include "platform/Registry.h"
#include "platform/ui/Accelerators.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/SplitterWnd.h"
#include "platform/ui/UiMessageBox.h"
#include "zuvu/engine/ZuvuGlobals.h"
#include "zuvu/ui/FilterDialog.h"
#include "zuvu/ui/ZuvuDialogs.h"
#include "zuvu/ui/ZuvuImages.h"

#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <vector>

#include <unistd.h>

namespace tw::zuvu {

namespace {

constexpr const char* kTabMessageName = "BREVAN_TAB_PUSHED_MASSAGE";

// The lowest byte is red, so 0x00336699 becomes red 0x99, green 0x66, blue 0x33. Reading it as a
// Qt RGB number would swap red and blue.
QColor ToQColor(uint32_t color)
{
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

QFont ToQFont(const sZuvuFont& font)
{
    QFont qfont(QString::fromStdString(font.FaceName));
    // A negative height gives its magnitude in pixels, a positive one is used as it is, and zero
    // becomes 13 because Qt refuses a pixel size of zero. So -16 and 16 both give 16.
    qfont.setPixelSize(font.Height < 0 ? -font.Height : (font.Height > 0 ? font.Height : 13));
    // Weights are reduced to two: 600 and above are bold, so 500 is shown as normal.
    qfont.setWeight(font.Weight >= 600 ? QFont::Bold : QFont::Normal);
    qfont.setItalic(font.Italic != 0);
    qfont.setUnderline(font.Underline != 0);
    qfont.setStrikeOut(font.StrikeOut != 0);
    return qfont;
}

// The alert window: modeless, above all windows, gone when dismissed.
class CFireFilterWindow : public CDialog {
public:
    static constexpr int kText = 1102;

    CFireFilterWindow(const std::string& title, const std::string& text)
    {
        SetCaption(title);
        // The window deletes itself once closed, so whoever creates it must neither delete it nor
        // keep a plain pointer to it.
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowFlag(Qt::WindowStaysOnTopHint);
        auto* layout = new QVBoxLayout(this);
        auto* edit = new QPlainTextEdit(QString::fromStdString(text), this);
        edit->setReadOnly(true);
        SetControl(kText, edit);
        layout->addWidget(edit);
        auto* buttons = new QHBoxLayout();
        buttons->addStretch();
        buttons->addWidget(MakeButton(kIdOk, "OK", true));
        layout->addLayout(buttons);
        // The size has to be set here, before the window is shown, because the cascade reads it to
        // work out the alert's place.
        resize(360, 160);
    }
    // OK, Return and Escape end it the way every dialog ends (the base's
    // OnOK and OnCancel); it is deleted then. Calling close() from them
    // instead re-entered the close that Escape and the window's close
    // button start, and Qt refused the inner one, so nothing closed.
};

// Alert windows open in a cascade: each new one at the first free step
// down and right of the screen's middle, so none lies exactly on another
// and each one's caption stays in sight; the steps wrap into further
// columns before they leave the screen's working area.
class CAlertCascade {
public:
    static constexpr int kStep = 28;
    static constexpr int kColumnStep = 2 * kStep;

    // Call this before the alert is shown, and show the alert before placing the next one: an
    // entry that is not visible loses its slot in the next call.
    void Place(QWidget& alert)
    {
        // Dismissed alerts go first. That frees their slots for reuse, and it leaves no null
        // pointer for the slot search below to follow.
        std::erase_if(m_open, [](const QPointer<QWidget>& w) { return w.isNull() || !w->isVisible(); });
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        // Before a window is shown its frame geometry may lack the frame, so the larger of both
        // sizes is taken in each direction.
        const QSize size = alert.frameGeometry().size().expandedTo(alert.size());
        // The start lies three steps (84 pixels) up and left of the centred place, but not outside
        // the area's corner. A 360 by 160 alert on an area of 1024 by 768 at the origin starts at
        // x = 332 - 84 = 248 and y = 304 - 84 = 220.
        const QPoint base(std::max(area.left(), area.left() + (area.width() - size.width()) / 2 - 3 * kStep),
                          std::max(area.top(), area.top() + (area.height() - size.height()) / 2 - 3 * kStep));
        // Counts the steps down that keep the alert's lower edge inside the area. In the same
        // example (767 - 160 - 220) / 28 + 1 gives 14 rows. The floor of one here and for the
        // columns keeps the divisions below from dividing by zero when the alert is larger than
        // the room.
        const int rows = std::max(1, (area.bottom() - size.height() - base.y()) / kStep + 1);
        const int columns = std::max(1, (area.right() - size.width() - base.x()) / kColumnStep + 1);
        // The first slot no open alert sits on.
        int slot = 0;
        // Finds the lowest free number: with slots 0, 1 and 2 open and 1 dismissed, the next alert
        // gets 1. The loop ends because n open alerts can hold no more than n slots.
        while (std::any_of(m_open.begin(), m_open.end(), [&](const QPointer<QWidget>& w) {
            return w->property(kSlotProperty).toInt() == slot;
        })) {
            ++slot;
        }
        // With 14 rows, slot 15 is row 1 of column 1, which lies 28 + 56 = 84 pixels right of the
        // start and 28 below it.
        const int row = slot % rows;
        const int column = (slot / rows) % columns;
        alert.move(base.x() + row * kStep + column * kColumnStep, base.y() + row * kStep);
        // The slot travels with the widget as a dynamic property, so it disappears together with
        // the alert and needs no table of its own.
        alert.setProperty(kSlotProperty, slot);
        m_open.emplace_back(&alert);
    }

private:
    static constexpr const char* kSlotProperty = "alertSlot";
    std::vector<QPointer<QWidget>> m_open;
};

// One cascade serves the whole program. Separate ones would not know each other's slots and would
// put alerts on the same spot.
CAlertCascade& AlertCascade()
{
    static CAlertCascade cascade;
    return cascade;
}

} // namespace

CZuvuUi::CZuvuUi(CMainFrame& frame, CKorvexFrameWnd& window) : m_frame(frame), m_window(window), m_windowAlive(&window)
{
    m_tabMessage = RegisterWindowMessage(kTabMessageName);
    // A failed registration is reported, but the window is still built.
    if (m_tabMessage == 0) {
        Box("Failed to Register Window Message 5, 0", mb::kIconError);
    }
    // The page is named after this window; the process id keeps two
    // programs' windows apart as well.
    const uintptr_t pageId = (static_cast<uintptr_t>(::getpid()) << 20) ^ static_cast<uintptr_t>(window.GetSafeHwnd());
    // The number serves as an identity, not as the address of an object, so it must not be
    // followed as a pointer. Process 5 with window handle 3 gives (5 << 20) ^ 3 = 5242883.
    m_frame.Document().SetMainWindow(reinterpret_cast<const void*>(pageId));
    BuildRibbon();
    BuildPanes();
    ApplyWindowConfig();
    m_window.installEventFilter(this);
    // Comes last, so that the views exist before the frame can reach them through this object.
    m_frame.SetZuvuWindow(this);
}

// The frame lets go first, so it holds no pointer to an object being destroyed. CZuvuMainFrame
// owns this object as a member, and members go before the base class, so the CMainFrame part is
// still there to be called.
CZuvuUi::~CZuvuUi()
{
    m_frame.SetZuvuWindow(nullptr);
    // m_window is a reference and cannot tell that its window is gone; the guarded pointer beside
    // it can.
    if (m_windowAlive) {
        m_window.removeEventFilter(this);
    }
}

void CZuvuUi::BuildRibbon()
{
    CRibbonCategory* home = m_window.Ribbon().FindCategory(CKorvexMainFrame::kHomeCategory);
    // Without the home category nothing below is set up, neither the command handlers nor the
    // accelerators.
    if (home == nullptr) {
        return;
    }
    CRibbonPanel* display = home->AddPanel("Display Options");
    CRibbonPanel* edit = home->AddPanel("Edit");
    AddRibbonButton(m_window, display, cmd::kSearchBySymbol, "Search By Symbol", -1);
    AddRibbonButton(m_window, display, cmd::kFilters, "Filters / Alerts", -1);
    AddRibbonButton(m_window, display, cmd::kSettings, "Settings", -1);
    AddRibbonButton(m_window, edit, cmd::kSave, "Save", -1);
    AddRibbonButton(m_window, edit, cmd::kPrint, "Print", -1);
    AddRibbonButton(m_window, edit, cmd::kSetFont, "Set Font", -1);
    m_frame.AddSymbolSearchPanel();
    m_frame.AddApplicationLinksPanel();
    // The list also holds ids without a button, such as those of the context menus. A new command
    // needs an entry here as well as a case in RunCommand. kAlwaysOnTop is absent because it
    // arrives through OnSysCommand.
    for (uint32_t id : {cmd::kSearchBySymbol, cmd::kSearchMenu, cmd::kFilters, cmd::kSettings, cmd::kSettingsMenu,
                        cmd::kSave, cmd::kPrint, cmd::kSetFont, cmd::kPremiumSymbol, cmd::kListBookmark,
                        cmd::kListEmail, cmd::kListRemoveBookmark, cmd::kTreeBookmark, cmd::kTreeRemoveBookmark,
                        cmd::kTreeEmail, cmd::kEditFilter, cmd::kDeleteFilter}) {
        m_window.AddCommand(id, [this](uint32_t command) { RunCommand(command); });
    }
    AddAccelerator(m_window, "Ctrl+S", cmd::kSave);
    AddAccelerator(m_window, "Ctrl+P", cmd::kPrint);
}

// The outer splitter has two columns, the tree and the inner splitter; the inner one has two rows,
// the list above the story. The stored sizes can be applied once the panes are in place.
void CZuvuUi::BuildPanes()
{
    SettingsStore& store = SettingsStore::Instance();
    const int treeWidth = store.GetInt("TreeWidth");
    const int listHeight = store.GetInt("ListHeight");
    m_outer = new CSplitterWnd;
    m_outer->setObjectName("zuvuPanes");
    m_outer->CreateStatic(1, 2);
    // The filters are loaded before the tree is made, so that they are already in the document
    // when it is constructed.
    m_frame.Document().LoadFilters();
    m_tree = new CZuvuTreeView(*this);
    m_inner = new CSplitterWnd;
    m_inner->CreateStatic(2, 1);
    m_list = new CZuvuListView(*this);
    m_story = new CZuvuHtmlView(*this);
    m_outer->SetPane(0, 0, m_tree);
    m_outer->SetPane(0, 1, m_inner);
    m_inner->SetPane(0, 0, m_list);
    m_inner->SetPane(1, 0, m_story);
    m_window.setCentralWidget(m_outer);
    m_outer->SetColumnInfo(0, treeWidth, 0);
    m_inner->SetRowInfo(0, listHeight, 0);
    m_outer->RecalcLayout();
    m_inner->RecalcLayout();
    m_listHalfPending = !m_frame.ListHeightStored();
    // The splitter gets its real height from later resize events, and eventFilter corrects the
    // list's share then.
    m_inner->installEventFilter(this);
    // Once the user drags the split, the list keeps the height given to it.
    connect(m_inner, &QSplitter::splitterMoved, this, [this] { m_listHalfPending = false; });

    m_font = LoadFontConfig();
    ApplyFont();
    BuildZuvuImages(m_treeImages);
    BuildZuvuImages(m_listImages);
    m_tree->SetImageList(&m_treeImages);
    m_list->SetImageList(&m_listImages);
    m_list->OnInitialUpdate();
    m_activePane = 1;
}

// Covers the tree and the list; OnSetFont hands the story its font itself. Both views must exist,
// since the loop does not test them for null.
void CZuvuUi::ApplyFont()
{
    const QFont font = ToQFont(m_font);
    for (QWidget* view : {static_cast<QWidget*>(m_tree.data()), static_cast<QWidget*>(m_list.data())}) {
        view->setFont(font);
        QPalette palette = view->palette();
        palette.setColor(QPalette::Text, ToQColor(m_font.Color));
        view->setPalette(palette);
    }
    m_list->SetTextColor(m_font.Color);
}

void CZuvuUi::ApplyWindowConfig()
{
    const sZuvuWindowConfig config = CMainFrame::LoadWindowConfig();
    // The placement and the "Always On Top" item both depend on a complete stored configuration.
    // The state below is applied either way.
    if (config.Complete) {
        m_alwaysOnTop = config.AlwaysOnTop;
        m_window.SetWindowPos(m_alwaysOnTop, config.Left, config.Top, config.Width, config.Height);
        m_window.GetSystemMenu().AppendSeparator();
        m_window.GetSystemMenu().AppendItem("&Always On Top", cmd::kAlwaysOnTop);
        m_window.GetSystemMenu().CheckItem(cmd::kAlwaysOnTop, m_alwaysOnTop);
        m_window.SetTopmost(m_alwaysOnTop);
    }
    // State 2 maximizes, 1 minimizes, and other values leave the window as it is. The zero timer
    // puts this off until the event loop runs, after the placement above and the rest of the
    // construction.
    if (config.State == 2) {
        QTimer::singleShot(0, &m_window, [this] { m_window.ShowWindow(SW_SHOWMAXIMIZED); });
    } else if (config.State == 1) {
        QTimer::singleShot(0, &m_window, [this] { m_window.ShowWindow(SW_SHOWMINIMIZED); });
    }
}

// The member, the check mark and the window's topmost state must change together, or the menu
// would show the opposite of what the window does.
void CZuvuUi::OnSysCommand(uint32_t id)
{
    if (id != cmd::kAlwaysOnTop) {
        return;
    }
    m_alwaysOnTop = !m_alwaysOnTop;
    m_window.GetSystemMenu().CheckItem(cmd::kAlwaysOnTop, m_alwaysOnTop);
    m_window.SetTopmost(m_alwaysOnTop);
}

// UpdateAllViews passes a null sender, so no view takes the hint for its own. The views belong to
// the window and may already be gone, hence the tests.
void CZuvuUi::SendHint(const void* sender, const CCommunicationObject& hint)
{
    // The tree first (it builds on the configuration), then the list and the
    // story; each ignores what it sent itself.
    if (m_tree) {
        m_tree->OnUpdate(sender, hint);
    }
    if (m_list) {
        m_list->OnUpdate(sender, hint);
    }
    if (m_story) {
        m_story->OnUpdate(sender, hint);
    }
}

// The switch waits until the key or click that asked for it has been handled, so that handling
// cannot take the focus back. With this object as the timer's context, a pending switch is dropped
// if the object goes first.
void CZuvuUi::PostTab(int lParam)
{
    QTimer::singleShot(0, this, [this, lParam] { OnTabMessage(lParam); });
}

// 0 toggles between list (1) and tree (2), while 1 and 2 choose directly. With the list active, 0
// gives pane 2 and focuses the tree. Another value, say 5, keeps the pane but still gives it the
// focus again.
void CZuvuUi::OnTabMessage(int lParam)
{
    int pane = m_activePane;
    if (lParam == 0) {
        pane = m_activePane == 1 ? 2 : (m_activePane == 2 ? 1 : m_activePane);
    } else if (lParam == 1 || lParam == 2) {
        pane = lParam;
    }
    m_activePane = pane;
    QWidget* view = pane == 2 ? static_cast<QWidget*>(m_tree.data()) : static_cast<QWidget*>(m_list.data());
    if (view != nullptr) {
        view->setFocus(Qt::OtherFocusReason);
    }
}

int CZuvuUi::Box(const std::string& text, unsigned type)
{
    return m_frame.MessageBox(text, m_frame.BoxCaption(), type);
}

QWidget* CZuvuUi::DialogParent()
{
    return &m_window;
}

std::string CZuvuUi::LookupSymbol()
{
    return m_frame.RunSymbolSearchDialog("");
}

// The symbol is both the dialog's starting text and its result. It is written on OK alone, so
// after a cancel the caller still has its old value.
int CZuvuUi::AskPremiumSymbol(std::string& symbol)
{
    CEnterSymbolDialog dialog([this] { return LookupSymbol(); }, &m_window);
    dialog.Symbol = symbol;
    const int result = dialog.DoModal();
    if (result == CDialog::kIdOk) {
        symbol = dialog.Symbol;
    }
    return result;
}

// As with the premium symbol, both texts change on OK and stay untouched otherwise.
int CZuvuUi::RunSearchDialog(std::string& symbols, std::string& dates)
{
    CZuvuSearchDialog dialog([this] { return LookupSymbol(); }, &m_window);
    dialog.Symbols = symbols;
    dialog.Dates = dates;
    const int result = dialog.DoModal();
    if (result == CDialog::kIdOk) {
        symbols = dialog.Symbols;
        dates = dialog.Dates;
    }
    return result;
}

void CZuvuUi::ShowAlertWindow(const std::string& title, const std::string& text)
{
    // Also recorded, so that a run without a person shows what fired.
    RecordMessageBox(text, title);
    auto* window = new CFireFilterWindow(title, text);
    // Placing comes before Create, so the alert appears at its slot at once instead of jumping
    // there.
    AlertCascade().Place(*window);
    window->Create(false);
}

// Gives 0 when the splitter is already gone, as ListHeight does.
int CZuvuUi::TreeWidth() const
{
    int current = 0;
    int minimum = 0;
    if (m_outer) {
        m_outer->GetColumnInfo(0, current, minimum);
    }
    return current;
}

int CZuvuUi::ListHeight() const
{
    int current = 0;
    int minimum = 0;
    if (m_inner) {
        m_inner->GetRowInfo(0, current, minimum);
    }
    return current;
}

// Builds the menu from the target last set and the view's present state. An empty menu is a normal
// result and means that nothing is to be shown.
CMenu CZuvuUi::BuildContextMenu()
{
    CMenu menu;
    if (m_contextTarget == ContextTarget::kTree && m_tree) {
        if (m_tree->CanBookmark()) {
            menu.AppendItem("Bookmark This Story", cmd::kTreeBookmark);
            menu.AppendItem("Email This Story", cmd::kTreeEmail);
        } else if (!m_tree->CanRemoveBookmark() && !m_tree->IsBookmarkFolder()) {
            if (m_tree->IsFilterNode()) {
                // Without a selected filter there is just the general edit entry. With one named
                // Tech the menu offers "Edit Filter/Alert (Tech)" and the matching delete entry.
                const std::string& name = Globals().SelectedFilterName;
                if (name.empty()) {
                    menu.AppendItem("Edit Filters/Alerts", cmd::kEditFilter);
                } else {
                    menu.AppendItem("Edit Filter/Alert (" + name + ")", cmd::kEditFilter);
                    menu.AppendItem("Delete Filter/Alert (" + name + ")", cmd::kDeleteFilter);
                }
            }
        } else {
            // Reached for a removable bookmark and for a bookmark folder. A folder is not a story,
            // so it gets no e-mail entry.
            menu.AppendItem("Remove this Bookmarked Story", cmd::kTreeRemoveBookmark);
            if (!m_tree->IsBookmarkFolder()) {
                menu.AppendItem("Email This Story", cmd::kTreeEmail);
            }
        }
    } else if (m_contextTarget == ContextTarget::kList && m_list) {
        // The bookmark list is told apart by its name. There the entry for adding gives way to the
        // one for removing, which also needs a selected row.
        if (m_list->ShowsHeadlines() && m_list->ListName() != "Bookmarks") {
            menu.AppendItem("Bookmark This Story", cmd::kListBookmark);
            menu.AppendItem("Email This Story", cmd::kListEmail);
        } else if (m_list->ListName() == "Bookmarks" && !m_list->GetSelectedRows().empty()) {
            menu.AppendItem("Remove This Bookmarked Story", cmd::kListRemoveBookmark);
        }
    }
    return menu;
}

void CZuvuUi::ShowContextMenu(const QPoint& global)
{
    const CMenu menu = BuildContextMenu();
    if (menu.ItemCount() == 0) {
        return;
    }
    QMenu* popup = BuildQMenu(menu, &m_window, [this](uint32_t id) { RunCommand(id); });
    // popup() returns at once, so the menu has to outlive this method; it is deleted when it
    // closes.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->popup(global);
}

// Returns whether the id was handled. Some actions have two ids, for instance kFilters from the
// ribbon and kEditFilter from the tree's menu, and these share a case. The list and tree commands
// need their views to be alive.
bool CZuvuUi::RunCommand(uint32_t id)
{
    switch (id) {
    case cmd::kSearchBySymbol:
    case cmd::kSearchMenu:
        m_frame.OnSearchSymbolChosen();
        return true;
    case cmd::kFilters:
    case cmd::kEditFilter:
        OnFilters();
        return true;
    case cmd::kDeleteFilter:
        DeleteSelectedFilter();
        return true;
    case cmd::kSettings:
    case cmd::kSettingsMenu:
        OnSettings();
        return true;
    case cmd::kSave:
        OnSaveStory();
        return true;
    case cmd::kPrint:
        OnPrint();
        return true;
    case cmd::kSetFont:
        OnSetFont();
        return true;
    case cmd::kPremiumSymbol:
        OnPremiumSymbol();
        return true;
    case cmd::kListBookmark:
        m_list->BookmarkSelected();
        return true;
    case cmd::kListEmail:
        m_list->EmailSelected();
        return true;
    case cmd::kListRemoveBookmark:
        m_list->RemoveSelectedBookmark();
        return true;
    case cmd::kTreeRemoveBookmark:
        m_tree->RemoveBookmarkFolder();
        return true;
    default:
        return false; // the tree has no story nodes to bookmark or e-mail
    }
}

void CZuvuUi::OnSaveStory()
{
    CFileDialog dialog(false, "txt", "ZuvuStory", "Text Files (*.txt)|*.txt|", &m_window);
    if (dialog.DoModal() != CCommonDialog::kOk) {
        return;
    }
    std::string why;
    // The detailed reason goes to the log, while the user sees the path alone.
    if (!WriteUserFile(dialog.GetPathName(), m_frame.SavedStoryText(), false, why)) {
        spdlog::error("Zuvu: {}", why);
        Box("Unable to create the file " + dialog.GetPathName() + ".", mb::kIconError);
    }
}

void CZuvuUi::OnFilters()
{
    CFilterDialog dialog(Doc(), [this] { return LookupSymbol(); }, &m_window);
    if (dialog.DoModal() == CDialog::kIdOk) {
        // The document reloads before the tree refreshes, so the tree does not redraw from the
        // filters as they were before the dialog.
        Doc().LoadFilters();
        m_tree->RefreshFilters();
    }
}

void CZuvuUi::DeleteSelectedFilter()
{
    // A copy, so that the name does not change along with the global selection during the
    // deletion.
    const std::string name = Globals().SelectedFilterName;
    if (!name.empty() && Doc().DeleteFilter(name) != 0) {
        // The selection is cleared after a successful deletion, or the context menu would go on
        // offering the deleted name.
        Globals().SelectedFilterName.clear();
        m_tree->RefreshFilters();
    }
}

void CZuvuUi::OnSettings()
{
    // The dialog's OK and the limit written here are one save.
    WriteSettingsToldByStore([&] {
        CSettingsDialog dialog(&m_window);
        if (dialog.DoModal() == CDialog::kIdOk) {
            // atoi reads leading digits and gives 0 when there are none: "25x" is stored as 25 and
            // "abc" as 0.
            SettingsStore::Instance().SetInt("Limit", std::atoi(dialog.Limit.c_str()));
        }
        return true;
    });
}

void CZuvuUi::OnSetFont()
{
    sLogFont start;
    start.SetFaceName(m_font.FaceName);
    // The dialog's height field carries whole points here, not pixels. 105 tenths become -10, as
    // the division drops the remainder.
    start.lfHeight = -(m_font.SizeTenths / 10);
    start.lfWeight = m_font.Weight;
    start.lfItalic = m_font.Italic != 0;
    CFontDialog dialog(start, &m_window);
    if (dialog.DoModal() != CCommonDialog::kOk) {
        return;
    }
    const sLogFont& chosen = dialog.GetLogFont();
    // Either sign is accepted as a size in points, and zero falls back to 10.
    const int points = chosen.lfHeight < 0 ? -chosen.lfHeight : (chosen.lfHeight > 0 ? chosen.lfHeight : 10);
    m_font.FaceName = chosen.lfFaceName;
    m_font.Weight = chosen.lfWeight;
    m_font.Italic = chosen.lfItalic ? 1 : 0;
    m_font.SizeTenths = points * 10;
    // A point is 1/72 inch, and adding 36, half of 72, rounds to the nearest pixel. 11 points give
    // (1056 + 36) / 72 = 15, stored as -15. Height and SizeTenths describe the same size, so they
    // must be set together.
    m_font.Height = -((points * 96 + 36) / 72); // character height at 96 dots per inch
    ApplyFont();
    SaveFontConfig(m_font);
    m_story->setFont(ToQFont(m_font));
    // The story on display is shown again so that it takes on the new font.
    m_story->Redisplay();
}

void CZuvuUi::OnPremiumSymbol()
{
    std::string symbol;
    if (AskPremiumSymbol(symbol) != CDialog::kIdOk) {
        return;
    }
    // The story is reloaded only if the frame answers true for the symbol and the current story's
    // key.
    if (m_frame.OnPremiumSymbolEntered(symbol, m_story->CurrentStoryKey())) {
        m_story->ReloadStory();
    }
}

void CZuvuUi::OnPrint()
{
    if (m_story) {
        m_story->Print(&m_window);
    }
}

void CZuvuUi::OnClose()
{
    if (m_closed) {
        return;
    }
    // Set before the work below, so a second close event, even one raised during that work,
    // returns at the test above.
    m_closed = true;
    if (m_list) {
        // The widths are saved while the list still exists and before the frame does its own
        // closing work.
        m_list->SaveColumnWidths();
    }
    m_frame.OnClose();
}

// Watches the window for its close and the inner splitter for its resizes. It passes the base's
// answer on, so neither event is held back from its receiver.
bool CZuvuUi::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_window && event->type() == QEvent::Close) {
        OnClose();
    }
    // The type first: the splitter's QPointer is not read for the events of
    // its destruction.
    if (event->type() == QEvent::Resize && m_listHalfPending && watched == m_inner && m_inner->height() > 0) {
        int current = 0;
        int minimum = 0;
        m_inner->GetRowInfo(0, current, minimum);
        // The handle takes its share first: a height of 605 with a handle of 5 gives 300. A list
        // of 200 is raised to 300, one of 350 is left alone. The pending flag stays set, so the
        // next resize is checked too.
        const int half = (m_inner->height() - m_inner->handleWidth()) / 2;
        if (current < half) {
            m_inner->SetRowInfo(0, half, 0);
            m_inner->RecalcLayout();
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------- frame

CZuvuMainFrame::~CZuvuMainFrame() = default;

// The base comes first because it makes the window that the UI object is built on. If that window
// is of another type, creation still succeeds and m_ui stays null, so users of Ui() must expect
// null.
int CZuvuMainFrame::OnCreate()
{
    if (CMainFrame::OnCreate() == -1) {
        return -1;
    }
    if (auto* window = dynamic_cast<CKorvexFrameWnd*>(Window())) {
        m_ui = std::make_unique<CZuvuUi>(*this, *window);
    }
    return 0;
}

void CZuvuMainFrame::OnSysCommand(uint32_t id)
{
    if (m_ui) {
        m_ui->OnSysCommand(id);
    }
}

} // namespace tw::zuvu
