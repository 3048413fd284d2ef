/*
 * Builds the watchlist's part of the main window and links it to the engine frame. A document
 * template makes the document and the view inside a host widget; commands and ribbon buttons act
 * on them, and the object registers itself with the frame through SetUi. The engine document has
 * its own modified flag, so SyncModified must run before the template opens, saves or replaces a
 * watchlist. The view is looked up at each use and may be null. Closing, dragging and dropping
 * arrive through an event filter on the window.
 */
#include "watchlist/ui/WatchlistUi.h"

#include "client_framework/ConfigWriter.h"
#include "client_framework/ProgramConstants.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/marketdata/FeedNumbers.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "platform/ui/Accelerators.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/PrintJob.h"
#include "watchlist/ui/GridSettings.h"
#include "watchlist/ui/AlertsAndRegionals.h"
#include "watchlist/ui/RecentFileStore.h"
#include "watchlist/ui/WatchlistDocument.h"
#include "watchlist/ui/WatchlistGrid.h"
#include "watchlist/ui/ExportCommand.h"
#include "watchlist/ui/SettingsCommand.h"
#include "watchlist/ui/SortCommands.h"
#include "watchlist/ui/WatchlistView.h"

#include <QCloseEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QUrl>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <filesystem>

namespace tw {

namespace {

constexpr size_t kRecentFiles = 10;

// Where the recent files are kept: the program's "Recent File List" key.
CRecentFileStore RecentFiles()
{
    // Each call makes a new store, so loading and saving share the key and the limit of ten
    // entries, not an object.
    return CRecentFileStore(std::string(kDisplayAppsKey) + "\\" + WatchlistConstants().profileName
                                + "\\Recent File List",
                            kRecentFiles);
}

// Commands whose work comes with later parts of the program: shown, never enabled.
constexpr uint32_t kLaterCommands[] = {
    wlcmd::kWlPrint,
};

// The saved watchlists' folder ("My Watchlists"), made when missing so the
// file dialogs can start there.
std::string WatchlistsFolder()
{
    // A missing or blank setting gives an empty folder name, and then no folder is made.
    std::string folder(marketdata::TrimSpace(SettingsStore::Instance().GetString("My Watchlists")));
    std::error_code error;
    if (!folder.empty()) {
        // The overload with an error code does not throw when the folder cannot be made; the name
        // is returned either way.
        std::filesystem::create_directories(folder, error);
    }
    return folder;
}

} // namespace

// Makes nothing when the frame's window is null or of another type, as the cast then gives null.
void CreateWatchlistUi(CMainFrame& frame)
{
    if (auto* window = dynamic_cast<CKorvexFrameWnd*>(frame.Window())) {
        new CWatchlistUi(frame, *window); // a child of the window: goes with it
    }
}

CWatchlistUi::CWatchlistUi(CMainFrame& frame, CKorvexFrameWnd& window)
    : QObject(&window), m_frame(frame), m_window(window)
{
    auto* host = new QWidget(&window);
    window.setCentralWidget(host);
    // The factories capture this object; the template is its member and is destroyed in its
    // destructor, so they do not outlive it.
    m_template = std::make_unique<CSingleDocTemplate>(
        [this] { return std::make_unique<CWatchlistDocument>(m_frame); },
        [this](QWidget* parent) { return new CWatchlistView(m_frame, parent); }, "Watchlist Files (*.wat)|*.wat||", "wat",
        kRecentFiles);
    m_template->SetHost(host);
    m_template->SetDefaultFolder([] { return WatchlistsFolder(); });
    // The list is filled before the handler is set, so loading it cannot write it back to the
    // store.
    m_template->SetRecentFiles(RecentFiles().Load());
    m_template->SetRecentFilesHandler([](const std::vector<std::string>& files) { RecentFiles().Save(files); });
    AddCommands();
    AddSortCommands(*this, m_frame, m_window);
    AddExportCommand(*this, m_frame, m_window);
    AddSettingsCommand(*this, m_frame, m_window, [](watchlist::CWatchlistDoc& doc) -> std::unique_ptr<CPropertyPage> {
        return std::make_unique<CGridSettings>(doc, doc.GetSettings());
    });
    AddSettingsCommand(*this, m_frame, m_window, nullptr); // the "Grid" page comes with its own class
    // Gets a function instead of a view pointer, so the view is looked up when it is needed.
    m_alerts = new CAlertsAndRegionals(m_frame, window, [this] { return View(); });
    AddRibbonPanels();
    // Qt delivers drag and drop events only to a widget that accepts drops; the filter below then
    // sees them before the window does.
    window.setAcceptDrops(true);
    window.installEventFilter(this);
    // Comes last, when template, commands and panels exist, so the frame never gets a half-built
    // object.
    m_frame.SetUi(this);
}

CWatchlistUi::~CWatchlistUi()
{
    // Cleared only while this object is still the registered one, so another that has taken its
    // place stays registered.
    if (m_frame.Ui() == this) {
        m_frame.SetUi(nullptr);
    }
    // Destroyed here by hand, while the other members still exist for the lambdas that captured
    // this object.
    m_template.reset();
}

// Null both when the template has no view and when its view is of another type; callers must
// check.
CWatchlistView* CWatchlistUi::View() const
{
    return dynamic_cast<CWatchlistView*>(m_template->GetView());
}

CWatchlistDocument* CWatchlistUi::Document() const
{
    return dynamic_cast<CWatchlistDocument*>(m_template->GetDocument());
}

void CWatchlistUi::SyncModified()
{
    if (CWatchlistDocument* document = Document()) {
        document->SyncModified();
    }
}

void CWatchlistUi::AddCommands()
{
    CKorvexFrameWnd& w = m_window;
    w.AddCommand(wlcmd::kFileNew, [this](uint32_t) { NewDocument(); });
    w.AddCommand(wlcmd::kFileOpen, [this](uint32_t) {
        // Without this the template would judge by an old flag and could open another file without
        // asking about unsaved changes.
        SyncModified();
        m_template->OnFileOpen();
    });
    w.AddCommand(wlcmd::kFileSave, [this](uint32_t) {
        SyncModified();
        m_template->OnFileSave();
    });
    w.AddCommand(wlcmd::kFileSaveAs, [this](uint32_t) {
        SyncModified();
        m_template->OnFileSaveAs();
    });
    w.AddCommandRange(wlcmd::kRecentFirst, wlcmd::kRecentLast, [this](uint32_t id) {
        SyncModified();
        // The id's distance from the first one is the list index: kRecentFirst + 2 opens index 2,
        // the third file.
        m_template->OpenRecentFile(id - wlcmd::kRecentFirst);
    });
    w.AddCommand(wlcmd::kPrint, [this](uint32_t) { OnPrint(false); });
    w.AddCommand(wlcmd::kPrintDirect, [this](uint32_t) { OnPrint(true); });
    w.AddCommand(wlcmd::kPrintPreview, [this](uint32_t) {
        if (CWatchlistView* view = View()) {
            CPrintJob::ShowPreview(view->Grid(), m_frame.GetProductTitle(), &m_window);
        }
    });
    w.AddCommand(wlcmd::kPrintSetup, [this](uint32_t) {
        CPrintDialog setup(true, &m_window);
        // The result is not read, because no printing follows from here.
        setup.DoModal();
    });
    w.AddCommand(wlcmd::kAppExit, [this](uint32_t) { m_window.close(); });
    auto rowNumbers = [this](uint32_t) {
        // The document holds the setting; the grid shows it only after the rebuild.
        m_frame.Document().ToggleRowNumbers();
        if (CWatchlistView* view = View()) {
            view->RebuildGrid();
        }
    };
    w.AddCommand(wlcmd::kWlRowNumbers, rowNumbers);
    w.AddCommand(wlcmd::kToggleRowNumbers, rowNumbers);
    auto rowNumbersCheck = [this](CCmdUI& ui) {
        const watchlist::sColumnInfo* first = m_frame.Document().GetColumnMap().ByPosition(0);
        // The check mark comes from the width of the column at position 0: a width of 40 checks
        // it, while 0 or a missing column does not.
        ui.SetCheck(first != nullptr && first->width > 0 ? 1 : 0);
    };
    w.AddUpdateHandler(wlcmd::kWlRowNumbers, rowNumbersCheck);
    w.AddUpdateHandler(wlcmd::kToggleRowNumbers, rowNumbersCheck);
    auto autoSize = [this](uint32_t) {
        CWatchlistView* view = View();
        if (view == nullptr) {
            return;
        }
        CWatchlistGrid& grid = view->Grid();
        watchlist::CColumnMap& columns = m_frame.Document().GetColumnMap();
        const CCellRange range = grid.GetSelectedRange();
        int first = 1;
        int last = columns.LastVisibleColumn();
        // When the whole grid is selected both tests are true, so it takes the other branch and
        // all columns are sized.
        if (grid.WholeColumnsSelected() && !grid.WholeRowsSelected()) {
            first = range.minCol;
            last = range.maxCol;
            for (int c = first; c <= last; ++c) {
                grid.AutoSizeColumn(c);
            }
        } else {
            grid.AutoSizeColumns();
        }
        // Starts at 1 at the least, since a selection may begin at column 0, whose width is what
        // tells whether row numbers are on.
        for (int c = std::max(first, 1); c <= last; ++c) {
            if (watchlist::sColumnInfo* info = columns.ByPosition(c)) {
                const int width = grid.GetColumnWidth(c);
                // Copies the new widths into the document's columns; a negative grid width is
                // stored as the column's default width.
                info->width = width < 0 ? info->defaultWidth : width;
            }
        }
        grid.Invalidate();
        m_frame.Document().SetModified(true);
    };
    w.AddCommand(wlcmd::kWlAutosize, autoSize);
    w.AddCommand(wlcmd::kAutoSizeColumns, autoSize);
    w.AddCommand(wlcmd::kStatusBar, [this](uint32_t) {
        m_window.statusBar()->setVisible(!m_window.statusBar()->isVisible());
    });
    w.AddUpdateHandler(wlcmd::kStatusBar, [this](CCmdUI& ui) { ui.SetCheck(m_window.statusBar()->isVisible()); });
    // Editing: the view's commands on the grid's selection.
    const std::pair<uint32_t, void (CWatchlistView::*)()> editing[] = {
        {wlcmd::kEditCopy, &CWatchlistView::OnEditCopy},   {wlcmd::kWlCopy, &CWatchlistView::OnEditCopy},
        {wlcmd::kCopyQuote, &CWatchlistView::OnCopyQuote}, {wlcmd::kWlCopyQuote, &CWatchlistView::OnCopyQuote},
        {wlcmd::kEditPaste, &CWatchlistView::OnEditPaste}, {wlcmd::kWlPaste, &CWatchlistView::OnEditPaste},
        {wlcmd::kInsert, &CWatchlistView::OnInsert},       {wlcmd::kDelete, &CWatchlistView::OnDelete},
    };
    // Several ids share one view method, and the view is looked up when the command runs, not when
    // it is registered.
    for (const auto& [id, command] : editing) {
        // The binding is captured by an initialiser, as C++ before C++20 does not allow a
        // structured binding to be captured by its plain name.
        w.AddCommand(id, [this, command = command](uint32_t) {
            if (CWatchlistView* view = View()) {
                (view->*command)();
            }
        });
    }
    for (const uint32_t id : kLaterCommands) {
        w.AddUpdateHandler(id, [](CCmdUI& ui) { ui.Enable(false); });
    }
    CMenu& system = w.GetSystemMenu();
    system.AppendSeparator();
    // SetAlwaysOnTop keeps this item's check mark; no update handler here does.
    system.AppendItem("&Always On Top", CMainFrame::kAlwaysOnTopId);
}

void CWatchlistUi::AddRibbonPanels()
{
    // HasRibbon is asked before Ribbon is used. Without a home category the method ends early,
    // before the accelerators too.
    CRibbonCategory* home = m_window.HasRibbon() ? m_window.Ribbon().FindCategory(CKorvexMainFrame::kHomeCategory)
                                                 : nullptr;
    if (home == nullptr) {
        return;
    }
    CRibbonPanel* file = home->AddPanel("File");
    file->AddButton(wlcmd::kFileNew, "New");
    file->AddButton(wlcmd::kFileOpen, "Open...");
    file->AddButton(wlcmd::kFileSave, "Save");
    file->AddButton(wlcmd::kFileSaveAs, "Save As...");
    file->AddButton(wlcmd::kPrint, "Print...");
    file->AddButton(wlcmd::kPrintPreview, "Print Preview");
    CRibbonPanel* settings = home->AddPanel("Settings");
    settings->AddButton(wlcmd::kWlSettings, "Settings");
    settings->AddButton(wlcmd::kWlAlerts, "Set Alerts");
    CRibbonPanel* edit = home->AddPanel("Edit");
    edit->AddButton(wlcmd::kWlCopy, "Copy");
    edit->AddButton(wlcmd::kWlPaste, "Paste");
    edit->AddButton(wlcmd::kWlCopyQuote, "Copy Quote");
    edit->AddButton(wlcmd::kWlPrint, "Print");
    CRibbonPanel* view = home->AddPanel("View");
    view->AddButton(wlcmd::kWlAutosize, "Autosize");
    view->AddCheckBox(wlcmd::kWlRowNumbers, "Row Numbers");
    view->AddButton(wlcmd::kWlAutoSort, "AutoSort");
    view->AddButton(wlcmd::kSortSelectionRibbon, "Sort Selection");
    // The keys the context menu shows, which the File buttons share.
    AddMenuAccelerators(m_window, CWatchlistView::ContextMenuItems());
    // The layout is worked out once, after the last button is added; the update after it gives the
    // new buttons their enabled and checked states.
    m_window.Ribbon().RecalcLayout();
    m_window.UpdateCommandUI();
}

void CWatchlistUi::Refresh()
{
    if (CWatchlistView* view = View()) {
        view->RebuildGrid();
    }
}

void CWatchlistUi::EnsureGridRows(int rows)
{
    if (CWatchlistView* view = View()) {
        view->EnsureGridRows(rows);
    }
}

int CWatchlistUi::GetGridRowCount() const
{
    CWatchlistView* view = View();
    return view != nullptr ? view->Grid().GetRowCount() : 0;
}

int CWatchlistUi::GetFocusRow() const
{
    CWatchlistView* view = View();
    return view != nullptr ? view->Grid().GetFocusCell().row : -1;
}

// Without a view or a valid selection the result is 0 to -1, an empty range, so a loop from first
// to last runs zero times.
void CWatchlistUi::GetSelectedRows(int& first, int& last) const
{
    first = 0;
    last = -1;
    if (CWatchlistView* view = View()) {
        const CCellRange range = view->Grid().GetSelectedRange();
        if (range.IsValid()) {
            first = range.minRow;
            last = range.maxRow;
        }
    }
}

void CWatchlistUi::ReplaceRowWithCurrentSymbol()
{
    if (CWatchlistView* view = View()) {
        view->ReplaceRowWithCurrentSymbol();
    }
}

bool CWatchlistUi::OpenDocumentFile(const std::string& path)
{
    // A file opened this way may replace a changed watchlist too, so the flag is brought up to
    // date first, as in the menu commands.
    SyncModified();
    return m_template->OpenDocumentFile(path);
}

bool CWatchlistUi::NewDocument()
{
    SyncModified();
    if (!m_template->OnFileNew()) {
        return false;
    }
    // Reached only once the template has made the new document; when it returns false the window
    // keeps its on-top state.
    SetAlwaysOnTop(false);
    return true;
}

void CWatchlistUi::ApplyFilePlacement(const watchlist::WindowPlacement& placement)
{
    std::vector<watchlist::WindowRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        // The available area leaves out task bars: a 1920 x 1080 screen with a 40-pixel bar at the
        // bottom gives 0, 0, 1920, 1040.
        const QRect area = screen->availableGeometry();
        screens.push_back({area.left(), area.top(), area.width(), area.height()});
    }
    // Done before the test for a maximised window, so the file's on-top setting applies there as
    // well.
    SetAlwaysOnTop(placement.alwaysOnTop);
    const watchlist::WindowRect& r = placement.rect;
    if (m_window.isMaximized()) {
        // A maximised window stays so and keeps laying out its contents:
        // the file's rectangle is for a normal window.
        return;
    }
    if (watchlist::IsUsableWindowRect(r, screens)) {
        m_window.ApplyPlacement(r.left, r.top, r.width, r.height, placement.maximized, false);
    } else {
        spdlog::info("Watchlist: the file's window ({}, {}, {} x {}) meets no screen; the window stays where it is",
                     r.left, r.top, r.width, r.height);
        // The rectangle is dropped, but the file's wish for a maximised window is still met.
        if (placement.maximized) {
            m_window.ShowWindow(SW_SHOWMAXIMIZED);
        }
    }
}

