// CResetAlert: asks for the new threshold of a fired alert, as a value or as
// a percent change of the old one; the two edits follow each other. Each
// edit has up and down buttons that step its number by one. A value that
// another alert of the symbol already has on the field is refused. For a
// news alert the edits are disabled: OK just arms it again.
//
// The old value and the list of other thresholds must outlive the dialog.
// UI thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/Dialog.h"

class QLineEdit;

namespace tw::watchlist {

class CResetAlert : public tw::CDialog {
public:
    static constexpr int kIdMessage = 1059;
    static constexpr int kIdPercent = 1055;
    static constexpr int kIdValue = 1057;
    static constexpr int kIdPercentSpin = 1067;
    static constexpr int kIdValueSpin = 1068;

    CResetAlert(std::string symbol, std::string fieldName, const std::vector<double>& otherThresholds,
                double oldValue, QWidget* parent = nullptr);

    double GetNewValue() const { return m_newValue; }
    // The spin buttons: up or down on the percent or the value edit.
    void PressSpin(int spinId, bool up);

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnPercentChange();
    void OnValueChange();
    void SetEditText(QLineEdit* edit, const std::string& text);

    std::string m_symbol;
    std::string m_fieldName;
    const std::vector<double>& m_others;
    bool m_percentSpinPressed = false;
    bool m_valueSpinPressed = false;
    bool m_spinUp = false;
    double m_percent = 0.0;
    double m_newValue;
    double m_oldValue;
    double m_valueAtPress = 0.0;
    double m_percentAtPress = 0.0;
    bool m_writing = false; // our own write into an edit: not a user's change
    QLineEdit* m_percentEdit = nullptr;
    QLineEdit* m_valueEdit = nullptr;
};

} // namespace tw::watchlist
