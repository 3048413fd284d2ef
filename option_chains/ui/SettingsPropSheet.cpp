/*
 * Builds the settings sheet and its General and Greeks pages, and moves values between
 * SettingsStore, the pages' fields and their controls. Each of the two pages loads fields in its
 * constructor and then calls Build, OnInitDialog puts the values into the controls, and OnApply
 * reads them back. The Greeks page checks its input and writes to the store only when all of it is
 * accepted. On the General page a colour is stored as soon as it is picked, while font changes go
 * into the page's fields.
 */
#include "option_chains/ui/SettingsPropSheet.h"

#include "client_framework/SettingsStore.h"
#include "platform/ui/ColorButton.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/UiMessageBox.h"

#include <fmt/format.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>

namespace tw {

namespace {

// Makes a radio button that the parent widget owns. The group makes its buttons exclude each
// other, and SetControl registers the id under which SetCheck and IsChecked find the button later.
QRadioButton* AddRadio(CUiDialog& dialog, QButtonGroup& group, QWidget* parent, int id, const char* text)
{
    auto* radio = new QRadioButton(text, parent);
    group.addButton(radio);
    dialog.SetControl(id, radio);
    return radio;
}

} // namespace

// ---- General page ----

CGeneralPage::CGeneralPage() : CPropertyPage("General")
{
    SettingsStore& s = SettingsStore::Instance();
    Bold = s.GetInt("FontBold");
    Size = s.GetInt("FontSize");
    Italic = s.GetInt("FontItalic");
    DisplayDecimal = s.GetInt("DisplayDecimal");
    FrozenCols = s.GetString("NumberOfFrozenCols");
    // Colors and kColorKeys share one index, so their order must stay the same.
    for (size_t i = 0; i < Colors.size(); ++i) {
        Colors[i] = s.GetColor(kColorKeys[i]);
    }
    Build();
}

CGeneralPage::~CGeneralPage() = default;

// The page's controls are made with it, so they show with the sheet's tab.
void CGeneralPage::Build()
{
    auto* layout = new QVBoxLayout(this);
    auto* font = new QGroupBox("Font", this);
    auto* fontRow = new QHBoxLayout(font);
    fontRow->addWidget(MakeButton(kFontButton, "Font...."));
    m_fontText = new QLabel(font);
    SetControl(kFontText, m_fontText);
    fontRow->addWidget(m_fontText, 1);
    layout->addWidget(font);

    auto* colors = new QGroupBox("Colors", this);
    auto* grid = new QGridLayout(colors);
    grid->addWidget(new QLabel("Background:", colors), 0, 1);
    grid->addWidget(new QLabel("Foreground:", colors), 0, 2);
    const struct {
        const char* label;
        int back, fore; // swatch indexes, -1: "N/A"
    } rows[] = {{"Calls/Puts Grid:", 0, 1}, {"Upward Trend:", -1, 2}, {"Downward Trend:", -1, 3},
                {"Non-Standard Options:", 4, 5}};
    // Row 0 holds the column headings.
    int row = 1;
    for (const auto& r : rows) {
        grid->addWidget(new QLabel(r.label, colors), row, 0);
        for (int column : {1, 2}) {
            // For "Non-Standard Options:" column 1 gets swatch 4 and column 2 swatch 5; for
            // "Upward Trend:" column 1 has -1 and shows "N/A". OnInitDialog uses every entry of
            // m_swatches without a null test, so each index must appear in the table.
            const int index = column == 1 ? r.back : r.fore;
            if (index < 0) {
                grid->addWidget(new QLabel("N/A", colors), row, column);
                continue;
            }
            const auto i = static_cast<size_t>(index);
            auto* swatch = new CColorButton(colors);
            swatch->setFixedSize(48, 20);
            // The index is captured by value, since the loop variable is gone when the handler
            // runs. The handler updates the field and the store together, without waiting for
            // OnApply.
            swatch->SetChangeHandler([this, i](COLORREF colour) {
                Colors[i] = colour;
                SettingsStore::Instance().SetColor(kColorKeys[i], colour);
            });
            SetControl(kSwatchIds[i], swatch);
            m_swatches[i] = swatch;
            grid->addWidget(swatch, row, column);
        }
        ++row;
    }
    layout->addWidget(colors);

    auto* frozen = new QGroupBox("Frozen Leading Columns", this);
    auto* frozenRow = new QHBoxLayout(frozen);
    frozenRow->addWidget(new QLabel("Number of frozen columns:", frozen));
    auto* frozenEdit = new QLineEdit(frozen);
    frozenEdit->setMaximumWidth(50);
    SetControl(kFrozenCols, frozenEdit);
    frozenRow->addWidget(frozenEdit);
    frozenRow->addStretch();
    layout->addWidget(frozen);

    auto* format = new QGroupBox("Price Display Format", this);
    auto* formatRow = new QHBoxLayout(format);
    auto* decimal = new QCheckBox("Display All Prices in Decimal", format);
    SetControl(kDisplayDecimal, decimal);
    formatRow->addWidget(decimal);
    layout->addWidget(format);
}

bool CGeneralPage::OnInitDialog()
{
    // The description must be composed before UpdateData(false) copies it to the label.
    UpdateFontText();
    SetCheck(kDisplayDecimal, DisplayDecimal == 1);
    for (size_t i = 0; i < m_swatches.size(); ++i) {
        m_swatches[i]->SetColor(Colors[i]);
    }
    UpdateData(false);
    return true;
}

void CGeneralPage::DoDataExchange(CDataExchange& dx)
{
    DDX_Text(dx, kFontText, FontDescription);
    DDX_Text(dx, kFrozenCols, FrozenCols);
}

// Composes the font line from the fields: a bold face named F in size 10 gives "F,BOLD,Size: 10".
// It also sets the label directly, so a new choice shows without a data exchange.
void CGeneralPage::UpdateFontText()
{
    FontDescription = FaceName + ",";
    if (Bold == 1) {
        FontDescription += "BOLD,";
    }
    if (Italic == 1) {
        FontDescription += "Italic,";
    }
    if (Underline == 1) {
        FontDescription += "Underline,";
    }
    if (StrikeOut == 1) {
        FontDescription += "StrikeOut,";
    }
    FontDescription += fmt::format("Size: {}", Size);
    if (m_fontText != nullptr) {
        m_fontText->setText(QString::fromStdString(FontDescription));
    }
}

void CGeneralPage::OnFont()
{
    sLogFont font;
    // Points become pixels at the screen's resolution: size 12 at 96 dpi gives 12 * 96 / 72 = 16.
    // The minus sign is the LOGFONT convention for character height as opposed to cell height.
    font.lfHeight = -static_cast<int>(std::lround(Size * logicalDpiY() / 72.0));
    font.lfWeight = Bold == 1 ? sLogFont::kBold : sLogFont::kNormal;
    font.lfItalic = Italic == 1;
    font.SetFaceName(FaceName);
    CFontDialog dialog(font, this);
    if (dialog.DoModal() != CCommonDialog::kOk) {
        // Cancelling leaves all the font fields as they were.
        return;
    }
    const sLogFont& chosen = dialog.GetLogFont();
    FaceName = chosen.lfFaceName;
    Bold = chosen.lfWeight == sLogFont::kBold ? 1 : 0;
    Italic = chosen.lfItalic ? 1 : 0;
    // A height of 0 carries no size, so the old size is kept.
    if (chosen.lfHeight != 0) {
        // The chosen size in tenths of a point, then whole points.
        const long tenths = std::lround(std::abs(chosen.lfHeight) * 720.0 / logicalDpiY());
        Size = static_cast<int>(tenths / 10);
    }
    UpdateFontText();
}

bool CGeneralPage::OnApply()
{
    // The check box is not part of DoDataExchange, so its state is fetched here.
    DisplayDecimal = IsChecked(kDisplayDecimal) ? 1 : 0;
    return CPropertyPage::OnApply();
}

void CGeneralPage::OnCommand(int id)
{
    if (id == kFontButton) {
        OnFont();
        return;
    }
    CPropertyPage::OnCommand(id);
}

// ---- Greeks page ----

CGreeksPage::CGreeksPage() : CPropertyPage("Greeks")
{
    SettingsStore& s = SettingsStore::Instance();
    // The rate is shown with four decimals: 5 becomes "5.0000".
    InterestRate = fmt::format("{:.4f}", s.GetDouble("GreeksInterestRate"));
    // A stored value other than 1 counts as European style here, and as 253 days on the next line.
    American = s.GetInt("GreeksUseAmericanStyle") == 1 ? 1 : 0;
    Days365 = s.GetInt("Greeks365DaysInYear") == 1 ? 1 : 0;
    PriceChoice = s.GetString("UseBidAskMeanPrice");
    Build();
}

CGreeksPage::~CGreeksPage() = default;

void CGreeksPage::Build()
{
    auto* layout = new QVBoxLayout(this);
    auto* outer = new QGroupBox("Delta, Gamma, Theta, Vega, Rho, Implied Volatility, Fair Value, Diff etc.)", this);
    auto* outerBox = new QVBoxLayout(outer);
    auto* inner = new QGroupBox("Required Data for calculations", outer);
    auto* grid = new QGridLayout(inner);
    grid->addWidget(new QLabel("Calculation Model:", inner), 0, 0);
    m_model = new CComboBox(CComboBox::kSorted | CComboBox::kDropDownList, inner);
    SetControl(kModel, m_model);
    // Qt emits activated only when the user picks an entry, so SelectString calls from this page's
    // code do not come back into OnModelChange.
    connect(m_model, qOverload<int>(&QComboBox::activated), this, [this] { OnModelChange(); });
    grid->addWidget(m_model, 0, 1);
    // The three volatility buttons have no click handler; OnApply reads which one is checked.
    auto* volatility = new QButtonGroup(this);
    grid->addWidget(AddRadio(*this, *volatility, inner, kHistorical, "Use Underlying Asset Historical Volatility"), 1,
                    0, 1, 3);
    grid->addWidget(AddRadio(*this, *volatility, inner, kImplied, "Use Calculated Implied Volatility"), 2, 0, 1, 3);
    grid->addWidget(AddRadio(*this, *volatility, inner, kCustom, "Custom:"), 3, 0);
    auto* custom = new QLineEdit(inner);
    SetControl(kCustomValue, custom);
    grid->addWidget(custom, 3, 1);
    grid->addWidget(new QLabel("20 for 20 % etc.", inner), 3, 2);
    grid->addWidget(new QLabel("Interest Rate:", inner), 4, 0);
    auto* rate = new QLineEdit(inner);
    SetControl(kInterestRate, rate);
    grid->addWidget(rate, 4, 1);
    grid->addWidget(new QLabel("1 for 1 %, 5 for 5 % etc.", inner), 4, 2);
    outerBox->addWidget(inner);

    // Adds a titled box of radio buttons with a button group of its own, so one choice can be made
    // per box. A click is passed to OnCommand with the button's id. Qt does not emit clicked for
    // setChecked(), so a state set from code does not count as a click.
    auto addGroup = [&](const char* title, std::initializer_list<std::pair<int, const char*>> radios) {
        auto* box = new QGroupBox(title, outer);
        auto* row = new QHBoxLayout(box);
        auto* group = new QButtonGroup(this);
        for (const auto& radio : radios) {
            QRadioButton* button = AddRadio(*this, *group, box, radio.first, radio.second);
            const int id = radio.first;
            connect(button, &QRadioButton::clicked, this, [this, id] { OnCommand(id); });
            row->addWidget(button);
        }
        outerBox->addWidget(box);
    };
    addGroup("Style of Calculations",
             {{kAmerican, "Use American Style Calculations"}, {kEuropean, "Use European Style Calculations"}});
    addGroup("Days in Year", {{kDays365, "365 days"}, {kDays253, "253 days"}});
    addGroup("Price to use in calculating Greeks", {{kUseLast, "Use Option Last"},
                                                    {kUseBid, "Use Bid"},
                                                    {kUseAsk, "Use Ask"},
                                                    {kUseMean, "Use mean of Bid and Ask"}});
    layout->addWidget(outer);
}

bool CGreeksPage::OnInitDialog()
{
    SettingsStore& s = SettingsStore::Instance();
    SetCheck(American == 1 ? kAmerican : kEuropean, true);
    SetCheck(Days365 == 1 ? kDays365 : kDays253, true);
    const std::pair<const char*, int> prices[] = {{"Last", kUseLast}, {"Bid", kUseBid}, {"Ask", kUseAsk},
                                                  {"Mean", kUseMean}};
    // A stored text that matches none of the four names leaves all the price buttons unchecked.
    for (const auto& price : prices) {
        if (PriceChoice == price.first) {
            SetCheck(price.second, true);
        }
    }
    // Cleared first, so the custom box is empty when one of the two named modes is stored.
    CustomVolatility.clear();
    // One setting holds either a mode name or a number. OnApply writes the same key, so its
    // spelling must stay the same in both places.
    const std::string volatilitySetting = s.GetString("GreeksVolitility");
    if (volatilitySetting == "UseHistorical") {
        SetCheck(kHistorical, true);
    } else if (volatilitySetting == "UseImplied") {
        SetCheck(kImplied, true);
    } else {
        SetCheck(kCustom, true);
        // "20" is shown as "20.000000". Text without a leading number is read as 0 and shows
        // "0.000000", which OnApply refuses while the custom button is checked.
        CustomVolatility = fmt::format("{:f}", std::strtod(volatilitySetting.c_str(), nullptr));
    }
    m_model->AddString("CRR");
    m_model->AddString("Black-Scholes");
    // The entries must be in the list before the stored model can be selected.
    m_model->SelectString(-1, s.GetString("GreeksModel"));
    UpdateData(false);
    return true;
}

void CGreeksPage::DoDataExchange(CDataExchange& dx)
{
    DDX_Text(dx, kInterestRate, InterestRate);
    DDX_Text(dx, kCustomValue, CustomVolatility);
}

// The Black-Scholes model prices European options, so picking it switches the style to European.
// OnCommand does the reverse: a click on American style selects CRR.
void CGreeksPage::OnModelChange()
{
    if (m_model->GetCurSel() >= 0 && m_model->GetLBText(m_model->GetCurSel()) == "Black-Scholes") {
        American = 0;
        SetCheck(kEuropean, true);
    }
}

// Handles clicks on the radio buttons made by addGroup. The price choice is kept in PriceChoice at
// each click because OnApply reads that field and not the buttons; style and days are read from
// the buttons there.
void CGreeksPage::OnCommand(int id)
{
    switch (id) {
    case kUseLast:
        PriceChoice = "Last";
        break;
    case kUseBid:
        PriceChoice = "Bid";
        break;
    case kUseAsk:
        PriceChoice = "Ask";
        break;
    case kUseMean:
        PriceChoice = "Mean";
        break;
    case kAmerican:
        m_model->SelectString(-1, "CRR");
        break;
    default:
        CPropertyPage::OnCommand(id);
    }
}

std::string CGreeksPage::BoxCaption() const { return Sheet() != nullptr ? Sheet()->Caption() : PageCaption(); }

// Shows the message and returns false in every case, so that OnApply can end with its result.
// Focus is set after the message box closes, since an open modal box holds the focus itself.
bool CGreeksPage::Refuse(const std::string& message, int focusId, bool selectAll)
{
    UiMessageBox(message, BoxCaption(), mb::kOk);
    if (auto* edit = ControlAs<QLineEdit>(focusId)) {
        edit->setFocus();
        if (selectAll) {
            edit->selectAll();
        }
    }
    return false;
}

// Makes all its checks before the first write, so a refused page leaves the stored settings
// untouched.
bool CGreeksPage::OnApply()
{
    // Brings the typed rate and volatility into the fields that the checks below use.
    UpdateData(true);
    American = IsChecked(kAmerican) ? 1 : 0;
    Days365 = IsChecked(kDays365) ? 1 : 0;
    // Tested on its own because strtod reads an empty text as 0, which would pass the check for
    // negative rates.
    if (InterestRate.empty()) {
        return Refuse("Interest rate required.", kInterestRate, false);
    }
    if (std::strtod(InterestRate.c_str(), nullptr) < 0) {
        return Refuse("Interest rate not greater than or equal to \"0\".", kInterestRate, true);
    }
    std::string volatility;
    if (IsChecked(kHistorical)) {
        volatility = "UseHistorical";
    } else if (IsChecked(kImplied)) {
        volatility = "UseImplied";
    } else if (!CustomVolatility.empty() && std::strtod(CustomVolatility.c_str(), nullptr) > 0) {
        volatility = CustomVolatility;
    } else {
        return Refuse("Volatility not greater than or equal to \"0\".", kCustomValue, true);
    }
    if (PriceChoice.empty()) {
        UiMessageBox("Please Select price to use in calculating Greeks \"0\".", BoxCaption(), mb::kOk);
        return false;
    }
    // No selection gives an empty name, which the next test refuses. The names compared there must
    // match the entries that OnInitDialog adds.
    const std::string model = m_model->GetCurSel() >= 0 ? m_model->GetLBText(m_model->GetCurSel()) : std::string();
    if (model != "Black-Scholes" && model != "CRR") {
        UiMessageBox("Please Select model to use in calculating Greeks \"0\".", BoxCaption(), mb::kOk);
        return false;
    }
    SettingsStore& s = SettingsStore::Instance();
    s.SetString("GreeksModel", model);
    s.SetString("GreeksVolitility", volatility);
    s.SetString("GreeksInterestRate", InterestRate);
    s.SetInt("GreeksUseAmericanStyle", American);
    s.SetInt("Greeks365DaysInYear", Days365);
    s.SetString("UseBidAskMeanPrice", PriceChoice);
    return CPropertyPage::OnApply();
}

// ---- sheet ----

CSettingsPropSheet::CSettingsPropSheet(QWidget* parent) : CPropertySheet("Settings", parent)
{
    // The pages are members of the sheet and are passed by address. They are destroyed before the
    // CPropertySheet base, so its destructor must not use them.
    AddPage(&m_general);
    AddPage(&m_greeks);
    AddPage(&m_columns);
}

CSettingsPropSheet::~CSettingsPropSheet() = default;

} // namespace tw
