/*
 * Builds and runs the dialog in which a user makes, changes and deletes news filters with their
 * alerts. Signals of the controls lead to OnCommand, LoadSelection or Changed. LoadSelection
 * copies the chosen filter from the document into the controls; Apply goes the other way, building
 * a new CFilter, saving it and having the document load its filters again. Two pieces of state tie
 * this together: m_loading silences the signals while code fills the controls, and the enabled
 * state of the Apply button tells whether there are unsaved changes.
 */
#include "zuvu/ui/FilterDialog.h"

#include "common/KorvexRegBase.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/UiMessageBox.h"
#include "zuvu/engine/ZuvuInputRules.h"
#include "zuvu/engine/Filter.h"
#include "zuvu/engine/ZuvuDoc.h"
#include "zuvu/engine/ZuvuGlobals.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <algorithm>

namespace tw::zuvu {

namespace {

// Shown whenever the message is not a custom one. Apply does not store it: the default message is
// saved as a mode without this text.
constexpr const char* kDefaultMessageText = "%HEADLINE%";

QListWidget* List(CDialog& dialog, int id)
{
    // Callers use the result without a null check, so the id must be that of a list the
    // constructor has made.
    return dialog.ControlAs<QListWidget>(id);
}

std::string PlainText(CDialog& dialog, int id)
{
    auto* edit = dialog.ControlAs<QPlainTextEdit>(id);
    return edit == nullptr ? std::string() : edit->toPlainText().toStdString();
}

void SetPlainText(CDialog& dialog, int id, const std::string& text)
{
    if (auto* edit = dialog.ControlAs<QPlainTextEdit>(id)) {
        edit->setPlainText(QString::fromStdString(text));
    }
}

// The code between "(" and ")" of a source entry.
std::string SourceCode(const QString& entry)
{
    // Entries have the form "(code) name". The first "(" and the first ")" are taken, so
    // parentheses in the name do no harm: "(AB) News (x)" has them at 0 and 3 and gives "AB".
    const int open = entry.indexOf('(');
    const int close = entry.indexOf(')');
    return open < 0 || close <= open ? std::string() : entry.mid(open + 1, close - open - 1).toStdString();
}

} // namespace

// Makes the controls and registers each under its id, by which the other methods reach it. The
// lists are still empty afterwards; OnInitDialog fills them. The lookup may be an empty function,
// in which case the Lookup button does nothing.
CFilterDialog::CFilterDialog(CZuvuDoc& document, SymbolLookup lookup, QWidget* parent)
    : CDialog(parent), m_document(document), m_lookup(std::move(lookup))
{
    SetCaption("Filter/Alert Manager...");
    auto* layout = new QGridLayout(this);
    // Qt keeps radio buttons exclusive among the children of one parent, and adding a button to a
    // layout moves it to the widget that owns the layout. The group box or widget a radio is
    // placed in therefore decides which others it switches off.
    auto radio = [this](int id, const char* text) {
        auto* button = new QRadioButton(text, this);
        SetControl(id, button);
        // clicked comes from the user and not from setting the check in code, so loading a filter
        // does not run these commands.
        connect(button, &QRadioButton::clicked, this, [this, id] { OnCommand(id); });
        return button;
    };
    auto check = [this](int id, const char* text) {
        auto* box = new QCheckBox(text, this);
        SetControl(id, box);
        connect(box, &QCheckBox::clicked, this, [this, id] { OnCommand(id); });
        return box;
    };
    auto list = [this](int id, bool sorted) {
        auto* widget = new QListWidget(this);
        // In this mode a click switches one entry on or off and leaves the others selected, as a
        // filter takes several sources and watchlists.
        widget->setSelectionMode(QAbstractItemView::MultiSelection);
        widget->setSortingEnabled(sorted);
        SetControl(id, widget);
        // Selecting or clearing entries in code raises this signal too; Changed ignores it while
        // m_loading is set.
        connect(widget, &QListWidget::itemSelectionChanged, this, [this] { Changed(); });
        return widget;
    };
    auto edit = [this](int id) {
        auto* line = new QLineEdit(this);
        // No signal is connected here: text in the word and symbol edits is no part of the filter
        // until Add moves it into a list.
        SetControl(id, line);
        return line;
    };

    // Which filter.
    auto* which = new QGroupBox(this);
    auto* whichRows = new QGridLayout(which);
    whichRows->addWidget(radio(kExisting, "Exisiting Filter:"), 0, 0);
    auto* filters = new QComboBox(this);
    SetControl(kFilterList, filters);
    // The box also raises this when code adds, removes or selects entries, so code that does not
    // want a filter loaded sets m_loading around it.
    connect(filters, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading) {
            LoadSelection();
        }
    });
    whichRows->addWidget(filters, 0, 1);
    whichRows->addWidget(radio(kNew, "New Filter:"), 1, 0);
    QLineEdit* name = edit(kName);
    // textEdited reports typing only, so emptying the edit from ExistingMode does not count as a
    // change of name.
    connect(name, &QLineEdit::textEdited, this, [this] { Changed(true); });
    whichRows->addWidget(name, 1, 1);
    layout->addWidget(which, 0, 0, 1, 3);

    // Criteria.
    layout->addWidget(new QLabel("Select Zuvu Sources:", this), 1, 0);
    QListWidget* sourceList = list(kSources, true);
    sourceList->setMinimumWidth(240);
    layout->addWidget(sourceList, 2, 0, 4, 1);
    auto* words = new QGroupBox(this);
    auto* wordRows = new QGridLayout(words);
    wordRows->addWidget(new QLabel("Word:", this), 0, 0);
    wordRows->addWidget(edit(kWord), 0, 1);
    Control(kWord)->setMinimumWidth(100);
    wordRows->addWidget(MakeButton(kAddWord, "Add"), 0, 2);
    wordRows->addWidget(MakeButton(kRemoveWord, "Remove"), 1, 2);
    wordRows->addWidget(list(kWords, false), 1, 0, 2, 2);
    layout->addWidget(words, 1, 1, 3, 1);
    auto* symbols = new QGroupBox(this);
    auto* symbolRows = new QGridLayout(symbols);
    symbolRows->addWidget(new QLabel("Symbol:", this), 0, 0);
    symbolRows->addWidget(edit(kSymbol), 0, 1);
    Control(kSymbol)->setMinimumWidth(100);
    symbolRows->addWidget(MakeButton(kLookup, "Lookup..."), 0, 2);
    symbolRows->addWidget(MakeButton(kAddSymbol, "Add"), 1, 2);
    symbolRows->addWidget(MakeButton(kRemoveSymbol, "Remove"), 2, 2);
    symbolRows->addWidget(list(kSymbols, false), 1, 0, 2, 2);
    layout->addWidget(symbols, 1, 2, 3, 1);
    layout->addWidget(new QLabel("WatchLists:", this), 4, 1);
    layout->addWidget(list(kWatchlists, true), 5, 1);

    // Actions.
    auto* actions = new QGroupBox(this);
    auto* actionRows = new QGridLayout(actions);
    actionRows->addWidget(check(kShowMessage, "Show Message Box"), 0, 0);
    actionRows->addWidget(radio(kDefaultMessage, "Default Message"), 1, 0);
    actionRows->addWidget(radio(kCustomMessage, "Custom Message:"), 2, 0);
    auto* message = new QPlainTextEdit(this);
    message->setFixedHeight(48);
    SetControl(kMessageText, message);
    // Raised by setPlainText as well as by typing, so a programmed text counts as a change unless
    // m_loading is set.
    connect(message, &QPlainTextEdit::textChanged, this, [this] { Changed(); });
    actionRows->addWidget(message, 3, 0);
    actionRows->addWidget(check(kPlaySound, "Play Sound"), 0, 1);
    // The sound choices are their own group of radios.
    auto* sounds = new QWidget(this);
    auto* soundRows = new QGridLayout(sounds);
    soundRows->setContentsMargins(0, 0, 0, 0);
    soundRows->addWidget(radio(kDefaultSound, "Default Sound"), 0, 0);
    soundRows->addWidget(radio(kWaveFileRadio, "Choose WAVE File"), 1, 0);
    soundRows->addWidget(MakeButton(kChangeWave, "Change"), 1, 1);
    auto* wavePath = new QLabel(this);
    SetControl(kWavePath, wavePath);
    soundRows->addWidget(wavePath, 2, 0, 1, 2);
    soundRows->addWidget(radio(kSpeech, "Read Following Text"), 3, 0);
    auto* speech = new QPlainTextEdit(this);
    speech->setFixedHeight(48);
    SetControl(kSpeechText, speech);
    connect(speech, &QPlainTextEdit::textChanged, this, [this] { Changed(); });
    soundRows->addWidget(speech, 4, 0, 1, 2);
    actionRows->addWidget(sounds, 1, 1, 3, 1);
    layout->addWidget(actions, 6, 0, 1, 3);

    auto* buttons = new QHBoxLayout();
    buttons->addWidget(MakeButton(kDelete, "Delete"));
    buttons->addStretch();
    for (const auto& [id, text] : std::initializer_list<std::pair<int, const char*>>{
             {kSaveAndExit, "Save and Exit"}, {kApply, "Apply"}, {kRestore, "Restore"}, {kExit, "Exit"}}) {
        buttons->addWidget(MakeButton(id, text));
    }
    layout->addLayout(buttons, 7, 0, 1, 3);
}

