/*
 * Runs a settings page where two lists hold the studies and one properties box edits whichever
 * study is current. The box's controls are created once and shared: ShowStudyProperties fills them
 * for m_nCurrentStudy, and LayoutProperties places just the rows that study uses. Because of this
 * sharing, SaveCurrentStudy has to read the controls before m_nCurrentStudy changes, which the
 * selection handlers and Transfer see to. m_nCurrentShown tells whether the current study is in
 * the displayed list, and m_bInitialised holds back the saving while OnInitDialog makes the first
 * selection.
 */
#include "charts/app/ui/LowerStudiesSettingPage.h"

#include "charts/app/ui/ButtonForColor.h"
#include "charts/app/ui/SettingPageTools.h"
#include "client_framework/ui/ListChooser.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/UpDownCtrl.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace tw::charts {

namespace {

// Entry p belongs to presetCaptions[p] and presetPeriods[p]. The ids must also stay consecutive,
// since the page converts between a preset number and an id by adding to or subtracting from
// kPreset1.
constexpr int kPresetIds[] = {CLowerStudiesSettingPage::kPreset1, CLowerStudiesSettingPage::kPreset2,
                              CLowerStudiesSettingPage::kPreset3};
constexpr int kColorIds[] = {CLowerStudiesSettingPage::kColor1, CLowerStudiesSettingPage::kColor2,
                             CLowerStudiesSettingPage::kColorD, CLowerStudiesSettingPage::kColorK};

// A row of the properties box under a label: the label's text and, in
// columns 1 to 3, an edit with its spin and a colour button (0: none).
struct sPropertyRow {
    const char* label;
    int edit;
    int spin;
    int color;
};

// The level rows, colour rows and (for MACD) custom rows of each study,
// top to bottom, as they follow the period rows.
std::vector<sPropertyRow> StudyRows(int study, bool custom)
{
    using P = CLowerStudiesSettingPage;
    const sPropertyRow upper{"Upper level:", P::kUpperEdit, P::kUpperSpin, P::kColor1};
    const sPropertyRow lower{"Lower level:", P::kLowerEdit, P::kLowerSpin, P::kColor2};
    switch (study) {
    case 0:
    case 8:
        return {upper, lower};
    case 1:
    case 3:
        return {{"Zero level color:", 0, 0, P::kColor1}};
    case 2:
        return {{"Color of 100% :", 0, 0, P::kColor1}};
    case 4: {
        std::vector<sPropertyRow> rows;
        // MACD's custom choice borrows the upper and lower level edits for its short and long
        // periods, so the same ids hold levels for one study and periods for another.
        if (custom) {
            rows = {{"short:", P::kUpperEdit, P::kUpperSpin, 0},
                    {"long:", P::kLowerEdit, P::kLowerSpin, 0},
                    {"signal:", P::kCustomEdit, P::kCustomSpin, 0}};
        }
        rows.push_back({"Signal line color:", 0, 0, P::kColor1});
        rows.push_back({"Histogram color:", 0, 0, P::kColor2});
        return rows;
    }
    case 5:
        return {upper, lower, {"Color of %D line:", 0, 0, P::kColorD}, {"Color of %K line:", 0, 0, P::kColorK}};
    case 6:
        return {{"Average color:", 0, 0, P::kColor1}};
    case 7:
        return {{"Positive Flow color:", 0, 0, P::kColor1}, {"Negative Flow color:", 0, 0, P::kColor2}};
    case 9:
        return {{"+ DI color:", 0, 0, P::kColor1}, {"-  DI color:", 0, 0, P::kColor2}};
    default:
        return {};
    }
}

// Unchecks every button of a group (an exclusive group keeps one checked).
void UncheckAll(QButtonGroup* group)
{
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons()) {
        button->setChecked(false);
    }
    group->setExclusive(true);
}

} // namespace

