/*
 * Shows the working alerts as sorted text lines and turns each user action into a change of the
 * alerts map followed by a refill of the list. Lines carry no reference to their alert: LineAlert
 * finds it again by building every candidate's text and comparing, so the text made by
 * AlertLineText serves as the key. Changes of content therefore end in FillList, which keeps lines
 * and map in step, and the caller then restores the selection. While the list is being filled,
 * m_filling keeps its change signals from being written back to the map.
 */
#include "watchlist/ui/alerts/AlertsDlg.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <cctype>

#include <fmt/format.h>

#include "platform/ui/ListBox.h"
#include "watchlist/ui/alerts/NewAlertDlg.h"
#include "watchlist/engine/AlertText.h"

namespace tw::watchlist {

namespace {

// The list's own order: letter case ignored.
bool LessIgnoringCase(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // The casts matter because tolower is undefined for negative char values, which non-ASCII
        // bytes can be.
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

bool BeginsWith(const std::string& text, const std::string& prefix)
{
    // A text shorter than the prefix simply does not match, as compare stops at the text's end.
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

CAlertsDlg::CAlertsDlg(CAlertsMap& alerts, const sAlertChoices& choices, IWatchlistSettings& settings,
                       QWidget* parent)
    : CDialog(parent), m_alerts(alerts), m_choices(choices), m_settings(settings)
{
    SetCaption("Symbol Alerts");
    auto* layout = new QHBoxLayout(this);
    auto* group = new QGroupBox("Alert information...", this);
    auto* groupLayout = new QVBoxLayout(group);
    m_list = new tw::CCheckListBox(group);
    m_list->setMinimumSize(600, 220);
    // The filter lets eventFilter see typed letters before the list handles them.
    m_list->installEventFilter(this);
    SetControl(kIdList, m_list);
    groupLayout->addWidget(m_list);
    layout->addWidget(group);
    auto* buttons = new QVBoxLayout();
    buttons->addWidget(MakeButton(kIdAdd, "&Add..."));
    buttons->addWidget(MakeButton(kIdEdit, "&Edit..."));
    buttons->addWidget(MakeButton(kIdDelete, "&Delete"));
    buttons->addWidget(MakeButton(kIdEnableAll, "E&nable All"));
    buttons->addStretch();
    buttons->addWidget(MakeButton(kIdOk, "OK", true));
    buttons->addWidget(MakeButton(kIdCancel, "Cancel"));
    layout->addLayout(buttons);

    m_list->SetDoubleClickHandler([this](int line) {
        if (line >= 0) {
            OnEdit();
        }
    });
    m_list->SetSelChangeHandler([this] { OnCheckOrSelection(m_list->GetCurSel()); });
    // itemChanged reports a ticked or cleared check mark, but also changes made by the program,
    // hence the m_filling test in the handler.
    QObject::connect(m_list, &QListWidget::itemChanged, this,
                     [this](QListWidgetItem* item) { OnCheckOrSelection(m_list->row(item)); });
}

bool CAlertsDlg::OnInitDialog()
{
    FillList();
    // Edit, Delete and Enable All need a line to work on, so they start disabled when there are no
    // alerts.
    const bool any = m_list->GetCount() > 0;
    if (any) {
        m_list->SetCurSel(0);
    }
    EnableButtons(any);
    return true;
}

void CAlertsDlg::EnableButtons(bool on)
{
    for (const int id : {kIdEdit, kIdDelete, kIdEnableAll}) {
        EnableItem(id, on);
    }
}

int CAlertsDlg::AddLine(const std::string& text)
{
    int at = 0;
    // Stops at the first line that sorts after the text, so a text equal to existing lines goes
    // behind them. The list must already be in this order, which holds because every line is added
    // here.
    while (at < m_list->GetCount() && !LessIgnoringCase(text, m_list->GetText(at))) {
        ++at;
    }
    return m_list->InsertString(at, text);
}

void CAlertsDlg::FillList()
{
    // Set before the list is emptied and cleared after the last check mark. Without it, a signal
    // from a line whose check mark is not set yet could switch its alert off during the loop over
    // the map.
    m_filling = true;
    m_list->ResetContent();
    for (const auto& [symbol, list] : m_alerts.GetStore(CAlertsMap::kWorking)) {
        for (const CAlertsMap::A_INFO& alert : list) {
            const std::string text = AlertLineText(symbol, alert, m_choices);
            AddLine(text);
            // Finds the line just added by its text to give it the alert's check mark.
            for (int line = 0; line < m_list->GetCount(); ++line) {
                if (BeginsWith(m_list->GetText(line), text)) {
                    m_list->SetCheck(line, alert.Enabled != 0);
                    break;
                }
            }
        }
    }
    m_filling = false;
}

// Goes from line to alert: the symbol is read out of the text, then that symbol's alerts are tried
// in order until one yields the same text. The symbol and index are usable only when this returns
// true; a line number of -1 (no selection) returns false.
bool CAlertsDlg::LineAlert(int line, std::string& symbol, int& index) const
{
    if (line < 0 || line >= m_list->GetCount()) {
        return false;
    }
    const std::string text = m_list->GetText(line);
    symbol = SymbolOfAlertLine(text);
    if (symbol.empty()) {
        return false;
    }
    const int count = m_alerts.GetAlertCount(symbol, CAlertsMap::kWorking);
    for (index = 0; index < count; ++index) {
        if (AlertLineText(symbol, *m_alerts.GetAlert(symbol, index, CAlertsMap::kWorking), m_choices) == text) {
            return true;
        }
    }
    return false;
}

void CAlertsDlg::SelectFirstBeginning(const std::string& text)
{
    for (int line = 0; line < m_list->GetCount(); ++line) {
        if (BeginsWith(m_list->GetText(line), text)) {
            m_list->SetCurSel(line);
            return;
        }
    }
}

int CAlertsDlg::RunEditor(CNewAlertDlg& editor)
{
    return runEditor ? runEditor(editor) : editor.DoModal();
}

void CAlertsDlg::AddFromEditor(const CNewAlertDlg& editor)
{
    CAlertsMap::A_INFO alert;
    alert.Enabled = editor.enabled;
    alert.FieldIndex = editor.fieldNumber;
    alert.Operation = editor.operation;
    alert.Threshold = editor.value;
    alert.SkipZeroValues = editor.skipZeroValues;
    alert.SoundKind = editor.soundKind;
    alert.RepeatSound = editor.repeatSound;
    alert.SoundFile = editor.soundFile;
    m_alerts.AddAlert(editor.symbol, alert, CAlertsMap::kWorking);
    // The new line's position depends on the sort order, so the list is refilled first and the
    // line is then looked up by its text.
    FillList();
    SelectFirstBeginning(AlertLineText(editor.symbol, alert, m_choices));
    EnableButtons(true);
}

void CAlertsDlg::OnAdd()
{
    CNewAlertDlg editor(m_choices, m_settings, this);
    if (RunEditor(editor) != kIdOk) {
        return;
    }
    AddFromEditor(editor);
}

void CAlertsDlg::OnEdit()
{
    std::string symbol;
    int index = 0;
    if (!LineAlert(m_list->GetCurSel(), symbol, index)) {
        return;
    }
    // A copy, so the editor's fields do not depend on the map's entry, which is removed below.
    const CAlertsMap::A_INFO alert = *m_alerts.GetAlert(symbol, index, CAlertsMap::kWorking);
    CNewAlertDlg editor(m_choices, m_settings, this);
    editor.enabled = alert.Enabled;
    editor.skipZeroValues = alert.SkipZeroValues;
    editor.symbol = symbol;
    editor.fieldNumber = alert.FieldIndex;
    editor.operation = alert.Operation;
    editor.value = alert.Threshold;
    // The editor takes the threshold as text too, with six decimals: 12.5 becomes 12.500000.
    editor.valueText = fmt::format("{:.6f}", alert.Threshold);
    // Values above 2 are shown as kind 1, so 2 stays 2 and 3 becomes 1.
    editor.soundKind = alert.SoundKind > 2 ? 1 : alert.SoundKind;
    editor.repeatSound = alert.RepeatSound;
    editor.soundFile = alert.SoundFile;
    if (RunEditor(editor) != kIdOk) {
        return;
    }
    // An edit is a removal and an addition, since the symbol itself may have changed. Both happen
    // only after OK, so cancelling the editor keeps the old alert.
    m_alerts.RemoveAlert(symbol, index, CAlertsMap::kWorking);
    AddFromEditor(editor);
}

void CAlertsDlg::OnDelete()
{
    const int line = m_list->GetCurSel();
    std::string symbol;
    int index = 0;
    if (!LineAlert(line, symbol, index)) {
        return;
    }
    m_alerts.RemoveAlert(symbol, index, CAlertsMap::kWorking);
    FillList();
    const int count = m_list->GetCount();
    if (count == 0) {
        EnableButtons(false);
        return;
    }
    m_list->SetCurSel(line < count ? line : count - 1);
}

void CAlertsDlg::OnEnableAll()
{
    // Refilling empties the list and loses the selection, so the line number is saved and set
    // again.
    const int line = m_list->GetCurSel();
    m_alerts.EnableAll();
    FillList();
    m_list->SetCurSel(line);
}

void CAlertsDlg::OnCheckOrSelection(int line)
{
    if (m_filling) {
        return;
    }
    std::string symbol;
    int index = 0;
    if (LineAlert(line, symbol, index)) {
        // Also runs on a mere selection change, where it writes the state the check mark already
        // shows.
        m_alerts.SetEnabled(symbol, index, m_list->GetCheck(line) ? 1 : 0);
    }
}

void CAlertsDlg::OnLetter(char letter)
{
    const int count = m_list->GetCount();
    const int current = m_list->GetCurSel();
    const char wanted = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    for (int step = 1; step <= count; ++step) {
        const int line = (current + step + count) % count;
        const std::string text = m_list->GetText(line);
        // A line begins with a quotation mark, so the symbol's first letter is the second
        // character.
        if (text.size() >= 2 && text[0] == '"'
            && std::tolower(static_cast<unsigned char>(text[1])) == static_cast<unsigned char>(wanted)) {
            m_list->SetCurSel(line);
            return;
        }
    }
}

bool CAlertsDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        if (text.size() == 1 && text[0].isLetter() && text[0].unicode() < 128) {
            const int before = m_list->GetCurSel();
            OnLetter(static_cast<char>(text[0].unicode()));
            // True stops the key here. If the selection did not move, the list gets the key and
            // handles it in its own way.
            return m_list->GetCurSel() != before;
        }
    }
    return CDialog::eventFilter(watched, event);
}

void CAlertsDlg::OnCommand(int id)
{
    switch (id) {
    case kIdAdd:
        OnAdd();
        break;
    case kIdEdit:
        OnEdit();
        break;
    case kIdDelete:
        OnDelete();
        break;
    case kIdEnableAll:
        OnEnableAll();
        break;
    default:
        // OK and Cancel are not handled above and reach the base class here.
        CDialog::OnCommand(id);
    }
}

} // namespace tw::watchlist