bool CFilterDialog::Fail(const std::string& text, int focus)
{
    UiMessageBox(text, kBoxCaption, mb::kOk | mb::kIconError);
    // The message box comes first, so the focus goes to the control to be corrected after the user
    // has answered.
    if (QWidget* control = Control(focus)) {
        control->setFocus();
    }
    return false;
}

// Fills the lists under m_loading, then starts on an existing filter when the document has any,
// else on a new one.
bool CFilterDialog::OnInitDialog()
{
    m_loading = true;
    // These choices depend on the two action boxes. They start disabled because LoadSelection,
    // which sets them to match, returns early when no filter is selected.
    for (int id : {kDefaultMessage, kCustomMessage, kMessageText, kDefaultSound, kWaveFileRadio, kSpeech, kSpeechText,
                   kChangeWave}) {
        EnableItem(id, false);
    }
    // Saved watchlists by file title.
    const QDir folder(QString::fromStdString(CWatchlistReg().GetFolder()));
    for (const QFileInfo& file : folder.entryInfoList(QDir::Files)) {
        // suffix is what follows the last "." and completeBaseName what precedes it, so
        // "my.list.WAT" is listed as "my.list". This title is also the name a filter stores for
        // the watchlist.
        if (file.suffix().compare("wat", Qt::CaseInsensitive) == 0) {
            List(*this, kWatchlists)->addItem(file.completeBaseName());
        }
    }
    // Sources of the "All Zuvu" category.
    std::vector<tagMajorItem> majors;
    m_document.Sources().GetMajorItems(kAllZuvuCategory, majors);
    for (const tagMajorItem& major : majors) {
        std::vector<tagMinorItem> minors;
        m_document.Sources().GetMinorItems(kAllZuvuCategory, major.Name, minors);
        // The major type's own code is requested too and its headlines
        // (live news lines among them) carry it: it is a source of its own
        // also when it has minor types, or those headlines could never be
        // filtered.
        List(*this, kSources)->addItem(QString::fromStdString("(" + major.Type + ") " + major.Name));
        for (const tagMinorItem& minor : minors) {
            // Same "(code) name" form as the major types; SourceCode reads the code back from it
            // when a filter is loaded or saved.
            List(*this, kSources)->addItem(QString::fromStdString("(" + minor.Type + ") " + minor.Name));
        }
    }
    std::vector<tagFilterItem> filters;
    m_document.GetFilterList(filters);
    auto* box = ControlAs<QComboBox>(kFilterList);
    QStringList names;
    for (const tagFilterItem& filter : filters) {
        names << QString::fromStdString(filter.Name);
    }
    // Sorted once here; a filter added later by Apply goes to the end of the box.
    names.sort();
    box->addItems(names);
    m_loading = false;
    if (!filters.empty()) {
        const std::string& wanted = Globals().SelectedFilterName;
        // Adding the names has already made the first one current, so setting index 0 raises no
        // signal. ExistingMode below loads the selection in either case.
        box->setCurrentIndex(wanted.empty() ? 0 : box->findText(QString::fromStdString(wanted)));
        SetCheck(kExisting, true);
        ExistingMode();
    } else {
        SetCheck(kNew, true);
        NewMode();
    }
    return true;
}

