/*
 * Runs a modeless calculator that turns typed option data into a fair value, Greeks and an implied
 * volatility. The constructor lays out the controls, and Create fills the lists and shows the
 * window. DoDataExchange copies the texts between controls and members in either direction; the
 * lists are read straight from their controls. OnCalculateGreeks pulls the texts in, refuses the
 * first bad field, hands the numbers to a PricingEngine and pushes the formatted results out. The
 * style and model handlers keep the two lists from pairing American style with Black-Scholes.
 */
#include "option_chains/GreeksCalcDlg.h"

#include "common/TextUtil.h"
#include "option_chains/PriceText.h"
#include "option_chains/PricingEngine.h"
#include "platform/ui/UiMessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace tw {

namespace {

// These values travel as item data of the model list and go unchanged into PricingEngine::model,
// so they must agree with the engine's own model numbers.
constexpr int kModelTreeData = 0;
constexpr int kModelBlackScholesData = 1;
constexpr const char* kVolatilityUnset = "0.0000";

// Gives four decimals, so 12.5 becomes "12.5000"; snprintf cuts a text longer than 63 characters
// to fit.
std::string FormatResult(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

// True for an empty text as well as one of spaces only, as find_first_not_of finds nothing in
// either. A tab counts as content.
bool IsBlank(const std::string& text)
{
    return text.find_first_not_of(' ') == std::string::npos;
}

} // namespace

CGreeksCalcDlg::CGreeksCalcDlg(std::string greeksModel) : m_greeksModel(std::move(greeksModel))
{
    SetCaption("Greeks Calculator");
    // The dialog deletes itself when closed, so it must be created with new, and a pointer kept to
    // it is dead after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setModal(false);

    auto* input = new QGroupBox("Greeks Input", this);
    auto* in = new QGridLayout(input);
    // Both input helpers share this counter by reference, so the order of the calls below is the
    // order of the rows. The label is placed before row++ moves on, which keeps it beside its
    // field.
    int row = 0;
    auto addCombo = [&](int id, const char* label, std::initializer_list<const char*> items) {
        auto* combo = new QComboBox(input);
        for (const char* item : items) {
            combo->addItem(item);
        }
        in->addWidget(new QLabel(label, input), row, 0);
        in->addWidget(combo, row++, 1);
        SetControl(id, combo);
        return combo;
    };
    addCombo(IDC_DAYS_IN_YEAR, "Days In Year:", {"365", "253"});
    QComboBox* style = addCombo(IDC_STYLE, "Euro/American:", {"European", "American"});
    addCombo(IDC_CALL_PUT, "Call/Put Indicator:", {"Call", "Put"});
    // Left empty here because its items carry data values; OnInitDialog adds them.
    QComboBox* model = addCombo(IDC_MODEL, "Greeks Model:", {});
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
    // The output grid numbers its rows from 0 again. After the last result the counter stands one
    // past it, so the stretch set there gathers spare height below the results.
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
    out->setRowStretch(row, 1);

    auto* calculate = new QPushButton("Calculate Greeks", this);
    calculate->setDefault(true);
    SetControl(IDC_CALCULATE, calculate);

    auto* sides = new QHBoxLayout;
    sides->addWidget(input);
    sides->addWidget(output);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(sides);
    layout->addWidget(calculate, 0, Qt::AlignHCenter);

    // The lists answer the user's choices only, as a program's own selection
    // raises no selection change.
    QObject::connect(calculate, &QPushButton::clicked, this, [this] { OnCalculateGreeks(); });
    // QCheckBox emits clicked for the user's clicks but not for setChecked, so setting the box
    // from code does not run the handler.
    QObject::connect(useImplied, &QCheckBox::clicked, this, [this] { OnUseImpliedVolatility(); });
    QObject::connect(style, &QComboBox::activated, this, [this] { OnStyleChange(); });
    QObject::connect(model, &QComboBox::activated, this, [this] { OnModelChange(); });
}

CGreeksCalcDlg::~CGreeksCalcDlg() = default;

QComboBox* CGreeksCalcDlg::Combo(int id) const
{
    return ControlAs<QComboBox>(id);
}

// To be called once per dialog: a second call would add the model names to their list again.
void CGreeksCalcDlg::Create()
{
    OnInitDialog();
    show(); // without activation: the opener keeps the focus
}

void CGreeksCalcDlg::OnInitDialog()
{
    // Items are found by their text, so these selections do not depend on the order in which the
    // constructor added them.
    Combo(IDC_CALL_PUT)->setCurrentIndex(Combo(IDC_CALL_PUT)->findText(m_bPut ? "Put" : "Call"));
    Combo(IDC_DAYS_IN_YEAR)->setCurrentIndex(Combo(IDC_DAYS_IN_YEAR)->findText(m_b365Days ? "365" : "253"));
    Combo(IDC_STYLE)->setCurrentIndex(Combo(IDC_STYLE)->findText(m_bAmerican ? "American" : "European"));
    QComboBox* model = Combo(IDC_MODEL);
    model->addItem("CRR", kModelTreeData);
    model->addItem("Black-Scholes", kModelBlackScholesData);
    // A model name the list does not know shows the tree, which is what the
    // calculation would use for it.
    model->setCurrentIndex(std::max(0, model->findText(QString::fromStdString(m_greeksModel))));
    DoDataExchange(false);
}

// With save, control texts go into the members; without it, members go into the controls. The
// second direction overwrites the input fields too, so typed text must be saved first or it is
// lost. Results are in the same table, so saving reads them back and a refused calculation leaves
// the earlier ones standing.
void CGreeksCalcDlg::DoDataExchange(bool save)
{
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
        if (save) {
            *text = ItemText(id);
        } else {
            SetItemText(id, *text);
        }
    }
    if (save) {
        m_bUseImpliedVolatility = IsChecked(IDC_USE_IMPLIED);
    } else {
        SetCheck(IDC_USE_IMPLIED, m_bUseImpliedVolatility);
    }
}

