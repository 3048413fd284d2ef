/*
 * Builds the criteria dialog's controls by hand and moves their values between the screen,
 * m_criteria and the settings store. On opening, defaults go into m_criteria, the stored criteria
 * are loaded into it, and ApplyCriteria and UpdateData(false) show the outcome. Clicks arrive in
 * OnCommand, whose handlers keep all months, single months and near months from contradicting each
 * other. Number and check fields travel through DoDataExchange, but the twelve month boxes and the
 * filter radios are read and set directly by control id. OnOK therefore gathers those itself
 * before it saves.
 */
#include "option_chains/ui/CriteriaDialog.h"

#include "client_framework/SettingsStore.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/UiMessageBox.h"
#include "platform/ui/UpDownCtrl.h"

#include <QCheckBox>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tw {

namespace {

constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

} // namespace

CCriteriaDialog::CCriteriaDialog(QWidget* parent) : CDialog(parent)
{
    SetCaption("Options, Futures, Spreads Chain Criteria");
    // Any nonzero setting counts as shown. Both flags are read once and go into the month string
    // functions on loading and on saving, so the two directions work from the same values.
    m_displayPuts = SettingsStore::Instance().GetInt("DisplayPutsGrid") != 0;
    m_displayCalls = SettingsStore::Instance().GetInt("DisplayCallsGrid") != 0;
    auto* layout = new QVBoxLayout(this);

    auto* years = new QGroupBox("Expiration Year", this);
    auto* yearRow = new QGridLayout(years);
    // Adds one label, edit and spin row. The edit is read-only, so the user can change a year only
    // through its spin, within the range set when the dialog opens.
    auto addYear = [&](int labelId, const char* label, int editId, int spinId, int row) {
        auto* text = new QLabel(label, years);
        auto* edit = new QLineEdit(years);
        edit->setReadOnly(true);
        edit->setMaximumWidth(60);
        auto* spin = new CUpDownCtrl(years);
        spin->SetBuddy(edit);
        // Stepping past one end comes back at the other: with a range of 2025 to 2034, the step
        // after 2034 gives 2025.
        spin->SetWrap(true);
        SetControl(labelId, text);
        SetControl(editId, edit);
        SetControl(spinId, spin);
        yearRow->addWidget(text, row, 0);
        yearRow->addWidget(edit, row, 1);
        yearRow->addWidget(spin, row, 2);
        return spin;
    };
    m_startSpin = addYear(kStartYearLabel, "Starting year:", kStartYear, kStartYearSpin, 0);
    m_endSpin = addYear(kEndYearLabel, "Ending year:", kEndYear, kEndYearSpin, 1);
    layout->addWidget(years);

    auto* months = new QGroupBox("Expiration Month(s)", this);
    auto* monthGrid = new QGridLayout(months);
    auto addCheck = [&](int id, const char* text, QWidget* parentBox) {
        auto* box = new QCheckBox(text, parentBox);
        SetControl(id, box);
        // Qt emits clicked for the user's clicks but not for setChecked, so boxes ticked from code
        // do not come back into OnCommand.
        connect(box, &QCheckBox::clicked, this, [this, id] { OnCommand(id); });
        return box;
    };
    monthGrid->addWidget(addCheck(kAllMonths, "All Months", months), 0, 0, 1, 3);
    // The month ids are consecutive, so id and grid place both follow from m. Six months fit in a
    // row: August, m = 7, goes to row 1 + 7 / 6 = 2 and column 7 % 6 = 1.
    for (int m = 0; m < 12; ++m) {
        monthGrid->addWidget(addCheck(kFirstMonth + m, kMonthNames[m], months), 1 + m / 6, m % 6);
    }
    monthGrid->addWidget(addCheck(kNearMonths, "Near Months", months), 3, 0, 1, 2);
    auto* nearLabel = new QLabel("# of near months:", months);
    auto* nearEdit = new QLineEdit(months);
    nearEdit->setMaximumWidth(40);
    m_nearSpin = new CUpDownCtrl(months);
    m_nearSpin->SetBuddy(nearEdit);
    SetControl(kNumNearMonthsLabel, nearLabel);
    SetControl(kNumNearMonths, nearEdit);
    SetControl(kNumNearMonthsSpin, m_nearSpin);
    monthGrid->addWidget(nearLabel, 3, 2, 1, 2);
    monthGrid->addWidget(nearEdit, 3, 4);
    monthGrid->addWidget(m_nearSpin, 3, 5);
    layout->addWidget(months);

    layout->addWidget(addCheck(kNonStandard, "Include Non-standard Options", this));

    auto* filters = new QGroupBox("Filters", this);
    auto* filterGrid = new QGridLayout(filters);
    const struct {
        int id;
        const char* text;
    } radios[] = {{kNoFilter, "No Filter"}, {kStrikeRange, "Strike Range"}, {kInOutOfMoney, "In/Out Of The Money"}};
    for (int i = 0; i < 3; ++i) {
        // Radio buttons with the same parent exclude each other in Qt, so the three need no button
        // group.
        auto* radio = new QRadioButton(radios[i].text, filters);
        SetControl(radios[i].id, radio);
        // The id is copied for the lambda, because the radios array ends with the constructor
        // while the connection lives on.
        const int id = radios[i].id;
        connect(radio, &QRadioButton::clicked, this, [this, id] { OnCommand(id); });
        // The radios take rows 0, 1 and 3, which leaves row 2 for the strike range fields and rows
        // 4 and 5 for the contract counts, each below its own radio.
        filterGrid->addWidget(radio, i == 0 ? 0 : i == 1 ? 1 : 3, 0, 1, 4);
    }
    auto addField = [&](int labelId, const char* label, int editId, int row, int col) {
        auto* text = new QLabel(label, filters);
        auto* edit = new QLineEdit(filters);
        SetControl(labelId, text);
        SetControl(editId, edit);
        filterGrid->addWidget(text, row, col);
        filterGrid->addWidget(edit, row, col + 1);
    };
    // The label ids 359 to 362 have no named constants and are repeated in EnableFilterFields; a
    // change must be made in both places.
    addField(359, "From:", kRangeFrom, 2, 0);
    addField(360, "To:", kRangeTo, 2, 2);
    addField(361, "# of In The Money contracts:", kInTheMoney, 4, 0);
    addField(362, "# of Out Of The Money contracts:", kOutOfTheMoney, 5, 0);
    layout->addWidget(filters);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(MakeButton(kIdOk, "&Save as Default", true));
    buttons->addWidget(MakeButton(kIdCancel, "&Cancel"));
    layout->addLayout(buttons);
}

