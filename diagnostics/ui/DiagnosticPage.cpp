/*
 * Drives a CDiagnosticTest from the page's controls and mirrors its state in the views. The
 * constructor builds the controls; OnInitDialog creates the test, registers ShowChanges as its
 * change handler and fills in the product. StartOrStop passes product and symbol to the test, and
 * from then on the test calls ShowChanges with a bit mask of what changed, and only those views
 * are refreshed. The kViews table ties tab texts to view controls. The product choice and the Auto
 * Connect setting are kept outside the page, through CProductStore and the registry.
 */
#include "diagnostics/ui/DiagnosticPage.h"

#include "common/KorvexPorts.h"
#include "diagnostics/engine/DiagnosticTest.h"
#include "diagnostics/engine/DiagnosticsConstants.h"
#include "diagnostics/engine/FileVersionInfo.h"
#include "diagnostics/engine/ProductList.h"
#include "diagnostics/ui/EditProdDlg.h"
#include "platform/Registry.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/ListCtrl.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTabBar>
#include <QVBoxLayout>

namespace tw::diagnostics {

namespace {

constexpr std::string_view kAutoConnectValue = "AutoConnect";

// The view of each tab, by its text; the Test Log is always the first tab.
struct sView {
    const char* tab;
    int control;
};
// The order here is the order of the tabs. ResetTabs(false) stops after the first entry, and
// ShowTab finds the view by comparing the tab's text with these.
constexpr std::array<sView, 5> kViews = {{{"Test Log", CTWDiagnostic::kIdLog},
                                          {"Account Info", CTWDiagnostic::kIdAccount},
                                          {"Streaming Quote", CTWDiagnostic::kIdQuotes},
                                          {"History", CTWDiagnostic::kIdHistory},
                                          {"Depth Quote", CTWDiagnostic::kIdDepth}}};

// Each call makes an icon with a cache key of its own, which StepMarked and StepShownFailed rely
// on to tell the marks apart.
QIcon Mark(const QColor& colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(colour.darker());
    painter.drawEllipse(2, 2, 12, 12);
    return QIcon(pixmap);
}

QPlainTextEdit* MakeTextView(QWidget* parent)
{
    auto* view = new QPlainTextEdit(parent);
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    return view;
}

// The views show texts with CR LF line ends; Qt wants plain line feeds.
QString ShownText(const std::string& text)
{
    QString shown = QString::fromStdString(text);
    shown.remove(QChar('\r'));
    // One final line end is dropped, since it would show as an empty last line. ShowLogChanges
    // must keep to the same rule when it appends.
    if (shown.endsWith('\n')) {
        shown.chop(1);
    }
    return shown;
}

// Replaces the whole content of the list. Trailing CR and LF characters are cut from each line, so
// "Q,X\r" is shown as "Q,X"; a line of only such characters becomes an empty entry.
void SetLines(CListBox& list, const std::deque<std::string>& lines)
{
    list.setUpdatesEnabled(false);
    list.ResetContent();
    for (const std::string& line : lines) {
        std::string shown = line;
        while (!shown.empty() && (shown.back() == '\r' || shown.back() == '\n')) {
            shown.pop_back();
        }
        list.AddString(shown);
    }
    list.setUpdatesEnabled(true);
}

} // namespace

CTWDiagnostic::CTWDiagnostic() : CPropertyPage("TWConnect")
{
    // Made once and then copied into the step items. Copies of a QIcon share its cache key, so a
    // step's mark can be recognised later.
    m_notPassed = Mark(QColor(200, 200, 200));
    m_passed = Mark(QColor(40, 170, 60));
    m_failed = Mark(QColor(210, 40, 40));

    auto* layout = new QVBoxLayout(this);
    auto* top = new QGridLayout();
    top->addWidget(new QLabel("Product:", this), 0, 0);
    m_product = new CComboBox(CComboBox::kDropDownList, this);
    m_product->setMinimumWidth(200);
    SetControl(kIdProduct, m_product);
    top->addWidget(m_product, 0, 1);
    top->addWidget(MakeButton(kIdTest, "Test"), 0, 2);
    auto* name = new QLabel("TWConnect", this);
    SetControl(1047, name);
    top->addWidget(name, 0, 3);
    auto* autoConnect = new QCheckBox("Auto Connect", this);
    SetControl(kIdAutoConnect, autoConnect);
    QObject::connect(autoConnect, &QCheckBox::clicked, this, [this] { OnAutoConnectClicked(); });
    top->addWidget(autoConnect, 0, 4);
    top->addWidget(new QLabel("Test Equity:", this), 1, 0);
    auto* symbol = new QLineEdit(this);
    // The symbol is held to the same length limit as the texts of the product store.
    symbol->setMaxLength(static_cast<int>(CProductStore::kMaxText));
    SetControl(kIdSymbol, symbol);
    top->addWidget(symbol, 1, 1);
    top->setColumnStretch(5, 1);
    layout->addLayout(top);

    auto* body = new QHBoxLayout();
    m_steps = new CListCtrl(CListCtrl::kNoHeader | CListCtrl::kSingleSelection, this);
    m_steps->InsertColumn(0, "", 300);
    m_steps->setFixedWidth(225);
    SetControl(kIdSteps, m_steps);
    body->addWidget(m_steps);

    auto* right = new QVBoxLayout();
    m_tabs = new QTabBar(this);
    m_tabs->setExpanding(false);
    SetControl(kIdTabs, m_tabs);
    right->addWidget(m_tabs);
    m_views = new QStackedWidget(this);
    auto* log = MakeTextView(m_views);
    SetControl(kIdLog, log);
    auto* account = MakeTextView(m_views);
    SetControl(kIdAccount, account);
    m_quotes = new CListBox(false, m_views);
    SetControl(kIdQuotes, m_quotes);
    m_history = new CListCtrl(CListCtrl::kSingleSelection, m_views);
    SetControl(kIdHistory, m_history);
    m_depth = new CListBox(false, m_views);
    SetControl(kIdDepth, m_depth);
    // Control looks the views up by id, so every SetControl call for them must come before this
    // loop.
    for (const sView& view : kViews) {
        m_views->addWidget(Control(view.control));
    }
    right->addWidget(m_views, 1);
    body->addLayout(right, 1);
    layout->addLayout(body, 1);
    QObject::connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) { ShowTab(index); });
    m_product->SetSelChangeHandler([this](int) { OnProductChanged(); });
}