// Creates the row controls of all studies up front, hidden and without a place in the grid;
// LayoutProperties decides later which of them appear and where.
CLowerStudiesSettingPage::CLowerStudiesSettingPage() : CPropertyPage("Lower Studies")
{
    auto* layout = new QVBoxLayout(this);

    auto* select = new QGroupBox("Select lower studies...", this);
    const sListChooserSetup setup{"Available indicators:", "Displayed indicators:", kAvailableList, kDisplayedList,
                                  kAdd, kRemove, kUp, kDown, "Add", "Remove", "Up", "Down",
                                  /*extendedSelection=*/false, /*buttonsBetween=*/false};
    m_lists = new CListChooser(*this, setup, select);
    (new QVBoxLayout(select))->addWidget(m_lists);
    m_available = &m_lists->Available();
    m_displayed = &m_lists->Displayed();
    for (CListBox* list : {m_available, m_displayed}) {
        list->setMinimumWidth(list->fontMetrics().horizontalAdvance(StudyNameTable[4]) + 30);
        list->setMinimumHeight(list->fontMetrics().height() * 11);
    }
    layout->addWidget(select);

    m_box = new QGroupBox(this);
    SetControl(kPropertiesBox, m_box);
    auto* boxLayout = new QVBoxLayout(m_box);
    auto* show = new QCheckBox("Show", m_box);
    SetControl(kShowStudy, show);
    boxLayout->addWidget(show);
    m_grid = new QGridLayout();
    boxLayout->addLayout(m_grid);
    boxLayout->addStretch();
    layout->addWidget(m_box, 1);

    // Registers a row control under its id and lists it in m_rowControls. LayoutProperties clears
    // the box by that list, so a placed control missing from it would stay visible after the study
    // changes.
    const auto keep = [this](int id, QWidget* control) {
        SetControl(id, control);
        m_rowControls.push_back(control);
        control->hide();
    };
    // The presets and the custom choice share one group, so picking one clears the others, while
    // Slow and Fast have a group of their own. Without groups, Qt makes radio buttons with the
    // same parent exclude each other, and choosing Fast would clear the preset.
    auto* presets = new QButtonGroup(this);
    for (int id : kPresetIds) {
        auto* radio = new QRadioButton(m_box);
        presets->addButton(radio);
        keep(id, radio);
        // Presets are numbered from 1, so id 203 gives 203 - 202 + 1 = 2. Zero is left for the
        // custom choice in m_choices.
        connect(radio, &QRadioButton::clicked, this, [this, id] { OnPresetChoice(id - kPreset1 + 1); });
    }
    auto* custom = new QRadioButton(m_box);
    presets->addButton(custom);
    keep(kCustomChoice, custom);
    connect(custom, &QRadioButton::clicked, this, [this] { OnCustomChoice(); });
    auto* speed = new QButtonGroup(this);
    for (auto [id, text] : {std::pair{kSlow, "Slow"}, std::pair{kFast, "Fast"}}) {
        auto* radio = new QRadioButton(text, m_box);
        speed->addButton(radio);
        keep(id, radio);
    }
    for (int id : kLabels) {
        keep(id, new QLabel(m_box));
    }
    for (auto [edit, spin] : {std::pair{kCustomEdit, kCustomSpin}, std::pair{kUpperEdit, kUpperSpin},
                              std::pair{kLowerEdit, kLowerSpin}}) {
        QLineEdit* field = MakeEdit(*this, edit, m_box);
        keep(edit, field);
        keep(spin, MakeSpin(*this, spin, field, m_box));
    }
    auto* average = new QCheckBox("Show average:", m_box);
    keep(kShowAverage, average);
    connect(average, &QCheckBox::clicked, this, [this] { OnShowAverage(); });
    for (int id : kColorIds) {
        auto* button = new CButtonForColor(m_box);
        button->setObjectName(QString("color%1").arg(id));
        keep(id, button);
        connect(button, &QPushButton::clicked, this, [this, id] { OnColorButton(id); });
    }

    m_available->SetSelChangeHandler([this] { OnAvailableSelChange(); });
    m_displayed->SetSelChangeHandler([this] { OnDisplayedSelChange(); });
    // Qt emits clicked for a user's click and not for setChecked. That matters here because
    // OnShowStudy moves the study to the other list, while UpdateEnableStates sets this box merely
    // to show the current state.
    connect(show, &QCheckBox::clicked, this, [this] { OnShowStudy(); });
}

CLowerStudiesSettingPage::~CLowerStudiesSettingPage() = default;