// Sets window state and menu check mark together so that they agree; callers should not set one
// alone.
void CWatchlistUi::SetAlwaysOnTop(bool onTop)
{
    m_window.SetTopmost(onTop);
    m_window.GetSystemMenu().CheckItem(CMainFrame::kAlwaysOnTopId, onTop);
}

bool CWatchlistUi::OnPrint(bool direct)
{
    CWatchlistView* view = View();
    if (view == nullptr) {
        return false;
    }
    // Direct printing passes this choice on with its default values; otherwise the dialog fills
    // it, and leaving the dialog without OK prints nothing.
    sPrintChoice choice;
    if (!direct) {
        CPrintDialog dialog(false, &m_window);
        if (dialog.DoModal() != CCommonDialog::kOk) {
            return false;
        }
        choice = dialog.GetChoice();
    }
    return view->Print(choice);
}

bool CWatchlistUi::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_window) {
        if (event->type() == QEvent::Close) {
            // Unsaved changes first: Yes saves (a failed or cancelled save
            // keeps the window), No drops them, Cancel keeps the window.
            SyncModified();
            if (!m_template->SaveModified()) {
                // Both steps are needed: ignoring the event tells Qt to keep the window open, and
                // returning true keeps the window's own close handler from accepting it after all.
                event->ignore();
                return true;
            }
            // False lets the close event go on to the window itself, which then closes in its
            // normal way.
            return false;
        }
        if (event->type() == QEvent::DragEnter) {
            auto* drag = static_cast<QDragEnterEvent*>(event);
            if (drag->mimeData()->hasUrls()) {
                // Qt sends the later drop only if the drag was accepted on entry. Any URL is
                // enough here; the drop itself picks out the local files.
                drag->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            std::vector<std::string> paths;
            for (const QUrl& url : drop->mimeData()->urls()) {
                // Web links are skipped, and toLocalFile turns a file URL into a plain path.
                if (url.isLocalFile()) {
                    paths.push_back(url.toLocalFile().toStdString());
                }
            }
            // A dropped file may take the place of the open watchlist, so the template needs the
            // current flag first.
            SyncModified();
            m_template->OnDropFiles(paths);
            drop->acceptProposedAction();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tw
