/*
 * Builds three modal dialogs in code: controls are created as Qt children, registered under an id
 * with SetControl, and in two of the dialogs tied to public fields through DoDataExchange. The
 * note editor instead reads its text from the notes map before it runs and writes it back on OK.
 * The column chooser keeps its text box, list and description in step through two handlers, with a
 * flag that separates selections made by code from those made by the user.
 */
#include "watchlist/ui/EditDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>

#include "platform/ui/DataExchange.h"
#include "platform/ui/ListBox.h"
#include "watchlist/engine/ColumnCatalogue.h"
#include "watchlist/engine/ColumnMap.h"
#include "watchlist/engine/RowTextMap.h"

namespace tw {

namespace {

// Folds case byte by byte for comparing names; the unsigned char parameter matters, because
// std::tolower is undefined for negative char values.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

QRadioButton* AddRadio(CDialog& dialog, QLayout* layout, int id, const char* text)
{
    auto* radio = new QRadioButton(text, &dialog);
    dialog.SetControl(id, radio);
    layout->addWidget(radio);
    return radio;
}

} // namespace

// ---- CNoteDlg ----

CNoteDlg::CNoteDlg(watchlist::CRowTextMap& notes, QWidget* parent)
    : CDialog(parent), m_notes(notes), m_edit(new QPlainTextEdit(this))
{
    SetCaption("Notes");
    auto* layout = new QGridLayout(this);
    m_edit->setMinimumSize(280, 120);
    // Lets eventFilter see each key press before the edit does, which is how Enter can act as OK.
    m_edit->installEventFilter(this);
    SetControl(kIdNote, m_edit);
    layout->addWidget(m_edit, 0, 0, 1, 3);
    layout->addWidget(MakeButton(kIdOk, "OK", true), 1, 0);
    layout->addWidget(MakeButton(kIdClear, "Clear"), 1, 1);
    layout->addWidget(MakeButton(kIdCancel, "Cancel"), 1, 2);
}

// Must run before the dialog is shown, since OnOK writes to the row remembered here. Only a CR
// directly before an LF is dropped, so "a\r\nb" is shown as "a\nb".
void CNoteDlg::Prepare(int row)
{
    m_row = row;
    std::string note = m_notes.GetTextAt(row);
    std::string shown;
    for (size_t i = 0; i < note.size(); ++i) {
        if (note[i] == '\r' && i + 1 < note.size() && note[i + 1] == '\n') {
            continue; // the edit keeps line breaks as LF
        }
        shown += note[i];
    }
    m_edit->setPlainText(QString::fromStdString(shown));
}

int CNoteDlg::EditNote(int row)
{
    Prepare(row);
    return DoModal();
}

// Reverses the conversion made in Prepare: each LF becomes CR LF, and a CR already in the text is
// dropped so that none is doubled.
void CNoteDlg::OnOK()
{
    std::string typed = m_edit->toPlainText().toStdString();
    std::string note;
    for (const char c : typed) {
        if (c == '\n') {
            note += "\r\n";
        } else if (c != '\r') {
            note += c;
        }
    }
    note = watchlist::CleanNote(note);
    // Tested after the cleaning, so a note made up only of removed characters also deletes the
    // row's entry.
    if (note.empty()) {
        m_notes.RemoveRow(m_row);
    } else {
        m_notes.SetText(m_row, note);
    }
    EndDialog(kIdOk);
}

void CNoteDlg::OnCommand(int id)
{
    if (id == kIdClear) {
        // The dialog stays open and the map is untouched until OK, so Cancel keeps the old note.
        m_edit->clear();
        return;
    }
    CDialog::OnCommand(id);
}

// Returning true consumes the key, so the edit adds no line break of its own. The keypad's Enter
// carries a keypad modifier, which the mask leaves out, so it presses OK too.
bool CNoteDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && (key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) == 0) {
            OnOK();
            return true;
        }
        if (enter) {
            m_edit->insertPlainText("\n");
            return true;
        }
    }
    return CDialog::eventFilter(watched, event);
}

// ---- CInsertColumns ----

CInsertColumns::CInsertColumns(const watchlist::CColumnMap& columns, bool allowReplace, QWidget* parent)
    : CDialog(parent), m_columns(columns), m_allowReplace(allowReplace), m_custom(new QLineEdit(this)),
      m_list(new CListBox(false, this))
{
    SetCaption("Insert Column");
    auto* layout = new QGridLayout(this);
    // The file separates its items with ";" and a column's name from its width with ":".
    m_custom->setValidator(new QRegularExpressionValidator(QRegularExpression("[^:;]*"), m_custom));
    m_list->setSortingEnabled(true);
    m_list->setMinimumHeight(220);
    auto* description = new QLabel(this);
    description->setWordWrap(true);
    description->setMinimumSize(260, 48);
    description->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto* replaceBox = new QCheckBox("&Replace Selected Column", this);
    SetControl(kIdCustom, m_custom);
    SetControl(kIdPredefined, m_list);
    SetControl(kIdDescription, description);
    SetControl(kIdReplace, replaceBox);
    layout->addWidget(new QLabel("Custom:", this), 0, 0);
    layout->addWidget(m_custom, 1, 0);
    layout->addWidget(new QLabel("Predefined:", this), 2, 0);
    layout->addWidget(m_list, 3, 0, 3, 1);
    layout->addWidget(new QLabel("Description:", this), 0, 1);
    layout->addWidget(description, 1, 1, 2, 1);
    layout->addWidget(replaceBox, 3, 1);
    layout->addWidget(MakeButton(kIdOk, "OK", true), 4, 1);
    layout->addWidget(MakeButton(kIdCancel, "Cancel"), 5, 1);
    // textEdited fires for typing but not for setText, so OnListChanged can fill the box without
    // starting a new search.
    QObject::connect(m_custom, &QLineEdit::textEdited, this, [this] { OnCustomChanged(); });
    // The flag keeps selections made by OnCustomChanged out of OnListChanged, which would replace
    // a typed "vo" with the full "Volume".
    m_list->SetSelChangeHandler([this] {
        if (!m_filling) {
            OnListChanged();
        }
    });
}