std::string CFilterDialog::SelectedFilter() const
{
    auto* box = ControlAs<QComboBox>(kFilterList);
    // An index of -1 means nothing is selected. The empty name stands for that in LoadSelection
    // and Delete, which then do nothing.
    return box->currentIndex() < 0 ? std::string() : box->currentText().toStdString();
}

// Switches to editing a stored filter: the box is usable, the name edit is emptied and closed, and
// the selected filter is loaded. Apply ends here too, so the controls then show what the document
// holds.
void CFilterDialog::ExistingMode()
{
    EnableItem(kFilterList, true);
    EnableItem(kDelete, ControlAs<QComboBox>(kFilterList)->count() > 0);
    SetItemText(kName, "");
    EnableItem(kName, false);
    LoadSelection();
}

void CFilterDialog::NewMode()
{
    // Clearing lists, selections and texts raises their change signals, and an empty form is not
    // yet a change to save.
    m_loading = true;
    EnableItem(kFilterList, false);
    EnableItem(kDelete, false);
    EnableItem(kName, true);
    List(*this, kWords)->clear();
    List(*this, kSymbols)->clear();
    List(*this, kSources)->clearSelection();
    List(*this, kWatchlists)->clearSelection();
    SetPlainText(*this, kMessageText, kDefaultMessageText);
    SetPlainText(*this, kSpeechText, "");
    SetItemText(kWavePath, "");
    SetItemText(kSymbol, "");
    SetItemText(kWord, "");
    SetCheck(kShowMessage, false);
    SetCheck(kPlaySound, false);
    // The message and sound choices are preset although both action boxes are off, so ticking a
    // box later finds a valid choice below it.
    SetCheck(kDefaultMessage, true);
    SetCheck(kDefaultSound, true);
    // Kept equal to the checked sound radio, because ChooseSound goes back to it when the file
    // choice is cancelled.
    m_lastSoundChoice = kDefaultSound;
    UpdateMessageControls();
    UpdateSoundControls();
    m_loading = false;
}