CButtonForColor* CLowerStudiesSettingPage::Button(int id) const { return ControlAs<CButtonForColor>(id); }

std::string CLowerStudiesSettingPage::PropertiesCaption() const { return m_box->title().toStdString(); }

// Only the volume average flag goes through data exchange. Preset choices are stored as they are
// clicked, and SaveCurrentStudy collects the edits and the Fast button itself.
void CLowerStudiesSettingPage::DoDataExchange(CDataExchange& dx) { DDX_Check(dx, kShowAverage, m_nShowVolumeAverage); }

// An index of -1 clears the selection. With the signals blocked, a selection handler can clear the
// other list without setting off that list's handler in turn.
void CLowerStudiesSettingPage::SelectQuietly(CListBox* list, int index)
{
    const QSignalBlocker quiet(list);
    list->SetCurSel(index);
}

void CLowerStudiesSettingPage::SetButtonEnabled(int id, bool enabled) { EnableItem(id, enabled); }

bool CLowerStudiesSettingPage::OnInitDialog()
{
    UpdateData(false);
    for (int id : kColorIds) {
        Button(id)->SetColor(0);
    }
    // The study number is used as an array index from here on, so it is first brought into 0 to
    // kStudyTypes - 1.
    m_nCurrentStudy = std::clamp(m_nCurrentStudy, 0, kStudyTypes - 1);
    auto* spin = ControlAs<CUpDownCtrl>(kCustomSpin);
    // The range goes in before the position, so that the position is judged against this study's
    // limits; the volume study has a maximum of its own.
    spin->SetRange32(kMinStudyPeriod, m_nCurrentStudy == 6 ? kMaxVolumeCustomPeriod : kMaxStudyPeriod);
    spin->SetPos32(m_customPeriods[static_cast<size_t>(m_nCurrentStudy)]);
    {
        ColumnList available;
        ColumnList displayedList;
        std::array<bool, kStudyTypes> displayed{};
        const int count = std::clamp(m_nDisplayedCount, 0, kStudyTypes);
        // With the types 4, 4, 12 and a count of 3, only type 4 is listed: the second 4 is already
        // marked and 12 is not a study.
        for (int n = 0; n < count; ++n) {
            const int type = m_displayedTypes[static_cast<size_t>(n)];
            if (type < 0 || type >= kStudyTypes || displayed[static_cast<size_t>(type)]) {
                continue; // a type shown twice or unknown is listed once, if at all
            }
            displayed[static_cast<size_t>(type)] = true;
            displayedList.push_back({StudyNameTable[static_cast<size_t>(type)], false, type});
        }
        // Whatever was not marked above goes to the available list in type order, so each study
        // ends up in exactly one of the two lists.
        for (int type = 0; type < kStudyTypes; ++type) {
            if (!displayed[static_cast<size_t>(type)]) {
                available.push_back({StudyNameTable[static_cast<size_t>(type)], false, type});
            }
        }
        m_lists->Fill(available, displayedList);
    }
    const auto find = [this](CListBox* list) {
        for (int i = 0; i < list->GetCount(); ++i) {
            if (list->GetItemData(i) == m_nCurrentStudy) {
                return i;
            }
        }
        return -1;
    };
    // Since each study is in one of the lists, a search that fails here is bound to succeed in the
    // available list below.
    const int shownAt = find(m_displayed);
    m_nCurrentShown = shownAt >= 0 ? 1 : 0;
    // The handler called below would otherwise save first, reading controls that have not been
    // filled yet into the loaded values. It is called directly because the quiet selection sends
    // no signal.
    m_bInitialised = 0;
    if (shownAt >= 0) {
        SelectQuietly(m_displayed, shownAt);
        OnDisplayedSelChange();
    } else {
        SelectQuietly(m_available, find(m_available));
        OnAvailableSelChange();
    }
    m_bInitialised = 1;
    return true;
}

