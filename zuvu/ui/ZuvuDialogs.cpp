/*
 * Implements five small entry dialogs for search terms, a bookmark folder, general settings, an
 * e-mail address and a single symbol. Their constructors build the Qt controls and register them
 * under numeric ids, OnInitDialog fills them from the dialog's members or from stored settings,
 * and OnCommand acts on a clicked id. OnOK copies the controls into the members the caller reads
 * and calls EndDialog(kIdOk). An entry that is refused, or a save that fails, returns before
 * EndDialog, so the dialog stays open for another try. Some settings go straight to the settings
 * store or the registry here rather than back through the caller.
 */
#include "zuvu/ui/ZuvuDialogs.h"

#include "client_framework/SettingsStore.h"
#include "platform/Registry.h"
#include "platform/ui/UiMessageBox.h"
#include "zuvu/engine/ZuvuInputRules.h"
#include "zuvu/engine/ZuvuRegistry.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace tw::zuvu {

namespace {

void Error(const std::string& text)
{
    UiMessageBox(text, kBoxCaption, mb::kOk | mb::kIconError);
}

// Typing is held to at most kMaxLimitDigits digits by the validator, which the edit owns. The
// pattern's lower bound is zero, so the field may also be left empty and readers of its text have
// to allow for that.
QLineEdit* DigitsEdit(QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(kMaxLimitDigits)), edit));
    return edit;
}

// A null control is tolerated, and a control that is not a QLineEdit receives the focus without
// any selection.
void FocusAndSelect(QWidget* control)
{
    if (control == nullptr) {
        return;
    }
    control->setFocus();
    if (auto* edit = dynamic_cast<QLineEdit*>(control)) {
        edit->selectAll();
    }
}

// The leading stretch takes up the spare width and pushes the buttons to the right edge, in the
// order given. The row has no parent until the caller adds it to another layout, which then owns
// it.
QHBoxLayout* ButtonRow(std::initializer_list<QWidget*> buttons)
{
    auto* row = new QHBoxLayout();
    row->addStretch();
    for (QWidget* button : buttons) {
        row->addWidget(button);
    }
    return row;
}

} // namespace

// ---------------------------------------------------------------- search

namespace {

// Entering the edit, by Tab or by a click, puts the caret after its text.
class CaretAtEndEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        // QLineEdit selects its whole text when focus arrives by Tab. The base handler therefore
        // runs first, and the two calls after it undo that selection; in the reverse order the
        // selection would win.
        QLineEdit::focusInEvent(event);
        deselect();
        end(false);
    }
};

} // namespace

// The lookup may be empty, in which case the Lookup button does nothing. The OK and Cancel buttons
// use this dialog's own kOk and kCancel ids, which OnCommand routes to OnOK and OnCancel.
CZuvuSearchDialog::CZuvuSearchDialog(SymbolLookup lookup, QWidget* parent) : CDialog(parent), m_lookup(std::move(lookup))
{
    SetCaption("Search...");
    auto* layout = new QGridLayout(this);
    auto* bySymbol = new QRadioButton("Symbol", this);
    auto* byKeyword = new QRadioButton("Keyword", this);
    // The two radio buttons are hidden and serve only as the store for the search mode:
    // OnInitDialog sets them from SearchBySymbol and OnOK reads the mode back from them.
    bySymbol->hide();
    byKeyword->hide();
    SetControl(kSymbolRadio, bySymbol);
    SetControl(kKeywordRadio, byKeyword);
    layout->addWidget(new QLabel("Enter symbols to include in the search results (colon delimited).\n"
                                 "For Example: MSFT:AMZN",
                                 this),
                      0, 0, 1, 3);
    auto* symbols = new QLineEdit(this);
    SetControl(kSymbols, symbols);
    layout->addWidget(symbols, 1, 0, 1, 2);
    layout->addWidget(MakeButton(kLookup, "Lookup"), 1, 2);
    layout->addWidget(new QLabel("Limit Search Results to:", this), 2, 0);
    QLineEdit* limit = DigitsEdit(this);
    SetControl(kLimit, limit);
    layout->addWidget(limit, 2, 1);
    layout->addWidget(new QLabel("Date:", this), 3, 0);
    auto* dates = new CaretAtEndEdit(this);
    SetControl(kDates, dates);
    layout->addWidget(dates, 3, 1, 1, 2);
    auto* datesHelp = new QLabel("Enter dates (YYYYMMDD) and/or date ranges (YYYYMMDD-YYYYMMDD) separated by colons. "
                                 "For example: 20200122:20200205-20200207",
                                 this);
    datesHelp->setWordWrap(true);
    layout->addWidget(datesHelp, 4, 0, 1, 3);
    layout->addLayout(ButtonRow({MakeButton(kOk, "OK", true), MakeButton(kClear, "Clear"), MakeButton(kCancel, "Cancel")}),
                      5, 0, 1, 3);
}

