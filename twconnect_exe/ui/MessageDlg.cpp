/*
 * Builds a modal window whose repeating timer lowers a counter and accepts the dialog when it runs
 * out. The button and the timer end in the same accept(), so the result of exec() does not tell
 * which of them closed it.
 */
#include "twconnect_exe/ui/MessageDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tw {

CMessageDlg::CMessageDlg(QWidget* parent, const std::string& text, std::chrono::milliseconds tick)
    : CUiDialog(parent)
{
    SetCaption("Error");
    setModal(true);
    auto* message = new QPlainTextEdit(this);
    message->setReadOnly(true);
    message->setPlainText(QString::fromStdString(text));
    auto* seconds = new QLineEdit(this);
    seconds->setReadOnly(true);
    seconds->setMaximumWidth(48);
    seconds->setText(QString::number(m_secondsLeft));
    auto* close = new QPushButton("Close Now", this);
    close->setDefault(true);
    SetControl(IDC_TEXT, message);
    SetControl(IDC_SECONDS, seconds);
    SetControl(kCloseNow, close);
    QObject::connect(close, &QPushButton::clicked, this, [this] { accept(); });

    auto* countdown = new QHBoxLayout;
    countdown->addWidget(new QLabel("Tidewell will automatically close in ", this));
    countdown->addWidget(seconds);
    countdown->addWidget(new QLabel("seconds.", this));
    countdown->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message);
    layout->addLayout(countdown);
    layout->addWidget(close, 0, Qt::AlignRight);

    m_timer = new QTimer(this);
    m_timer->setInterval(static_cast<int>(tick.count()));
    QObject::connect(m_timer, &QTimer::timeout, this, [this] { OnTick(); });
    m_timer->start();
}

CMessageDlg::~CMessageDlg() = default;

void CMessageDlg::OnTick()
{
    // The test comes before the decrement, so 0 stays visible for a full tick: from 30, ticks 1 to
    // 30 show 29 down to 0, and tick 31 closes.
    if (m_secondsLeft <= 0) {
        // A QTimer repeats until stopped; stopping it first keeps a later tick from calling
        // accept() again on a closed window.
        m_timer->stop();
        accept();
        return;
    }
    --m_secondsLeft;
    SetItemText(IDC_SECONDS, std::to_string(m_secondsLeft));
}

} // namespace tw
