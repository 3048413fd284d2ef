/*
 * Builds a settings page of colour swatches and keeps each swatch in step with the COLORREF it
 * edits. The constructor makes the controls, registers them under their ids and connects the
 * clicks; OnInitDialog then fills the swatches from the stored values. Value is the one mapping
 * from a control id to a stored colour. For the two indicator ids it also depends on m_nIndicator,
 * so that index has to be up to date before Value is called for them.
 */
#include "charts/app/ui/ColorPage.h"

#include "charts/app/ui/ButtonForColor.h"
#include "charts/app/ui/SettingPageTools.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/DataExchange.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace tw::charts {

namespace {

// The study types 0 to 9 by their short names.
const char* const kIndicatorNames[] = {"RSI", "Momentum", "ROC",        "OBV",              "MACD",
                                       "STO", "Volume",   "Money Flow", "Money Flow Index", "ADX"};

} // namespace

CColorPage::CColorPage() : CPropertyPage("Colors")
{
    auto* layout = new QVBoxLayout(this);
    // The click handler copies id because it runs long after this call has returned.
    const auto addRow = [this](QFormLayout* form, const char* label, int id, QWidget* parent) {
        auto* button = new CButtonForColor(parent);
        button->setObjectName(QString("color%1").arg(id));
        SetControl(id, button);
        auto* text = new QLabel(label, parent);
        text->setBuddy(button);
        form->addRow(text, button);
        connect(button, &QPushButton::clicked, this, [this, id] { OnColorButton(id); });
    };

    auto* general = new QGroupBox("General colors...", this);
    auto* generalForm = new QFormLayout(general);
    addRow(generalForm, "&Background:", kBackground, general);
    addRow(generalForm, "&Grid:", kGrid, general);

    auto* price = new QGroupBox("Price colors...", this);
    auto* priceForm = new QFormLayout(price);
    addRow(priceForm, "&Label:", kPriceLabel, price);
    addRow(priceForm, "&Data:", kPriceData, price);
    addRow(priceForm, "Candle &up:", kCandleUp, price);
    addRow(priceForm, "Candle do&wn:", kCandleDown, price);
    addRow(priceForm, "Price Bar:", kPriceBar, price);

    auto* studies = new QGroupBox("Lower Studies colors...", this);
    auto* studiesForm = new QFormLayout(studies);
    m_indicator = new CComboBox(CComboBox::kDropDownList, studies);
    for (const char* name : kIndicatorNames) {
        m_indicator->AddString(name);
    }
    SetControl(kIndicatorCombo, m_indicator);
    studiesForm->addRow(new QLabel("Indicator:", studies), m_indicator);
    addRow(studiesForm, "&Label:", kIndicatorLabel, studies);
    addRow(studiesForm, "&Data:", kIndicatorData, studies);
    m_indicator->SetSelChangeHandler([this](int) { OnIndicatorChange(); });

    auto* top = new QHBoxLayout();
    top->addWidget(general);
    top->addWidget(price);
    layout->addLayout(top);
    layout->addWidget(studies);
    layout->addStretch();
}

CColorPage::~CColorPage() = default;

CButtonForColor* CColorPage::Button(int id) const { return ControlAs<CButtonForColor>(id); }

void CColorPage::DoDataExchange(CDataExchange& dx) { DDX_CBIndex(dx, kIndicatorCombo, m_nIndicator); }

COLORREF* CColorPage::Value(int id)
{
    // The clamp keeps the index within 0 to kStudyTypes - 1, so a combo with no selection (-1)
    // reads study 0.
    const size_t study = static_cast<size_t>(std::clamp(m_nIndicator, 0, kStudyTypes - 1));
    switch (id) {
    case kBackground:
        return &m_background;
    case kGrid:
        return &m_grid;
    case kPriceData:
        return &m_priceData;
    case kPriceLabel:
        return &m_priceLabel;
    case kCandleUp:
        return &m_candleUp;
    case kCandleDown:
        return &m_candleDown;
    case kPriceBar:
        return &m_priceBar;
    case kIndicatorData:
        return &m_studyData[study];
    case kIndicatorLabel:
        return &m_studyLabel[study];
    default:
        return nullptr;
    }
}

bool CColorPage::OnInitDialog()
{
    m_nIndicator = 0;
    // Each id listed here has a case in Value, so the dereference never meets its null default. A
    // new swatch needs both.
    for (int id : {kBackground, kGrid, kPriceData, kPriceLabel, kCandleUp, kCandleDown, kPriceBar, kIndicatorData,
                   kIndicatorLabel}) {
        Button(id)->SetColor(*Value(id));
    }
    {
        // Signals are blocked while the index is put into the combo, so loading the page does not
        // pass for a user's choice. The swatches already show study 0.
        const QSignalBlocker quiet(m_indicator);
        UpdateData(false);
    }
    m_nBitsPerPixel = ScreenBitsPerPixel();
    return true;
}

void CColorPage::OnColorButton(int id)
{
    if (id == kIndicatorData || id == kIndicatorLabel) {
        m_nIndicator = std::max(m_indicator->GetCurSel(), 0);
    }
    COLORREF* value = Value(id);
    // The null test comes first, so an id without a value never reaches the dereference.
    if (value == nullptr || !ChooseSettingsColor(*value, this)) {
        return;
    }
    Button(id)->SetColor(*value);
    update();
}

void CColorPage::OnIndicatorChange()
{
    // GetCurSel may give -1, which becomes study 0. Picking "MACD", entry 4, makes the two
    // swatches show m_studyData[4] and m_studyLabel[4].
    m_nIndicator = std::max(m_indicator->GetCurSel(), 0);
    for (int id : {kIndicatorData, kIndicatorLabel}) {
        Button(id)->SetColor(*Value(id));
    }
}

} // namespace tw::charts