CTWDiagnostic::~CTWDiagnostic()
{
    // The test ends (connections closed, server test joined) while the
    // controls it reports to still exist.
    if (m_test) {
        // The handler is removed before the test is destroyed, so that changes reported while it
        // shuts down do not reach ShowChanges.
        m_test->SetOnChange(nullptr);
    }
    m_test.reset();
}

bool CTWDiagnostic::OnInitDialog()
{
    // The step rows must exist before the ShowChanges call at the end, which sets icons on
    // existing rows only.
    for (size_t i = 0; i < kStepNames.size(); ++i) {
        m_steps->InsertItem(static_cast<int>(i), std::string(kStepNames[i]));
        m_steps->topLevelItem(static_cast<int>(i))->setIcon(0, m_notPassed);
    }
    int column = 0;
    // Wide enough for a time stamp to the microsecond.
    m_history->InsertColumn(column++, "Time Stamp", 190);
    for (const char* heading :
         {"Last", "Last Size", "Total Vol", "Bid", "Ask", "TickID", "Basis For Last", "Market Center", "Trade Condition"}) {
        m_history->InsertColumn(column++, heading, 70);
    }
    m_test = std::make_unique<CDiagnosticTest>();
    m_test->SetOnChange([this](unsigned what) { ShowChanges(what); });
    m_productId = std::string(kAppTitle);
    m_productVersion = OwnVersionText();
    ReadAutoConnect();
    FillProducts();
    // FillProducts suppresses the selection handler, so the chosen product is applied here by
    // hand.
    OnProductChanged();
    ResetTabs(false);
    // All bits set: every view is brought in line with the new test once.
    ShowChanges(~0u);
    return true;
}

