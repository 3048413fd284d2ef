/*
 * Builds the depth window's contents and connects them to the frame's logic. Ribbon buttons and
 * shortcuts become command ids, whose handlers call the frame, open a dialog or rebuild the panes.
 * BuildPanes reads the pane settings and nests splitters under one root widget, noting each pane
 * in m_panes; document updates and pane lookups then walk that list and choose by the pane's
 * class. The frame class at the end sets the system colours, runs the base creation, and only then
 * creates this UI and registers it.
 */
#include "market_depth/ui/MarketDepthUi.h"

#include "client_framework/SettingsStore.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "client_framework/ui/KorvexMFCRibbonComboBox.h"
#include "client_framework/ui/RibbonAdders.h"
#include "market_depth/ui/DepthPanes.h"
#include "market_depth/ui/FileSaveDialog.h"
#include "market_depth/ui/SettingsPages.h"
#include "platform/ui/Accelerators.h"
#include "platform/ui/PrintJob.h"
#include "platform/ui/Ribbon.h"
#include "platform/UserFile.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPalette>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

#include <fstream>
#include <sstream>

namespace tw::market_depth {

namespace {

// Packs red, green and blue into the frame's colour format; alpha is dropped.
std::uint32_t ToColorRef(const QColor& color)
{
    return Rgb(static_cast<std::uint32_t>(color.red()), static_cast<std::uint32_t>(color.green()),
               static_cast<std::uint32_t>(color.blue()));
}

// A plain container with a layout free of margins and gaps, so a splitter put into it fills it to
// the edges. Callers add children through layout(), which is therefore never null for a host.
QWidget* MakeHost(QWidget* parent = nullptr)
{
    auto* host = new QWidget(parent);
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return host;
}

// A report far larger than any book's page is not read back.
constexpr size_t kMaxReportBytes = 64u << 20;

// The report's file printed as the page it describes: the print dialog,
// or a PDF file when there is no display.
class CHtmlFilePrinter final : public IReportPrinter {
public:
    explicit CHtmlFilePrinter(QWidget* parent) : m_parent(parent) {}
    bool PrintHtmlFile(const std::string& path, const std::string& title) override
    {
        std::string text;
        std::string why;
        // The report goes through a file, so reading it back can fail; that is logged and counts
        // as not printed, and no print dialog appears.
        if (!ReadUserFile(path, kMaxReportBytes, text, why)) {
            spdlog::error("Depth report: {} cannot be read back: {}", path, why);
            return false;
        }
        const PrintOutcome outcome = CPrintJob::PrintHtml(text, title, m_parent);
        // A PDF counts as success just like paper; every other outcome is reported to the caller
        // as false.
        return outcome == PrintOutcome::Printed || outcome == PrintOutcome::SavedAsPdf;
    }

private:
    QWidget* m_parent;
};

struct sToggle {
    uint32_t id;
    const char* text;
};

} // namespace

CMarketDepthUi::CMarketDepthUi(CMainFrame& frame, CKorvexFrameWnd& window) : m_frame(frame), m_window(window)
{
    BuildRibbon();
    AddCommands();
    BuildPanes();
}

// The window may already have destroyed the root together with its other children. The guarded
// pointer is null then and the delete does nothing; otherwise the panes go here, while the frame
// they refer to still exists.
CMarketDepthUi::~CMarketDepthUi()
{
    delete m_root.data();
}

void CMarketDepthUi::BuildRibbon()
{
    CRibbonCategory* home = m_window.Ribbon().FindCategory(CKorvexMainFrame::kHomeCategory);
    // Without a home category there is no ribbon content, but the constructor still goes on to
    // register the commands and build the panes.
    if (home == nullptr) {
        return;
    }
    home->AddPanel(kSymbolPanelName);
    CRibbonPanel* options = home->AddPanel("Options");
    CRibbonPanel* toggles = home->AddPanel("Toggles");
    m_frame.AddSymbolSearchPanel();
    m_frame.AddApplicationLinksPanel();
    AddToSymbolPanel(m_window, [this](CRibbonPanel& panel) {
        CKorvexMFCRibbonComboBox* box = CKorvexMFCRibbonComboBox::Create(panel, ID_SYMBOL_BOX, true, 108, "Symbol");
        box->Owner = &m_frame;
        return box->Element();
    });
    AddRibbonButton(m_window, options, cmd::kSettings, "Settings", -1);
    AddRibbonButton(m_window, options, cmd::kPrint, "Print", -1);
    AddRibbonButton(m_window, options, cmd::kSave, "Save", -1);
    CRibbonElement* depth = options->AddSpinEdit(cmd::kDepthLevels, "Depth Levels", kMinDepthLevels, kMaxDepthLevels, 70);
    depth->SetText(SettingsStore::Instance().GetString("MaxDepthLevels"));
    AddRibbonCheckBox(m_window, FindRibbonPanel(m_window, "Options", CKorvexMainFrame::kHomeCategory), cmd::kShowStatus,
                      "Show Status");
    const sToggle items[] = {{cmd::kLevel1, "Level 1"},      {cmd::kLevel2, "Level 2"},
                             {cmd::kTimeAndSales, "T && S"}, {cmd::kOrders, "Orders"},
                             {cmd::kTrackMMID, "Track MMID"}, {cmd::kPriceBars, "Price Bars"},
                             {cmd::kSizeBars, "Size Bars"}};
    for (const sToggle& item : items) {
        AddRibbonCheckBox(m_window, toggles, item.id, item.text);
    }
    AddRibbonButton(m_window, toggles, cmd::kAutosize, "Autosize", -1);
    m_frame.LoadSymbolCombo("Symbols");
}

void CMarketDepthUi::AddCommands()
{
    const uint32_t frameCommands[] = {cmd::kLevel1,    cmd::kLevel1Popup,    cmd::kLevel2,        cmd::kLevel2Popup,
                                      cmd::kTimeAndSales, cmd::kTimeAndSalesPopup, cmd::kOrders, cmd::kOrdersPopup,
                                      cmd::kTrackMMID, cmd::kTrackMMIDPopup, cmd::kAutosize,      cmd::kAutosizePopup,
                                      cmd::kPriceBars, cmd::kPriceBarsPopup, cmd::kSizeBars,      cmd::kSizeBarsPopup};
    // Ribbon and popup ids share one handler, and the frame tells them apart by the id passed on.
    // The update handler captures its id by value because it runs long after the loop variable is
    // gone.
    for (const uint32_t id : frameCommands) {
        m_window.AddCommand(id, [this](uint32_t command) { m_frame.OnCommand(command); });
        m_window.AddUpdateHandler(id, [this, id](CCmdUI& ui) { ui.SetCheck(m_frame.IsChecked(id)); });
    }
    // The settings sheet; whatever closed it, the panes are built again
    // from what the settings hold now.
    for (const uint32_t id : {cmd::kSettings, cmd::kSettingsPopup}) {
        m_window.AddCommand(id, [this](uint32_t) {
            RunMarketDepthSettings(m_frame.Settings(), &m_window);
            RebuildPanes();
        });
    }
    for (const uint32_t id : {cmd::kPrint, cmd::kPrintPopup}) {
        m_window.AddCommand(id, [this](uint32_t) {
            CHtmlFilePrinter printer(&m_window);
            m_frame.PrintReport(printer);
        });
    }
    for (const uint32_t id : {cmd::kSave, cmd::kSavePopup}) {
        m_window.AddCommand(id, [this](uint32_t) {
            // The symbol is read when the command runs, so the export follows the current one.
            // With no symbol chosen the command does nothing.
            const std::string symbol = SettingsStore::Instance().GetString("CurrentSymbol");
            if (!symbol.empty()) {
                CFileSaveDialog dialog(m_frame, symbol, &m_window);
                dialog.DoModal();
            }
        });
    }
    AddAccelerator(m_window, "Ctrl+P", cmd::kPrint);
    AddAccelerator(m_window, "Ctrl+S", cmd::kSave);
    m_window.AddCommand(cmd::kDepthLevels, [this](uint32_t) {
        CRibbonElement* edit = m_window.Ribbon().FindByID(cmd::kDepthLevels);
        // When the frame refuses the typed text, the box goes back to the stored level count, so
        // it doesn't keep showing a value that isn't in force.
        if (edit != nullptr && !m_frame.OnDepthLevelsEdited(edit->GetText())) {
            edit->SetText(SettingsStore::Instance().GetString("MaxDepthLevels"));
        }
    });
    m_window.AddCommand(cmd::kShowStatus, [this](uint32_t) {
        m_window.statusBar()->setVisible(!m_window.statusBar()->isVisible());
    });
    m_window.AddUpdateHandler(cmd::kShowStatus, [this](CCmdUI& ui) { ui.SetCheck(m_window.statusBar()->isVisible()); });
}

// Lays the panes out from the outside in. `host` is the container that the next splitter goes
// into: it starts as the root, moves to the lower part after the level 1 split, and to the left
// part after the trades split. With all settings on, the books end up at the lower left, under
// level 1 and beside the orders pane.
void CMarketDepthUi::BuildPanes()
{
    m_frame.Settings().LoadColors();
    const bool level1 = SettingsStore::Instance().GetBool("ShowLevel1");
    const bool trades = SettingsStore::Instance().GetBool("ShowTimeAndSales");
    const bool orders = SettingsStore::Instance().GetBool("ShowOrdersAtLevel");
    const bool bidAsk = SettingsStore::Instance().GetBool("ShowBidAsk");
    // The floors keep the starting sizes usable when the window is still very small: a width of
    // 100 is treated as 400.
    const int width = std::max(m_window.width(), 400);
    const int height = std::max(m_window.height(), 300);

    QWidget* root = MakeHost();
    root->setObjectName("panes");
    QWidget* host = root;
    // Records a pane in creation order, which the lookups rely on when they return the first
    // match.
    auto keep = [this](CPane* pane) {
        m_panes.emplace_back(pane);
        return pane;
    };
    if (level1) {
        auto* split = new QSplitter(Qt::Vertical);
        split->setObjectName("level1Splitter");
        host->layout()->addWidget(split);
        CPane* top = keep(new CLevel1Pane(m_frame, split));
        split->addWidget(top);
        const int rowHeight = QFontMetrics(top->font()).height();
        // Room for two text rows with a pixel above and below each, plus 43 fixed pixels. A font
        // height of 16 gives 2 * 18 + 43 = 79.
        const int topHeight = 2 * (rowHeight + 2 * 1) + 3 + 16 + 24;
        // Level 1 alone leaves the lower part without content, so one market maker pane fills it
        // and `host` stays put, as no later branch will run.
        if (!trades && !orders && !bidAsk) {
            split->addWidget(keep(new CMMIDPane(m_frame, split)));
        } else {
            QWidget* rest = MakeHost(split);
            split->addWidget(rest);
            host = rest;
        }
        split->setSizes({topHeight, static_cast<int>(0.8 * height)});
        // When the window grows or shrinks, the lower part takes the change and level 1 keeps its
        // height.
        split->setStretchFactor(0, 0);
        split->setStretchFactor(1, 1);
    }
    if (trades || orders) {
        auto* split = new QSplitter(Qt::Horizontal);
        split->setObjectName("tradesSplitter");
        host->layout()->addWidget(split);
        // The left side is an empty host if the books are still to come, otherwise a market maker
        // pane that ends the nesting here.
        QWidget* left = bidAsk ? MakeHost(split) : keep(new CMMIDPane(m_frame, split));
        split->addWidget(left);
        // Both settings share this one place, and orders at level wins when both are on;
        // TradesPane() is then null.
        split->addWidget(orders ? keep(new COrdersAtLevelPane(m_frame, split))
                                : keep(new CTimeAndSalesPane(m_frame, split)));
        // A width of 1000 starts as 800 for the left side and 200 for the right.
        split->setSizes({static_cast<int>(0.8 * width), static_cast<int>(0.2 * width)});
        if (bidAsk) {
            host = left;
        }
    }
    if (bidAsk) {
        auto* split = new QSplitter(Qt::Horizontal);
        split->setObjectName("bookSplitter");
        host->layout()->addWidget(split);
        split->addWidget(keep(new CBookPane(m_frame, 'B', split)));
        split->addWidget(keep(new CBookPane(m_frame, 'A', split)));
        split->setSizes({width / 2, width / 2});
    }
    if (!level1 && !trades && !orders && !bidAsk) {
        BuildMarketMakerGrid(*host, width, height);
    }
    // The window takes ownership of the root here; m_root only watches it, so that a rebuild or
    // the destructor can delete it early.
    m_window.setCentralWidget(root);
    m_root = root;
}

// Two rows of two market maker panes, each showing the whole book so that
// a user can scroll or sort each to a different part of it. The columns are
// shared by both rows, as in one 2 x 2 splitter: moving the handle of one
// row moves the other's.
void CMarketDepthUi::BuildMarketMakerGrid(QWidget& host, int width, int height)
{
    auto* grid = new QSplitter(Qt::Vertical);
    grid->setObjectName("marketMakerSplitter");
    host.layout()->addWidget(grid);
    QSplitter* rows[2] = {};
    for (int r = 0; r < 2; ++r) {
        rows[r] = new QSplitter(Qt::Horizontal, grid);
        rows[r]->setObjectName(QString("marketMakerRow%1").arg(r));
        for (int c = 0; c < 2; ++c) {
            auto* pane = new CMMIDPane(m_frame, rows[r]);
            m_panes.emplace_back(pane);
            rows[r]->addWidget(pane);
        }
        rows[r]->setSizes({width / 2, width / 2});
        grid->addWidget(rows[r]);
    }
    grid->setSizes({height / 2, height / 2});
    // Links the rows both ways: r = 0 passes its sizes to row 1, and r = 1 passes them to row 0.
    // Using the other row as the connection's context ends the link when that row is destroyed,
    // and the comparison skips a needless relayout when the sizes already agree.
    for (int r = 0; r < 2; ++r) {
        QSplitter* moved = rows[r];
        QSplitter* other = rows[1 - r];
        QObject::connect(moved, &QSplitter::splitterMoved, other, [moved, other] {
            if (other->sizes() != moved->sizes()) {
                other->setSizes(moved->sizes());
            }
        });
    }
}

// Replaces every pane. The deletion is immediate, so pane pointers obtained from the lookups
// before this call are invalid after it and must be fetched again. The list is emptied first, or
// the new panes would be appended behind dead entries.
void CMarketDepthUi::RebuildPanes()
{
    m_panes.clear();
    delete m_root.data(); // its panes with it
    BuildPanes();
}

// Reaches the level 1 and time and sales panes only. The null test skips panes that have been
// destroyed since they were listed.
void CMarketDepthUi::UpdateLevel1Document(int hint)
{
    for (const QPointer<CPane>& pane : m_panes) {
        if (pane && (dynamic_cast<CLevel1Pane*>(pane.data()) || dynamic_cast<CTimeAndSalesPane*>(pane.data()))) {
            pane->OnUpdate(hint);
        }
    }
}

// The exact complement of UpdateLevel1Document, so each live pane belongs to one of the two
// updates. A new pane class lands here unless both conditions are changed.
void CMarketDepthUi::UpdateLevel2Document(int hint)
{
    for (const QPointer<CPane>& pane : m_panes) {
        if (pane && !dynamic_cast<CLevel1Pane*>(pane.data()) && !dynamic_cast<CTimeAndSalesPane*>(pane.data())) {
            pane->OnUpdate(hint);
        }
    }
}

void CMarketDepthUi::ShowOrdersAtLevel(const std::string& symbol, char side, double price, int precision)
{
    // Without an orders pane in the layout the request is dropped and not remembered for a later
    // rebuild.
    if (COrdersAtLevelPane* pane = OrdersPane()) {
        pane->SetLevel(symbol, side, price, precision);
    }
}

// Returns the first live pane of class T in creation order, or null. A destroyed pane yields a
// null pointer, which dynamic_cast passes through as null, so no separate test is needed.
template <class T>
T* CMarketDepthUi::Find() const
{
    for (const QPointer<CPane>& pane : m_panes) {
        if (auto* found = dynamic_cast<T*>(pane.data())) {
            return found;
        }
    }
    return nullptr;
}

// Both books are of one class, so the view name tells them apart. Making one side a std::string
// compares the characters, not addresses.
CBookPane* CMarketDepthUi::BidPane() const
{
    for (const QPointer<CPane>& pane : m_panes) {
        if (auto* book = dynamic_cast<CBookPane*>(pane.data()); book != nullptr && book->ViewName() == std::string("BidView")) {
            return book;
        }
    }
    return nullptr;
}

CBookPane* CMarketDepthUi::AskPane() const
{
    for (const QPointer<CPane>& pane : m_panes) {
        if (auto* book = dynamic_cast<CBookPane*>(pane.data()); book != nullptr && book->ViewName() == std::string("AskView")) {
            return book;
        }
    }
    return nullptr;
}

// In the four pane grid this is the top left one, as it is created first.
CMMIDPane* CMarketDepthUi::MarketMakerPane() const { return Find<CMMIDPane>(); }

// Creation order is also the grid's order, so index 2 is the first pane of the second row.
std::vector<CMMIDPane*> CMarketDepthUi::MarketMakerPanes() const
{
    std::vector<CMMIDPane*> found;
    for (const QPointer<CPane>& pane : m_panes) {
        if (auto* makers = dynamic_cast<CMMIDPane*>(pane.data())) {
            found.push_back(makers);
        }
    }
    return found;
}
COrdersAtLevelPane* CMarketDepthUi::OrdersPane() const { return Find<COrdersAtLevelPane>(); }
CLevel1Pane* CMarketDepthUi::Level1Pane() const { return Find<CLevel1Pane>(); }
CTimeAndSalesPane* CMarketDepthUi::TradesPane() const { return Find<CTimeAndSalesPane>(); }

// ---- CMarketDepthMainFrame ----

CMarketDepthMainFrame::~CMarketDepthMainFrame()
{
    // m_ui is destroyed after this body and the base class after that, so the frame has to let go
    // of its pointer first.
    SetUi(nullptr);
}

int CMarketDepthMainFrame::OnCreate()
{
    // The palette's colours are handed over before the base creation and before any pane is built,
    // so both already find them set.
    const QPalette palette = QApplication::palette();
    sSystemColors system;
    system.window = ToColorRef(palette.color(QPalette::Base));
    system.windowText = ToColorRef(palette.color(QPalette::Text));
    system.windowFrame = ToColorRef(palette.color(QPalette::Shadow));
    SetSystemColors(system);
    // A failed base creation is passed on as it is, and no UI is made.
    if (CMainFrame::OnCreate() == -1) {
        return -1;
    }
    // With another kind of window the frame still starts, but without panes or ribbon, and Ui()
    // stays null.
    if (auto* window = dynamic_cast<CKorvexFrameWnd*>(Window())) {
        m_ui = std::make_unique<CMarketDepthUi>(*this, *window);
        // Registered only once fully constructed, so the frame can't send updates through this
        // pointer to a half-built UI.
        SetUi(m_ui.get());
    }
    return 0;
}

} // namespace tw::market_depth