bool CInsertColumns::OnInitDialog()
{
    m_filling = true;
    m_list->ResetContent();
    // Entry 0 is never offered. A width above 0 marks a column the watchlist already shows, so it
    // is left out, as are blank names.
    for (int id = 1; id < m_columns.GetCatalogueCount(); ++id) {
        const watchlist::sColumnInfo* info = m_columns.ByCatalogue(id);
        if (info != nullptr && !info->name.empty() && info->name != " " && info->width <= 0) {
            m_list->AddString(info->name);
        }
    }
    m_filling = false;
    EnableItem(kIdReplace, m_allowReplace);
    UpdateData(false);
    return true;
}

void CInsertColumns::DoDataExchange(CDataExchange& dx)
{
    DDX_Text(dx, kIdCustom, customName);
    DDX_Check(dx, kIdReplace, replace);
    // The selection is only read here; showing the fields does not select selectedName in the
    // list.
    if (dx.Saving()) {
        const int selected = m_list->GetCurSel();
        selectedName = selected >= 0 ? m_list->GetText(selected) : std::string();
    }
}

std::vector<std::string> CInsertColumns::ListedNames() const
{
    std::vector<std::string> names;
    for (int i = 0; i < m_list->GetCount(); ++i) {
        names.push_back(m_list->GetText(i));
    }
    return names;
}

std::string CInsertColumns::DescriptionOf(const std::string& name) const
{
    const int id = m_columns.FindColumnByName(name);
    const char* text = id >= 0 ? watchlist::ColumnDescription(id) : nullptr;
    return text != nullptr ? text : std::string();
}

// Selects the first listed name that begins with the typed text, ignoring case; with no match or
// an empty box, the name and description are emptied. UpdateData fills selectedName from the old
// selection, so it is assigned again after the search.
void CInsertColumns::OnCustomChanged()
{
    UpdateData(true);
    const std::string typed = Lower(customName);
    int found = -1;
    for (int i = 0; i < m_list->GetCount() && found < 0 && !typed.empty(); ++i) {
        if (Lower(m_list->GetText(i)).rfind(typed, 0) == 0) {
            found = i;
        }
    }
    m_filling = true;
    m_list->SetCurSel(found);
    if (QListWidgetItem* item = m_list->currentItem(); item != nullptr && found >= 0) {
        m_list->scrollToItem(item);
    }
    m_filling = false;
    selectedName = found >= 0 ? m_list->GetText(found) : std::string();
    description = found >= 0 ? DescriptionOf(selectedName) : std::string();
    SetItemText(kIdDescription, description);
}

// Works in the opposite direction to OnCustomChanged: UpdateData reads the new selection into
// selectedName, which then replaces whatever was typed.
void CInsertColumns::OnListChanged()
{
    UpdateData(true);
    if (QListWidgetItem* item = m_list->currentItem()) {
        m_list->scrollToItem(item);
    }
    customName = selectedName;
    m_custom->setText(QString::fromStdString(customName));
    description = DescriptionOf(selectedName);
    SetItemText(kIdDescription, description);
}

// Typing "vo" may select "Volume" yet yields "vo"; only the full name in any letter case, such as
// "volume", yields the listed spelling.
std::string CInsertColumns::ChosenName() const
{
    if (customName.empty() || Lower(customName) == Lower(selectedName)) {
        return selectedName;
    }
    return customName;
}

// ---- CInsertDeleteChoiceDlg ----

CInsertDeleteChoiceDlg::CInsertDeleteChoiceDlg(QWidget* parent) : CDialog(parent)
{
    SetCaption("Insert");
    auto* layout = new QVBoxLayout(this);
    auto* group = new QButtonGroup(this);
    group->addButton(AddRadio(*this, layout, kIdRows, "Row(s)"));
    group->addButton(AddRadio(*this, layout, kIdColumn, "Column"));
    layout->addWidget(MakeButton(kIdOk, "OK", true));
    layout->addWidget(MakeButton(kIdCancel, "Cancel"));
}

bool CInsertDeleteChoiceDlg::OnInitDialog()
{
    UpdateData(false);
    return true;
}

void CInsertDeleteChoiceDlg::DoDataExchange(CDataExchange& dx)
{
    // choice is the position in this id list, so reordering the ids would swap the meanings of 0
    // and 1.
    DDX_Radio(dx, {kIdRows, kIdColumn}, choice);
}

} // namespace tw