// The focus moves after the message box returns, so the user lands in the field that was named.
void CGreeksCalcDlg::Refuse(const std::string& text, int id)
{
    UiMessageBox(text, kMessageCaption, mb::kOk);
    if (QWidget* control = Control(id)) {
        control->setFocus();
    }
}

void CGreeksCalcDlg::OnCalculateGreeks()
{
    DoDataExchange(true);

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
    // The first blank field in table order ends the calculation, so one message is shown at a
    // time. The table refers to the members themselves, which the exchange above has just filled.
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
    // Filled in the order of the table above: 0 is the stock, 1 the strike and 2 the option price,
    // as read further down.
    double values[3] = {};
    for (size_t i = 0; i < 3; ++i) {
        PriceText price;
        price.Parse(prices[i].text);
        // The parser's own message is preferred; the general one with the field's name serves only
        // when it gave none.
        if (price.value == NO_PRICE) {
            Refuse(price.message.empty() ? std::string("Invalid Greeks Input Data: ") + prices[i].name : price.message,
                   prices[i].id);
            return;
        }
        values[i] = price.value;
    }

    // The fields hold percentages and the engine gets fractions: 5.25 becomes 0.0525.
    const double rate = std::strtod(m_strInterestRate.c_str(), nullptr) / 100;
    double sigma = std::strtod(m_strVolatility.c_str(), nullptr) / 100;
    const int days = AtoiText(m_strDays);
    // Index 1 is "Put", and index 1 of the style list "American", by the order in which the
    // constructor added them.
    const bool put = Combo(IDC_CALL_PUT)->currentIndex() == 1;
    const int model = Combo(IDC_MODEL)->currentData().toInt();
    // Black-Scholes is valued as European whatever the style list shows. The check is needed here
    // because selections made by OnInitDialog do not pass through OnModelChange.
    const bool american = Combo(IDC_STYLE)->currentIndex() == 1 && model != PricingEngine::kModelBlackScholes;
    if (model == PricingEngine::kModelBlackScholes) {
        m_bAmerican = false;
    }

    PricingEngine engine;
    engine.model = model;
    engine.impliedVolMethod = PricingEngine::kSearchBracketed;
    engine.daysInYear = Combo(IDC_DAYS_IN_YEAR)->currentText() == "253" ? 253 : 365;
    engine.interestRate = rate;
    engine.americanStyle = american;
    OptionGreeks option("Calculator");
    option.underlyingPrice = values[0];
    option.strikePrice = values[1];
    option.marketPrice = values[2];
    option.isPut = put;
    option.SetDaysToExpiration(days);

    // Found even when the box is off, since it is a result of its own, and before the Greeks,
    // since it may replace the sigma they are computed with.
    const double implied = engine.ImpliedVolatility(option);
    if (m_bUseImpliedVolatility) {
        sigma = implied;
    }
    m_strFairValue = FormatResult(engine.FairValue(option, sigma));
    m_strDelta = FormatResult(engine.Delta(option, sigma));
    m_strGamma = FormatResult(engine.Gamma(option, sigma));
    m_strVega = FormatResult(engine.Vega(option, sigma));
    m_strTheta = FormatResult(engine.Theta(option, sigma, 7));
    m_strRho = FormatResult(engine.Rho(option, sigma));
    // Back from fraction to percent for display: 0.2 shows as "20.0000".
    m_strImpliedVolatility = FormatResult(implied * 100);
    DoDataExchange(false);
}

// The exchange refreshes the flag from the box before the flag decides whether the volatility
// field is enabled. A disabled field keeps its text, which OnCalculateGreeks still requires.
void CGreeksCalcDlg::OnUseImpliedVolatility()
{
    DoDataExchange(true);
    EnableItem(IDC_VOLATILITY, !m_bUseImpliedVolatility);
}

// Choosing American moves the model to the tree, found by its data and not its caption; choosing
// European leaves the model alone.
void CGreeksCalcDlg::OnStyleChange()
{
    m_bAmerican = Combo(IDC_STYLE)->currentText() == "American";
    if (m_bAmerican) {
        QComboBox* model = Combo(IDC_MODEL);
        model->setCurrentIndex(model->findData(kModelTreeData));
    }
}

// The reverse of OnStyleChange: Black-Scholes moves the style to index 0, "European". The flag is
// cleared by hand because setCurrentIndex does not emit activated, so OnStyleChange will not run.
void CGreeksCalcDlg::OnModelChange()
{
    if (Combo(IDC_MODEL)->currentData().toInt() == kModelBlackScholesData) {
        m_bAmerican = false;
        Combo(IDC_STYLE)->setCurrentIndex(0);
    }
}

} // namespace tw
