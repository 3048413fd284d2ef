/*
 * Values one option from typed inputs and shows the results in the same window. The opener fills
 * the public members, OnInitDialog copies them into the controls, and the Calculate button leads
 * through OnCommand to OnCalculateGreeks. That method reads the controls back, checks them, gives
 * the numbers to a PricingEngine and writes the result texts through the same exchange. The put
 * and 365-days flags only set the opening selection, as the calculation asks the lists. Two
 * selection handlers keep American style and Black-Scholes from being chosen together.
 */
#include "option_chains/ui/GreeksCalcDlg.h"

#include "common/TextUtil.h"
#include "option_chains/engine/PriceText.h"
#include "option_chains/engine/PricingEngine.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/UiMessageBox.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace tw {

namespace {

// These values are attached to the model list's entries and are later handed to the engine as its
// model, so they have to agree with the engine's own numbering.
constexpr int kModelTreeData = 0;
constexpr int kModelBlackScholesData = 1;
// Compared as text. A volatility setting of zero, formatted to four decimals by the opener, gives
// exactly this string and so counts as not entered.
constexpr const char* kVolatilityUnset = "0.0000";

// Four decimals throughout. For example, -0.00001 prints as "-0.0000", has only zeros and a point
// after the sign, and is returned as "0.0000"; -0.0001 keeps its sign.
std::string FormatResult(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", value);
    const std::string shown = text;
    // A value that rounds to zero shows no sign.
    return shown.starts_with('-') && shown.find_first_not_of("0.", 1) == std::string::npos ? shown.substr(1) : shown;
}

// An empty text is blank as well, since the search then finds nothing. Only spaces are skipped, so
// a tab counts as content.
bool IsBlank(const std::string& text)
{
    return text.find_first_not_of(' ') == std::string::npos;
}

} // namespace