// Replaces everything in the controls with the selected filter as the document holds it, which
// drops unsaved edits. This is why Restore simply calls it.
void CFilterDialog::LoadSelection()
{
    tagFilterItem filter;
    const std::string name = SelectedFilter();
    // Returns before anything is cleared, so with no selection, or a name the document does not
    // know, the controls stay as they are.
    if (name.empty() || m_document.GetFilter(name, filter) == 0) {
        return;
    }
    // The flag is a plain bool and goes back to false at the end, so this must not be called
    // inside another stretch that still needs it. OnInitDialog, Apply and Delete clear it before
    // they come here.
    m_loading = true;
    List(*this, kWords)->clear();
    List(*this, kSymbols)->clear();
    List(*this, kSources)->clearSelection();
    List(*this, kWatchlists)->clearSelection();
    SetItemText(kWord, "");
    SetItemText(kSymbol, "");
    QListWidget* sources = List(*this, kSources);
    for (int i = 0; i < sources->count(); ++i) {
        const std::string code = SourceCode(sources->item(i)->text());
        // A source is matched by code, not by its display name, so a changed name keeps it
        // selected. A code the list no longer has selects nothing.
        sources->item(i)->setSelected(std::find(filter.Sources.begin(), filter.Sources.end(), code) != filter.Sources.end());
    }
    for (const std::string& word : filter.Words) {
        List(*this, kWords)->addItem(QString::fromStdString(word));
    }
    for (const std::string& symbol : filter.Symbols) {
        List(*this, kSymbols)->addItem(QString::fromStdString(symbol));
    }
    QListWidget* watchlists = List(*this, kWatchlists);
    for (int i = 0; i < watchlists->count(); ++i) {
        const std::string entry = watchlists->item(i)->text().toStdString();
        watchlists->item(i)->setSelected(std::find(filter.Watchlists.begin(), filter.Watchlists.end(), entry) !=
                                         filter.Watchlists.end());
    }
    SetCheck(kShowMessage, filter.MessageBoxMode == kMessageDefault || filter.MessageBoxMode == kMessageCustom);
    SetCheck(kCustomMessage, filter.MessageBoxMode == kMessageCustom);
    // Also checked when the filter shows no message, so the pair of radios always has one choice
    // set.
    SetCheck(kDefaultMessage, filter.MessageBoxMode != kMessageCustom);
    SetPlainText(*this, kMessageText, filter.MessageBoxMode == kMessageCustom ? filter.MessageBoxText : kDefaultMessageText);
    const int sound = filter.SoundMode;
    // A range test: a mode outside it leaves the box unticked. It relies on the wave file mode
    // lying between the default and the speech mode.
    SetCheck(kPlaySound, sound >= kSoundDefault && sound <= kSoundSpeech);
    // Any mode other than wave file or speech falls back to the default sound, so a radio is
    // checked even when the filter plays nothing.
    m_lastSoundChoice = sound == kSoundWaveFile ? kWaveFileRadio : sound == kSoundSpeech ? kSpeech : kDefaultSound;
    SetCheck(m_lastSoundChoice, true);
    // The path is shown whatever the sound mode, so switching back to the wave file later does not
    // ask for it again.
    SetItemText(kWavePath, filter.WaveFile);
    SetPlainText(*this, kSpeechText, sound == kSoundSpeech ? filter.SpeechText : std::string());
    UpdateMessageControls();
    UpdateSoundControls();
    EnableItem(kRestore, true);
    // The controls now equal the stored filter. Apply being disabled is what tells Exit that there
    // is nothing to save.
    EnableItem(kApply, false);
    EnableItem(kSaveAndExit, false);
    m_loading = false;
}

