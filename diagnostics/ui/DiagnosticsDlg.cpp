/*
 * Builds the main window around a child property sheet and carries its life from creation to
 * close. Menu actions are turned into command ids, so Exit takes the same route as a cancel: save
 * the placement, hide, then call the close callback. The placement saved there is read back under
 * the same profile when the dialog is next initialised.
 */
#include "diagnostics/ui/DiagnosticsDlg.h"

#include "client_framework/ui/SavedPlacement.h"
#include "diagnostics/engine/DiagnosticsConstants.h"
#include "diagnostics/engine/FileVersionInfo.h"
#include "diagnostics/ui/AboutDlg.h"
#include "platform/ui/PropertySheet.h"

#include <QApplication>
#include <QMenuBar>
#include <QStyle>
#include <QVBoxLayout>

namespace tw::diagnostics {

CTWDiagnosticsDlg::CTWDiagnosticsDlg(QWidget* parent) : CDialog(parent)
{
    SetCaption(std::string(kDialogCaption));
    setWindowIcon(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setMinimumSize(kMinWidth, kMinHeight);
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_menuBar = new QMenuBar(this);
    QMenu* file = m_menuBar->addMenu("&File");
    QObject::connect(file->addAction("E&xit"), &QAction::triggered, this, [this] { OnCommand(kIdExit); });
    QMenu* help = m_menuBar->addMenu("&Help");
    QObject::connect(help->addAction("&About Diagnostics..."), &QAction::triggered, this,
                     [this] { OnCommand(kIdAbout); });
    layout->setMenuBar(m_menuBar);
    m_sheet = std::make_unique<CPropertySheet>("Tools", this, CPropertySheet::Style::ChildSheet);
    layout->addWidget(m_sheet.get());
    // This order is the order in which the pages join the sheet. The pages are members of the
    // dialog, so the sheet gets plain pointers and must not outlive them.
    for (CPropertyPage* page : std::initializer_list<CPropertyPage*>{
             &m_testPage, &m_pcInfoPage, &m_connectivityPage, &m_netStatPage, &m_portTesterPage,
             &m_clientStatsPage, &m_loggingPage}) {
        m_sheet->AddPage(page);
    }
    resize(kMinWidth, kMinHeight);
}

// The sheet is also a Qt child of this dialog. Destroying it here removes it from the child list,
// so the base destructor cannot delete it a second time.
CTWDiagnosticsDlg::~CTWDiagnosticsDlg()
{
    // The sheet hands the pages back before the members go.
    m_sheet.reset();
}

bool CTWDiagnosticsDlg::OnInitDialog()
{
    m_sheet->InitDialog();
    RestoreSavedPlacement(*this, kPlacementProfile);
    return true;
}

void CTWDiagnosticsDlg::ShowAbout()
{
    CAboutDlg about(OwnVersionText(), this);
    about.DoModal();
}

void CTWDiagnosticsDlg::BringToFront()
{
    // A plain show leaves a minimised window minimised, so it is restored first.
    if (isMinimized()) {
        showNormal();
    }
    show();
    raise();
    activateWindow();
}

void CTWDiagnosticsDlg::OnCommand(int id)
{
    if (id == kIdExit) {
        OnCancel();
    } else if (id == kIdAbout) {
        ShowAbout();
    } else {
        CDialog::OnCommand(id);
    }
}

// The placement is taken while the window is still shown, before hide. The callback comes last
// because it may end the program's loop; with no callback set, the window is just hidden.
void CTWDiagnosticsDlg::OnCancel()
{
    SaveWindowPlacement(*this, kPlacementProfile);
    hide();
    if (m_onClose) {
        m_onClose();
    }
}

} // namespace tw::diagnostics
