/*
 * Joins a program's main frame object to its actual window. Commands from the ribbon and menus go
 * from the handlers registered in Create to m_frame, and m_frame works on the window through the
 * methods here, many of which pass on to CFrameWndEx. The constructor sets how status texts are
 * drawn; Create then makes the window known to m_frame, registers the commands and lets m_frame
 * build its content. The window also keeps a warning strip over the view while values are stale,
 * and follows the view's size with it. Ribbon methods do nothing or answer empty or false when the
 * element they need is absent.
 */
#include "client_framework/ui/KorvexFrameWnd.h"

#include "client_framework/KorvexMainFrame.h"
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/SiblingPrograms.h"
#include "client_framework/ui/KorvexDefaultVisualManager.h"
#include "client_framework/ui/SavedPlacement.h"
#include "client_framework/ui/SymbolSearchDlg.h"
#include "platform/EventLoop.h"
#include "platform/ui/UiMessageBox.h"
#include "platform/ui/grid/CellPictures.h"
#include "platform/ui/grid/LaidOutTexts.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QResizeEvent>
#include <QLineEdit>
#include <QPaintEngine>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>

#include <cmath>
#include <optional>

namespace tw {

namespace {

// Whether bounds hold every pixel the painter can draw on: all of what its
// engine draws on (a widget's painter draws on its window's image), for a
// painter that only moves by whole pixels (any other is not asked).
bool HoldsAllItDraws(QPainter& dc, const QRect& bounds)
{
    // False means "not shown to hold", not "does not fit": a painter without an engine, or one
    // that scales, rotates or moves by part of a pixel, gets it too. The caller then asks the
    // slower question about the text itself.
    const QPaintEngine* engine = dc.paintEngine();
    const QPaintDevice* device = engine != nullptr ? engine->paintDevice() : nullptr;
    const QTransform transform = dc.deviceTransform();
    if (device == nullptr || transform.type() > QTransform::TxTranslate ||
        transform.dx() != std::floor(transform.dx()) || transform.dy() != std::floor(transform.dy())) {
        return false;
    }
    // The device's area is moved into the painter's coordinates. An 800 by 20 image with no offset
    // is held by bounds of 0,0,800,20. A painter moved by 10,580 on an 800 by 600 window image
    // reaches back to -10,-580, so the same bounds do not hold it.
    const QRect reached = QRect(0, 0, device->width(), device->height())
                              .translated(-static_cast<int>(transform.dx()), -static_cast<int>(transform.dy()));
    return bounds.contains(reached);
}

} // namespace

CKorvexFrameWnd::CKorvexFrameWnd(CKorvexMainFrame& frame, QWidget* parent) : CFrameWndEx(parent), m_frame(frame)
{
    // A starting size; ApplyPlacement can replace it later.
    resize(900, 600);
    // The status texts (a count that changes at every update) are measured
    // and drawn from the kept glyphs the grid's cells are drawn from, copied
    // from their pictures where the bar's background under them is known.
    SetStatusTextPainter(
        {[](const QString& text, const QFont& font, QPaintDevice* device, int width) {
             return CLaidOutTexts::Instance().Elided(text, font, device, width);
         },
         [](QPainter& dc, const QRect& rect, int flags, const QString& text, const QFont& font, const QColor& back,
            const QRect& bounds) {
             CLaidOutTexts& texts = CLaidOutTexts::Instance();
             // Bounds that hold every pixel the painter reaches hold every
             // pixel the text can change: the text is not looked up first
             // to find where its ink lies.
             if (back.isValid() &&
                 (HoldsAllItDraws(dc, bounds) || texts.StaysInside(dc, rect, flags, text, font, bounds))) {
                 // The background colour is vouched for only inside bounds, so this way is taken
                 // when the colour is valid and the text cannot reach past them. Otherwise the
                 // text is drawn over whatever is already there.
                 texts.DrawOnFill(dc, rect, flags, text, font, back);
             } else {
                 texts.Draw(dc, rect, flags, text, font);
             }
         },
         [](const QString& text, const QFont& font, QPaintDevice* device) {
             return CLaidOutTexts::Instance().Advance(text, font, device);
         },
         // A pane's new text on the colour it fills itself with: the fill is
         // written with the text where the painter writes straight into its
         // image.
         [](QPainter& dc, const QRect& cell, const QRect& rect, int flags, const QString& text, const QFont& font,
            const QColor& back) {
             CLaidOutTexts& texts = CLaidOutTexts::Instance();
             if (const std::optional<CCellPictures::sKey> device = CCellPictures::KeyFor(dc, back)) {
                 texts.FillAndDraw(dc, cell, rect, flags, text, font, back, *device);
             } else {
                 // The same result in two steps, for a painter that gives no key. The fill has to
                 // come first or it would wipe out the text.
                 dc.fillRect(cell, back);
                 texts.Draw(dc, rect, flags, text, font);
             }
         }});
}

CKorvexFrameWnd::~CKorvexFrameWnd()
{
    // Another window may have been registered with the frame since, and that one must stay
    // registered. The frame is held by reference, so it has to outlive this window.
    if (m_frame.Window() == this) {
        m_frame.SetWindow(nullptr);
    }
}

int CKorvexFrameWnd::Create()
{
    // Comes first because m_frame reaches its window through this pointer, and OnCreate at the end
    // may already need it. The commands are registered in between, so they exist by the time the
    // frame builds its content.
    m_frame.SetWindow(this);
    auto about = [this](uint32_t) {
        if (CKorvexWinAppEx* app = m_frame.App()) {
            app->OnAppAbout();
        }
    };
    AddCommand(ID_HELP, about);
    AddCommand(ID_APP_ABOUT, about);
    AddCommandRange(ID_APP_LINK_FIRST, ID_APP_LINK_LAST, [this](uint32_t id) { m_frame.OnApplicationLink(id); });
    // Every look is drawn by the framework's one visual manager.
    CKorvexDefaultVisualManager::SetDefaultManager();
    AddCommandRange(ID_LOOK_FIRST, ID_LOOK_LAST, [this](uint32_t id) {
        // A fresh manager is set before the frame hears of the new look, so whatever the frame
        // does in answer already meets the new style.
        CKorvexDefaultVisualManager::SetDefaultManager();
        m_frame.SetApplicationLook(id);
    });
    AddUpdateRange(ID_LOOK_FIRST, ID_LOOK_LAST, [this](CCmdUI& ui) {
        // Marks the entry whose id is the application's current look. Without an application none
        // is marked.
        ui.SetRadio(m_frame.App() && m_frame.App()->LookId() == ui.m_nID);
    });
    AddCommand(ID_SYMBOL_SEARCH, [this](uint32_t) { m_frame.OnSymbolSearch(); });
    AddCommand(ID_SEARCH_EDIT, [this](uint32_t) { m_frame.OnSymbolSearch(); });
    AddCommand(ID_SEARCH_BY_SYMBOL, [this](uint32_t) { m_frame.OnSearchBySymbol(); });
    AddCommand(ID_SEARCH_BY_DESCRIPTION, [this](uint32_t) { m_frame.OnSearchByDescription(); });
    AddUpdateRange(ID_SEARCH_BY_SYMBOL, ID_SEARCH_BY_DESCRIPTION, [this](CCmdUI& ui) {
        ui.Enable(true);
        // Makes the two boxes an either-or pair: search type 0 belongs to the symbol box and 1 to
        // the description box. With type 1 the symbol box compares 1 with 0 and is cleared, while
        // the description box compares 1 with 1 and is checked.
        ui.SetCheck(m_frame.SearchType() == (ui.m_nID == ID_SEARCH_BY_SYMBOL ? 0 : 1));
    });
    return m_frame.OnCreate();
}

bool CKorvexFrameWnd::CreateStatusBar()
{
    return statusBar() != nullptr;
}

// This and the other pane methods add nothing to the base class. The base name has to be written
// out in each, as a plain call would call the method itself without end.
void CKorvexFrameWnd::AddStatusPane(uint32_t id, const std::string& text, const std::string& sizingText)
{
    CFrameWndEx::AddStatusPane(id, text, sizingText);
}

bool CKorvexFrameWnd::HasStatusPane(uint32_t id) const
{
    return CFrameWndEx::HasStatusPane(id);
}

std::string CKorvexFrameWnd::GetPaneSizingText(uint32_t id) const
{
    return CFrameWndEx::GetPaneSizingText(id);
}

void CKorvexFrameWnd::SetPaneSizingText(uint32_t id, const std::string& text)
{
    CFrameWndEx::SetPaneSizingText(id, text);
}

// Can be called again and again with the same state. The label is made at the first stale call and
// from then on only hidden and shown; a call with stale false before that has nothing to undo.
void CKorvexFrameWnd::ShowValuesStale(bool stale, const std::string& words)
{
    if (!stale && m_staleMark == nullptr) {
        return;
    }
    // Each change of the mark is logged: an outage is looked into from the
    // logs, and the mark is what the user saw.
    if (stale != ValuesShownStale()) {
        // Must run before the label is shown or hidden below, since the old state is read from the
        // label. A repeated stale call with other words changes the text without a log line.
        if (CKorvexWinAppEx* app = m_frame.App()) {
            app->Log().LogInfo("Values shown {}", stale ? "stale" : "live again");
        }
    }
    if (m_staleMark == nullptr) {
        m_staleMark = new QLabel(QString::fromUtf8(kStaleText), this);
        m_staleMark->setObjectName("staleMark");
        m_staleMark->setAlignment(Qt::AlignCenter);
        m_staleMark->setWordWrap(true);
        // Dark text on amber: seen at a glance over any view, read by no
        // one as a value.
        m_staleMark->setStyleSheet("QLabel { background: #ffc000; color: #000000; font-weight: bold;"
                                   " border-top: 2px solid #c00000; padding: 3px; }");
        // Clicks pass through the strip to the view under it, so the part it covers can still be
        // used.
        m_staleMark->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (stale) {
        // Text, place, show is the order needed: the height depends on the text, and the resize
        // handlers skip a mark that is still hidden, so it has to be placed here.
        m_staleMark->setText(QString::fromStdString(words.empty() ? std::string(kStaleText) : words));
        PlaceStaleMark();
        m_staleMark->show();
        m_staleMark->raise();
    } else {
        m_staleMark->hide();
    }
}

bool CKorvexFrameWnd::ValuesShownStale() const
{
    // Asks isHidden and not isVisible: a mark that was switched on in a window not shown yet is
    // not visible, but it still counts as on.
    return m_staleMark != nullptr && !m_staleMark->isHidden();
}

void CKorvexFrameWnd::PlaceStaleMark()
{
    if (m_staleMark == nullptr) {
        return;
    }
    // Across the bottom of the view, above the status bar: the view's
    // headings at its top stay readable. The view is laid out after the
    // window's resize (and a window that was never shown is laid out only
    // when shown): the mark follows the view's own geometry changes too.
    QWidget* view = centralWidget();
    // The central widget can be replaced. The event filter is moved to the new one at the next
    // placement, so the old view no longer moves the mark.
    if (view != m_watchedView.data()) {
        if (m_watchedView != nullptr) {
            m_watchedView->removeEventFilter(this);
        }
        m_watchedView = view;
        if (view != nullptr) {
            view->installEventFilter(this);
        }
    }
    const QRect area = view != nullptr ? view->geometry() : rect();
    // The text wraps, so a narrow view needs a taller strip. A result of 0 or less means the label
    // gives no height for that width, and its size hint is used.
    int height = m_staleMark->heightForWidth(area.width());
    if (height <= 0) {
        height = m_staleMark->sizeHint().height();
    }
    // QRect's bottom() is the last row inside, hence the + 1. A view with top 100 and height 400
    // has bottom 499, so a strip 30 high starts at 470 and ends exactly on row 499.
    m_staleMark->setGeometry(area.left(), area.bottom() + 1 - height, area.width(), height);
}

bool CKorvexFrameWnd::eventFilter(QObject* watched, QEvent* event)
{
    // Only the mark is moved here, never the view, so this cannot set off itself. The event still
    // goes to the base class, and the view gets it as usual.
    if (watched == m_watchedView.data() && (event->type() == QEvent::Resize || event->type() == QEvent::Move) &&
        ValuesShownStale()) {
        PlaceStaleMark();
    }
    return CFrameWndEx::eventFilter(watched, event);
}

void CKorvexFrameWnd::resizeEvent(QResizeEvent* event)
{
    CFrameWndEx::resizeEvent(event);
    if (ValuesShownStale()) {
        PlaceStaleMark();
    }
}

void CKorvexFrameWnd::SetPaneText(uint32_t id, const std::string& text)
{
    CFrameWndEx::SetPaneText(id, text);
}

void CKorvexFrameWnd::RecalcStatusLayout()
{
    CFrameWndEx::RecalcStatusLayout();
}

void CKorvexFrameWnd::SetInformationText(const std::string& text)
{
    if (text.empty()) {
        statusBar()->clearMessage();
    } else {
        // Shown without a time limit, so the message stays until another replaces it or an empty
        // text clears it.
        statusBar()->showMessage(QString::fromStdString(text));
    }
}

bool CKorvexFrameWnd::CreateRibbon(const std::string& homeCategory)
{
    CRibbonBar& ribbon = Ribbon();
    // The category is added only when missing, so a second call does not make it twice.
    if (!ribbon.FindCategory(homeCategory)) {
        ribbon.AddCategory(homeCategory);
    }
    ribbon.SetCategorySink([this](CRibbonCategory* category) {
        if (category) {
            m_frame.OnRibbonCategoryChanged(category->GetName());
        }
    });
    return true;
}

bool CKorvexFrameWnd::HasRibbonCategory(const std::string& name) const
{
    // The lookup is not const, though it changes nothing here. HasRibbon is asked first, so a
    // window without a ribbon answers false and never reaches Ribbon().
    return HasRibbon() && const_cast<CKorvexFrameWnd*>(this)->Ribbon().FindCategory(name) != nullptr;
}

bool CKorvexFrameWnd::AddLinksPanel(const std::string& category)
{
    // The category must already exist, as CreateRibbon makes the home one; otherwise nothing is
    // added and the result is false.
    CRibbonCategory* home = HasRibbon() ? Ribbon().FindCategory(category) : nullptr;
    if (!home) {
        return false;
    }
    CRibbonPanel* panel = home->AddPanel(kApplicationLinksPanel);
    for (const auto& link : ApplicationLinks()) {
        panel->AddButton(link.command, link.label);
        Ribbon().RecalcLayout();
    }
    return true;
}

void CKorvexFrameWnd::FocusSymbolBox()
{
    if (HasRibbon()) {
        if (CRibbonElement* box = Ribbon().FindByID(ID_SYMBOL_BOX)) {
            box->SetFocus();
        }
    }
}

void CKorvexFrameWnd::SetTitle(const std::string& title)
{
    CFrameWndEx::SetTitle(title);
}

sFramePlacement CKorvexFrameWnd::GetPlacement() const
{
    const sWindowPlacement placement = GetWindowPlacement();
    sFramePlacement out;
    out.maximized = placement.showCmd == SW_SHOWMAXIMIZED;
    out.minimized = placement.showCmd == SW_SHOWMINIMIZED;
    out.left = placement.normalPosition.left();
    out.top = placement.normalPosition.top();
    // Left plus width gives the edge just past the window: left 100 and width 900 give 1000, where
    // QRect's right() would give 999. A reader of the placement gets the width back as right minus
    // left.
    out.right = placement.normalPosition.left() + placement.normalPosition.width();
    out.bottom = placement.normalPosition.top() + placement.normalPosition.height();
    return out;
}

void CKorvexFrameWnd::ApplyPlacement(int left, int top, int width, int height, bool maximize, bool minimize)
{
    // The normal rectangle is set before the window is maximized or minimized, so that it is the
    // one to return to. The topmost state is passed on unchanged. If both flags are set, maximize
    // wins.
    SetWindowPos(IsTopmost(), left, top, width, height);
    raise();
    if (maximize) {
        ShowWindow(SW_SHOWMAXIMIZED);
    } else if (minimize) {
        ShowWindow(SW_SHOWMINIMIZED);
    }
}

int CKorvexFrameWnd::MessageBox(const std::string& text, const std::string& caption, unsigned type)
{
    return UiMessageBox(text, caption, type);
}

void CKorvexFrameWnd::OnSysCommand(uint32_t id)
{
    // The base class handles the command first, then the frame gets the same id.
    CFrameWndEx::OnSysCommand(id);
    m_frame.OnSysCommand(id);
}

void CKorvexFrameWnd::ShowAtSavedPlacement()
{
    // The tw:: is needed: inside the class the plain name means this method, not the free
    // function. The profile name must be the one SavePlacement uses, or the saved place is not
    // found.
    tw::ShowAtSavedPlacement(*this, m_frame.ProfileName());
}

void CKorvexFrameWnd::SavePlacement() const
{
    SaveWindowPlacement(*this, m_frame.ProfileName());
}

bool CKorvexFrameWnd::OnClose()
{
    // Saved before the loop is told to quit, while the window still has its place. Without
    // m_quitOnClose, or without a running loop on this thread, the program goes on.
    SavePlacement();
    if (m_quitOnClose) {
        if (CEventLoop* loop = CEventLoop::Current()) {
            loop->PostQuit(0);
        }
    }
    return true;
}

CRibbonElement* CKorvexFrameWnd::Element(uint32_t id) const
{
    return HasRibbon() ? const_cast<CKorvexFrameWnd*>(this)->Ribbon().FindByID(id) : nullptr;
}

bool CKorvexFrameWnd::HasSymbolBox() const
{
    const CRibbonElement* box = Element(ID_SYMBOL_BOX);
    // The kind is checked as well as the id, because the methods below cast the element's widget
    // to QComboBox without a further test.
    return box != nullptr && box->GetKind() == CRibbonElement::Kind::Combo;
}

std::vector<std::string> CKorvexFrameWnd::SymbolBoxItems() const
{
    std::vector<std::string> items;
    if (HasSymbolBox()) {
        const auto* combo = static_cast<QComboBox*>(Element(ID_SYMBOL_BOX)->Widget());
        for (int i = 0; i < combo->count(); ++i) {
            items.push_back(combo->itemText(i).toStdString());
        }
    }
    return items;
}

void CKorvexFrameWnd::SetSymbolBoxItems(const std::vector<std::string>& items)
{
    if (!HasSymbolBox()) {
        return;
    }
    auto* combo = static_cast<QComboBox*>(Element(ID_SYMBOL_BOX)->Widget());
    // Clearing and filling would otherwise send change signals, and a handler could take the
    // refill for a choice made by the user.
    const QSignalBlocker quiet(combo);
    const QString typed = combo->currentText();
    combo->clear();
    for (const std::string& item : items) {
        combo->addItem(QString::fromStdString(item));
    }
    if (combo->isEditable()) {
        // Clearing empties the edit field, and the first item added becomes the current one, so
        // the typed text is put back last. Someone who has typed "AB" still sees it after the list
        // is replaced.
        combo->setEditText(typed);
    }
}

void CKorvexFrameWnd::SetSymbolBoxText(const std::string& text)
{
    if (HasSymbolBox()) {
        Element(ID_SYMBOL_BOX)->SetText(text);
    }
}

bool CKorvexFrameWnd::AddSymbolSearchPanel(const std::string& category)
{
    CRibbonCategory* home = HasRibbon() ? Ribbon().FindCategory(category) : nullptr;
    // Nothing is added unless both the ribbon and the category exist.
    if (home == nullptr) {
        return false;
    }
    CRibbonPanel* panel = home->AddPanel("Symbol Search");
    CRibbonElement* edit = panel->AddEdit(ID_SEARCH_EDIT, "");
    edit->Widget()->setMinimumWidth(123);
    Ribbon().RecalcLayout();
    panel->AddCheckBox(ID_SEARCH_BY_SYMBOL, "Search By Symbol");
    Ribbon().RecalcLayout();
    panel->AddCheckBox(ID_SEARCH_BY_DESCRIPTION, "Search By Description");
    Ribbon().RecalcLayout();
    CRibbonElement* search = panel->AddButton(ID_SYMBOL_SEARCH, "");
    // The search button has no label, so the icon is all it shows. The cast relies on AddButton
    // making a QPushButton.
    static_cast<QPushButton*>(search->Widget())->setIcon(QApplication::style()->standardIcon(QStyle::SP_FileDialogContentsView));
    Ribbon().RecalcLayout();
    // Runs the update handlers now, so the two boxes show the current search type at once. That
    // handler is registered in Create, which therefore has to come first.
    UpdateCommandUI();
    return true;
}

bool CKorvexFrameWnd::HasSearchEdit() const
{
    return Element(ID_SEARCH_EDIT) != nullptr;
}

std::string CKorvexFrameWnd::SearchEditText() const
{
    const CRibbonElement* edit = Element(ID_SEARCH_EDIT);
    // An absent field and an empty one both give an empty string; HasSearchEdit tells them apart.
    return edit != nullptr ? edit->GetText() : std::string();
}

bool CKorvexFrameWnd::RunSymbolSearchDialog(const std::string& seed, std::string& chosen)
{
    CSymbolSearchDlg dialog(&m_frame, seed, this);
    // Any end other than OK leaves chosen as the caller passed it, so it may be read only after a
    // true result.
    if (dialog.DoModal() != CDialog::kIdOk) {
        return false;
    }
    chosen = dialog.GetSelectedSymbol();
    return true;
}

} // namespace tw