CGreeksCalcDlg::CGreeksCalcDlg(std::string greeksModel) : m_greeksModel(std::move(greeksModel))
{
    SetCaption("Greeks Calculator");
    // Qt deletes the window once it closes, so it must be created with new and the opener must not
    // use its pointer after that.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* input = new QGroupBox("Greeks Input", this);
    auto* in = new QGridLayout(input);
    int row = 0;
    // Both input helpers share row and advance it, so the order of the calls below is the order on
    // screen.
    auto addCombo = [&](int id, const char* label, unsigned style, std::initializer_list<const char*> items) {
        auto* combo = new CComboBox(style, input);
        for (const char* item : items) {
            combo->AddString(item);
        }
        in->addWidget(new QLabel(label, input), row, 0);
        in->addWidget(combo, row++, 1);
        SetControl(id, combo);
        return combo;
    };
    addCombo(IDC_DAYS_IN_YEAR, "Days In Year:", CComboBox::kDropDownList, {"365", "253"});
    // The order counts: this list is not sorted, and other methods use index 0 for European and 1
    // for American.
    addCombo(IDC_STYLE, "Euro/American:", CComboBox::kDropDownList, {"European", "American"});
    // A sorted list ignores the order of adding: Call gets index 0 and Put index 1, which is the
    // index OnCalculateGreeks tests for a put.
    addCombo(IDC_CALL_PUT, "Call/Put Indicator:", CComboBox::kSorted, {"Put", "Call"});
    // Left empty here; OnInitDialog fills it, because each entry also needs its model number as
    // item data.
    addCombo(IDC_MODEL, "Greeks Model:", CComboBox::kDropDownList, {});
    auto* useImplied = new QCheckBox("Use Implied Volatility", input);
    in->addWidget(useImplied, row++, 0, 1, 3);
    SetControl(IDC_USE_IMPLIED, useImplied);
    auto addEdit = [&](int id, const char* label, bool percent) {
        auto* edit = new QLineEdit(input);
        in->addWidget(new QLabel(label, input), row, 0);
        in->addWidget(edit, row, 1);
        if (percent) {
            in->addWidget(new QLabel("%", input), row, 2);
        }
        ++row;
        SetControl(id, edit);
    };
    addEdit(IDC_VOLATILITY, "Historic Volatility:", true);
    addEdit(IDC_STOCK_PRICE, "Stock Price:", false);
    addEdit(IDC_STRIKE_PRICE, "Strike Price:", false);
    addEdit(IDC_INTEREST_RATE, "Interest Rate:", true);
    addEdit(IDC_DAYS, "Days to Expiration:", false);
    addEdit(IDC_OPTION_PRICE, "Option Price:", false);

    auto* output = new QGroupBox("Greeks Output", this);
    auto* out = new QGridLayout(output);
    // Wide enough for any result the format gives an ordinary option.
    const int resultWidth = QFontMetrics(font()).horizontalAdvance("-00000.0000") + 8;
    // The results have a grid of their own, so the row count starts again.
    row = 0;
    auto addResult = [&](int id, const char* label, bool percent) {
        auto* result = new QLabel("xxx", output);
        result->setMinimumWidth(resultWidth);
        result->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        out->addWidget(new QLabel(label, output), row, 0);
        out->addWidget(result, row, 1);
        if (percent) {
            out->addWidget(new QLabel("%", output), row, 2);
        }
        ++row;
        SetControl(id, result);
    };
    addResult(IDC_FAIR_VALUE, "FairValue:", false);
    addResult(IDC_DELTA, "Delta:", false);
    addResult(IDC_GAMMA, "Gamma:", false);
    addResult(IDC_THETA, "Theta:", false);
    addResult(IDC_VEGA, "Vega:", false);
    addResult(IDC_RHO, "Rho:", false);
    addResult(IDC_IMPLIED_VOLATILITY, "Implied Volatility:", true);
    // The empty row after the last result takes up spare height, which keeps the results together
    // at the top.
    out->setRowStretch(row, 1);

    QWidget* calculate = MakeButton(IDC_CALCULATE, "Calculate Greeks", true);

    auto* sides = new QHBoxLayout;
    sides->addWidget(input);
    sides->addWidget(output);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(sides);
    layout->addWidget(calculate, 0, Qt::AlignHCenter);

    QObject::connect(useImplied, &QCheckBox::clicked, this, [this] { OnUseImpliedVolatility(); });
}

CGreeksCalcDlg::~CGreeksCalcDlg() = default;

CComboBox* CGreeksCalcDlg::Combo(int id) const
{
    return ControlAs<CComboBox>(id);
}

bool CGreeksCalcDlg::OnInitDialog()
{
    Combo(IDC_CALL_PUT)->SelectString(-1, m_bPut ? "Put" : "Call");
    Combo(IDC_DAYS_IN_YEAR)->SelectString(-1, m_b365Days ? "365" : "253");
    Combo(IDC_STYLE)->SelectString(-1, m_bAmerican ? "American" : "European");
    CComboBox* model = Combo(IDC_MODEL);
    // AddString returns the new entry's index, which ties the model number to that entry. Later
    // code asks for the number, not for the position.
    model->SetItemData(model->AddString("CRR"), kModelTreeData);
    model->SetItemData(model->AddString("Black-Scholes"), kModelBlackScholesData);
    // A model name the list does not know shows the tree, which is what the
    // calculation would use for it.
    model->SetCurSel(std::max(0, model->FindStringExact(-1, m_greeksModel)));
    UpdateData(false);
    // Only changes after the start couple the two lists.
    Combo(IDC_STYLE)->SetSelChangeHandler([this](int) { OnStyleChange(); });
    model->SetSelChangeHandler([this](int) { OnModelChange(); });
    return true;
}