bool CZuvuSearchDialog::OnInitDialog()
{
    SettingsStore& store = SettingsStore::Instance();
    m_initialLimit = std::to_string(store.GetInt("Limit"));
    SetItemText(kLimit, m_initialLimit);
    // These copies keep the texts the dialog opened with, because Clear goes back to them.
    m_initialSymbols = Symbols;
    m_initialDates = Dates;
    SetItemText(kSymbols, Symbols);
    SetItemText(kDates, Dates);
    // Any nonzero SearchBySymbol selects symbol mode. Lookup returns a symbol, so its button is
    // enabled in that mode only.
    SetCheck(SearchBySymbol != 0 ? kSymbolRadio : kKeywordRadio, true);
    EnableItem(kLookup, SearchBySymbol != 0);
    Control(kSymbols)->setFocus();
    return true;
}

void CZuvuSearchDialog::OnCommand(int id)
{
    switch (id) {
    case kOk:
        OnOK();
        break;
    case kCancel:
        OnCancel();
        break;
    case kClear:
        // Clear restores the opening texts instead of emptying the fields: if the dialog opened
        // with MSFT and the user made it MSFT:AMZN, the field shows MSFT again.
        SetItemText(kSymbols, m_initialSymbols);
        SetItemText(kDates, m_initialDates);
        SettingsStore::Instance().SetString("Limit", m_initialLimit);
        Control(kSymbols)->setFocus();
        break;
    case kLookup:
        // An empty result from the lookup leaves the field alone. Otherwise the symbol is
        // appended: MSFT plus a looked-up AMZN gives MSFT:AMZN, and MSFT: gives the same because a
        // colon already at the end is not doubled.
        if (m_lookup) {
            const std::string symbol = m_lookup();
            if (!symbol.empty()) {
                std::string text = ItemText(kSymbols);
                // Symbols are joined the way the search request reads them.
                if (!text.empty() && text.back() != ':') {
                    text += ':';
                }
                SetItemText(kSymbols, text + symbol);
            }
        }
        break;
    default:
        CDialog::OnCommand(id);
    }
}

void CZuvuSearchDialog::OnOK()
{
    const std::string symbols = ItemText(kSymbols);
    const std::string dates = ItemText(kDates);
    // Both texts are tested before either member is assigned, so a refused search leaves the
    // caller's earlier Symbols and Dates as they were.
    if (symbols.empty() || !IsRequestSafe(symbols) || !IsRequestSafe(dates)) {
        Error("Please enter at least one search item");
        Control(kSymbols)->setFocus();
        return;
    }
    Symbols = symbols;
    Dates = dates;
    // The mode comes back as exactly 0 or 1, so a caller that passed in some other nonzero value
    // gets 1.
    SearchBySymbol = IsChecked(kKeywordRadio) ? 0 : 1;
    const std::string limit = ItemText(kLimit);
    // An emptied limit field is stored as "0", so no empty text is written for the limit here.
    SettingsStore::Instance().SetString("Limit", limit.empty() ? "0" : limit);
    EndDialog(kIdOk);
}

// ---------------------------------------------------------------- folder

