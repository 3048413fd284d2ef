// CNetStatPage: the "Net Stat" page of the Diagnostics sheet. "TCP/UDP
// Connections" lists the machine's IPv4 TCP connections and UDP endpoints
// (NetStatTable) with each row's text in its colour; "Tidewell related
// entries only" keeps the coloured rows. "Color Key" opens the one
// CColorDlg, a modeless window that explains the colours.
// UI thread only.
#pragma once

#include "diagnostics/engine/NetStatTable.h"
#include "platform/ColorRef.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/PropertySheet.h"

#include <memory>
#include <vector>

class QCheckBox;

namespace tw {
class CListCtrl;
}

namespace tw::diagnostics {

// "Net Statistics Colors": ten rows of a two-column list, the colour cells
// of rows 0, 3, 6 and 9 painted with the page's colours.
class CColorDlg : public CDialog {
public:
    explicit CColorDlg(QWidget* parent = nullptr);
    CListCtrl* List() const { return m_list; }

private:
    CListCtrl* m_list = nullptr;
};

class CNetStatPage : public CPropertyPage {
public:
    static constexpr int kIdConnections = 1011;
    static constexpr int kIdColorKey = 1009;

    CNetStatPage();
    ~CNetStatPage() override;

    CListCtrl* List() const { return m_list; }
    QCheckBox* RelatedOnlyBox() const { return m_relatedOnly; }
    // The text colour of each row (kNetStatDefault: the list's own).
    const std::vector<uint32_t>& RowColours() const { return m_colours; }
    CColorDlg* ColorKey() const { return m_colorKey.get(); }

protected:
    bool OnInitDialog() override;
    void OnCommand(int id) override;

private:
    void ListConnections();
    void ShowColorKey();

    CListCtrl* m_list = nullptr;
    QCheckBox* m_relatedOnly = nullptr;
    std::vector<uint32_t> m_colours;
    sSuitePorts m_ports;
    std::unique_ptr<CColorDlg> m_colorKey;
};

} // namespace tw::diagnostics