// Rebuilds the grid from nothing, top to bottom: the Slow and Fast pair for study 5, the period
// label or the average check box, the presets, the custom choice and then the rows from StudyRows.
// It reads m_nCurrentStudy and m_bCustomShown, so both must be set before the call.
void CLowerStudiesSettingPage::LayoutProperties()
{
    for (QWidget* control : m_rowControls) {
        // removeWidget neither hides nor deletes the control, so without the hide it would stay
        // drawn at its old place.
        m_grid->removeWidget(control);
        control->hide();
    }
    const int study = m_nCurrentStudy;
    const sStudyProperties& properties = StudyPropertiesTable[static_cast<size_t>(study)];
    int row = 0;
    const auto place = [this, &row](int id, int column) {
        QWidget* control = Control(id);
        m_grid->addWidget(control, row, column);
        control->show();
    };
    if (study == 5) {
        place(kSlow, 0);
        place(kFast, 1);
        ++row;
    }
    size_t label = 0;
    // The volume study has a check box where the others have a period label. It therefore uses up
    // no label, and its "Average color:" row gets the first one, 287.
    if (study == 6) {
        place(kShowAverage, 0);
    } else {
        SetItemText(kLabels[label], properties.periodLabel);
        place(kLabels[label++], 0);
    }
    ++row;
    for (size_t p = 0; p < 3; ++p) {
        // A null caption means the study has no such preset. The column is still p, so a missing
        // preset leaves its column empty and the others do not move up.
        if (properties.presetCaptions[p] != nullptr) {
            SetItemText(kPresetIds[p], properties.presetCaptions[p]);
            place(kPresetIds[p], static_cast<int>(p));
        }
    }
    ++row;
    place(kCustomChoice, 0);
    // For MACD the custom edit and spin appear in the "signal:" row from StudyRows, so they must
    // not be placed here as well.
    if (m_bCustomShown && study != 4) {
        place(kCustomEdit, 1);
        place(kCustomSpin, 2);
    }
    ++row;
    // MACD with its custom choice needs the most labels: one for the period, three for the custom
    // rows and two for the colours, which is all six of kLabels. Another labelled row there needs
    // another id in that array.
    for (const sPropertyRow& r : StudyRows(study, m_bCustomShown)) {
        SetItemText(kLabels[label], r.label);
        place(kLabels[label++], 0);
        if (r.edit != 0) {
            place(r.edit, 1);
            place(r.spin, 2);
        }
        if (r.color != 0) {
            place(r.color, 3);
        }
        ++row;
    }
}

// The result points into the page's own values, so writing through it changes the setting. One id
// stands for different colours, kColor2 being m_rsiLowColor for study 0 and m_macdHistogramColor
// for study 4. The cases have to match the colour buttons that StudyRows places.
COLORREF* CLowerStudiesSettingPage::ColorOf(int id)
{
    switch (m_nCurrentStudy) {
    case 0:
        return id == kColor1 ? &m_rsiUpColor : id == kColor2 ? &m_rsiLowColor : nullptr;
    case 1:
        return id == kColor1 ? &m_momentumZeroColor : nullptr;
    case 2:
        return id == kColor1 ? &m_roc100Color : nullptr;
    case 3:
        return id == kColor1 ? &m_obvZeroColor : nullptr;
    case 4:
        return id == kColor1 ? &m_macdSignalColor : id == kColor2 ? &m_macdHistogramColor : nullptr;
    case 5:
        switch (id) {
        case kColor1:
            return &m_stoUpColor;
        case kColor2:
            return &m_stoLowColor;
        case kColorD:
            return &m_stoDColor;
        case kColorK:
            return &m_stoKColor;
        default:
            return nullptr;
        }
    case 6:
        return id == kColor1 ? &m_volumeAverageColor : nullptr;
    case 7:
        return id == kColor1 ? &m_positiveFlowColor : id == kColor2 ? &m_negativeFlowColor : nullptr;
    case 8:
        return id == kColor1 ? &m_mfiUpColor : id == kColor2 ? &m_mfiLowColor : nullptr;
    case 9:
        return id == kColor1 ? &m_positiveDIColor : id == kColor2 ? &m_negativeDIColor : nullptr;
    default:
        return nullptr;
    }
}

