/*
 * Keeps a percent edit and a value edit in step while the user picks a new threshold. A typed
 * change or a spin press ends in OnPercentChange or OnValueChange, which updates m_newValue and
 * rewrites the other edit through SetEditText. The m_writing flag stops that rewrite from being
 * taken for user input. The result is m_newValue rather than the displayed text, so a rounded
 * display does not round the threshold.
 */
#include "watchlist/ui/alerts/ResetAlert.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <fmt/format.h>

#include "platform/ui/UiMessageBox.h"
#include "watchlist/engine/AlertText.h"
#include "client_framework/marketdata/FeedNumbers.h"

namespace tw::watchlist {

using namespace tw::marketdata;

// The new value starts as the old one, so OK without a change returns the old threshold at full
// precision.
CResetAlert::CResetAlert(std::string symbol, std::string fieldName, const std::vector<double>& otherThresholds,
                         double oldValue, QWidget* parent)
    : CDialog(parent), m_symbol(std::move(symbol)), m_fieldName(std::move(fieldName)), m_others(otherThresholds),
      m_newValue(oldValue), m_oldValue(oldValue)
{
    SetCaption("Reset Alert");
    auto* layout = new QGridLayout(this);
    auto* message = new QLabel(QString::fromStdString(ResetDialogMessage(m_symbol, m_fieldName)), this);
    message->setWordWrap(true);
    message->setMinimumWidth(320);
    SetControl(kIdMessage, message);
    layout->addWidget(message, 0, 0, 1, 4);
    m_percentEdit = new QLineEdit(QString::fromStdString(fmt::format("{:.6f}", 0.0)), this);
    m_valueEdit = new QLineEdit(QString::fromStdString(fmt::format("{:.6f}", oldValue)), this);
    SetControl(kIdPercent, m_percentEdit);
    SetControl(kIdValue, m_valueEdit);
    int row = 1;
    for (auto [label, edit, spin] : {std::tuple{"Percent:", m_percentEdit, kIdPercentSpin},
                                     std::tuple{"Value:", m_valueEdit, kIdValueSpin}}) {
        layout->addWidget(new QLabel(label, this), row, 0);
        layout->addWidget(edit, row, 1);
        edit->installEventFilter(this);
        auto* up = new QToolButton(this);
        up->setArrowType(Qt::UpArrow);
        auto* down = new QToolButton(this);
        down->setArrowType(Qt::DownArrow);
        // A structured binding cannot be captured by a lambda before C++20, hence the plain copy.
        const int id = spin;
        QObject::connect(up, &QToolButton::clicked, this, [this, id] { PressSpin(id, true); });
        QObject::connect(down, &QToolButton::clicked, this, [this, id] { PressSpin(id, false); });
        layout->addWidget(up, row, 2);
        layout->addWidget(down, row, 3);
        ++row;
    }
    // Connected after the edits got their first texts, so construction triggers no recalculation.
    QObject::connect(m_percentEdit, &QLineEdit::textChanged, this, [this] {
        if (!m_writing) {
            OnPercentChange();
        }
    });
    QObject::connect(m_valueEdit, &QLineEdit::textChanged, this, [this] {
        if (!m_writing) {
            OnValueChange();
        }
    });
    layout->setColumnStretch(1, 1);
    layout->addWidget(MakeButton(kIdOk, "Reset Alert", true), row, 0, 1, 2);
    layout->addWidget(MakeButton(kIdCancel, "Cancel"), row, 2, 1, 2);
}

bool CResetAlert::OnInitDialog()
{
    if (m_fieldName == "Zuvu") {
        m_percentEdit->setEnabled(false);
        m_valueEdit->setEnabled(false);
    }
    return true;
}

// Writes an edit without starting its change handler. Otherwise each edit would answer the other,
// and m_newValue would be read back from rounded text.
void CResetAlert::SetEditText(QLineEdit* edit, const std::string& text)
{
    if (edit->text().toStdString() == text) {
        return;
    }
    m_writing = true;
    edit->setText(QString::fromStdString(text));
    m_writing = false;
}

void CResetAlert::PressSpin(int spinId, bool up)
{
    // The edits are disabled only for a news alert, whose threshold must stay as it is.
    if (!m_percentEdit->isEnabled()) {
        return;
    }
    m_spinUp = up;
    if (spinId == kIdPercentSpin) {
        // The number is saved and the flag set before the handler is called directly; the handler
        // clears the flag, so one press makes one step.
        m_percentAtPress = ReadDouble(m_percentEdit->text().toStdString());
        m_percentSpinPressed = true;
        OnPercentChange();
    } else {
        m_valueAtPress = ReadDouble(m_valueEdit->text().toStdString());
        m_valueSpinPressed = true;
        OnValueChange();
    }
}

void CResetAlert::OnPercentChange()
{
    m_percent = ReadDouble(m_percentEdit->text().toStdString());
    if (m_percentSpinPressed) {
        m_percentSpinPressed = false;
        // A press of up at "2.500000" gives 3.5 and shows "3.5000". Down at 0 gives -1, the way to
        // enter a negative percent, as the "-" key is blocked.
        m_percent = m_percentAtPress + (m_spinUp ? 1.0 : -1.0);
        SetEditText(m_percentEdit, fmt::format("{:.4f}", m_percent));
    }
    if (m_oldValue == 0.0) {
        return; // no percent of nothing: only the value moves the threshold
    }
    m_newValue = ResetValueFromPercent(m_oldValue, m_percent);
    // Shows four decimals only: a new value of 10.123456 appears as "10.1235" but is kept whole in
    // m_newValue.
    SetEditText(m_valueEdit, fmt::format("{:.4f}", m_newValue));
}

// Unlike the percent side, this works with an old value of zero too, since the threshold is read
// straight from the edit.
void CResetAlert::OnValueChange()
{
    m_newValue = ReadDouble(m_valueEdit->text().toStdString());
    if (m_valueSpinPressed) {
        m_valueSpinPressed = false;
        m_newValue = m_valueAtPress + (m_spinUp ? 1.0 : -1.0);
        SetEditText(m_valueEdit, fmt::format("{:.6f}", m_newValue));
    }
    m_percent = ResetPercentFromValue(m_oldValue, m_newValue);
    SetEditText(m_percentEdit, fmt::format("{:.6f}", m_percent));
}

bool CResetAlert::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true consumes the key press before the edit sees it; returning false lets the edit
    // handle it.
    if ((watched == m_percentEdit || watched == m_valueEdit) && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Backspace:
        case Qt::Key_Tab:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Delete:
        case Qt::Key_Period:
            return false;
        default:
            // Digits of both rows and the keypad pass; everything else,
            // "-", Enter and Escape included, is swallowed.
            return !(key->key() >= Qt::Key_0 && key->key() <= Qt::Key_9);
        }
    }
    return CDialog::eventFilter(watched, event);
}

void CResetAlert::OnOK()
{
    // A news alert skips the check because its value is not in use. For the others a duplicate
    // keeps the dialog open with the entry intact.
    if (m_fieldName != "Zuvu" && IsOtherThreshold(m_others, m_newValue)) {
        UiMessageBox(DuplicateThresholdMessage(m_symbol, m_newValue, m_fieldName), "", mb::kOk);
        return;
    }
    CDialog::OnOK();
}

} // namespace tw::watchlist