void CGreeksCalcDlg::DoDataExchange(CDataExchange& dx)
{
    // One table pairs each text control with its member for both directions. The results are in it
    // too, so reading the inputs also reads back the results last shown.
    const std::pair<int, std::string*> texts[] = {
        {IDC_VOLATILITY, &m_strVolatility},    {IDC_STOCK_PRICE, &m_strStockPrice},
        {IDC_STRIKE_PRICE, &m_strStrikePrice}, {IDC_INTEREST_RATE, &m_strInterestRate},
        {IDC_DAYS, &m_strDays},                {IDC_OPTION_PRICE, &m_strOptionPrice},
        {IDC_FAIR_VALUE, &m_strFairValue},     {IDC_DELTA, &m_strDelta},
        {IDC_GAMMA, &m_strGamma},              {IDC_THETA, &m_strTheta},
        {IDC_VEGA, &m_strVega},                {IDC_RHO, &m_strRho},
        {IDC_IMPLIED_VOLATILITY, &m_strImpliedVolatility},
    };
    for (const auto& [id, text] : texts) {
        DDX_Text(dx, id, *text);
    }
    // The check exchange works on an int, so the flag passes through a local. When writing to the
    // control, the last line simply stores back the value it started from.
    int useImplied = m_bUseImpliedVolatility ? 1 : 0;
    DDX_Check(dx, IDC_USE_IMPLIED, useImplied);
    m_bUseImpliedVolatility = useImplied == 1;
}

void CGreeksCalcDlg::OnCommand(int id)
{
    if (id == IDC_CALCULATE) {
        OnCalculateGreeks();
    } else {
        CDialog::OnCommand(id);
    }
}

void CGreeksCalcDlg::Refuse(const std::string& text, int id)
{
    UiMessageBox(text, Caption(), mb::kOk | mb::kIconWarning);
    if (QWidget* control = Control(id)) {
        control->setFocus();
    }
}

