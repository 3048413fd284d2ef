/*
 * Lists network connections on request and explains their colours in a separate window. The ports
 * read when the page is initialised are used for every listing, together with the login host name
 * and the filter box. The list is a snapshot: it changes only when the connections button is
 * pressed, and ticking the filter has no effect until then.
 */
#include "diagnostics/ui/NetStatPage.h"
#include "diagnostics/ui/ReportText.h"

#include "diagnostics/engine/ConnectivityProbe.h"
#include "platform/ui/ListCtrl.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tw::diagnostics {

namespace {

// The colour value keeps red in its lowest byte, while Qt's packed colours keep blue there, so the
// parts are taken out one by one. For example, 0x0000FF becomes red 255, green 0, blue 0.
QColor ToQColor(uint32_t colour)
{
    return QColor(static_cast<int>(GetRValue(colour)), static_cast<int>(GetGValue(colour)),
                  static_cast<int>(GetBValue(colour)));
}

} // namespace

CColorDlg::CColorDlg(QWidget* parent) : CDialog(parent)
{
    SetCaption("Net Statistics Colors");
    auto* layout = new QVBoxLayout(this);
    m_list = new CListCtrl(CListCtrl::kNoHeader, this);
    m_list->InsertColumn(0, "", 40);
    m_list->InsertColumn(1, "", 200);
    // Each explanation starts on the row with its painted cell, 0, 3, 6 or 9, and may run on into
    // the next row, as the one in rows 3 and 4 does. Blank rows separate them.
    static constexpr const char* kTexts[10] = {"TWConnect internal server port", "", "",
                                               "Connected to TWConnect internal", "server port", "",
                                               "Tidewell remote server IP and port", "", "",
                                               "Unknown Tidewell related entry"};
    const QColor face = palette().color(QPalette::Button);
    for (int row = 0; row < 10; ++row) {
        m_list->InsertItem(row, "");
        m_list->SetItemText(row, 1, kTexts[row]);
        m_list->topLevelItem(row)->setBackground(0, face);
        m_list->topLevelItem(row)->setBackground(1, face);
    }
    const std::pair<int, uint32_t> painted[] = {
        {0, kNetStatRed}, {3, kNetStatOrange}, {6, kNetStatBlue}, {9, kNetStatGreen}};
    // Runs after the loop that gives both columns the button colour, which would otherwise paint
    // over these four cells.
    for (const auto& p : painted) {
        m_list->topLevelItem(p.first)->setBackground(0, ToQColor(p.second));
    }
    // A key to read, not a list to use: no selection and no focus, but not
    // disabled either, which would draw the texts in grey. The text column
    // fits the longest text.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    int widest = 0;
    for (const char* text : kTexts) {
        widest = std::max(widest, m_list->fontMetrics().horizontalAdvance(QString::fromUtf8(text)));
    }
    // Leaves 24 pixels beside the longest text. With a widest text of 200 and a frame of 1, the
    // column is 224 wide and the list at least 40 + 224 + 2 + 4 = 270.
    const int textColumn = widest + 24;
    m_list->SetColumnWidth(1, textColumn);
    m_list->setMinimumSize(40 + textColumn + 2 * m_list->frameWidth() + 4, 200);
    layout->addWidget(m_list);
    auto* ok = MakeButton(kIdOk, "OK", true);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
}

CNetStatPage::CNetStatPage() : CPropertyPage("Net Stat")
{
    m_relatedOnly = new QCheckBox("Tidewell related entries only", this);
    QVBoxLayout* layout = MakePageLayout(
        this, {MakeButton(kIdConnections, "TCP/UDP Connections"), MakeButton(kIdColorKey, "Color Key"), m_relatedOnly});
    m_list = new CListCtrl(0, this);
    struct sColumn {
        const char* heading;
        int width;
    };
    static constexpr sColumn kColumns[] = {{"Type", 40}, {"Local", 140}, {"Remote", 140},
                                           {"State", 90}, {"PID", 60},    {"Process Name", 300}};
    // kColumns needs an entry for each of the NetStatColumnCount columns, in the order of a row's
    // cells, since ListConnections fills the columns by the same index.
    for (int i = 0; i < NetStatColumnCount; ++i) {
        m_list->InsertColumn(i, kColumns[i].heading, kColumns[i].width);
    }
    layout->addWidget(m_list, 1);
}

CNetStatPage::~CNetStatPage() = default;

// The ports are read once here, so a later change in the registry does not affect this page's
// listings.
bool CNetStatPage::OnInitDialog()
{
    m_ports = sSuitePorts::FromRegistry();
    return true;
}

void CNetStatPage::OnCommand(int id)
{
    if (id == kIdConnections) {
        ListConnections();
    } else if (id == kIdColorKey) {
        ShowColorKey();
    } else {
        CPropertyPage::OnCommand(id);
    }
}

// Rebuilds the list from nothing. The colours are cleared and refilled together with the rows, so
// entry n of m_colours belongs to row n.
void CNetStatPage::ListConnections()
{
    m_list->DeleteAllItems();
    m_colours.clear();
    const auto rows = ReadNetStatRows(m_ports, LoginHostName(), m_relatedOnly->isChecked());
    for (const sNetStatRow& row : rows) {
        // The first cell creates the row and gives its index; the other cells are then set from
        // column 1 on.
        const int at = m_list->InsertItem(m_list->GetItemCount(), row.cells[0]);
        for (int col = 1; col < NetStatColumnCount; ++col) {
            m_list->SetItemText(at, col, row.cells[static_cast<size_t>(col)]);
        }
        m_list->topLevelItem(at)->setTextAlignment(ColState, Qt::AlignCenter);
        // The table's own default marker is translated to the list's CLR_DEFAULT for drawing,
        // while m_colours keeps the value as the table gave it.
        m_list->SetRowColors(at, row.colour == kNetStatDefault ? CLR_DEFAULT : row.colour, CLR_DEFAULT);
        m_colours.push_back(row.colour);
    }
}

// The key window is made on first use and kept, so later presses show and raise the same window
// instead of opening another.
void CNetStatPage::ShowColorKey()
{
    if (!m_colorKey) {
        m_colorKey = std::make_unique<CColorDlg>(this);
        m_colorKey->Create();
        return;
    }
    m_colorKey->show();
    m_colorKey->raise();
}

} // namespace tw::diagnostics