// Loads the current study's stored values into the shared controls. The plain state is set up
// first, with no radio button checked and the custom rows off; a stored custom choice then goes
// through OnCustomChoice, which switches those rows on and lays the box out a second time.
void CLowerStudiesSettingPage::ShowStudyProperties()
{
    const size_t t = static_cast<size_t>(m_nCurrentStudy);
    const sStudyProperties& properties = StudyPropertiesTable[t];
    SetItemText(kCustomEdit, std::to_string(m_customPeriods[t]));
    UncheckAll(ControlAs<QRadioButton>(kPreset1)->group());
    UncheckAll(ControlAs<QRadioButton>(kSlow)->group());
    m_box->setTitle(properties.caption);
    // This also drops the colon that OnCustomChoice may have added for the study shown before.
    SetItemText(kCustomChoice, properties.customCaption);
    m_bCustomShown = false;
    for (int id : {kUpperSpin, kLowerSpin}) {
        ControlAs<CUpDownCtrl>(id)->SetRange32(kMinStudyLevel, kMaxStudyLevel);
    }
    const auto levels = [this](int upper, int lower) {
        ControlAs<CUpDownCtrl>(kUpperSpin)->SetPos32(upper);
        ControlAs<CUpDownCtrl>(kLowerSpin)->SetPos32(lower);
        // The edits show the values as they are, also outside the spins' range.
        SetItemText(kUpperEdit, std::to_string(upper));
        SetItemText(kLowerEdit, std::to_string(lower));
    };
    switch (m_nCurrentStudy) {
    case 0:
        levels(m_nRsiUpper, m_nRsiLower);
        break;
    case 5:
        levels(m_nStoUpper, m_nStoLower);
        SetCheck(m_nStoFast != 0 ? kFast : kSlow, true);
        break;
    case 8:
        levels(m_nMfiUpper, m_nMfiLower);
        break;
    default:
        break;
    }
    // A button without a value for this study keeps its old colour, which does not show because
    // LayoutProperties leaves that button hidden.
    for (int id : kColorIds) {
        if (const COLORREF* colour = ColorOf(id)) {
            Button(id)->SetColor(*colour);
        }
    }
    LayoutProperties();
    // Choices 1 to 3 are presets, so 2 checks kPreset1 + 2 - 1 = 203, and 0 is the custom number.
    // With any other value no button is checked.
    const int choice = m_choices[t];
    if (choice >= 1 && choice <= 3) {
        SetCheck(kPreset1 + choice - 1, true);
    } else if (choice == 0) {
        SetCheck(kCustomChoice, true);
        OnCustomChoice();
    }
    UpdateEnableStates();
}

// Marks the custom choice as active and opens its rows. The test for the colon keeps a second
// click on the same button from adding another one.
void CLowerStudiesSettingPage::OnCustomChoice()
{
    const std::string caption = ItemText(kCustomChoice);
    if (caption.empty() || caption.back() != ':') {
        SetItemText(kCustomChoice, caption + ":");
    }
    m_choices[static_cast<size_t>(m_nCurrentStudy)] = 0;
    ShowCustomControls();
}

// For MACD the level edits are refilled with the short and long periods. Its signal period is
// already in the custom edit, where ShowStudyProperties put it. m_bCustomShown has to be set
// before LayoutProperties, which places the rows by it.
void CLowerStudiesSettingPage::ShowCustomControls()
{
    ControlAs<CUpDownCtrl>(kCustomSpin)
        ->SetRange32(kMinStudyPeriod, m_nCurrentStudy == 6 ? kMaxVolumeCustomPeriod : kMaxStudyPeriod);
    if (m_nCurrentStudy == 4) {
        for (int id : {kUpperSpin, kLowerSpin}) {
            ControlAs<CUpDownCtrl>(id)->SetRange32(kMinStudyLevel, kMaxStudyLevel);
        }
        SetItemText(kUpperEdit, std::to_string(m_nMacdCustomShort));
        SetItemText(kLowerEdit, std::to_string(m_nMacdCustomLong));
    }
    m_bCustomShown = true;
    LayoutProperties();
    UpdateEnableStates();
}

// Undoes OnCustomChoice. The last character is removed without a look at what it is, so this may
// run only while the caption still carries the added colon; OnPresetChoice makes sure by testing
// for a stored choice of 0.
void CLowerStudiesSettingPage::LeaveCustomChoice()
{
    std::string caption = ItemText(kCustomChoice);
    if (!caption.empty()) {
        caption.pop_back();
    }
    SetItemText(kCustomChoice, caption);
    m_bCustomShown = false;
    LayoutProperties();
}

