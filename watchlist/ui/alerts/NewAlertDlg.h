// CNewAlertDlg: creates or changes one alert: its symbol, field, operation
// and value (a number or a fraction such as "12 3/8"), the enabled and
// skip-zero flags, and its sound: none, the default sound, or a wave file
// (the last ten chosen are kept in the settings "SoundFile1" to
// "SoundFile10"). A news ("Zuvu") alert needs neither operation nor value.
//
// The choices and settings must outlive the dialog. UI thread only.
#pragma once

#include <string>

#include "platform/ui/Dialog.h"
#include "watchlist/engine/AlertsMap.h"
#include "watchlist/engine/WatchlistSettings.h"

namespace tw {
class CComboBox;
}

namespace tw::watchlist {

class CNewAlertDlg : public tw::CDialog {
public:
    static constexpr int kIdEnabled = 275;
    static constexpr int kIdSkipZero = 276;
    static constexpr int kIdRepeat = 279;
    static constexpr int kIdSymbol = 270;
    static constexpr int kIdField = 267;
    static constexpr int kIdOperation = 268;
    static constexpr int kIdValue = 269;
    static constexpr int kIdSound = 1070;
    static constexpr int kIdBrowse = 3;
    static constexpr int kMaxSoundFiles = 10;
    static constexpr const char* kIsReceived = "is received";

    CNewAlertDlg(const sAlertChoices& choices, IWatchlistSettings& settings, QWidget* parent = nullptr);

    // In before the dialog runs, out after OK.
    double value = 0.0;
    std::string symbol;
    std::string soundFile;
    int fieldNumber = -1;
    int operation = -1;
    int soundKind = 1;
    int enabled = 1;
    int skipZeroValues = 1;
    int repeatSound = 0;
    std::string valueText;

    // Puts a wave file into the sound list (item 2) and selects it, as a
    // file chosen with "Browse" does.
    void SelectSound(const std::string& path);

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCommand(int id) override;

private:
    void AdjustForField();
    void OnBrowse();
    void OnSoundChange();
    std::string SelectedFieldName() const;

    const sAlertChoices& m_choices;
    IWatchlistSettings& m_settings;
    CComboBox* m_symbols;
    CComboBox* m_fields;
    CComboBox* m_operations;
    CComboBox* m_sounds;
};

} // namespace tw::watchlist
