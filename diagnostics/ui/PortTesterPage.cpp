/*
 * Puts a port tester's state on screen and passes the user's input on to it. A click or the button
 * first changes m_tester; ShowData then rereads port, caption, check box, lock and log from it, so
 * the tester and not the widgets decides what is shown. The constructor builds the controls that
 * OnInitDialog needs for the first ShowData.
 */
#include "diagnostics/ui/PortTesterPage.h"
#include "diagnostics/ui/ReportText.h"

#include "diagnostics/engine/ListenSocket.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tw::diagnostics {

CPortTesterPage::CPortTesterPage()
    : CPropertyPage("Port Tester")
    , m_tester([] { return std::make_unique<CListenSocket>(); })
{
    m_portBox = new QLineEdit(this);
    // The validator keeps the text to whole numbers but still lets 70000 through, past the 65535 a
    // TCP port can hold.
    m_portBox->setValidator(new QIntValidator(0, 999999, m_portBox));
    m_portBox->setMaximumWidth(80);
    m_startStop = MakeButton(kIdStartStop, "Start Listening");
    QVBoxLayout* layout =
        MakePageLayout(this, {new QLabel("Port number to be tested:", this), m_portBox, m_startStop});

    auto* radios = new QHBoxLayout;
    static constexpr const char* kNames[] = {"Level1", "Level2", "Lookup", "Admin", "Derivative"};
    for (int kind = 0; kind < CPortTester::PortKindCount; ++kind) {
        auto* radio = new QRadioButton(kNames[kind], this);
        m_radios[static_cast<size_t>(kind)] = radio;
        radios->addWidget(radio);
        QObject::connect(radio, &QRadioButton::clicked, this, [this, kind] {
            m_tester.ChooseKind(static_cast<CPortTester::ePortKind>(kind));
            ShowData();
        });
    }
    m_registryBox = new QCheckBox("Load Ports from Registry", this);
    // clicked comes from the user's clicks and not from setChecked, so ShowData can set the box
    // without toggling the ports back.
    QObject::connect(m_registryBox, &QCheckBox::clicked, this, [this] {
        m_tester.ToggleRegistryPorts();
        ShowData();
    });
    radios->addWidget(m_registryBox);
    radios->addStretch(1);
    layout->addLayout(radios);

    m_logBox = AddReportBox(this, layout);
}

CPortTesterPage::~CPortTesterPage() = default;

bool CPortTesterPage::OnInitDialog()
{
    // setChecked emits no clicked: this marks the button without calling ChooseKind.
    m_radios[CPortTester::Level1]->setChecked(true);
    ShowData();
    return true;
}

void CPortTesterPage::OnCommand(int id)
{
    if (id != kIdStartStop) {
        CPropertyPage::OnCommand(id);
        return;
    }
    // The port as typed; the tester refuses anything but a port number.
    m_tester.SetPortText(m_portBox->text().toStdString());
    m_tester.StartOrStop();
    ShowData();
}

void CPortTesterPage::ShowData()
{
    m_portBox->setText(QString::number(m_tester.Port()));
    m_startStop->setText(m_tester.ButtonCaption());
    m_registryBox->setChecked(m_tester.UseRegistryPorts());
    const bool enabled = !m_tester.ControlsLocked();
    for (QRadioButton* radio : m_radios) {
        radio->setEnabled(enabled);
    }
    m_portBox->setEnabled(enabled);
    m_registryBox->setEnabled(enabled);
    m_logBox->setPlainText(ShownReportText(m_tester.Log()));
    // Replacing the text resets the scroll position, so go back to the end of the log.
    m_logBox->verticalScrollBar()->setValue(m_logBox->verticalScrollBar()->maximum());
}

} // namespace tw::diagnostics