void CTWDiagnostic::FillProducts()
{
    CProductStore store;
    const std::vector<std::string> names = store.Names();
    // Clearing and filling the selector changes its selection; the flag makes OnProductChanged
    // ignore this until the list is complete.
    m_rebuildingProducts = true;
    m_product->ResetContent();
    m_product->AddString(std::string(kAppTitle));
    for (const std::string& name : names) {
        if (!name.empty()) {
            m_product->AddString(name);
        }
    }
    m_product->AddString(std::string(kEditProducts));
    const uint32_t last = store.LastIndex();
    // The last row is the edit entry and must not be preselected. With two named products there
    // are four rows: a last index of 2 gives 3 < 4 and selects row 2, while 3 gives 4 < 4, which
    // is false, and selects row 0.
    m_product->SetCurSel(last + 1 < static_cast<uint32_t>(m_product->GetCount()) ? static_cast<int>(last) : 0);
    m_rebuildingProducts = false;
}

void CTWDiagnostic::ChooseProduct(int index) { m_product->setCurrentIndex(index); }

std::vector<std::string> CTWDiagnostic::ProductEntries() const
{
    std::vector<std::string> entries;
    for (int i = 0; i < m_product->GetCount(); ++i) {
        entries.push_back(m_product->GetLBText(i));
    }
    return entries;
}

void CTWDiagnostic::OnProductChanged()
{
    if (m_rebuildingProducts) {
        return;
    }
    // The last row opens the product list instead of naming a product. After the dialog closes,
    // FillProducts rereads the store and selects a row again, and the code below applies that row.
    if (m_product->GetCurSel() == m_product->GetCount() - 1) {
        CEditProdDlg products(OwnVersionText(), this);
        products.DoModal();
        FillProducts();
    }
    CProductStore store;
    const int index = m_product->GetCurSel();
    // Entries without a name are not listed, so the position in the
    // selector is matched to the stored product by its name.
    const std::vector<std::string> names = store.Names();
    uint32_t stored = 0;
    if (index > 0) {
        int seen = 0;
        // Stored products count from 1, and 0 means not found. With the names "A", "" and "B", row
        // 2 is "B": the empty name is not counted, seen reaches 2 at n = 2, and stored becomes 3.
        for (size_t n = 0; n < names.size() && stored == 0; ++n) {
            if (!names[n].empty() && ++seen == index) {
                stored = static_cast<uint32_t>(n + 1);
            }
        }
    }
    // Row 0 is the program itself, with its own title and version; a row without a match in the
    // store is treated the same way.
    if (stored == 0) {
        m_productId = std::string(kAppTitle);
        m_productVersion = OwnVersionText();
        return;
    }
    const sProduct product = store.Read(stored);
    if (!product.id.empty()) {
        m_productId = product.id;
    }
    if (!product.version.empty()) {
        m_productVersion = product.version;
    }
    store.SetLastIndex(stored);
}

// Sets the check box from the registry. Only a string value of at most 255 bytes is accepted; a
// missing or unfit value is replaced by "false". The comparison is exact, so "TRUE" leaves the box
// unchecked but is not overwritten. If the key cannot be opened, the box is unchecked as well.
void CTWDiagnostic::ReadAutoConnect()
{
    CRegKey key;
    bool checked = false;
    if (key.Create(HKEY_CURRENT_USER, kStartupKeyPath).Ok()) {
        const RegRead<sRegData> stored = key.ReadValue(kAutoConnectValue);
        const RegRead<std::string> text = stored && stored->type == REG_SZ && stored->bytes.size() <= 255
                                              ? key.ReadString(kAutoConnectValue)
                                              : RegFault::BadData;
        if (text) {
            checked = *text == "true";
        } else {
            key.SetStringValue(kAutoConnectValue, "false");
        }
    }
    SetCheck(kIdAutoConnect, checked);
}