void CFilterDialog::Changed(bool nameChanged)
{
    // The controls raise the same signals for code as for the user; without this test, loading a
    // filter would mark it as changed.
    if (m_loading) {
        return;
    }
    EnableItem(kApply, true);
    EnableItem(kSaveAndExit, true);
    // Restore reloads the filter selected in the box, which has nothing to do with a new name
    // being typed.
    if (nameChanged) {
        EnableItem(kRestore, false);
    }
}

void CFilterDialog::UpdateMessageControls()
{
    const bool on = IsChecked(kShowMessage);
    EnableItem(kDefaultMessage, on);
    EnableItem(kCustomMessage, on);
    // The text can be edited only with both the action box and the custom choice on; for the
    // default message it stays visible but disabled.
    EnableItem(kMessageText, on && IsChecked(kCustomMessage));
}

void CFilterDialog::UpdateSoundControls()
{
    // The box governs the three radios, and each radio governs its own fields: speech the text,
    // wave file the path and its Change button.
    const bool on = IsChecked(kPlaySound);
    EnableItem(kDefaultSound, on);
    EnableItem(kWaveFileRadio, on);
    EnableItem(kSpeech, on);
    EnableItem(kSpeechText, on && IsChecked(kSpeech));
    EnableItem(kWavePath, on && IsChecked(kWaveFileRadio));
    EnableItem(kChangeWave, on && IsChecked(kWaveFileRadio));
}

bool CFilterDialog::PickWaveFile()
{
    CFileDialog dialog(true, "WAV", "", "Wave Files (*.WAV)|*.WAV|", this);
    // On a cancel the path label stays as it was, and the false result lets ChooseSound undo the
    // choice.
    if (dialog.DoModal() != CCommonDialog::kOk) {
        return false;
    }
    SetItemText(kWavePath, dialog.GetPathName());
    Changed();
    return true;
}

void CFilterDialog::ChooseSound(int id)
{
    // The file dialog opens at once only when no path is known yet; with one present the radio
    // just selects it, and Change picks another. By now the click has already moved the check, so
    // after a cancel the earlier radio, say kSpeech, has to be checked again.
    if (id == kWaveFileRadio && ItemText(kWavePath).empty() && !PickWaveFile()) {
        // Cancelled at once: back to the option chosen before.
        SetCheck(m_lastSoundChoice, true);
        UpdateSoundControls();
        return;
    }
    m_lastSoundChoice = id;
    UpdateSoundControls();
}