CSelectFolderDialog::CSelectFolderDialog(QWidget* parent) : CDialog(parent)
{
    SetCaption("Select Folder...");
    auto* layout = new QVBoxLayout(this);
    auto* none = new QRadioButton("Do not Place Bookmark in any folder", this);
    auto* inFolder = new QRadioButton("Place Bookmark in Following Folder:", this);
    SetControl(kNoFolder, none);
    SetControl(kInFolder, inFolder);
    // Qt emits clicked for user clicks but not for setChecked, so setting the radio buttons from
    // code does not come back into OnCommand through these connections.
    connect(none, &QRadioButton::clicked, this, [this] { OnCommand(kNoFolder); });
    connect(inFolder, &QRadioButton::clicked, this, [this] { OnCommand(kInFolder); });
    layout->addWidget(none);
    layout->addWidget(inFolder);
    auto* list = new QListWidget(this);
    // Rows appear in sorted order, not in the order they are stored, so a row number says nothing
    // about the position in the stored list. OnOK accordingly takes the row's text.
    list->setSortingEnabled(true);
    SetControl(kFolderList, list);
    // Picking an existing folder withdraws the new-name field, and this matters beyond looks: OnOK
    // treats a name field that is not hidden as a request for a new folder. An emptied selection
    // is ignored, since NewFolderState causes one itself.
    connect(list, &QListWidget::itemSelectionChanged, this, [this, list] {
        if (!list->selectedItems().isEmpty()) {
            Control(kNameLabel)->hide();
            Control(kName)->hide();
        }
    });
    layout->addWidget(list);
    auto* create = MakeButton(kCreateFolder, "Create New Folder");
    layout->addWidget(create);
    auto* label = new QLabel("Enter Folder Name:", this);
    auto* name = new QLineEdit(this);
    SetControl(kNameLabel, label);
    SetControl(kName, name);
    layout->addWidget(label);
    layout->addWidget(name);
    layout->addLayout(ButtonRow({MakeButton(kIdOk, "OK", true), MakeButton(kIdCancel, "Cancel")}));
}

bool CSelectFolderDialog::OnInitDialog()
{
    auto* list = ControlAs<QListWidget>(kFolderList);
    CZuvuKey key(kZuvuKey);
    std::string folders;
    // If the key cannot be opened or the value cannot be read, the list simply stays empty and the
    // dialog is still usable, as a new folder can be named.
    if (key.Open().Ok() && key.Read(kBookmarkFolderListValue, folders).Ok()) {
        size_t start = 0;
        // The bound includes folders.size() so that the piece after a final comma is still looked
        // at; substr accepts that position and yields an empty text.
        while (start <= folders.size()) {
            const size_t comma = folders.find(',', start);
            const std::string name = folders.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            // An empty piece is dropped only when no comma follows it. "A,B" and "A,B," both give
            // the rows A and B, an empty value gives no rows, and "A,,B" keeps an empty row in the
            // middle.
            if (comma != std::string::npos || !name.empty()) {
                list->addItem(QString::fromStdString(name));
            }
            if (comma == std::string::npos) {
                break;
            }
            start = comma + 1;
        }
    }
    NoFolderState();
    return true;
}

// Hiding the name field is required here, since OnOK looks at that field before it looks at the
// radio buttons. A row may stay selected in the disabled list; it has no effect because OnOK tests
// kNoFolder before the list.
void CSelectFolderDialog::NoFolderState()
{
    SetCheck(kNoFolder, true);
    SetCheck(kInFolder, false);
    Control(kNameLabel)->hide();
    Control(kName)->hide();
    EnableItem(kCreateFolder, false);
    EnableItem(kFolderList, false);
}

// The old selection is cleared so that a picked row and a typed name cannot both be in force. The
// list then stays disabled until the user clicks kInFolder again; picking a row after that hides
// the name field.
void CSelectFolderDialog::NewFolderState()
{
    ControlAs<QListWidget>(kFolderList)->clearSelection();
    EnableItem(kFolderList, false);
    Control(kNameLabel)->show();
    Control(kName)->show();
    Control(kName)->setFocus();
}

