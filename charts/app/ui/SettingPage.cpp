/*
 * Builds the General page and moves the inherited setting values between members and controls.
 * OnInitDialog loads the controls, the click handlers enable or disable what depends on a choice,
 * and OnApply collects the values and can refuse them. DoDataExchange carries the scroll, axis and
 * scale fields, while the grid style, points and chart type combos are loaded and read by hand.
 * Choices are kept as positions in a list or radio group, so the order in which items are added is
 * part of the stored meaning.
 */
#include "charts/app/ui/SettingPage.h"

#include "charts/base/ChartConstants.h"
#include "charts/app/ui/SettingPageTools.h"
#include "charts/studies/ChartSettings.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/UpDownCtrl.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <string>

namespace tw::charts {

namespace {

// The position of an item is what the page stores: for the chart type 0 is H/L/O/C and 1 is
// Candlestick, so reordering a list changes what saved values mean. The Qt parent owns the combo;
// callers must not delete it.
CComboBox* MakeCombo(CUiDialog& dialog, int id, std::initializer_list<const char*> items, QWidget* parent)
{
    auto* combo = new CComboBox(CComboBox::kDropDownList, parent);
    for (const char* item : items) {
        combo->AddString(item);
    }
    dialog.SetControl(id, combo);
    return combo;
}

template <typename T>
T* Make(CUiDialog& dialog, int id, const char* text, QWidget* parent)
{
    auto* control = new T(QString::fromUtf8(text), parent);
    dialog.SetControl(id, control);
    return control;
}

} // namespace

CSettingPage::CSettingPage() : CPropertyPage("General")
{
    auto* layout = new QGridLayout(this);

    auto* scaling = new QGroupBox("Y axis scaling...", this);
    auto* scalingLayout = new QVBoxLayout(scaling);
    scalingLayout->addWidget(Make<QRadioButton>(*this, kFlexibleScale, "Flexible scale", scaling));
    scalingLayout->addWidget(Make<QRadioButton>(*this, kFixedScale, "Fixed scale", scaling));
    scalingLayout->addWidget(Make<QCheckBox>(*this, kResetNow, " Reset now", scaling));
    layout->addWidget(scaling, 0, 0);

    auto* display = new QGroupBox("Display options...", this);
    auto* displayLayout = new QGridLayout(display);
    m_dataPoints = MakeCombo(*this, kDataPointsCombo, {}, display);
    // The page keeps the selected position, so m_nDataPoints is an index into VisiblePointsTable
    // and not a number of points.
    for (int points : VisiblePointsTable) {
        m_dataPoints->AddString(std::to_string(points));
    }
    auto* pointsLabel = new QLabel("&Data points:", display);
    pointsLabel->setBuddy(m_dataPoints);
    displayLayout->addWidget(pointsLabel, 0, 0);
    displayLayout->addWidget(m_dataPoints, 0, 1);
    m_yAxis = MakeCombo(*this, kYAxisCombo, {"Left", "Right"}, display);
    displayLayout->addWidget(new QLabel("Y axis orientation:", display), 1, 0);
    displayLayout->addWidget(m_yAxis, 1, 1);
    // The grid box and the style's label read as one caption, "Show - Grid
    // style:", beside the style combo as the other rows have theirs.
    m_gridStyle = MakeCombo(*this, kGridStyleCombo, {"Short-Dashed", "Line"}, display);
    auto* styleLabel = new QLabel("&Grid style:", display);
    styleLabel->setBuddy(m_gridStyle);
    auto* styleCaption = new QHBoxLayout();
    styleCaption->setSpacing(4);
    styleCaption->addWidget(Make<QCheckBox>(*this, kShowGrid, "Sho&w -", display));
    styleCaption->addWidget(styleLabel);
    styleCaption->addStretch(1);
    displayLayout->addLayout(styleCaption, 2, 0);
    displayLayout->addWidget(m_gridStyle, 2, 1);
    layout->addWidget(display, 0, 1);

    auto* type = new QGroupBox("&Chart Type:", this);
    auto* typeLayout = new QVBoxLayout(type);
    m_chartType = MakeCombo(*this, kChartTypeCombo, {"H/L/O/C", "Candlestick"}, type);
    typeLayout->addWidget(m_chartType);
    layout->addWidget(type, 1, 0);

    auto* scrolling = new QGroupBox("Charts scrolling...", this);
    auto* scrollLayout = new QGridLayout(scrolling);
    scrollLayout->addWidget(Make<QRadioButton>(*this, kScrollByPercent, "by % of screen", scrolling), 0, 0);
    QLineEdit* percent = MakeEdit(*this, kPercentEdit, scrolling);
    m_percentSpin = MakeSpin(*this, kPercentSpin, percent, scrolling);
    scrollLayout->addWidget(percent, 0, 1);
    scrollLayout->addWidget(m_percentSpin, 0, 2);
    scrollLayout->addWidget(Make<QRadioButton>(*this, kScrollByItems, "by time\nincrements", scrolling), 1, 0);
    QLineEdit* items = MakeEdit(*this, kItemsEdit, scrolling);
    m_itemsSpin = MakeSpin(*this, kItemsSpin, items, scrolling);
    scrollLayout->addWidget(items, 1, 1);
    scrollLayout->addWidget(m_itemsSpin, 1, 2);
    layout->addWidget(scrolling, 1, 1);
    layout->setRowStretch(2, 1);

    // Qt emits clicked for the user's clicks, not when code sets the check, so code that changes a
    // box must call the handler itself, as OnInitDialog does with OnShowGrid.
    connect(ControlAs<QCheckBox>(kShowGrid), &QCheckBox::clicked, this, [this] { OnShowGrid(); });
    for (int id : {kScrollByPercent, kScrollByItems}) {
        connect(ControlAs<QRadioButton>(id), &QRadioButton::clicked, this, [this] { UpdateScrollControls(); });
    }
    for (int id : {kFlexibleScale, kFixedScale}) {
        connect(ControlAs<QRadioButton>(id), &QRadioButton::clicked, this, [this] { OnScaleMode(); });
    }
}

CSettingPage::~CSettingPage() = default;

void CSettingPage::DoDataExchange(CDataExchange& dx)
{
    // Both scroll amounts are transferred and range-checked whichever scroll mode is chosen.
    DDX_Text(dx, kItemsEdit, m_nScrollItems);
    DDV_MinMaxInt(dx, m_nScrollItems, 1, 999);
    DDX_Text(dx, kPercentEdit, m_nScrollPercent);
    DDV_MinMaxInt(dx, m_nScrollPercent, 1, 99);
    // The button's place in the list is the value: 0 for percent, 1 for items.
    // UpdateScrollControls writes the same numbers, as OnScaleMode does for 0 flexible and 1
    // fixed.
    DDX_Radio(dx, {kScrollByPercent, kScrollByItems}, m_nScrollMode);
    DDX_CBIndex(dx, kYAxisCombo, m_nYAxisSide);
    DDX_Radio(dx, {kFlexibleScale, kFixedScale}, m_nScaleMode);
    DDX_Check(dx, kResetNow, m_nResetNow);
}

bool CSettingPage::OnInitDialog()
{
    UpdateData(false);
    // The box must be set before OnShowGrid runs, because that reads the box back into m_nShowGrid
    // and stores it.
    SetCheck(kShowGrid, m_nShowGrid != 0);
    OnShowGrid();
    m_gridStyle->SetCurSel(m_nGridStyle);
    m_dataPoints->SetCurSel(m_nDataPoints);
    m_chartType->SetCurSel(m_nChartType);
    // These limits repeat the checks in DoDataExchange; change them together, or the arrows could
    // reach a number that OnApply refuses.
    m_itemsSpin->SetRange32(1, 999);
    m_percentSpin->SetRange32(1, 99);
    m_itemsSpin->SetPos32(m_nScrollItems);
    m_percentSpin->SetPos32(m_nScrollPercent);
    UpdateScrollControls();
    // UpdateData has just loaded m_nResetNow into the box; clearing it makes the page start
    // without a rescale request.
    SetCheck(kResetNow, false);
    EnableItem(kResetNow, m_nScaleMode == 1);
    return true;
}

void CSettingPage::OnShowGrid()
{
    m_nShowGrid = IsChecked(kShowGrid) ? 1 : 0;
    // Stored at once: the grid box takes effect also when the sheet is cancelled.
    ChartSettings().showGrid.Set(m_nShowGrid);
    EnableItem(kGridStyleCombo, m_nShowGrid != 0);
}

void CSettingPage::UpdateScrollControls()
{
    const bool byItems = IsChecked(kScrollByItems);
    // If neither button is checked the earlier mode stays.
    m_nScrollMode = byItems ? 1 : IsChecked(kScrollByPercent) ? 0 : m_nScrollMode;
    for (int id : {kItemsEdit, kItemsSpin}) {
        EnableItem(id, byItems);
    }
    for (int id : {kPercentEdit, kPercentSpin}) {
        EnableItem(id, !byItems);
    }
}

// Choosing the fixed scale also ticks Reset now, which can be unticked again before OK. Choosing
// the flexible scale unticks and disables it, so a later save leaves m_nResetNow at 0.
void CSettingPage::OnScaleMode()
{
    const bool fixed = IsChecked(kFixedScale);
    m_nScaleMode = fixed ? 1 : IsChecked(kFlexibleScale) ? 0 : m_nScaleMode;
    SetCheck(kResetNow, fixed);
    EnableItem(kResetNow, fixed);
}

bool CSettingPage::OnApply()
{
    if (!UpdateData(true)) {
        return false;
    }
    m_nGridStyle = m_gridStyle->GetCurSel();
    m_nDataPoints = m_dataPoints->GetCurSel();
    m_nChartType = m_chartType->GetCurSel();
    if (m_nDataPoints < 0) {
        ShowSettingsError("You must select a valid No. of Display Pts.");
        return false;
    }
    // A style is demanded only while the grid is shown; with the grid off, a missing selection
    // passes.
    if (m_nShowGrid != 0 && m_nGridStyle < 0) {
        ShowSettingsError("You must select a valid No. of Grid Style.");
        return false;
    }
    return true;
}

} // namespace tw::charts
