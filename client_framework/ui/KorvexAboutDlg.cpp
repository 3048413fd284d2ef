/*
 * Builds the about box in code and keeps its connection statistics current with a timer that runs
 * from construction until done(). The statistics and the log folder come from functions called
 * when needed, so they reflect the present state, while the link and version texts are fixed at
 * construction. An absent function counts as one that returns an empty text.
 */
#include "client_framework/ui/KorvexAboutDlg.h"

#include "client_framework/ProgramConstants.h"
#include "client_framework/ui/WebPageLink.h"
#include "platform/ShellOpen.h"
#include "platform/ui/UiMessageBox.h"

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <fmt/format.h>

namespace tw {

CKorvexAboutDlg::CKorvexAboutDlg(std::string title, std::string versionText, std::function<std::string()> statistics,
                                 std::string linkUrl, std::function<std::string()> logFolder, QWidget* parent)
    : CUiDialog(parent), m_statistics(std::move(statistics)), m_linkUrl(std::move(linkUrl)),
      m_logFolder(std::move(logFolder)), m_timer(new QTimer(this))
{
    auto* layout = new QVBoxLayout(this);
    auto* version = new QTextEdit(this);
    version->setReadOnly(true);
    version->setAcceptRichText(false);
    // Room for five lines and 12 pixels for the frame: with a line spacing of 16 that is 92
    // pixels. The text set below has four lines, one of them blank.
    version->setFixedHeight(version->fontMetrics().lineSpacing() * 5 + 12);
    layout->addWidget(version);
    SetControl(IDC_VERSION, version);

    // The address is shown as text and opened only through the opener,
    // never followed by Qt itself.
    auto* link = new QLabel(this);
    link->setTextFormat(Qt::RichText);
    // The address is escaped because the label reads it as HTML: an "&" becomes "&amp;". Both
    // places of %1 are filled by the one arg call. The click handler uses the unescaped m_linkUrl.
    link->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(QString::fromStdString(m_linkUrl).toHtmlEscaped()));
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    link->setOpenExternalLinks(false);
    link->setAlignment(Qt::AlignHCenter);
    connect(link, &QLabel::linkActivated, this, [this] {
        OpenWebPageOrTell(m_linkUrl, [this](const std::string& text) { UiMessageBox(text, Caption(), mb::kOk); });
    });
    layout->addWidget(link);
    SetControl(IDC_LINK, link);

    auto* openLog = new QPushButton(QStringLiteral("Open Log Folder"), this);
    connect(openLog, &QPushButton::clicked, this, [this] {
        // Without a folder the button does nothing.
        const std::string folder = m_logFolder ? m_logFolder() : std::string();
        if (!folder.empty()) {
            OpenFolder(folder);
        }
    });
    layout->addWidget(openLog, 0, Qt::AlignHCenter);
    SetControl(IDC_OPEN_LOG_FOLDER, openLog);

    auto* group = new QGroupBox(QStringLiteral("Connection Statistics"), this);
    auto* groupLayout = new QVBoxLayout(group);
    auto* statisticsEdit = new QPlainTextEdit(group);
    statisticsEdit->setReadOnly(true);
    groupLayout->addWidget(statisticsEdit);
    layout->addWidget(group);
    SetControl(IDC_STATISTICS_GROUP, group);
    SetControl(IDC_STATISTICS, statisticsEdit);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    // accept ends in done(), which stops the timer.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    SetControl(IDOK, ok);

    SetCaption(title);
    SetItemText(IDC_VERSION, fmt::format("{}\r\n{} v{}\r\n\r\nFor support/sales/service please contact us:",
                                         versionText, kSuiteName, kSuiteVersion));
    // The edit shows its lines centred.
    QTextCursor all(version->document());
    // Alignment belongs to the paragraphs present in the document, so this has to follow the
    // setting of the text.
    all.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    all.mergeBlockFormat(centred);
    // Fills the edit at once; the timer's first tick comes only after two seconds.
    RefreshStatistics();
    connect(m_timer, &QTimer::timeout, this, [this] { RefreshStatistics(); });
    m_timer->start(2000);
    resize(420, 460);
}

CKorvexAboutDlg::~CKorvexAboutDlg() = default;

void CKorvexAboutDlg::RefreshStatistics()
{
    const std::string text = m_statistics ? m_statistics() : std::string();
    // An empty answer leaves the last statistics on show instead of clearing them.
    if (!text.empty()) {
        SetItemText(IDC_STATISTICS, text);
    }
}

bool CKorvexAboutDlg::IsTimerRunning() const
{
    return m_timer->isActive();
}

void CKorvexAboutDlg::done(int result)
{
    // Accepting and rejecting both pass through here, so a closed box no longer calls
    // m_statistics.
    m_timer->stop();
    CUiDialog::done(result);
}

} // namespace tw
