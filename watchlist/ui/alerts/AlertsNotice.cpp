/*
 * Shows one fired alert as a modal notice and turns the user's answer into either a plain close or
 * a reset request. Init must run before the dialog does: it copies the alert and works out the
 * message and the news flag, which OnInitDialog and the button handlers then read. A looping sound
 * started in OnInitDialog goes on until OnCancel or OnResetAlert stops it.
 */
#include "watchlist/ui/alerts/AlertsNotice.h"

#include <spdlog/spdlog.h>

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStyle>
#include <QVBoxLayout>

#include <ctime>

#include "platform/ui/SoundPlayer.h"
#include "watchlist/ui/alerts/ResetAlert.h"
#include "watchlist/engine/AlertText.h"

namespace tw::watchlist {

CAlertsNotice::CAlertsNotice(QWidget* parent) : CDialog(parent)
{
    SetCaption("Alert Notification");
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox("Alert notification...", this);
    auto* inside = new QHBoxLayout(group);
    auto* icon = new QLabel(group);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    inside->addWidget(icon);
    auto* message = new QPlainTextEdit(group);
    message->setReadOnly(true);
    message->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    message->setMinimumSize(420, 150);
    SetControl(kIdMessage, message);
    inside->addWidget(message);
    layout->addWidget(group);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(MakeButton(kIdResetAlert, "Reset Alert"));
    QPushButton* story = MakeButton(kIdReadStory, "Read Story");
    story->setEnabled(false);
    buttons->addWidget(story);
    buttons->addWidget(MakeButton(kIdCancel, "Cancel", true));
    layout->addLayout(buttons);
}

void CAlertsNotice::RegisterDefaultSound()
{
    // A notice with sound kind 1 plays this id, so the wave has to be registered before the first
    // such notice runs; the CAlertsUi constructor does it.
    RegisterSoundResource(kDefaultSoundId, MakeToneWave(1, 8, 11025, 1.0, 880.0));
}

void CAlertsNotice::Init(const sFiredAlert& alert, ResetHandler onReset)
{
    m_alert = alert;
    m_onReset = std::move(onReset);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    m_news = alert.fieldName == "Zuvu";
    m_message = AlertNoticeMessage(alert, local);
    // Only the edit's copy gets bare line feeds; m_message, and so GetMessage, keeps the line ends
    // that AlertNoticeMessage produced.
    QString shown = QString::fromStdString(m_message);
    shown.replace("\r\n", "\n");
    static_cast<QPlainTextEdit*>(Control(kIdMessage))->setPlainText(shown);
}

bool CAlertsNotice::OnInitDialog()
{
    if (m_news) {
        SetItemText(kIdReadStory, "Read Story");
        EnableItem(kIdReadStory, false);
    }
    // A sound that does not loop plays before the window shows.
    const unsigned flags = m_alert.repeatSound ? snd::kAsync | snd::kLoop : snd::kSync;
    // Kind 1 is the built-in wave and kind 2 the alert's own file; with any other kind the notice
    // is silent.
    if (m_alert.soundKind == 1) {
        PlaySoundResource(kDefaultSoundId, flags);
    } else if (m_alert.soundKind == 2) {
        PlaySoundFile(m_alert.soundFile, flags);
    }
    return true;
}

void CAlertsNotice::OnCancel()
{
    if (m_alert.repeatSound) {
        StopSound();
    }
    CDialog::OnCancel();
}

void CAlertsNotice::OnCommand(int id)
{
    if (id == kIdResetAlert) {
        OnResetAlert();
        return;
    }
    CDialog::OnCommand(id);
}

void CAlertsNotice::OnResetAlert()
{
    if (m_alert.repeatSound) {
        StopSound();
    }
    // The reset dialog keeps a reference to otherThresholds, which is sound because m_alert is a
    // member and outlives this local dialog.
    CResetAlert reset(m_alert.symbol, m_alert.fieldName, m_alert.otherThresholds, m_alert.threshold, this);
    const int result = runResetDialog ? runResetDialog(reset) : reset.DoModal();
    if (result != kIdOk) {
        return; // the notice stays; a stopped loop stays stopped
    }
    const sAlertReset request{m_alert.symbol, m_alert.index, reset.GetNewValue()};
    spdlog::info("Watchlist: alert reset: {}", request.FormatText());
    if (m_onReset) {
        m_onReset(request);
    }
    // Reached only after a confirmed reset, so the notice closes with kIdOk, while Cancel and
    // Enter take the OnCancel path.
    EndDialog(kIdOk);
}

} // namespace tw::watchlist
