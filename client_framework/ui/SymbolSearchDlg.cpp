/*
 * Runs a symbol search as a loop between the dialog and its frame. OnSearch empties the result
 * list, hands the text and the chosen limit ids to the frame and starts a timer; each tick then
 * copies those rows of the frame's SymbolSearchResults that the list does not hold yet. The list's
 * row count is the record of how far that copying got, so other code must not add or remove result
 * rows while the timer runs. OnOK stops the timer and keeps the chosen symbol for
 * GetSelectedSymbol.
 */
#include "client_framework/ui/SymbolSearchDlg.h"

#include "client_framework/KorvexMainFrame.h"
#include "client_framework/SettingsStore.h"
#include "platform/ui/ListCtrl.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstdlib>

namespace tw {

namespace {

// OnTimer stamps this on the row and SelectedRowSymbol tests it, so the row is recognised whatever
// its text; ordinary rows carry 0.
constexpr int kPlaceholderData = 1; // item data of the "No Results Found" row

} // namespace

CSymbolSearchDlg::CSymbolSearchDlg(CKorvexMainFrame* frame, const std::string& initialText, QWidget* parent)
    : CDialog(parent), m_frame(frame), m_initialText(initialText), m_searchAtStart(!initialText.empty())
{
    SetCaption("Symbol Search");
    m_markets.Load();
    m_types.Load();

    auto* layout = new QVBoxLayout(this);
    auto* searchRow = new QHBoxLayout();
    auto* searchBy = new QLabel("Search By:", this);
    SetControl(252, searchBy);
    searchRow->addWidget(searchBy);
    auto* bySymbol = new QRadioButton("Symbol", this);
    auto* byDescription = new QRadioButton("Description", this);
    SetControl(kBySymbol, bySymbol);
    SetControl(kByDescription, byDescription);
    searchRow->addWidget(bySymbol);
    searchRow->addWidget(byDescription);
    auto* text = new QLineEdit(this);
    SetControl(kSearchText, text);
    searchRow->addWidget(text, 1);
    QPushButton* search = MakeButton(kSearch, "&Search", true);
    searchRow->addWidget(search);
    layout->addLayout(searchRow);

    m_results = new CListCtrl(CListCtrl::kSingleSelection, this);
    m_results->InsertColumn(0, "Symbol", 90);
    m_results->InsertColumn(1, "Market", 75);
    m_results->InsertColumn(2, "Description", 130);
    m_results->setMinimumHeight(200);
    SetControl(kResults, m_results);
    layout->addWidget(m_results, 1);
    // The handler drops its int argument and goes by the list's selection, the same source OnOK
    // reads.
    m_results->SetDoubleClickHandler([this](int) { OnResultDoubleClick(); });

    auto* limitRow = new QHBoxLayout();
    auto* limitLabel = new QLabel("Limit Results to:", this);
    SetControl(253, limitLabel);
    limitRow->addWidget(limitLabel);
    // The limit radios are a group of their own, apart from "Search By".
    auto* limitBox = new QWidget(this);
    auto* limitRadios = new QHBoxLayout(limitBox);
    limitRadios->setContentsMargins(0, 0, 0, 0);
    auto* listed = new QRadioButton("Listed Market", limitBox);
    auto* security = new QRadioButton("Security Type", limitBox);
    limitRadios->addWidget(listed);
    limitRadios->addWidget(security);
    SetControl(kListedMarket, listed);
    SetControl(kSecurityType, security);
    limitRow->addWidget(limitBox);
    limitRow->addStretch();
    layout->addLayout(limitRow);
    QObject::connect(listed, &QRadioButton::clicked, this, [this] { OnLimitToListedMarkets(); });
    QObject::connect(security, &QRadioButton::clicked, this, [this] { OnLimitToSecurityTypes(); });

    m_limit = new CListCtrl(CListCtrl::kNoHeader, this);
    m_limit->InsertColumn(0, "Data", 305);
    // Zero width keeps the id out of sight; OnSearch reads it back from this column as text.
    m_limit->InsertColumn(1, "ID", 0);
    m_limit->setMinimumHeight(120);
    SetControl(kLimitList, m_limit);
    layout->addWidget(m_limit);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(MakeButton(kIdOk, "Load Selected Symbol"));
    buttons->addWidget(MakeButton(kIdCancel, "Cancel"));
    layout->addLayout(buttons);
    resize(520, 520);
}

CSymbolSearchDlg::~CSymbolSearchDlg() = default;

// Sets the controls before a search can run, since OnSearch reads the text, the radios and the
// limit mode. Any stored type but 1 selects the search by symbol.
bool CSymbolSearchDlg::OnInitDialog()
{
    const bool byDescription = SettingsStore::Instance().GetInt("Search Type") == 1;
    SetCheck(byDescription ? kByDescription : kBySymbol, true);
    SetItemText(kSearchText, m_initialText);
    SetCheck(kListedMarket, true);
    // The radio is wired to clicked, which Qt does not emit for a check set by code, so the list
    // is filled by a direct call.
    OnLimitToListedMarkets();
    if (m_searchAtStart) {
        OnSearch();
    }
    return true;
}

void CSymbolSearchDlg::OnCommand(int id)
{
    if (id == kSearch) {
        OnSearch();
    } else {
        // Other ids, those of the Load and Cancel buttons among them, are left to the base class.
        CDialog::OnCommand(id);
    }
}

void CSymbolSearchDlg::OnLimitToListedMarkets()
{
    // Clicking the radio that is already chosen keeps the list, and with it the rows selected
    // there.
    if (m_limitMode == 1) {
        return;
    }
    m_limitMode = 1;
    m_limit->DeleteAllItems();
    m_markets.Load();
    int added = 0;
    for (int id = 0; id < 256 && added < m_markets.Count(); ++id) {
        const sListedMarket entry = m_markets.GetEntry(id);
        const std::string text = entry.shortName + " - " + entry.text2;
        // The separator alone is three characters, so an entry with both texts empty is skipped,
        // while "A - " has four and stays. Skipped ids make row numbers differ from ids, which is
        // why the id is stored in column 1.
        if (text.size() > 3) {
            const int row = m_limit->InsertItem(m_limit->GetItemCount(), text);
            m_limit->SetItemText(row, 1, std::to_string(id));
            ++added;
        }
    }
}

// Fills the list as for the markets, but from the table the constructor loaded. Both modes share
// m_limit, so a switch discards the other mode's rows and selection.
void CSymbolSearchDlg::OnLimitToSecurityTypes()
{
    if (m_limitMode == 2) {
        return;
    }
    m_limitMode = 2;
    m_limit->DeleteAllItems();
    int added = 0;
    for (int id = 0; id < 256 && added < m_types.Count(); ++id) {
        const sSecurityType entry = m_types.GetEntry(id);
        const std::string text = entry.name + " - " + entry.description;
        if (text.size() > 3) {
            const int row = m_limit->InsertItem(m_limit->GetItemCount(), text);
            m_limit->SetItemText(row, 1, std::to_string(id));
            ++added;
        }
    }
}

void CSymbolSearchDlg::OnSearch()
{
    m_results->DeleteAllItems();
    std::string ids;
    if (m_limitMode != 0) {
        // Selected rows with ids 3 and 17 give "3 17" once the last space is trimmed. With no row
        // selected the string stays empty and no limit is passed.
        for (int row : m_limit->GetSelectedRows()) {
            ids += m_limit->GetItemText(row, 1) + " ";
        }
        while (!ids.empty() && ids.back() == ' ') {
            ids.pop_back();
        }
    }
    const std::string text = ItemText(kSearchText);
    // OnInitDialog of a later dialog reads this back to check the matching radio.
    SettingsStore::Instance().SetInt("Search Type", IsChecked(kBySymbol) ? 0 : 1);
    if (m_frame != nullptr) {
        // An id does not tell whether it is a market or a security type, so the mode decides which
        // argument gets the ids; the other is empty.
        m_frame->SendSymbolSearchRequest(text, m_limitMode == 1 ? ids : std::string(),
                                         m_limitMode == 2 ? ids : std::string());
    }
    SetTimer(kPollTimer, kPollMs);
}

void CSymbolSearchDlg::OnTimer(uintptr_t id)
{
    if (id != kPollTimer || m_frame == nullptr) {
        return;
    }
    const CSymbolSearchResults& rows = m_frame->SymbolSearchResults;
    // Rows are only appended, at the same index as in the frame's collection: with 3 shown and 5
    // collected, this tick adds indexes 3 and 4.
    const size_t shown = static_cast<size_t>(m_results->GetItemCount());
    for (size_t i = shown; i < rows.size(); ++i) {
        const sSymbolSearchResult& result = rows[i];
        const int row = m_results->InsertItem(static_cast<int>(i), result.symbol);
        const int market = std::atoi(result.listedMarketId.c_str());
        // The short name is looked up only for ids 0 to 255, the range the limit lists use too;
        // otherwise the Market cell is left unset.
        if (!result.placeholder && market >= 0 && market <= 255) {
            m_results->SetItemText(row, 1, m_markets.GetShortName(market));
        }
        m_results->SetItemText(row, 2, result.description);
        m_results->SetItemData(row, result.placeholder ? kPlaceholderData : 0);
    }
    // Columns are fitted again only after a tick that added rows, not ten times a second.
    if (rows.size() > shown && m_results->GetColumnCount() > 0) {
        for (int col = 0; col < m_results->GetColumnCount(); ++col) {
            m_results->SetColumnWidth(col, CListCtrl::kAutoSizeUseHeader);
        }
    }
}

std::string CSymbolSearchDlg::SelectedRowSymbol() const
{
    const std::vector<int> selected = m_results->GetSelectedRows();
    if (selected.empty() || m_results->GetItemData(selected.front()) == kPlaceholderData) {
        return {};
    }
    return m_results->GetItemText(selected.front(), 0);
}

void CSymbolSearchDlg::OnOK()
{
    // Must come before the list is emptied, as the symbol is read from the selected row. Without a
    // usable row it is empty and the dialog still ends with kIdOk, so a caller has to test the
    // text too.
    m_selectedSymbol = SelectedRowSymbol();
    KillTimer(kPollTimer);
    m_results->DeleteAllItems();
    EndDialog(kIdOk);
}

void CSymbolSearchDlg::OnResultDoubleClick()
{
    // The placeholder row cannot be chosen, by double click least of all.
    if (!SelectedRowSymbol().empty()) {
        OnOK();
    }
}

} // namespace tw