// Takes a preset number from 1 to 3. The old choice is tested before it is overwritten, because it
// alone tells whether the custom rows are open. For study 0, preset 2 copies presetPeriods[1] into
// m_periods[0].
void CLowerStudiesSettingPage::OnPresetChoice(int preset)
{
    const size_t t = static_cast<size_t>(m_nCurrentStudy);
    if (m_choices[t] == 0) {
        LeaveCustomChoice();
    }
    m_choices[t] = preset;
    const sStudyProperties& properties = StudyPropertiesTable[t];
    // The volume study's "For all data" takes its period when the study is saved.
    if (m_nCurrentStudy != 6 && properties.presetCaptions[static_cast<size_t>(preset - 1)] != nullptr) {
        m_periods[t] = properties.presetPeriods[static_cast<size_t>(preset - 1)];
    }
}

// Reads the controls back into the values of m_nCurrentStudy, so it must run while they still show
// that study. The study number goes along with the texts because the same edits hold levels for
// some studies and periods for MACD.
void CLowerStudiesSettingPage::SaveCurrentStudy()
{
    UpdateData(true);
    sStudyControlTexts controls;
    controls.customPeriod = ItemText(kCustomEdit);
    controls.upper = ItemText(kUpperEdit);
    controls.lower = ItemText(kLowerEdit);
    controls.fast = IsChecked(kFast);
    SaveStudyValues(*this, m_nCurrentStudy, controls);
}

void CLowerStudiesSettingPage::UpdateEnableStates()
{
    const bool shown = m_nCurrentShown != 0;
    SetCheck(kShowStudy, shown);
    // The condition is (study is 6 and shown), so only a displayed volume study follows the
    // average flag. If it is not displayed, the result is false even with the flag on.
    const bool customEnabled = m_nCurrentStudy == 6 && shown ? m_nShowVolumeAverage != 0 : shown;
    for (int id : {kCustomEdit, kPreset1, kCustomChoice}) {
        EnableItem(id, customEnabled);
    }
    for (int id : {kPreset2, kPreset3, kSlow, kFast, kUpperEdit, kLowerEdit, kShowAverage}) {
        EnableItem(id, shown);
    }
}

// The flag is stored at the click because UpdateEnableStates goes by the member and not by the
// check box.
void CLowerStudiesSettingPage::OnShowAverage()
{
    m_nShowVolumeAverage = IsChecked(kShowAverage) ? 1 : 0;
    for (int id : {kCustomEdit, kPreset1, kCustomChoice}) {
        EnableItem(id, m_nShowVolumeAverage != 0);
    }
}

void CLowerStudiesSettingPage::OnAvailableSelChange()
{
    const int index = m_available->GetCurSel();
    if (index < 0) {
        return; // a selection cleared, not made
    }
    // The controls still show the previous study here. Once m_nCurrentStudy is changed below, the
    // same call would store their texts under the new study.
    if (m_bInitialised != 0) {
        SaveCurrentStudy();
    }
    // At most one list keeps a selection, so the current study and the enabled buttons refer to
    // the same entry.
    SelectQuietly(m_displayed, -1);
    m_nCurrentStudy = static_cast<int>(m_available->GetItemData(index));
    m_nCurrentShown = 0;
    SetButtonEnabled(kAdd, true);
    for (int id : {kUp, kDown, kRemove}) {
        SetButtonEnabled(id, false);
    }
    ShowStudyProperties();
}

void CLowerStudiesSettingPage::OnDisplayedSelChange()
{
    const int index = m_displayed->GetCurSel();
    if (index < 0) {
        return;
    }
    if (m_bInitialised != 0) {
        SaveCurrentStudy();
    }
    SelectQuietly(m_available, -1);
    m_nCurrentStudy = static_cast<int>(m_displayed->GetItemData(index));
    m_nCurrentShown = 1;
    SetButtonEnabled(kAdd, false);
    // Up and Down need a second entry to trade places with.
    SetButtonEnabled(kUp, m_displayed->GetCount() > 1);
    SetButtonEnabled(kDown, m_displayed->GetCount() > 1);
    SetButtonEnabled(kRemove, true);
    ShowStudyProperties();
}

