/*
 * Builds the Upper Studies page and edits the moving averages, the Bollinger bands and the look of
 * each trend-line kind. One set of trend controls serves all kinds: m_nTrendKind says which entry
 * of m_trends they show, and SaveTrendKind writes them back before another kind is loaded and
 * again on OK. The two Show handlers call each other to keep the overlays exclusive.
 * DoDataExchange carries the check boxes, average periods and line width, while the band period,
 * deviations, trend kind and colours are handled by hand. m_bPreviewReady keeps width text written
 * by code from being handled as typing.
 */
#include "charts/app/ui/UpperStudiesSettingPage.h"

#include "charts/app/ui/ButtonForColor.h"
#include "charts/app/ui/LinePictureCtrl.h"
#include "charts/app/ui/SettingPageTools.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/UpDownCtrl.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <cstdlib>

namespace tw::charts {

namespace {

// The rows of the three averages: check, edit, spin and colour button.
struct sAverageRow {
    // The ids of the rows are not consecutive (the select boxes are 239, 237 and 238), so code
    // goes through this table instead of computing them. A row's place is also its index in
    // m_nAverageSelect, m_nAveragePoints and m_averageColors, so the rows must stay in the order
    // of the averages.
    int select;
    int edit;
    int spin;
    int color;
    const char* label;
};
constexpr sAverageRow kAverageRows[] = {
    {CUpperStudiesSettingPage::kAverage1Select, CUpperStudiesSettingPage::kAverage1Edit,
     CUpperStudiesSettingPage::kAverage1Spin, CUpperStudiesSettingPage::kAverage1Color, "Moving average &1:"},
    {CUpperStudiesSettingPage::kAverage2Select, CUpperStudiesSettingPage::kAverage2Edit,
     CUpperStudiesSettingPage::kAverage2Spin, CUpperStudiesSettingPage::kAverage2Color, "Moving average &2:"},
    {CUpperStudiesSettingPage::kAverage3Select, CUpperStudiesSettingPage::kAverage3Edit,
     CUpperStudiesSettingPage::kAverage3Spin, CUpperStudiesSettingPage::kAverage3Color, "Moving average &3:"},
};

} // namespace

CUpperStudiesSettingPage::CUpperStudiesSettingPage() : CPropertyPage("Upper Studies")
{
    auto* layout = new QVBoxLayout(this);
    const auto check = [this](int id, const char* text, QWidget* parent) {
        auto* box = new QCheckBox(text, parent);
        SetControl(id, box);
        return box;
    };
    const auto colour = [this](int id, QWidget* parent) {
        auto* button = new CButtonForColor(parent);
        button->setObjectName(QString("color%1").arg(id));
        SetControl(id, button);
        return button;
    };

    auto* averages = new QGroupBox("Moving averages...", this);
    auto* averageGrid = new QGridLayout(averages);
    averageGrid->addWidget(check(kShowAverages, "Show", averages), 0, 0);
    averageGrid->addWidget(check(kExponential, "Exponential", averages), 0, 1, 1, 3);
    // Row 0 holds the Show and Exponential boxes, so the averages start at row 1.
    int row = 1;
    for (const sAverageRow& r : kAverageRows) {
        averageGrid->addWidget(check(r.select, r.label, averages), row, 0);
        QLineEdit* edit = MakeEdit(*this, r.edit, averages);
        averageGrid->addWidget(edit, row, 1);
        averageGrid->addWidget(MakeSpin(*this, r.spin, edit, averages), row, 2);
        QPushButton* button = colour(r.color, averages);
        averageGrid->addWidget(button, row, 3);
        // The id is captured by value, because the loop variable r is gone by the time the button
        // is clicked.
        connect(button, &QPushButton::clicked, this, [this, id = r.color] { OnColorButton(id); });
        ++row;
    }
    layout->addWidget(averages);
    // The two overlays share the price pane's second chart group, so showing
    // one hides the other; the page says so instead of unticking silently.
    auto* oneAtATime = new QLabel(kOneOverlayNote, this);
    oneAtATime->setObjectName("oneOverlayNote");
    oneAtATime->setWordWrap(true);
    layout->addWidget(oneAtATime);

    auto* bands = new QGroupBox("Bollinger Bands...", this);
    auto* bandGrid = new QGridLayout(bands);
    bandGrid->addWidget(check(kShowBands, "Show", bands), 0, 0);
    QPushButton* bandColour = colour(kBandColor, bands);
    bandGrid->addWidget(bandColour, 0, 1, 1, 2);
    connect(bandColour, &QPushButton::clicked, this, [this] { OnColorButton(kBandColor); });
    bandGrid->addWidget(new QLabel("Moving Average Period:", bands), 1, 0);
    QLineEdit* period = MakeEdit(*this, kBandPeriodEdit, bands);
    bandGrid->addWidget(period, 1, 1);
    bandGrid->addWidget(MakeSpin(*this, kBandPeriodSpin, period, bands), 1, 2);
    bandGrid->addWidget(new QLabel("Number of deviations:", bands), 2, 0);
    QLineEdit* deviations = MakeEdit(*this, kDeviationsEdit, bands);
    bandGrid->addWidget(deviations, 2, 1);
    layout->addWidget(bands);

    auto* trends = new QGroupBox("Trendlines...", this);
    auto* trendGrid = new QGridLayout(trends);
    m_trendKind = new CComboBox(CComboBox::kDropDownList, trends);
    // Kinds are added in ascending order, so the combo's position is the kind number used to index
    // m_trends.
    for (int kind = 0; kind < kTrendKindCount; ++kind) {
        m_trendKind->AddString(TrendKindName(kind));
    }
    SetControl(kTrendKindCombo, m_trendKind);
    trendGrid->addWidget(m_trendKind, 0, 0, 1, 2);
    trendGrid->addWidget(check(kExtendable, "Extendable to right", trends), 0, 2, 1, 2);
    auto* colourLabel = new QLabel("&Color:", trends);
    QPushButton* trendColour = colour(kTrendColor, trends);
    colourLabel->setBuddy(trendColour);
    trendGrid->addWidget(colourLabel, 1, 0);
    trendGrid->addWidget(trendColour, 1, 1);
    trendGrid->addWidget(new QLabel("Width:", trends), 1, 2);
    QLineEdit* width = MakeEdit(*this, kWidthEdit, trends);
    auto* widthRow = new QHBoxLayout();
    widthRow->addWidget(width);
    widthRow->addWidget(MakeSpin(*this, kWidthSpin, width, trends));
    trendGrid->addLayout(widthRow, 1, 3);
    m_preview = new CLinePictureCtrl(trends);
    m_preview->setObjectName("linePicture");
    m_preview->setToolTip("Line picture");
    SetControl(kLinePicture, m_preview);
    trendGrid->addWidget(m_preview, 2, 0, 1, 4);
    layout->addWidget(trends);
    layout->addStretch();

    // The clicked signal reports the user's clicks only, so a box changed by SetCheck does not
    // start these handlers. The text signals below differ: textChanged also fires when code writes
    // the edit.
    connect(ControlAs<QCheckBox>(kShowAverages), &QCheckBox::clicked, this, [this] { OnShowMovingAverages(); });
    connect(ControlAs<QCheckBox>(kShowBands), &QCheckBox::clicked, this, [this] { OnShowBollinger(); });
    // The trend colour has its own handler because its value lies in the current kind's entry of
    // m_trends; OnColorButton knows only the average and band colours.
    connect(trendColour, &QPushButton::clicked, this, [this] { OnTrendColor(); });
    connect(deviations, &QLineEdit::textChanged, this, [this] { OnDeviationsUpdate(); });
    connect(width, &QLineEdit::textChanged, this, [this] { OnWidthUpdate(); });
    m_trendKind->SetSelChangeHandler([this](int) { OnTrendKindChange(); });
}

CUpperStudiesSettingPage::~CUpperStudiesSettingPage() = default;

CButtonForColor* CUpperStudiesSettingPage::Button(int id) const { return ControlAs<CButtonForColor>(id); }

void CUpperStudiesSettingPage::DoDataExchange(CDataExchange& dx)
{
    DDX_Check(dx, kShowAverages, m_nShowAverages);
    DDX_Check(dx, kShowBands, m_nShowBands);
    DDX_Check(dx, kExponential, m_nExponential);
    for (size_t i = 0; i < 3; ++i) {
        DDX_Check(dx, kAverageRows[i].select, m_nAverageSelect[i]);
    }
    DDX_Check(dx, kExtendable, m_nExtendable);
    for (size_t i = 0; i < 3; ++i) {
        DDX_Text(dx, kAverageRows[i].edit, m_nAveragePoints[i]);
        // Runs only while saving and only if no field has failed so far, so a failed transfer is
        // not turned into a valid-looking period. Out-of-range periods are corrected here, whereas
        // OnApply refuses a band period outside the same limits.
        if (dx.Saving() && !dx.Failed()) {
            // As the spins keep them: a typed period outside their range is pulled in.
            m_nAveragePoints[i] = std::clamp(m_nAveragePoints[i], kMinStudyPeriod, kMaxStudyPeriod);
        }
    }
    DDX_Text(dx, kWidthEdit, m_nWidth);
    // The width belongs to the trend kind now shown; it is checked here, then SaveTrendKind stores
    // it in that kind's look.
    DDV_MinMaxInt(dx, m_nWidth, 1, m_nWidthLimit);
}

bool CUpperStudiesSettingPage::OnInitDialog()
{
    // The kind indexes m_trends just below, so a value outside the table is pulled in first.
    m_nTrendKind = std::clamp(m_nTrendKind, 0, kTrendKindCount - 1);
    const sTrendLook& look = m_trends[static_cast<size_t>(m_nTrendKind)];
    m_nWidth = look.width;
    // The condition groups as (always extended or look.extendable) ? 1 : 0. For kinds past the
    // first three the result is 1 whatever the stored flag says.
    m_nExtendable = m_nTrendKind >= kFirstAlwaysExtendedTrendKind || look.extendable ? 1 : 0;
    // UpdateData writes the width edit, which fires textChanged; with the flag off OnWidthUpdate
    // returns at once, before the preview has its colours and width.
    m_bPreviewReady = false;
    UpdateData(false);
    for (size_t i = 0; i < 3; ++i) {
        Button(kAverageRows[i].color)->SetColor(m_averageColors[i]);
    }
    Button(kBandColor)->SetColor(m_bandColor);
    Button(kTrendColor)->SetColor(look.color);
    m_preview->SetLineColor(look.color);
    m_preview->SetBackgroundColor(m_background);
    m_preview->SetLineWidth(look.width);
    m_bPreviewReady = true;
    for (size_t i = 0; i < 3; ++i) {
        auto* spin = ControlAs<CUpDownCtrl>(kAverageRows[i].spin);
        spin->SetRange32(kMinStudyPeriod, kMaxStudyPeriod);
        spin->SetPos32(m_nAveragePoints[i]);
        // Held down, the averages' arrows speed up: steps of 5 after 4 seconds.
        spin->SetAccel({{0, 1}, {4, 5}});
    }
    auto* bandSpin = ControlAs<CUpDownCtrl>(kBandPeriodSpin);
    bandSpin->SetRange32(kMinStudyPeriod, kMaxStudyPeriod);
    bandSpin->SetPos32(m_nBandPeriod);
    auto* widthSpin = ControlAs<CUpDownCtrl>(kWidthSpin);
    widthSpin->SetRange32(1, m_nWidthLimit);
    widthSpin->SetPos32(m_nWidth);
    // Neither field is in DoDataExchange, so both are written here and read in OnApply. Deviations
    // are shown with two decimals and read back from that text: 1.234 appears as 1.23 and is 1.23
    // after OK.
    SetItemText(kBandPeriodEdit, fmt::format("{}", m_nBandPeriod));
    SetItemText(kDeviationsEdit, fmt::sprintf("%.2f", m_dDeviations));
    {
        // Holds back the combo's signals while the stored kind is selected, since this is a load
        // and not a change of kind.
        const QSignalBlocker quiet(m_trendKind);
        m_trendKind->SetCurSel(m_nTrendKind);
    }
    UpdateData(false);
    ShowExtendable();
    m_nBitsPerPixel = ScreenBitsPerPixel();
    update();
    return true;
}

// Expects m_nTrendKind to be current. Kinds that always extend show a ticked, disabled box; for
// the others the tick is left as the caller set it.
void CUpperStudiesSettingPage::ShowExtendable()
{
    const bool choice = m_nTrendKind < kFirstAlwaysExtendedTrendKind;
    if (!choice) {
        SetCheck(kExtendable, true);
    }
    EnableItem(kExtendable, choice);
}

void CUpperStudiesSettingPage::OnShowMovingAverages()
{
    m_nShowAverages = IsChecked(kShowAverages) ? 1 : 0;
    const bool on = m_nShowAverages != 0;
    EnableItem(kExponential, on);
    for (const sAverageRow& r : kAverageRows) {
        for (int id : {r.select, r.edit, r.spin}) {
            EnableItem(id, on);
        }
    }
    // SetCheck does not emit clicked, so the bands' handler is called directly to update
    // m_nShowBands and disable the band fields. The mutual calls end there: OnShowBollinger finds
    // its box clear, so it does not call back. Setting m_nShowAverages first also keeps the state
    // right during that call.
    if (on && m_nShowBands != 0) {
        SetCheck(kShowBands, false);
        OnShowBollinger();
    }
}

void CUpperStudiesSettingPage::OnShowBollinger()
{
    m_nShowBands = IsChecked(kShowBands) ? 1 : 0;
    const bool on = m_nShowBands != 0;
    for (int id : {kBandPeriodEdit, kBandPeriodSpin, kDeviationsEdit}) {
        EnableItem(id, on);
    }
    // Mirror of the step in OnShowMovingAverages; the nested call sees the averages box clear and
    // stops.
    if (on && m_nShowAverages != 0) {
        SetCheck(kShowAverages, false);
        OnShowMovingAverages();
    }
}

void CUpperStudiesSettingPage::OnColorButton(int id)
{
    COLORREF* value = nullptr;
    for (size_t i = 0; i < 3; ++i) {
        if (kAverageRows[i].color == id) {
            value = &m_averageColors[i];
        }
    }
    if (id == kBandColor) {
        value = &m_bandColor;
    }
    // An id that belongs to no average and not to the bands leaves value null, and nothing
    // happens. Otherwise the dialog writes straight into the member, and only after its OK.
    if (value == nullptr || !ChooseSettingsColor(*value, this)) {
        return;
    }
    Button(id)->SetColor(*value);
    update();
}

void CUpperStudiesSettingPage::OnTrendColor()
{
    sTrendLook& look = m_trends[static_cast<size_t>(std::clamp(m_nTrendKind, 0, kTrendKindCount - 1))];
    if (!ChooseSettingsColor(look.color, this)) {
        return;
    }
    // The preview must get the colour too, because SaveTrendKind takes the kind's colour from the
    // preview and would otherwise put the old one back.
    Button(kTrendColor)->SetColor(look.color);
    m_preview->SetLineColor(look.color);
}

void CUpperStudiesSettingPage::OnDeviationsUpdate()
{
    auto* edit = ControlAs<QLineEdit>(kDeviationsEdit);
    const std::string text = edit->text().toStdString();
    // Digits and one decimal point: the text is cut at anything else.
    size_t keep = 0;
    bool point = false;
    for (; keep < text.size(); ++keep) {
        const char c = text[keep];
        // A second point fails this test and falls to the next one, where it is not a digit and
        // ends the scan: "1.2.5" is cut to "1.2", and "12a4" to "12".
        if (c == '.' && !point) {
            point = true;
        } else if (c < '0' || c > '9') {
            break;
        }
    }
    // This return also ends the recursion: setText below fires textChanged again, and the second
    // pass finds the shortened text acceptable throughout.
    if (keep == text.size()) {
        return;
    }
    edit->setText(QString::fromStdString(text.substr(0, keep)));
    edit->end(false);
}

void CUpperStudiesSettingPage::OnWidthUpdate()
{
    if (!m_bPreviewReady) {
        return;
    }
    // Text without a leading number, an empty edit included, gives 0. Only the upper limit is
    // enforced during typing; the lower limit of 1 is checked in DoDataExchange.
    m_nWidth = std::atoi(ItemText(kWidthEdit).c_str());
    if (m_nWidth > m_nWidthLimit) {
        m_nWidth = m_nWidthLimit;
        // Writing the edit fires this handler once more, now with the limit itself, which is not
        // above the limit. With a limit of 5, typing 12 leaves 5.
        SetItemText(kWidthEdit, std::to_string(m_nWidth));
    }
    m_preview->SetLineWidth(m_nWidth);
}

void CUpperStudiesSettingPage::SaveTrendKind()
{
    sTrendLook& look = m_trends[static_cast<size_t>(std::clamp(m_nTrendKind, 0, kTrendKindCount - 1))];
    m_nWidth = std::atoi(ItemText(kWidthEdit).c_str());
    look.color = m_preview->LineColor();
    look.width = m_nWidth;
    // Kinds that always extend have a forced tick, so it is not copied into their stored flag.
    if (m_nTrendKind < kFirstAlwaysExtendedTrendKind) {
        m_nExtendable = IsChecked(kExtendable) ? 1 : 0;
        look.extendable = m_nExtendable != 0;
    }
}

void CUpperStudiesSettingPage::OnTrendKindChange()
{
    // The combo already shows the new kind, but m_nTrendKind still names the old one. The save
    // must come first, or the old kind's width and colour would overwrite the look of the new one.
    SaveTrendKind();
    // With no selection the position is negative and becomes kind 0.
    m_nTrendKind = std::clamp(m_trendKind->GetCurSel(), 0, kTrendKindCount - 1);
    const sTrendLook& look = m_trends[static_cast<size_t>(m_nTrendKind)];
    Button(kTrendColor)->SetColor(look.color);
    m_nWidth = look.width;
    m_preview->SetLineWidth(look.width);
    m_preview->SetLineColor(look.color);
    m_bPreviewReady = false; // the width is written, not typed
    SetItemText(kWidthEdit, std::to_string(m_nWidth));
    m_bPreviewReady = true;
    m_nExtendable = m_nTrendKind >= kFirstAlwaysExtendedTrendKind || look.extendable ? 1 : 0;
    SetCheck(kExtendable, m_nExtendable != 0);
    ShowExtendable();
}

bool CUpperStudiesSettingPage::OnApply()
{
    if (!UpdateData(true)) {
        return false;
    }
    // The band fields are checked even when the bands are not shown. Both are parsed into locals,
    // so m_nBandPeriod and m_dDeviations change only after both have passed.
    const int period = std::atoi(ItemText(kBandPeriodEdit).c_str());
    if (period < kMinStudyPeriod || period > kMaxStudyPeriod) {
        ShowSettingsError("Study average period must be from 2 to 999");
        return false;
    }
    const std::string deviations = ItemText(kDeviationsEdit);
    // A lone point gets past OnDeviationsUpdate, so it has its own message. Empty text parses as 0
    // and is refused by the range check below.
    if (deviations == ".") {
        ShowSettingsError("You must select a valid No. of Deviations.");
        return false;
    }
    const double value = std::atof(deviations.c_str());
    // Written as a negated range so that a NaN, for which both comparisons are false, would be
    // refused as well.
    if (!(value >= 0.01 && value <= 100)) {
        ShowSettingsError("No. of Deviations must be from 0.01 to 100");
        return false;
    }
    m_nBandPeriod = period;
    m_dDeviations = value;
    // The kind on show has been saved only if the user switched away from it, so its latest edits
    // go into m_trends here.
    SaveTrendKind();
    return true;
}

} // namespace tw::charts