void CSelectFolderDialog::OnCommand(int id)
{
    switch (id) {
    case kNoFolder:
        NoFolderState();
        break;
    case kInFolder:
        EnableItem(kCreateFolder, true);
        EnableItem(kFolderList, true);
        SetCheck(kInFolder, true);
        // With no stored folders there is nothing to pick, so the dialog goes directly to asking
        // for a new name.
        if (ControlAs<QListWidget>(kFolderList)->count() == 0) {
            NewFolderState();
        }
        break;
    case kCreateFolder:
        NewFolderState();
        break;
    default:
        CDialog::OnCommand(id);
    }
}

void CSelectFolderDialog::OnOK()
{
    // The order of the tests decides the outcome: a name field on show first, then the no-folder
    // choice, then the selected row. isHidden reports the explicit hide and show calls made in
    // this class, whereas isVisible would also depend on whether the parent window is on screen.
    if (!Control(kName)->isHidden()) {
        // Assigned before the checks, so the value is meaningful only once the dialog has ended
        // with kIdOk.
        NewFolderName = ItemText(kName);
        if (NewFolderName.empty()) {
            Error("Please Enter a Folder Name");
            Control(kName)->setFocus();
            return;
        }
        // Names that would split the folder list or the record, or reroute
        // the key path, are refused as the reserved names are.
        if (!IsValidFolderName(NewFolderName)) {
            Error("Folder name cannot start with a \"(\" and cannot be \"Bookmarks\".\nPlease Enter Another Name");
            SetItemText(kName, "");
            Control(kName)->setFocus();
            return;
        }
        Folder = NewFolderName;
        EndDialog(kIdOk);
        return;
    }
    if (IsChecked(kNoFolder)) {
        // An empty Folder tells the caller that the bookmark goes into no folder.
        Folder.clear();
        EndDialog(kIdOk);
        return;
    }
    auto* list = ControlAs<QListWidget>(kFolderList);
    if (list->selectedItems().isEmpty()) {
        Error("Please Select a Folder");
        list->setFocus();
        return;
    }
    Folder = list->selectedItems().front()->text().toStdString();
    EndDialog(kIdOk);
}

// ---------------------------------------------------------------- settings

CSettingsDialog::CSettingsDialog(QWidget* parent) : CDialog(parent)
{
    SetCaption("Settings...");
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel("Limit Responses to:", this), 0, 0);
    QLineEdit* limit = DigitsEdit(this);
    SetControl(kLimit, limit);
    layout->addWidget(limit, 0, 1);
    auto* fire = new QCheckBox("Fire Alerts On First Load", this);
    SetControl(kFireOnLoad, fire);
    // Qt has already toggled the box when clicked is emitted, so OnCommand reads the new state.
    connect(fire, &QCheckBox::clicked, this, [this] { OnCommand(kFireOnLoad); });
    layout->addWidget(fire, 1, 0, 1, 2);
    layout->addLayout(ButtonRow({MakeButton(kIdOk, "OK", true), MakeButton(kIdCancel, "Cancel")}), 2, 0, 1, 2);
}

bool CSettingsDialog::OnInitDialog()
{
    SettingsStore& store = SettingsStore::Instance();
    SetCheck(kFireOnLoad, store.GetBool("FireFiltersOnLoad"));
    Limit = std::to_string(store.GetInt("Limit"));
    SetItemText(kLimit, Limit);
    return true;
}

void CSettingsDialog::OnCommand(int id)
{
    if (id == kFireOnLoad) {
        // Stored at once; Cancel does not take it back.
        SettingsStore::Instance().SetBool("FireFiltersOnLoad", IsChecked(kFireOnLoad));
        return;
    }
    CDialog::OnCommand(id);
}