void CLowerStudiesSettingPage::Transfer(bool add)
{
    CListBox* from = add ? m_available : m_displayed;
    CListBox* to = add ? m_displayed : m_available;
    if (from->GetCurSel() < 0) {
        return;
    }
    // The study's edits are kept before another study becomes current.
    SaveCurrentStudy();
    const int index = add ? m_lists->Add() : m_lists->Remove();
    SelectQuietly(to, -1);
    if (from->GetCount() == 0) {
        // The list emptied: the first entry of the other list becomes current.
        SelectQuietly(to, 0);
        // Entry 0 exists, since this list has just received the moved study.
        m_nCurrentStudy = static_cast<int>(to->GetItemData(0));
        m_nCurrentShown = add ? 1 : 0;
        SetButtonEnabled(kAdd, !add);
        SetButtonEnabled(kRemove, add);
        if (add) {
            SetButtonEnabled(kUp, true);
            SetButtonEnabled(kDown, true);
        }
    } else {
        // The entry now at the same place (or the last) becomes current.
        const int next = std::min(index, from->GetCount() - 1);
        // Removing the last of four displayed studies gives index 3 with three left, so min(3, 2)
        // selects entry 2, the new last one.
        SelectQuietly(from, next);
        m_nCurrentStudy = static_cast<int>(from->GetItemData(next));
        if (!add) {
            m_nCurrentShown = 1;
            if (from->GetCount() == 1) {
                SetButtonEnabled(kUp, false);
                SetButtonEnabled(kDown, false);
            }
        }
    }
    ShowStudyProperties();
}

void CLowerStudiesSettingPage::OnAdd() { Transfer(true); }

void CLowerStudiesSettingPage::OnRemove() { Transfer(false); }

// Past either end the entry wraps to the other.
void CLowerStudiesSettingPage::OnMoveUp() { m_lists->Up(); }

void CLowerStudiesSettingPage::OnMoveDown() { m_lists->Down(); }

// A click changes the check box but not m_nCurrentShown, which still tells where the study was
// before the click and so which way to move it. Afterwards another study may be current, or
// nothing may have moved, so UpdateEnableStates sets the box again from the member.
void CLowerStudiesSettingPage::OnShowStudy()
{
    SaveCurrentStudy();
    if (m_nCurrentShown != 0) {
        OnRemove();
    } else {
        OnAdd();
    }
    UpdateEnableStates();
}

// A chosen colour goes straight into the page's value, which is why SaveCurrentStudy collects no
// colours.
void CLowerStudiesSettingPage::OnColorButton(int id)
{
    COLORREF* value = ColorOf(id);
    if (value == nullptr || !ChooseSettingsColor(*value, this)) {
        return;
    }
    Button(id)->SetColor(*value);
    update();
}

// Saving comes first so that the MACD test sees what was just typed; equal periods are refused
// too. The test applies whichever study is current. A refusal returns before the displayed order
// is touched.
bool CLowerStudiesSettingPage::OnApply()
{
    SaveCurrentStudy();
    if (m_nMacdShort >= m_nMacdLong) {
        ShowSettingsError("MACD short period must be shorter then MACD long period");
        return false;
    }
    m_nDisplayedCount = m_displayed->GetCount();
    // The unused tail is filled with 0, which is also the type of the RSI study, so a reader has
    // to stop at m_nDisplayedCount.
    m_displayedTypes.fill(0);
    for (int i = 0; i < m_nDisplayedCount && i < kStudyTypes; ++i) {
        m_displayedTypes[static_cast<size_t>(i)] = static_cast<int>(m_displayed->GetItemData(i));
    }
    return true;
}

void CLowerStudiesSettingPage::OnCommand(int id)
{
    switch (id) {
    case kAdd:
        OnAdd();
        break;
    case kRemove:
        OnRemove();
        break;
    case kUp:
        OnMoveUp();
        break;
    case kDown:
        OnMoveDown();
        break;
    // Ids other than the four list buttons are left to the base page.
    default:
        CPropertyPage::OnCommand(id);
        break;
    }
}

} // namespace tw::charts
