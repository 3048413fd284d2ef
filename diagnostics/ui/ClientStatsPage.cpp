/*
 * Shows one type of client from the statistics batches of an Admin connection. OnSetActive opens
 * the connection and names the page as its owner. The socket then hands batches to OnStatsBatch
 * and reports a lost connection to OnStatsDisconnected. SelectType only changes m_clientType and
 * the column widths; the rows follow with the next batch.
 */
#include "diagnostics/ui/ClientStatsPage.h"

#include "common/KorvexPorts.h"
#include "platform/ui/ListCtrl.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QRadioButton>
#include <QVBoxLayout>

#include <ctime>

namespace tw::diagnostics {

namespace {

struct sColumn {
    const char* heading;
    int width;
};
// The order must match the values of a ClientStatsRow, because OnStatsBatch writes value c into
// column c. SelectType also reads these widths to bring a hidden column back.
constexpr std::array<sColumn, kClientStatsColumns> kColumns = {{{"ID", 25},
                                                                {"Name", 140},
                                                                {"KB Sent", 70},
                                                                {"KB/s Sent", 65},
                                                                {"KB Queued", 85},
                                                                {"KB Received", 80},
                                                                {"Symbols", 60},
                                                                {"Regionals", 70},
                                                                {"Internal", 60}}};
// Positions in kColumns; they must change with the table, or SelectType hides the wrong columns.
constexpr int kSymbolsColumn = 6;
constexpr int kRegionalsColumn = 7;

} // namespace

CClientStatsPage::CClientStatsPage() : CPropertyPage("Client Stats")
{
    auto* layout = new QVBoxLayout(this);
    auto* types = new QHBoxLayout();
    for (const auto& [id, text] : std::initializer_list<std::pair<int, const char*>>{
             {kIdLevel1, "Level1"}, {kIdLevel2, "Level2"}, {kIdLookup, "Lookup"}, {kIdAdmin, "Admin"}}) {
        auto* button = new QRadioButton(text, this);
        SetControl(id, button);
        const int controlId = id;
        // clicked comes from the user's click and not from setting the check in code, so
        // SelectType can check the button without being called again.
        QObject::connect(button, &QRadioButton::clicked, this, [this, controlId] { SelectType(controlId); });
        types->addWidget(button);
    }
    types->addStretch();
    layout->addLayout(types);
    m_list = new CListCtrl(CListCtrl::kSingleSelection, this);
    SetControl(kIdList, m_list);
    layout->addWidget(m_list, 1);
}

CClientStatsPage::~CClientStatsPage()
{
    // The socket outlives this destructor body, so it is detached first; closing it then cannot
    // call into a page that is being destroyed.
    if (m_admin) {
        m_admin->SetOwner(nullptr);
    }
}

bool CClientStatsPage::OnInitDialog()
{
    for (size_t c = 0; c < kColumns.size(); ++c) {
        m_list->InsertColumn(static_cast<int>(c), kColumns[c].heading, kColumns[c].width);
    }
    m_list->header()->setStretchLastSection(true);
    // Matches the initial m_clientType. Level1 shows both Symbols and Regionals, so the full
    // widths set above already fit.
    SetCheck(kIdLevel1, true);
    return true;
}

bool CClientStatsPage::OnSetActive()
{
    if (m_admin && m_admin->IsConnected()) {
        return true;
    }
    if (!m_admin) {
        m_admin = std::make_unique<CTWLAdminSocket>();
    }
    // Detached while the old handle closes, so that the end of the old connection is not reported
    // as the end of the new one.
    m_admin->SetOwner(nullptr);
    if (m_admin->GetSocketHandle() != INVALID_SOCKET) {
        m_admin->Close(); // what is left of an earlier connection
    }
    m_admin->SetOwner(this);
    CKorvexPorts ports;
    // Connect is tried only after Create succeeds. Failure of either shows the not-connected row,
    // and the page is still activated.
    if (!m_admin->Create(0, SOCK_STREAM, FD_ALL_EVENTS) || !m_admin->Connect("127.0.0.1", ports.GetAdminPort())) {
        ShowNotConnected();
    }
    return true;
}

void CClientStatsPage::SelectType(int controlId)
{
    bool showSymbols = false;
    bool showRegionals = false;
    switch (controlId) {
    case kIdLevel1:
        m_clientType = kClientLevel1;
        showSymbols = showRegionals = true;
        break;
    case kIdLevel2:
        m_clientType = kClientLevel2;
        showSymbols = true;
        break;
    case kIdLookup: m_clientType = kClientLookup; break;
    case kIdAdmin: m_clientType = kClientAdmin; break;
    // An unknown id leaves type, check and columns as they were.
    default: return;
    }
    SetCheck(controlId, true);
    // Width 0 hides a column: Level2 gives Symbols 60 and Regionals 0, Lookup and Admin give 0 for
    // both.
    m_list->SetColumnWidth(kSymbolsColumn, showSymbols ? kColumns[kSymbolsColumn].width : 0);
    m_list->SetColumnWidth(kRegionalsColumn, showRegionals ? kColumns[kRegionalsColumn].width : 0);
    // Rows of the former type go at once and the next batch fills the list. Without a connection
    // the not-connected row stays.
    if (m_admin && m_admin->IsConnected()) {
        m_list->DeleteAllItems();
    }
}

void CClientStatsPage::OnStatsBatch(const std::string& batch)
{
    const std::vector<ClientStatsRow> rows = BuildClientStatsRows(batch, m_clientType, std::time(nullptr));
    // Painting is held back while the list is emptied and refilled, which would otherwise flicker
    // with each batch.
    m_list->setUpdatesEnabled(false);
    m_list->DeleteAllItems();
    int row = 0;
    for (const ClientStatsRow& values : rows) {
        m_list->InsertItem(row, values[0]);
        for (size_t c = 1; c < values.size(); ++c) {
            m_list->SetItemText(row, static_cast<int>(c), values[c]);
        }
        ++row;
    }
    m_list->setUpdatesEnabled(true);
}

void CClientStatsPage::OnStatsDisconnected() { ShowNotConnected(); }

void CClientStatsPage::ShowNotConnected()
{
    m_list->DeleteAllItems();
    m_list->InsertItem(0, "");
    // The text goes into the Name column, which is 140 wide against 25 for ID.
    m_list->SetItemText(0, 1, std::string(kNotConnectedText));
}

} // namespace tw::diagnostics