CCriteriaDialog::~CCriteriaDialog() = default;

// One list serves both directions: UpdateData(true) reads the controls into m_criteria,
// UpdateData(false) writes them back. The security type, month string and filter are missing here
// because no single field holds them.
void CCriteriaDialog::DoDataExchange(CDataExchange& dx)
{
    DDX_Text(dx, kStartYear, m_criteria.startYear);
    DDX_Text(dx, kEndYear, m_criteria.endYear);
    DDX_Text(dx, kNumNearMonths, m_criteria.numNearMonths);
    DDX_Check(dx, kAllMonths, m_criteria.allMonths);
    DDX_Check(dx, kNonStandard, m_criteria.nonStandard);
    DDX_Check(dx, kNearMonths, m_criteria.nearMonths);
    DDX_Text(dx, kInTheMoney, m_criteria.inTheMoney);
    DDX_Text(dx, kOutOfTheMoney, m_criteria.outOfTheMoney);
    DDX_Text(dx, kRangeTo, m_criteria.endRange);
    DDX_Text(dx, kRangeFrom, m_criteria.startRange);
}

void CCriteriaDialog::EnableYears(bool enabled)
{
    for (int id : {kStartYearLabel, kEndYearLabel, kStartYear, kEndYear, kStartYearSpin, kEndYearSpin}) {
        EnableItem(id, enabled);
    }
}

void CCriteriaDialog::EnableNearMonths(bool enabled)
{
    for (int id : {kNumNearMonthsLabel, kNumNearMonths, kNumNearMonthsSpin}) {
        EnableItem(id, enabled);
    }
}

// The two groups are switched separately, but the callers never enable both: a filter works either
// by strike range or by contract counts.
void CCriteriaDialog::EnableFilterFields(bool range, bool contracts)
{
    for (int id : {359, 360, kRangeFrom, kRangeTo}) {
        EnableItem(id, range);
    }
    for (int id : {361, 362, kInTheMoney, kOutOfTheMoney}) {
        EnableItem(id, contracts);
    }
}

