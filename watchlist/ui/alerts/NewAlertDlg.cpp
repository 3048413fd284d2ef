/*
 * Edits one alert through public members: the caller fills them, OnInitDialog copies them into the
 * controls, and OnOK writes them back once everything has passed its checks. List positions carry
 * meaning here. A field's position indexes fieldNumbers, an operation's position is its number,
 * and sound positions 0 and 1 are the kinds "None" and "Default", with files from position 2 on.
 * AdjustForField and OnSoundChange keep dependent controls in step with the selections.
 */
#include "watchlist/ui/alerts/NewAlertDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include <fmt/format.h>

#include "platform/ui/ComboBox.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/UiMessageBox.h"
#include "watchlist/engine/AlertText.h"

namespace tw::watchlist {

namespace {

// Tells the user why OK was not accepted; the caller must still return, which leaves the dialog
// open.
void Refuse(const char* text)
{
    UiMessageBox(text, "", mb::kIconWarning);
}

} // namespace

CNewAlertDlg::CNewAlertDlg(const sAlertChoices& choices, IWatchlistSettings& settings, QWidget* parent)
    : CDialog(parent), m_choices(choices), m_settings(settings)
{
    SetCaption("Add New Alert");
    auto* layout = new QVBoxLayout(this);
    auto* set = new QGroupBox("Set an alert", this);
    auto* grid = new QGridLayout(set);
    auto* enabledBox = new QCheckBox("&Enabled", set);
    auto* skipBox = new QCheckBox("&Do Not Fire Alert for Zero Values", set);
    SetControl(kIdEnabled, enabledBox);
    SetControl(kIdSkipZero, skipBox);
    grid->addWidget(enabledBox, 0, 0, 1, 2);
    grid->addWidget(skipBox, 0, 2, 1, 2);
    m_symbols = new CComboBox(CComboBox::kSorted | CComboBox::kUpperCase, set);
    m_fields = new CComboBox(CComboBox::kDropDownList, set);
    m_operations = new CComboBox(CComboBox::kDropDownList, set);
    auto* valueEdit = new QLineEdit(set);
    SetControl(kIdSymbol, m_symbols);
    SetControl(kIdField, m_fields);
    SetControl(kIdOperation, m_operations);
    SetControl(kIdValue, valueEdit);
    // A label with its control as buddy shows its "&" as the access key.
    const auto label = [set](const char* text, QWidget* buddy) {
        auto* l = new QLabel(text, set);
        l->setBuddy(buddy);
        return l;
    };
    grid->addWidget(label("&Symbol:", m_symbols), 1, 0);
    grid->addWidget(m_symbols, 1, 1);
    grid->addWidget(label("&when the:", m_fields), 1, 2);
    grid->addWidget(m_fields, 1, 3);
    grid->addWidget(label("&is:", m_operations), 2, 0);
    grid->addWidget(m_operations, 2, 1);
    grid->addWidget(valueEdit, 2, 2, 1, 2);
    layout->addWidget(set);

    auto* notification = new QGroupBox("Notification", this);
    auto* notificationLayout = new QVBoxLayout(notification);
    auto* audible = new QGroupBox("Audible", notification);
    auto* audibleLayout = new QGridLayout(audible);
    m_sounds = new CComboBox(CComboBox::kEditable, audible);
    m_sounds->setMinimumWidth(280);
    SetControl(kIdSound, m_sounds);
    audibleLayout->addWidget(m_sounds, 0, 0);
    audibleLayout->addWidget(MakeButton(kIdBrowse, "Browse"), 0, 1);
    auto* repeatBox = new QCheckBox("Repeat Sound Until Acknowledged", audible);
    SetControl(kIdRepeat, repeatBox);
    audibleLayout->addWidget(repeatBox, 1, 0, 1, 2);
    notificationLayout->addWidget(audible);
    layout->addWidget(notification);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(MakeButton(kIdOk, "OK", true));
    buttons->addWidget(MakeButton(kIdCancel, "Cancel"));
    layout->addLayout(buttons);

    // Filters pasted as well as typed text. Calling setText fires textChanged again, and the
    // comparison ends that recursion as soon as the filter has nothing more to remove.
    QObject::connect(valueEdit, &QLineEdit::textChanged, this, [valueEdit](const QString& text) {
        const std::string kept = FilterAlertValueText(text.toStdString());
        if (kept != text.toStdString()) {
            valueEdit->setText(QString::fromStdString(kept));
        }
    });
    m_fields->SetSelChangeHandler([this](int) { AdjustForField(); });
    m_sounds->SetSelChangeHandler([this](int) { OnSoundChange(); });
}

// Fills the lists before selecting in them, then applies the rules that depend on the selections.
// The value edit is filled from valueText, not from value, so a caller changing an existing alert
// has to set the text too.
bool CNewAlertDlg::OnInitDialog()
{
    for (const std::string& s : m_choices.symbols) {
        // Blank and repeated symbols are skipped. The list is sorted, so positions do not match
        // m_choices.symbols, and a symbol is therefore found by its text here and read back by its
        // text in OnOK.
        if (!s.empty() && m_symbols->FindStringExact(-1, s) == CComboBox::kError) {
            m_symbols->AddString(s);
        }
    }
    m_symbols->SetCurSel(symbol.empty() ? -1 : m_symbols->FindStringExact(-1, symbol));
    for (const std::string& name : m_choices.fieldNames) {
        m_fields->InsertString(-1, name);
    }
    // Stays -1, meaning no selection, when fieldNumber is not among the choices, as with the
    // default of a new alert.
    int fieldPosition = -1;
    for (size_t i = 0; i < m_choices.fieldNumbers.size(); ++i) {
        if (m_choices.fieldNumbers[i] == fieldNumber) {
            fieldPosition = static_cast<int>(i);
            break;
        }
    }
    // Operations go in by ascending number from 0, so the selected position can be stored as the
    // operation without a lookup. Changing this order would change the meaning of what OnOK
    // stores.
    for (int op = 0; op <= CAlertsMap::kLessOrEqual; ++op) {
        m_operations->InsertString(-1, CAlertsMap::GetOperationText(op));
    }
    m_operations->SetCurSel(operation >= 0 && operation <= CAlertsMap::kLessOrEqual ? operation : -1);
    m_sounds->InsertString(-1, "None");
    m_sounds->InsertString(-1, "Default");
    for (int i = 1; i <= kMaxSoundFiles; ++i) {
        const std::string stored = m_settings.GetString(fmt::format("SoundFile{}", i));
        if (!stored.empty()) {
            m_sounds->InsertString(-1, stored);
        }
    }
    // A file name takes precedence over soundKind. Without one, the kind itself is the list
    // position: 0 selects "None" and 1 selects "Default".
    if (!soundFile.empty()) {
        SelectSound(soundFile);
    } else {
        m_sounds->SetCurSel(soundKind >= 0 && soundKind < m_sounds->GetCount() ? soundKind : -1);
    }
    SetCheck(kIdEnabled, enabled != 0);
    SetCheck(kIdSkipZero, skipZeroValues != 0);
    SetCheck(kIdRepeat, repeatSound != 0);
    SetItemText(kIdValue, valueText);
    m_fields->SetCurSel(fieldPosition);
    // Must follow the selection of both operation and field: a news field replaces the operation
    // chosen above, while any other field leaves it alone because "is received" is not in the list
    // yet.
    AdjustForField();
    OnSoundChange();
    return true;
}

std::string CNewAlertDlg::SelectedFieldName() const
{
    const int sel = m_fields->GetCurSel();
    return sel >= 0 ? m_fields->GetLBText(sel) : std::string();
}

// Switches the dialog between news and value alerts. For news, "is received" is added after the
// regular operations, selected and locked, and the value is hidden. For other fields it is removed
// again, so that the remaining positions are exactly the valid operation numbers. Calling it
// repeatedly for the same field adds no second entry.
void CNewAlertDlg::AdjustForField()
{
    const int received = m_operations->FindString(-1, kIsReceived);
    if (SelectedFieldName() == "Zuvu") {
        if (received == CComboBox::kError) {
            m_operations->InsertString(-1, kIsReceived);
        }
        m_operations->SetCurSel(m_operations->FindString(-1, kIsReceived));
        m_operations->setEnabled(false);
        EnableItem(kIdSkipZero, false);
        Control(kIdValue)->setVisible(false);
        return;
    }
    m_operations->setEnabled(true);
    EnableItem(kIdSkipZero, true);
    Control(kIdValue)->setVisible(true);
    if (received != CComboBox::kError) {
        // Leaving a news field: the operation has to be chosen anew.
        m_operations->DeleteString(received);
        m_operations->SetCurSel(-1);
    }
}

void CNewAlertDlg::OnSoundChange()
{
    const int sel = m_sounds->GetCurSel();
    // Repeating makes no sense for "None", so the box is disabled, but its check mark is kept and
    // OnOK still stores it.
    EnableItem(kIdRepeat, !(sel >= 0 && m_sounds->GetLBText(sel) == "None"));
}

void CNewAlertDlg::SelectSound(const std::string& path)
{
    if (path.empty()) {
        return;
    }
    if (m_sounds->FindString(-1, path) == CComboBox::kError) {
        m_sounds->InsertString(2, path);
    }
    // Twelve items are the limit: "None", "Default" and ten files. A new file goes in at position
    // 2, so with a full list the oldest entry moves from 11 to 12 and is dropped. If position 12
    // holds the file being selected, the one at 11 goes instead.
    while (m_sounds->GetCount() > 12) {
        m_sounds->DeleteString(m_sounds->GetLBText(12) == path ? 11 : 12);
    }
    m_sounds->SetCurSel(m_sounds->FindStringExact(-1, path));
    OnSoundChange();
}

void CNewAlertDlg::OnBrowse()
{
    CFileDialog dialog(true, "wav", "", "Wave File (*.wav)|*.wav||", this);
    if (dialog.DoModal() != CCommonDialog::kOk) {
        return;
    }
    const std::string path = dialog.GetPathName();
    // Checked before SelectSound, so a refused name never enters the list or, through OnOK, the
    // settings.
    if (!IsStorableSoundFile(path)) {
        UiMessageBox("The name of a sound file cannot hold \";\". Please choose or rename the file.", "",
                     mb::kIconWarning);
        return;
    }
    SelectSound(path);
}

void CNewAlertDlg::OnCommand(int id)
{
    if (id == kIdBrowse) {
        OnBrowse();
        return;
    }
    CDialog::OnCommand(id);
}

// Checks everything first, working in local variables, and only then writes settings and members.
// A refusal thus leaves the caller's values and the stored sound list as they were, and the user
// can correct the entry.
void CNewAlertDlg::OnOK()
{
    const int symbolSel = m_symbols->GetCurSel();
    if (symbolSel < 0) {
        Refuse("Please select a Symbol.");
        return;
    }
    const int fieldSel = m_fields->GetCurSel();
    if (fieldSel < 0 || fieldSel >= static_cast<int>(m_choices.fieldNumbers.size())) {
        Refuse("Please select a Field Name.");
        return;
    }
    const bool news = SelectedFieldName() == "Zuvu";
    // A news alert is stored with these fixed values, since its operation is locked and its value
    // edit hidden.
    int chosenOperation = CAlertsMap::kEqual;
    double chosenValue = 1.0;
    if (!news) {
        chosenOperation = m_operations->GetCurSel();
        if (chosenOperation < 0 || chosenOperation > CAlertsMap::kLessOrEqual) {
            Refuse("Please select an Operation.");
            return;
        }
    }
    const int soundSel = m_sounds->GetCurSel();
    // Kind -1 remains when no sound is selected. Positions 0 and 1 are stored as they are with an
    // empty file name; from 2 on, the kind is 2 and the item's text is the file.
    int chosenKind = -1;
    std::string chosenFile;
    if (soundSel == 0 || soundSel == 1) {
        chosenKind = soundSel;
    } else if (soundSel >= 2) {
        chosenKind = 2;
        chosenFile = m_sounds->GetLBText(soundSel);
    }
    const std::string text = ItemText(kIdValue);
    if (!news && !ParseAlertValueText(text, chosenValue)) {
        Refuse(kInvalidValueMessage);
        return;
    }
    // Positions 2 to 11 go to "SoundFile1" to "SoundFile10", so the list order survives to the
    // next opening. Settings beyond the end of a shorter list are not touched.
    for (int position = 2; position < 12 && position < m_sounds->GetCount(); ++position) {
        const std::string item = m_sounds->GetLBText(position);
        if (!item.empty()) {
            m_settings.SetString(fmt::format("SoundFile{}", position - 1), item);
        }
    }
    symbol = m_symbols->GetLBText(symbolSel);
    fieldNumber = m_choices.fieldNumbers[static_cast<size_t>(fieldSel)];
    operation = chosenOperation;
    value = chosenValue;
    valueText = text;
    soundKind = chosenKind;
    soundFile = chosenFile;
    enabled = IsChecked(kIdEnabled) ? 1 : 0;
    skipZeroValues = IsChecked(kIdSkipZero) ? 1 : 0;
    repeatSound = IsChecked(kIdRepeat) ? 1 : 0;
    CDialog::OnOK();
}

} // namespace tw::watchlist