// Stores the new state at once, in the spelling that ReadAutoConnect compares with.
void CTWDiagnostic::OnAutoConnectClicked()
{
    CRegKey key;
    if (key.Create(HKEY_CURRENT_USER, kStartupKeyPath).Ok()) {
        key.SetStringValue(kAutoConnectValue, IsChecked(kIdAutoConnect) ? "true" : "false");
    }
}

void CTWDiagnostic::OnCommand(int id)
{
    if (id == kIdTest) {
        StartOrStop();
    } else {
        CPropertyPage::OnCommand(id);
    }
}

void CTWDiagnostic::StartOrStop()
{
    if (!m_test) {
        return;
    }
    if (!m_test->IsRunning()) {
        // Product and symbol are handed over before Start, so the run begins with what the page
        // shows now.
        m_test->SetProduct(m_productId, m_productVersion);
        m_test->SetSymbol(ItemText(kIdSymbol));
        ResetTabs(true);
        m_test->Start();
        // The field then shows the symbol as the test holds it, and stays locked until the run is
        // stopped here.
        SetItemText(kIdSymbol, m_test->Symbol());
        EnableItem(kIdSymbol, false);
        SetItemText(kIdTest, "Stop");
    } else {
        m_test->Stop();
        EnableItem(kIdSymbol, true);
        SetItemText(kIdTest, "Test");
    }
}

// Rebuilds the tab bar, with just the Test Log or with all five tabs, and goes back to the first.
// The stacked views themselves stay in place.
void CTWDiagnostic::ResetTabs(bool allViews)
{
    // Removing and adding tabs would emit currentChanged and switch views midway. As the signal is
    // blocked, ShowTab(0) is called directly at the end.
    const QSignalBlocker quiet(m_tabs);
    while (m_tabs->count() > 0) {
        m_tabs->removeTab(0);
    }
    for (const sView& view : kViews) {
        m_tabs->addTab(view.tab);
        if (!allViews) {
            break;
        }
    }
    m_tabs->setCurrentIndex(0);
    ShowTab(0);
}

void CTWDiagnostic::ShowTab(int index)
{
    // An index without a tab gives an empty text, which matches no entry, so the current view
    // stays.
    const QString text = m_tabs->tabText(index);
    for (const sView& view : kViews) {
        if (text == view.tab) {
            m_views->setCurrentWidget(Control(view.control));
        }
    }
}

std::vector<std::string> CTWDiagnostic::TabTexts() const
{
    std::vector<std::string> texts;
    for (int i = 0; i < m_tabs->count(); ++i) {
        texts.push_back(m_tabs->tabText(i).toStdString());
    }
    return texts;
}

// Goes through currentChanged to ShowTab, as a click on the tab does.
void CTWDiagnostic::SelectTab(int index) { m_tabs->setCurrentIndex(index); }

bool CTWDiagnostic::StepMarked(int step) const
{
    QTreeWidgetItem* item = m_steps->topLevelItem(step);
    // QIcon has no comparison operator, so the cache key shared by copies of one icon identifies
    // the mark. A step number outside the list gives false.
    return item != nullptr && item->icon(0).cacheKey() == m_passed.cacheKey();
}

bool CTWDiagnostic::StepShownFailed(int step) const
{
    QTreeWidgetItem* item = m_steps->topLevelItem(step);
    return item != nullptr && item->icon(0).cacheKey() == m_failed.cacheKey();
}

