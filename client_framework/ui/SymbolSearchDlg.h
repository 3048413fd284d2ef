// CSymbolSearchDlg: the symbol search dialog (dialog 222, "Symbol Search").
// It looks symbols up by symbol text or description, optionally limited to
// some listed markets or security types, by asking its frame to send the
// request on the frame's Lookup connection, and lists the rows the frame
// collects from the replies (a 100 ms timer adds what arrived). Without a
// frame it sends nothing. The two reference tables are loaded when the
// dialog is made (blocking requests with time-outs).
//
// "Load Selected Symbol" (or a double click) ends it with the selected
// row's symbol; the "No Results Found" row is no symbol and returns the
// empty one. UI thread only.
#pragma once

#include "client_framework/LookupSystemInfo.h"
#include "platform/ui/Dialog.h"

#include <string>

namespace tw {

class CKorvexMainFrame;
class CListCtrl;

class CSymbolSearchDlg : public CDialog {
public:
    static constexpr int kSearch = 234;
    static constexpr int kSearchText = 235;
    static constexpr int kLimitList = 245;
    static constexpr int kSecurityType = 246;
    static constexpr int kListedMarket = 247;
    static constexpr int kBySymbol = 249;
    static constexpr int kResults = 250;
    static constexpr int kByDescription = 251;
    static constexpr uintptr_t kPollTimer = 0;
    static constexpr int kPollMs = 100;

    CSymbolSearchDlg(CKorvexMainFrame* frame, const std::string& initialText, QWidget* parent = nullptr);
    ~CSymbolSearchDlg() override;

    const std::string& GetSelectedSymbol() const { return m_selectedSymbol; }
    int LimitMode() const { return m_limitMode; }
    CListCtrl& Results() { return *m_results; }
    CListCtrl& LimitList() { return *m_limit; }

    void OnSearch();
    void OnLimitToListedMarkets();
    void OnLimitToSecurityTypes();
    void OnResultDoubleClick();
    // Adds the rows that arrived since the last tick (the timer's work).
    void OnTimer(uintptr_t id) override;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCommand(int id) override;

private:
    // The selected row's symbol; empty for none or the placeholder.
    std::string SelectedRowSymbol() const;

    CKorvexMainFrame* m_frame;
    std::string m_selectedSymbol;
    std::string m_initialText;
    CListedMarkets m_markets;
    CSecurityTypes m_types;
    int m_limitMode = 0; // 0 none yet, 1 listed markets, 2 security types
    bool m_searchAtStart;
    CListCtrl* m_results;
    CListCtrl* m_limit;
};

} // namespace tw