// One entry for the commands of radios, check boxes and buttons. An id not handled here goes to
// the base class.
void CFilterDialog::OnCommand(int id)
{
    switch (id) {
    case kExisting:
        ExistingMode();
        break;
    case kNew:
        NewMode();
        break;
    case kAddWord:
    case kAddSymbol: {
        const int edit = id == kAddWord ? kWord : kSymbol;
        const std::string text = ItemText(edit);
        // An empty edit adds no entry. Other text goes in as typed, and the edit is emptied for
        // the next one.
        if (!text.empty()) {
            List(*this, id == kAddWord ? kWords : kSymbols)->addItem(QString::fromStdString(text));
            SetItemText(edit, "");
        }
        Changed();
        break;
    }
    case kRemoveWord:
    case kRemoveSymbol:
        // Deleting a list item also takes it out of its list widget. selectedItems returns a
        // separate list of pointers, so the loop is not disturbed by entries disappearing.
        qDeleteAll(List(*this, id == kRemoveWord ? kWords : kSymbols)->selectedItems());
        Changed();
        break;
    case kLookup:
        if (m_lookup) {
            const std::string symbol = m_lookup();
            // An empty symbol leaves the edit alone. A found one goes into the edit and not into
            // the list, so the user still has to press Add.
            if (!symbol.empty()) {
                SetItemText(kSymbol, symbol);
            }
        }
        break;
    case kShowMessage:
        UpdateMessageControls();
        Changed();
        break;
    case kDefaultMessage:
        // Replacing the text raises textChanged, which reports the change, so this case needs no
        // call of Changed.
        SetPlainText(*this, kMessageText, kDefaultMessageText);
        UpdateMessageControls();
        break;
    case kCustomMessage:
        UpdateMessageControls();
        break;
    case kPlaySound:
        UpdateSoundControls();
        Changed();
        break;
    case kDefaultSound:
    case kWaveFileRadio:
    case kSpeech:
        ChooseSound(id);
        Changed();
        break;
    case kChangeWave:
        PickWaveFile();
        break;
    case kApply:
        Apply();
        break;
    case kSaveAndExit:
        Apply();
        EndDialog(kIdOk);
        break;
    case kRestore:
        LoadSelection();
        break;
    case kExit:
        Exit();
        break;
    case kDelete:
        Delete();
        break;
    default:
        CDialog::OnCommand(id);
    }
}

void CFilterDialog::OnCancel()
{
    // Ends directly with the cancel answer, without the question Exit asks about unsaved changes.
    EndDialog(kIdCancel);
}