// Brings the log view up to date at the cost of the new text only. The whole log is set again
// after a reset; otherwise the part beyond m_logShownSize is appended. If nothing is new it
// returns early, which also leaves the user's scroll position alone.
void CTWDiagnostic::ShowLogChanges()
{
    auto* log = ControlAs<QPlainTextEdit>(kIdLog);
    if (log->document()->isUndoRedoEnabled()) {
        log->document()->setUndoRedoEnabled(false); // appended lines keep no undo record
    }
    const std::string& text = m_test->LogText();
    // The size alone would miss a log that was reset and has already grown past its old length, so
    // the reset count is compared too.
    if (m_logShownResets != m_test->LogResets() || text.size() < m_logShownSize) {
        log->setPlainText(ShownText(text));
        m_logShownResets = m_test->LogResets();
        // Records whether ShownText cut off a final line end, which the next append has to put
        // back.
        m_logChoppedNewline = text.ends_with('\n');
    } else if (text.size() > m_logShownSize) {
        // The same text as ShownText gives for the whole log: carriage
        // returns dropped and one final line end held back until more comes.
        QString tail = QString::fromUtf8(text.data() + m_logShownSize,
                                         static_cast<qsizetype>(text.size() - m_logShownSize));
        tail.remove(QChar('\r'));
        // Example: "a\r\n" is shown as "a" with the line end held back. When "b\r\n" follows, the
        // tail "b\n" becomes "\nb\n", its last line end is held back in turn, and the view reads
        // "a" and "b" on two lines.
        if (m_logChoppedNewline) {
            tail.prepend(QChar('\n'));
        }
        m_logChoppedNewline = tail.endsWith(QChar('\n'));
        if (m_logChoppedNewline) {
            tail.chop(1);
        }
        // A separate cursor on the document inserts the text, so the view's own cursor is not
        // moved to the end.
        QTextCursor end(log->document());
        end.movePosition(QTextCursor::End);
        end.insertText(tail);
    } else {
        return;
    }
    m_logShownSize = text.size();
    log->verticalScrollBar()->setValue(log->verticalScrollBar()->maximum());
}

// Refreshes the views named by the bits in what; several bits may be set in one call. Lists are
// rebuilt completely, while the log is extended.
void CTWDiagnostic::ShowChanges(unsigned what)
{
    if (!m_test) {
        return;
    }
    if ((what & CDiagnosticTest::kLog) != 0) {
        ShowLogChanges();
    }
    if ((what & CDiagnosticTest::kAccount) != 0) {
        auto* account = ControlAs<QPlainTextEdit>(kIdAccount);
        const QString text = ShownText(m_test->AccountText());
        // Setting the same text again would lose the user's selection and scroll position.
        if (account->toPlainText() != text) {
            account->setPlainText(text);
        }
    }
    if ((what & CDiagnosticTest::kQuotes) != 0) {
        SetLines(*m_quotes, m_test->QuoteLines());
    }
    if ((what & CDiagnosticTest::kDepth) != 0) {
        SetLines(*m_depth, m_test->DepthLines());
    }
    if ((what & CDiagnosticTest::kHistory) != 0) {
        m_history->setUpdatesEnabled(false);
        m_history->DeleteAllItems();
        int row = 0;
        for (const HistoryRow& values : m_test->HistoryRows()) {
            m_history->InsertItem(row, values[0]);
            for (size_t c = 1; c < values.size(); ++c) {
                m_history->SetItemText(row, static_cast<int>(c), values[c]);
            }
            ++row;
        }
        m_history->setUpdatesEnabled(true);
        // The newest rows are at the top, so the view returns there after each rebuild.
        m_history->scrollToTop();
    }
    if ((what & CDiagnosticTest::kSteps) != 0) {
        for (int step = 0; step < CDiagnosticTest::kStepCount; ++step) {
            if (QTreeWidgetItem* item = m_steps->topLevelItem(step)) {
                // Failure is asked first: a step that counts as both failed and passed shows the
                // failed mark.
                item->setIcon(0, m_test->StepFailed(step)   ? m_failed
                                 : m_test->StepPassed(step) ? m_passed
                                                            : m_notPassed);
            }
        }
    }
    if ((what & CDiagnosticTest::kRunning) != 0) {
        // When a run begins, the check box is read again from the registry, so it shows the value
        // stored at that time. The end of a run changes nothing here.
        if (m_test->IsRunning()) {
            ReadAutoConnect();
        }
    }
}

} // namespace tw::diagnostics
