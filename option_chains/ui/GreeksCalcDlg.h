// CGreeksCalcDlg: the "Greeks Calculator", where the user values one option
// from inputs typed freely: fair value, delta, gamma, theta (per 7 days),
// vega, rho and the implied volatility, by the pricing engine with the
// chosen model and the bracketed implied-volatility search.
//
// The opener fills the public texts and the put, 365-days and American
// flags, then calls Create(false): the lists are selected from the flags and
// the model name, and the window is shown without taking the activation.
// Modeless, without a parent: it deletes itself once closed, and several may
// be open at once. UI thread only.
//
// Inputs are checked in a fixed order; the first that fails is named in a
// message box and gets the focus, and nothing is computed.
#pragma once

#include "platform/ui/Dialog.h"

#include <string>

namespace tw {

class CComboBox;

class CGreeksCalcDlg : public CDialog {
public:
    enum : int {
        IDD = 211,
        IDC_DAYS_IN_YEAR = 265,
        IDC_STYLE = 1025,
        IDC_CALL_PUT = 1021,
        IDC_MODEL = 1023,
        IDC_USE_IMPLIED = 41004,
        IDC_VOLATILITY = 1010,
        IDC_STOCK_PRICE = 1005,
        IDC_STRIKE_PRICE = 1008,
        IDC_INTEREST_RATE = 250,
        IDC_DAYS = 1011,
        IDC_OPTION_PRICE = 1022,
        IDC_CALCULATE = 1013,
        IDC_FAIR_VALUE = 1020,
        IDC_DELTA = 1012,
        IDC_GAMMA = 1016,
        IDC_THETA = 1017,
        IDC_VEGA = 1018,
        IDC_RHO = 1019,
        IDC_IMPLIED_VOLATILITY = 266,
    };
    // greeksModel: the model list's entry to select ("CRR" or
    // "Black-Scholes", the program's "GreeksModel" setting).
    explicit CGreeksCalcDlg(std::string greeksModel);
    ~CGreeksCalcDlg() override;

    void OnCalculateGreeks();
    void OnUseImpliedVolatility();
    void OnStyleChange();
    void OnModelChange();

    // Texts of the edits and the result statics.
    std::string m_strVolatility;
    std::string m_strStockPrice;
    std::string m_strStrikePrice;
    std::string m_strInterestRate;
    std::string m_strDays;
    std::string m_strOptionPrice;
    std::string m_strFairValue = "xxx";
    std::string m_strDelta = "xxx";
    std::string m_strGamma = "xxx";
    std::string m_strTheta = "xxx";
    std::string m_strVega = "xxx";
    std::string m_strRho = "xxx";
    std::string m_strImpliedVolatility = "xxx";
    bool m_bPut = false;
    bool m_b365Days = true;
    bool m_bAmerican = true;
    bool m_bUseImpliedVolatility = false;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    void OnCommand(int id) override;

private:
    // Shows text in a message box and moves the focus to control id.
    void Refuse(const std::string& text, int id);
    CComboBox* Combo(int id) const;

    std::string m_greeksModel;
};

} // namespace tw