// The order matters: the defaults and m_currentYear must stand before LoadCriteria, which receives
// both, and ApplyCriteria needs the loaded values. UpdateData(false) comes last to show the fields
// that ApplyCriteria does not set.
bool CCriteriaDialog::OnInitDialog()
{
    m_criteria.securityType.clear();
    m_criteria.monthString.clear();
    m_criteria.useMonthString = 0;
    m_criteria.filter = 0;
    const QDate today = QDate::currentDate();
    m_currentYear = today.isValid() ? today.year() : -1;
    m_criteria.startYear = m_currentYear;
    m_criteria.endYear = m_currentYear;
    for (CUpDownCtrl* spin : {m_startSpin, m_endSpin}) {
        // Ten years can be chosen, the current one included: 2025 gives 2025 to 2034.
        spin->SetRange32(m_currentYear, m_currentYear + 9);
    }
    EnableYears(false);
    m_criteria.nearMonths = 1;
    m_criteria.numNearMonths = 1;
    EnableNearMonths(true);
    m_nearSpin->SetRange32(1, 4);
    EnableItem(kNonStandard, true);
    // Only a starting state: ApplyCriteria sets all three radios and their fields again from the
    // loaded filter.
    SetCheck(kInOutOfMoney, true);
    EnableFilterFields(false, false);
    LoadCriteria();
    ApplyCriteria();
    UpdateData(false);
    return true;
}

void CCriteriaDialog::LoadCriteria() { tw::LoadCriteria(SettingsStore::Instance(), m_criteria, m_currentYear); }

void CCriteriaDialog::SaveCriteria() { tw::SaveCriteria(SettingsStore::Instance(), m_criteria); }

// Brings the spins, month boxes, radios and enabled states in line with m_criteria. It does not
// write the exchanged fields, so an UpdateData(false) has to follow.
void CCriteriaDialog::ApplyCriteria()
{
    const std::string& type = m_criteria.securityType;
    const bool options = type == "o";
    const bool futures = type == "f" || type == "fo" || type == "fs";
    // With a security type outside these two groups, the years and the non-standard box keep the
    // state that OnInitDialog gave them.
    if (options || futures) {
        EnableYears(futures);
        EnableItem(kNonStandard, options);
    }
    for (CUpDownCtrl* spin : {m_startSpin, m_endSpin}) {
        spin->SetRange32(m_currentYear, m_currentYear + 9);
    }
    m_startSpin->SetPos32(m_criteria.startYear);
    m_endSpin->SetPos32(m_criteria.endYear);
    // Month letters depend on the security type and on the grids shown, so the string is read with
    // the same inputs that OnOK builds it with. Without a string the boxes stay as they are.
    if (m_criteria.useMonthString != 0) {
        const MonthSet months = MonthsFromString(m_criteria.monthString, type, m_displayPuts, m_displayCalls);
        for (int m = 0; m < 12; ++m) {
            SetCheck(kFirstMonth + m, months[static_cast<size_t>(m)]);
        }
    }
    EnableNearMonths(m_criteria.nearMonths != 0);
    m_nearSpin->SetRange32(1, 4);
    m_nearSpin->SetPos32(m_criteria.numNearMonths);
    // This must come after the security type has been handled, since futures have just enabled the
    // years and near months overrule that.
    if (m_criteria.nearMonths != 0) {
        EnableYears(false);
    }
    for (int id : {kNoFilter, kStrikeRange, kInOutOfMoney}) {
        EnableItem(id, options);
    }
    // The strike filter applies to options only. A stored filter of 2 with type "f" appears as No
    // Filter, and because OnOK reads the radios, saving then stores 0.
    const int filter = options ? m_criteria.filter : 0;
    SetCheck(kNoFilter, filter != 1 && filter != 2);
    SetCheck(kStrikeRange, filter == 1);
    SetCheck(kInOutOfMoney, filter == 2);
    EnableFilterFields(filter == 1, filter == 2);
}

MonthSet CCriteriaDialog::CheckedMonths() const
{
    MonthSet months{};
    for (int m = 0; m < 12; ++m) {
        months[static_cast<size_t>(m)] = IsChecked(kFirstMonth + m);
    }
    return months;
}

void CCriteriaDialog::OnAllMonths()
{
    // The fields are read first because UpdateData(false) at the end rewrites them all from
    // m_criteria; without this read, typed values would be lost and the new state of the box would
    // be unknown.
    UpdateData(true);
    m_criteria.nearMonths = 0;
    EnableNearMonths(false);
    EnableYears(true);
    for (int m = 0; m < 12; ++m) {
        // The twelve boxes follow All Months both ways, so clearing it clears them too.
        SetCheck(kFirstMonth + m, m_criteria.allMonths != 0);
    }
    if (m_criteria.securityType == "fo") {
        EnableItem(kInOutOfMoney, false);
        // The range fields keep whatever state they have, while the contract counts are switched
        // off along with their radio.
        EnableFilterFields(IsItemEnabled(kRangeFrom), false);
    }
    UpdateData(false);
}

