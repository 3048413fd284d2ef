// CAlertsNotice: the window a fired alert opens. It says which symbol and
// field met which condition and when (with bid, ask and last for a value
// alert), plays the alert's sound (the built-in wave, or the alert's wave
// file; looped until the user answers when the alert says so), and offers
// "Reset Alert": the reset dialog asks for the new threshold and the
// notice hands the reset to the frame's callback. "Read Story" stays
// disabled. Run modally by its caller; UI thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/Dialog.h"
#include "watchlist/engine/AlertsMap.h"

namespace tw::watchlist {

class CResetAlert;

class CAlertsNotice : public tw::CDialog {
public:
    static constexpr int kIdMessage = 276;
    static constexpr int kIdReadStory = 286;
    static constexpr int kIdResetAlert = 287;
    // The program's built-in alert sound.
    static constexpr int kDefaultSoundId = 151;

    using ResetHandler = std::function<void(const sAlertReset&)>;
    explicit CAlertsNotice(QWidget* parent = nullptr);

    // Builds the program's default alert sound (one channel, 8 bits,
    // 11025 Hz, one second) and registers it under kDefaultSoundId.
    static void RegisterDefaultSound();

    // Fills the notice; the message is dated at the local time now.
    void Init(const sFiredAlert& alert, ResetHandler onReset);
    const std::string& GetMessage() const { return m_message; }
    // How the reset dialog is run (tests answer it in place): its result.
    std::function<int(CResetAlert&)> runResetDialog;

protected:
    bool OnInitDialog() override;
    // Enter answers as Cancel does.
    void OnOK() override { OnCancel(); }
    void OnCancel() override;
    void OnCommand(int id) override;

private:
    void OnResetAlert();

    sFiredAlert m_alert;
    ResetHandler m_onReset;
    std::string m_message;
    bool m_news = false;
};

} // namespace tw::watchlist
