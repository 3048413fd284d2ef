// CTWDiagnostic: the "TWConnect" page, the end-to-end test of twconnect.
// The product selector (with "<Edit Products>", which opens the product
// list), "Test"/"Stop", "Auto Connect", the test symbol, the eight steps
// with their marks, and five views under tabs: the test log, the account
// information, the streaming quotes, the history and the depth lines. The
// test itself is CDiagnosticTest (made when the page is first shown); the
// page shows what it holds whenever it says something changed. UI thread.
#pragma once

#include "platform/ui/PropertySheet.h"

#include <QIcon>

#include <memory>
#include <string>

class QStackedWidget;
class QTabBar;

namespace tw {
class CComboBox;
class CListBox;
class CListCtrl;
} // namespace tw

namespace tw::diagnostics {

class CDiagnosticTest;

class CTWDiagnostic : public CPropertyPage {
public:
    enum ControlId {
        kIdTest = 1003,
        kIdSymbol = 1004,
        kIdHistory = 1005,
        kIdProduct = 1015,
        kIdAutoConnect = 1020,
        kIdSteps = 1023,
        kIdTabs = 1049,
        kIdLog = 1050,
        kIdAccount = 1051,
        kIdQuotes = 1052,
        kIdDepth = 1054,
    };
    static constexpr std::string_view kEditProducts = "<Edit Products>";

    CTWDiagnostic();
    ~CTWDiagnostic() override;

    // The test; null until the page was first shown.
    CDiagnosticTest* Test() const { return m_test.get(); }
    // The tab texts in order, and the one shown.
    std::vector<std::string> TabTexts() const;
    void SelectTab(int index);
    // The product selector's entries.
    std::vector<std::string> ProductEntries() const;
    // Chooses an entry of the product selector as the user does.
    void ChooseProduct(int index);
    bool StepMarked(int step) const;
    // The step shows the failed mark (an answer showed it did not work).
    bool StepShownFailed(int step) const;

protected:
    bool OnInitDialog() override;
    void OnCommand(int id) override;

private:
    void FillProducts();
    void OnProductChanged();
    void ReadAutoConnect();
    void OnAutoConnectClicked();
    void StartOrStop();
    void ShowChanges(unsigned what);
    void ShowLogChanges();
    void ResetTabs(bool allViews);
    void ShowTab(int index);

    std::unique_ptr<CDiagnosticTest> m_test;
    // How much of the test log the log view shows: the log only grows
    // between resets, so a change appends just the new tail.
    unsigned m_logShownResets = 0;
    size_t m_logShownSize = 0;
    bool m_logChoppedNewline = false;
    CComboBox* m_product = nullptr;
    CListCtrl* m_steps = nullptr;
    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_views = nullptr;
    CListBox* m_quotes = nullptr;
    CListBox* m_depth = nullptr;
    CListCtrl* m_history = nullptr;
    QIcon m_notPassed;
    QIcon m_passed;
    QIcon m_failed;
    std::string m_productId;
    std::string m_productVersion;
    bool m_rebuildingProducts = false;
};

} // namespace tw::diagnostics