// Checks the input and collects it in a fresh CFilter, saving only after the last check, so a
// refusal leaves the stored filter untouched. On success the dialog goes on with the saved filter
// as an existing one.
void CFilterDialog::Apply()
{
    const bool existing = IsChecked(kExisting);
    // A new name is trimmed before it is checked, so one of blanks alone becomes empty and is
    // refused. An existing name comes from the box as it stands.
    const std::string name = existing ? SelectedFilter() : Trimmed(ItemText(kName));
    // Tells the user what is missing and switches both save buttons off; the next edit that
    // reaches Changed switches them on again.
    auto stop = [this](const std::string& text, int focus) {
        Fail(text, focus);
        EnableItem(kApply, false);
        EnableItem(kSaveAndExit, false);
    };
    if (!existing && !IsValidFilterName(name)) {
        stop("Please enter a name for the new Filter", kName);
        return;
    }
    QListWidget* sources = List(*this, kSources);
    if (sources->selectedItems().isEmpty()) {
        stop("Please select at least one Zuvu Source", kSources);
        return;
    }
    CFilter filter;
    filter.SetName(name);
    for (int i = 0; i < sources->count(); ++i) {
        if (sources->item(i)->isSelected()) {
            filter.AddSource(SourceCode(sources->item(i)->text()));
        }
    }
    for (int i = 0; i < List(*this, kWords)->count(); ++i) {
        filter.AddWord(List(*this, kWords)->item(i)->text().toStdString());
    }
    for (int i = 0; i < List(*this, kSymbols)->count(); ++i) {
        filter.AddSymbol(List(*this, kSymbols)->item(i)->text().toStdString());
    }
    QListWidget* watchlists = List(*this, kWatchlists);
    for (int i = 0; i < watchlists->count(); ++i) {
        if (watchlists->item(i)->isSelected()) {
            filter.AddWatchlist(watchlists->item(i)->text().toStdString());
        }
    }
    // The filter starts without a message and gets a mode from the controls. The text is stored
    // for a custom message only, and must not be blank.
    filter.MessageBoxMode = kMessageNone;
    if (IsChecked(kShowMessage)) {
        if (IsChecked(kCustomMessage)) {
            filter.MessageBoxMode = kMessageCustom;
            filter.MessageBoxText = Trimmed(PlainText(*this, kMessageText));
            if (filter.MessageBoxText.empty()) {
                stop("Please enter some text for Custom Message Box", kMessageText);
                return;
            }
        } else {
            filter.MessageBoxMode = kMessageDefault;
        }
    }
    filter.SoundMode = kSoundNone;
    if (IsChecked(kPlaySound)) {
        // Default is what remains when neither the wave file nor the speech radio is checked.
        filter.SoundMode = IsChecked(kWaveFileRadio) ? kSoundWaveFile : IsChecked(kSpeech) ? kSoundSpeech : kSoundDefault;
        if (filter.SoundMode == kSoundSpeech) {
            filter.SpeechText = Trimmed(PlainText(*this, kSpeechText));
            if (filter.SpeechText.empty()) {
                stop("Please enter some text to be read", kSpeechText);
                return;
            }
        }
    }
    // Stored for the other sound modes too, which lets LoadSelection show the path again.
    filter.WaveFile = Trimmed(ItemText(kWavePath));
    filter.Save();
    // The order matters: ExistingMode below reads the filter back through the document, which has
    // to load the saved state first.
    m_document.LoadFilters();
    if (!existing) {
        auto* box = ControlAs<QComboBox>(kFilterList);
        // Adding and selecting the name would each load a filter through the box's signal;
        // ExistingMode does that once at the end.
        m_loading = true;
        // A new filter given a name already in the box gets no second entry; the present one is
        // selected.
        if (box->findText(QString::fromStdString(name)) < 0) {
            box->addItem(QString::fromStdString(name));
        }
        box->setCurrentIndex(box->findText(QString::fromStdString(name)));
        m_loading = false;
        SetCheck(kExisting, true);
    }
    ExistingMode();
    // LoadSelection has already done this when it found the filter; these two lines also cover its
    // early return.
    EnableItem(kApply, false);
    EnableItem(kSaveAndExit, false);
}

void CFilterDialog::Exit()
{
    // An enabled Apply button stands for unsaved changes. Cancel keeps the dialog open, No closes
    // it without saving, and Yes calls Apply first.
    if (IsItemEnabled(kApply)) {
        const int answer = UiMessageBox("Filter has not been saved. Would you like to save it?", kBoxCaption,
                                        mb::kYesNoCancel | mb::kIconWarning);
        if (answer == mb::kAnswerCancel) {
            return;
        }
        if (answer == mb::kAnswerYes) {
            Apply();
        }
    }
    EndDialog(kIdOk);
}

void CFilterDialog::Delete()
{
    const std::string name = SelectedFilter();
    // A result of 0 from the document ends the call, so the name stays in the box.
    if (name.empty() || m_document.DeleteFilter(name) == 0) {
        return;
    }
    auto* box = ControlAs<QComboBox>(kFilterList);
    m_loading = true;
    // Removing the current entry makes the box select another by itself; the guard holds that
    // signal back until the index is settled.
    box->removeItem(box->findText(QString::fromStdString(name)));
    // Goes to the first remaining filter, or to -1 when none is left.
    box->setCurrentIndex(box->count() > 0 ? 0 : -1);
    m_loading = false;
    EnableItem(kDelete, box->count() > 0);
    // Loads the newly selected filter once. After the last filter is gone it returns early and the
    // controls keep their contents.
    LoadSelection();
}

} // namespace tw::zuvu
