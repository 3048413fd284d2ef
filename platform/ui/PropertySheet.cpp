/*
 * Runs a set of caller-owned pages as one tabbed dialog. A tab change, by click or through
 * SetActivePage, reaches OnTabChanged by the tab control's signal, and Activate then initialises
 * the page if needed. During that signal m_activeIndex still names the page being left. OnApply,
 * OnPageOK and OnPageCancel go only to initialised pages.
 */
#include "platform/ui/PropertySheet.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tw {

CPropertyPage::CPropertyPage(std::string caption) : m_caption(std::move(caption))
{
    setWindowFlags(Qt::Widget);
}

CPropertyPage::~CPropertyPage() = default;

CPropertySheet::CPropertySheet(const std::string& caption, QWidget* parent, Style style) : CDialog(parent)
{
    SetCaption(caption);
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    layout->addWidget(m_tabs);
    QObject::connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) { OnTabChanged(index); });
    if (style == Style::ChildSheet) {
        setWindowFlags(Qt::Widget);
        layout->setContentsMargins(0, 0, 0, 0);
        return;
    }
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(MakeButton(kIdOk, "OK", true));
    buttons->addWidget(MakeButton(kIdCancel, "Cancel"));
    layout->addLayout(buttons);
}

CPropertySheet::~CPropertySheet()
{
    // The pages are the caller's: take them out before Qt deletes children.
    for (CPropertyPage* page : m_pages) {
        page->m_sheet = nullptr;
        page->setParent(nullptr);
    }
}

void CPropertySheet::AddPage(CPropertyPage* page)
{
    page->m_sheet = this;
    m_pages.push_back(page);
    const QSignalBlocker quiet(m_tabs); // the page is initialised when shown
    // The caption is read once here: a later SetPageCaption does not rename the tab.
    m_tabs->addTab(page, QString::fromStdString(page->PageCaption()));
    // A page deleted before the sheet drops out of the list, so later loops do not touch it.
    QObject::connect(page, &QObject::destroyed, this, [this, page] { std::erase(m_pages, page); });
}

CPropertyPage* CPropertySheet::GetPage(int index) const
{
    return index >= 0 && index < GetPageCount() ? m_pages[static_cast<size_t>(index)] : nullptr;
}

void CPropertySheet::ShowTab(int index)
{
    const QSignalBlocker quiet(m_tabs);
    m_tabs->setCurrentIndex(index);
    m_activeIndex = index;
}

// A tab was clicked (or chosen by key): the page left keeps what was typed
// on it (its OnKillActive reads its controls) or, refusing, stays in front.
void CPropertySheet::OnTabChanged(int index)
{
    CPropertyPage* left = GetPage(m_activeIndex);
    if (left != nullptr && index != m_activeIndex && left->m_pageInitialised && !left->OnKillActive()) {
        // The tab control has already switched: if page 0 refuses a move to tab 2, tab 0 comes
        // back silently and page 2 is not activated.
        ShowTab(m_activeIndex);
        return;
    }
    Activate(index);
}

void CPropertySheet::Activate(int index)
{
    CPropertyPage* page = GetPage(index);
    if (page == nullptr) {
        return;
    }
    m_activeIndex = index;
    if (!page->m_pageInitialised) {
        // Set first, so an activation from inside InitDialog does not initialise the page twice.
        page->m_pageInitialised = true;
        page->InitDialog();
    }
    page->OnSetActive();
}

bool CPropertySheet::SetActivePage(int index)
{
    if (GetPage(index) == nullptr) {
        return false;
    }
    // Qt sends no currentChanged for the tab already current, as the first one is right after
    // AddPage, so that page is activated directly.
    if (index == GetActiveIndex()) {
        Activate(index);
    } else {
        m_tabs->setCurrentIndex(index);
    }
    // OnTabChanged ran inside setCurrentIndex, so a refusal shows here as the old index.
    return GetActiveIndex() == index;
}

bool CPropertySheet::OnInitDialog()
{
    if (!m_pages.empty()) {
        ShowTab(0);
    }
    Activate(0);
    return true;
}

void CPropertySheet::OnOK()
{
    CPropertyPage* current = GetPage(GetActiveIndex());
    if (current != nullptr && !current->OnKillActive()) {
        return; // the page keeps the sheet open
    }
    // Initialised pages all apply before one gets OnPageOK. If page 2 refuses, pages 0 and 1 have
    // already applied and do so again at the next OK, so OnApply must bear repeating.
    for (size_t i = 0; i < m_pages.size(); ++i) {
        CPropertyPage* page = m_pages[i];
        if (page->m_pageInitialised && !page->OnApply()) {
            ShowTab(static_cast<int>(i));
            return;
        }
    }
    for (CPropertyPage* page : m_pages) {
        if (page->m_pageInitialised) {
            page->OnPageOK();
        }
    }
    EndDialog(kIdOk);
}

void CPropertySheet::OnCancel()
{
    for (CPropertyPage* page : m_pages) {
        if (page->m_pageInitialised) {
            page->OnPageCancel();
        }
    }
    EndDialog(kIdCancel);
}

} // namespace tw
