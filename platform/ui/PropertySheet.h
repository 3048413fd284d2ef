// CPropertySheet and CPropertyPage: a tabbed dialog of pages with OK and
// Cancel (no Apply button). A page is initialised (OnInitDialog) the first
// time it is shown. Leaving a page for another asks it to let go
// (OnKillActive, which by default reads and checks its data, so what was
// typed on it is kept); a page that refuses stays in front. OK asks the page
// on show to let go, then every initialised page to apply (OnApply); a page
// that refuses is brought to the front and the sheet stays open. Cancel
// calls OnCancel of the initialised pages.
//
// The pages belong to the caller and must outlive the sheet's run; the
// sheet hands them back (unparented) when it is destroyed. DoModal without
// a face is not shown and returns kIdCancel.
//
// Made as a child sheet (ChildSheet) it has no buttons and is no window of
// its own: it fills the place its parent gives it, the pages live as long as
// the parent shows them, and InitDialog initialises and activates the first
// page. UI thread only.
#pragma once

#include "platform/ui/Dialog.h"

#include <QTabWidget>

#include <string>
#include <vector>

namespace tw {

class CPropertySheet;

class CPropertyPage : public CDialog {
public:
    explicit CPropertyPage(std::string caption = {});
    ~CPropertyPage() override;

    const std::string& PageCaption() const { return m_caption; }
    void SetPageCaption(const std::string& caption) { m_caption = caption; }
    CPropertySheet* Sheet() const { return m_sheet; }
    bool IsInitialised() const { return m_pageInitialised; }

    // The sheet's steps; override to take part.
    virtual bool OnSetActive() { return true; }
    virtual bool OnKillActive() { return UpdateData(true); }
    virtual bool OnApply() { return true; }
    virtual void OnPageOK() {}
    virtual void OnPageCancel() {}

private:
    friend class CPropertySheet;
    std::string m_caption;
    CPropertySheet* m_sheet = nullptr;
    bool m_pageInitialised = false;
};

class CPropertySheet : public CDialog {
public:
    enum class Style { Modal, ChildSheet };

    explicit CPropertySheet(const std::string& caption, QWidget* parent = nullptr, Style style = Style::Modal);
    ~CPropertySheet() override;

    void AddPage(CPropertyPage* page);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int index) const;
    int GetActiveIndex() const { return m_tabs->currentIndex(); }
    QTabWidget* TabControl() const { return m_tabs; }
    bool SetActivePage(int index);

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void Activate(int index);
    void OnTabChanged(int index);
    // Brings a page to the front without the steps of leaving another.
    void ShowTab(int index);

    QTabWidget* m_tabs;
    int m_activeIndex = -1; // the page last brought to the front
    std::vector<CPropertyPage*> m_pages;
};

} // namespace tw