void CCriteriaDialog::OnNearMonths()
{
    UpdateData(true);
    // Near months replace any other month choice, so All Months and the twelve boxes are cleared,
    // whether the near box was ticked or cleared.
    m_criteria.allMonths = 0;
    for (int m = 0; m < 12; ++m) {
        SetCheck(kFirstMonth + m, false);
    }
    EnableNearMonths(m_criteria.nearMonths != 0);
    EnableYears(true);
    if (m_criteria.nearMonths != 0) {
        // Near months can run past December: three months from November end in January. The span
        // therefore takes in the next year.
        m_criteria.startYear = m_currentYear;
        m_criteria.endYear = m_currentYear + 1;
    }
    UpdateData(false);
}

// Works without UpdateData, setting just the controls concerned, so text being typed in other
// fields is neither checked nor rewritten.
void CCriteriaDialog::OnMonth()
{
    m_criteria.nearMonths = 0;
    EnableNearMonths(false);
    const MonthSet months = CheckedMonths();
    // Ticking the twelfth single month also ticks All Months, and clearing one of them takes that
    // tick away again.
    m_criteria.allMonths = std::all_of(months.begin(), months.end(), [](bool set) { return set; }) ? 1 : 0;
    SetCheck(kNearMonths, false);
    SetCheck(kAllMonths, m_criteria.allMonths != 0);
}

void CCriteriaDialog::OnCommand(int id)
{
    if (id == kAllMonths) {
        OnAllMonths();
    } else if (id == kNearMonths) {
        // A month id needs no translation, because OnMonth looks at all twelve boxes together
        // instead of at the one clicked.
        OnNearMonths();
    } else if (id >= kFirstMonth && id < kFirstMonth + 12) {
        OnMonth();
    } else if (id == kNonStandard) {
        UpdateData(true);
    } else if (id == kNoFilter) {
        EnableFilterFields(false, false);
    } else if (id == kStrikeRange) {
        EnableFilterFields(true, false);
    } else if (id == kInOutOfMoney) {
        EnableFilterFields(false, true);
    } else {
        CDialog::OnCommand(id);
    }
}

void CCriteriaDialog::OnOK()
{
    // A field that is no number has been reported with the focus on it:
    // nothing is saved and the dialog stays open for the correction.
    if (!UpdateData(true)) {
        return;
    }
    const MonthSet months = CheckedMonths();
    const bool anyMonth = std::any_of(months.begin(), months.end(), [](bool set) { return set; });
    // One of the three ways to choose months is enough; the request is refused only when none is
    // in use.
    if (m_criteria.allMonths == 0 && m_criteria.nearMonths == 0 && !anyMonth) {
        UiMessageBox("Please select an Expiration Month.", Caption(), mb::kOk);
        if (QWidget* box = Control(kAllMonths)) {
            box->setFocus();
        }
        return;
    }
    // Unlike the year fields, this edit can be typed into, so the spin's range does not bound it:
    // a typed 5 gets this far and is refused. The number is ignored while Near Months is off.
    if (m_criteria.nearMonths != 0 && (m_criteria.numNearMonths < 1 || m_criteria.numNearMonths > 4)) {
        UiMessageBox("Please enter a Near Month value from 1 to 4.", Caption(), mb::kOk);
        if (QWidget* edit = Control(kNumNearMonths)) {
            edit->setFocus();
        }
        return;
    }
    // The string follows the boxes alone. All Months has ticked all twelve and so gives a full
    // string, while choosing Near Months has cleared them and gives none.
    m_criteria.useMonthString = anyMonth ? 1 : 0;
    m_criteria.monthString =
        anyMonth ? BuildMonthString(months, m_criteria.securityType, m_displayPuts, m_displayCalls) : std::string();
    // These are the codes ApplyCriteria reads back: 1 for the strike range, 2 for in and out of
    // the money, 0 for no filter.
    m_criteria.filter = IsChecked(kStrikeRange) ? 1 : IsChecked(kInOutOfMoney) ? 2 : 0;
    // Saving comes before closing because the opener learns only kIdOk; the criteria themselves
    // reach it through the settings store.
    SaveCriteria();
    EndDialog(kIdOk);
}

} // namespace tw