void CSettingsDialog::OnOK()
{
    Limit = ItemText(kLimit);
    CZuvuKey key(kZuvuKey);
    bool opened = false;
    // The lambda stops at the first failure: if Create fails, Write is not attempted. It sets
    // opened by reference, which lets the code below tell a key that could not be opened from a
    // value that could not be written.
    const RegResult saved = WriteSettings([&] {
        opened = key.Create().Ok();
        return opened && key.Write(kLimitValue, Limit).Ok();
    });
    if (!saved) {
        Error(opened ? "Error Occured while writing Limit Value" : "Error Occured while openning the Registry");
        return;
    }
    EndDialog(kIdOk);
}

// ---------------------------------------------------------------- e-mail

CEmailDialog::CEmailDialog(QWidget* parent) : CDialog(parent)
{
    SetCaption("Email...");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Enter Email Address Below (%1)").arg(kExample), this));
    auto* address = new QLineEdit(this);
    SetControl(kAddress, address);
    layout->addWidget(address);
    layout->addLayout(ButtonRow({MakeButton(kIdOk, "OK", true), MakeButton(kClear, "Clear"), MakeButton(kIdCancel, "Cancel")}));
}

void CEmailDialog::SelectAddress()
{
    FocusAndSelect(Control(kAddress));
}

// AcceptedAddress takes over the incoming address only if that is empty or valid. An invalid one
// is reported but still shown, selected, so that typing replaces it, and AcceptedAddress keeps its
// earlier value.
bool CEmailDialog::OnInitDialog()
{
    SetItemText(kAddress, Address);
    if (!Address.empty() && !IsValidEmailAddress(Address)) {
        Error("Email Address apears to be invalid");
    } else {
        AcceptedAddress = Address;
    }
    SelectAddress();
    return true;
}

void CEmailDialog::OnCommand(int id)
{
    if (id == kClear) {
        // Clear returns to the last accepted address, which is blank only if that address was.
        SetItemText(kAddress, AcceptedAddress);
        SelectAddress();
        return;
    }
    CDialog::OnCommand(id);
}

void CEmailDialog::OnOK()
{
    const std::string address = ItemText(kAddress);
    if (!IsValidEmailAddress(address)) {
        Error("Email Address you entered apears to be invalid");
        SelectAddress();
        return;
    }
    // Only Address changes here. AcceptedAddress follows when OnInitDialog next runs with the new
    // value.
    Address = address;
    EndDialog(kIdOk);
}

// ---------------------------------------------------------------- symbol

CEnterSymbolDialog::CEnterSymbolDialog(SymbolLookup lookup, QWidget* parent) : CDialog(parent), m_lookup(std::move(lookup))
{
    SetCaption("Enter Symbol...");
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel("Please Enter a Symbol:", this), 0, 0, 1, 3);
    auto* symbol = new QLineEdit(this);
    SetControl(kSymbol, symbol);
    layout->addWidget(symbol, 1, 0, 1, 3);
    layout->addWidget(MakeButton(kLookup, "Lookup"), 2, 0);
    layout->addWidget(MakeButton(kClear, "Clear"), 2, 1);
    layout->addLayout(ButtonRow({MakeButton(kIdOk, "OK", true), MakeButton(kIdCancel, "Cancel")}), 3, 0, 1, 3);
}

bool CEnterSymbolDialog::OnInitDialog()
{
    SetItemText(kSymbol, Symbol);
    return true;
}

void CEnterSymbolDialog::OnCommand(int id)
{
    if (id == kLookup) {
        if (m_lookup) {
            const std::string symbol = m_lookup();
            if (!symbol.empty()) {
                // This dialog holds one symbol, so a lookup result replaces the text, unlike the
                // search dialog, which appends. An empty result leaves the typed text in place.
                SetItemText(kSymbol, symbol);
            }
        }
        return;
    }
    if (id == kClear) {
        SetItemText(kSymbol, "");
        return;
    }
    CDialog::OnCommand(id);
}

// The text is passed on unchecked, so the dialog can end with kIdOk and an empty Symbol; the
// caller has to be ready for that.
void CEnterSymbolDialog::OnOK()
{
    Symbol = ItemText(kSymbol);
    EndDialog(kIdOk);
}

} // namespace tw::zuvu