// Works in stages: read the controls, refuse blank fields, refuse prices that cannot be parsed,
// convert, calculate, show. A refusal returns before any result text is changed, so the earlier
// results stay visible.
void CGreeksCalcDlg::OnCalculateGreeks()
{
    UpdateData(true);

    const struct {
        const std::string& text;
        const char* message;
        int id;
    } required[] = {
        {m_strDays, "Missing Greeks Input Data: Days To Maturity", IDC_DAYS},
        {m_strInterestRate, "Missing Greeks Input Data: Interest Rate", IDC_INTEREST_RATE},
        {m_strOptionPrice, "Missing Greeks Input Data: Option Price", IDC_OPTION_PRICE},
        {m_strStockPrice, "Missing Greeks Input Data: Stock Price", IDC_STOCK_PRICE},
        {m_strStrikePrice, "Missing Greeks Input Data: Strike Price", IDC_STRIKE_PRICE},
    };
    // The table's order is the order of complaint: with every field blank, the days to expiration
    // are named first.
    for (const auto& field : required) {
        if (IsBlank(field.text)) {
            Refuse(field.message, field.id);
            return;
        }
    }
    // Checked also while the implied volatility replaces it.
    if (IsBlank(m_strVolatility) || m_strVolatility == kVolatilityUnset) {
        Refuse("Missing or Invalid Greeks Input Data: Historical Volatility", IDC_VOLATILITY);
        return;
    }

    // A price the parser refuses is named, not valued as a missing price.
    const struct {
        const std::string& text;
        const char* name;
        int id;
    } prices[] = {
        {m_strStockPrice, "Stock Price", IDC_STOCK_PRICE},
        {m_strStrikePrice, "Strike Price", IDC_STRIKE_PRICE},
        {m_strOptionPrice, "Option Price", IDC_OPTION_PRICE},
    };
    // Filled in the order of the prices table: 0 is the stock price, 1 the strike price, 2 the
    // option price. The option set up below relies on these positions.
    double values[3] = {};
    for (size_t i = 0; i < 3; ++i) {
        PriceText price;
        price.Parse(prices[i].text);
        if (price.value == NO_PRICE) {
            // The parser's own message is preferred as the more exact one; the general text with
            // the field's name stands in when it gives none.
            Refuse(price.message.empty() ? std::string("Invalid Greeks Input Data: ") + prices[i].name : price.message,
                   prices[i].id);
            return;
        }
        values[i] = price.value;
    }

    // Rates and volatilities are typed in percent but calculated as fractions: "5.25" becomes
    // 0.0525. strtod stops at the first character that does not fit and gives 0 if no number leads
    // the text.
    const double rate = std::strtod(m_strInterestRate.c_str(), nullptr) / 100;
    double sigma = std::strtod(m_strVolatility.c_str(), nullptr) / 100;
    const int days = AtoiText(m_strDays);
    // Index 1 is Put because the list is sorted.
    const bool put = Combo(IDC_CALL_PUT)->GetCurSel() == 1;
    CComboBox* modelList = Combo(IDC_MODEL);
    const int model = static_cast<int>(modelList->GetItemData(modelList->GetCurSel()));
    // Black-Scholes values European exercise only, so the American style is dropped for that model
    // whatever the style list shows.
    const bool american = Combo(IDC_STYLE)->GetCurSel() == 1 && model != PricingEngine::kModelBlackScholes;
    if (model == PricingEngine::kModelBlackScholes) {
        m_bAmerican = false;
    }

    PricingEngine engine;
    engine.model = model;
    engine.impliedVolMethod = PricingEngine::kSearchBracketed;
    // Any text other than "253" counts as 365 days.
    engine.daysInYear = Combo(IDC_DAYS_IN_YEAR)->GetWindowText() == "253" ? 253 : 365;
    engine.interestRate = rate;
    engine.americanStyle = american;
    OptionGreeks option("Calculator");
    option.underlyingPrice = values[0];
    option.strikePrice = values[1];
    option.marketPrice = values[2];
    option.isPut = put;
    option.SetDaysToExpiration(days);

    // Calculated even when the box is not ticked, because the implied volatility is a result in
    // its own right.
    const double implied = engine.ImpliedVolatility(option);
    if (m_bUseImpliedVolatility) {
        // The replacement must come before the calls below, so that the fair value and all the
        // greeks rest on the same volatility.
        sigma = implied;
    }
    m_strFairValue = FormatResult(engine.FairValue(option, sigma));
    m_strDelta = FormatResult(engine.Delta(option, sigma));
    m_strGamma = FormatResult(engine.Gamma(option, sigma));
    m_strVega = FormatResult(engine.Vega(option, sigma));
    m_strTheta = FormatResult(engine.Theta(option, sigma, 7));
    m_strRho = FormatResult(engine.Rho(option, sigma));
    // Back to percent for display: 0.2534 is shown as "25.3400".
    m_strImpliedVolatility = FormatResult(implied * 100);
    UpdateData(false);
}

// The new state of the box is read first, then the historic volatility is enabled or disabled to
// match. Its text is kept, and OnCalculateGreeks still requires it.
void CGreeksCalcDlg::OnUseImpliedVolatility()
{
    UpdateData(true);
    EnableItem(IDC_VOLATILITY, !m_bUseImpliedVolatility);
}

void CGreeksCalcDlg::OnStyleChange()
{
    m_bAmerican = Combo(IDC_STYLE)->GetWindowText() == "American";
    // Only the tree can value American style, so choosing it moves the model to CRR. Choosing
    // European leaves the model alone, as both models can handle it.
    if (m_bAmerican) {
        Combo(IDC_MODEL)->SelectString(-1, "CRR");
    }
}

void CGreeksCalcDlg::OnModelChange()
{
    CComboBox* model = Combo(IDC_MODEL);
    // The counterpart of OnStyleChange: Black-Scholes sets the style back to European, index 0,
    // while CRR leaves the style as it is.
    if (model->GetItemData(model->GetCurSel()) == kModelBlackScholesData) {
        m_bAmerican = false;
        Combo(IDC_STYLE)->SetCurSel(0);
    }
}

} // namespace tw
