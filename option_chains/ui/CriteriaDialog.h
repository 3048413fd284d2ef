// CCriteriaDialog: "Options, Futures, Spreads Chain Criteria" (dialog 226),
// the modal dialog that shapes the next chain request: expiration years
// (wrapping up-down fields), all months, single months or the nearest 1 to
// 4 months, non-standard options, and the strike filter (none, a strike
// range, or counts of contracts in and out of the money). "&Save as
// Default" checks the fields and writes them to the settings store; the
// security type ("SecurityType") decides which parts can be used and which
// month letters stand for a month. A field that is no number is reported
// and keeps the dialog open with the focus on it; nothing is saved then.
// UI thread only.
#pragma once

#include "option_chains/engine/ChainCriteria.h"
#include "platform/ui/Dialog.h"

#include <array>

namespace tw {

class CUpDownCtrl;

class CCriteriaDialog : public CDialog {
public:
    static constexpr int kStartYear = 339, kStartYearSpin = 305, kStartYearLabel = 352;
    static constexpr int kEndYear = 340, kEndYearSpin = 306, kEndYearLabel = 353;
    static constexpr int kAllMonths = 325;
    static constexpr int kFirstMonth = 327; // Jan; Dec is 338
    static constexpr int kNearMonths = 324;
    static constexpr int kNumNearMonths = 356, kNumNearMonthsSpin = 355, kNumNearMonthsLabel = 357;
    static constexpr int kNonStandard = 358;
    static constexpr int kNoFilter = 341, kStrikeRange = 342, kInOutOfMoney = 343;
    static constexpr int kRangeFrom = 345, kRangeTo = 344, kInTheMoney = 346, kOutOfTheMoney = 347;

    explicit CCriteriaDialog(QWidget* parent = nullptr);
    ~CCriteriaDialog() override;

    // The year the dialog counts from (the system date's, read when it opens).
    int CurrentYear() const { return m_currentYear; }
    CUpDownCtrl& StartYearSpin() { return *m_startSpin; }
    CUpDownCtrl& EndYearSpin() { return *m_endSpin; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;
    void OnCommand(int id) override;

private:
    void LoadCriteria();
    void ApplyCriteria();
    void SaveCriteria();
    void EnableYears(bool enabled);
    void EnableNearMonths(bool enabled);
    void EnableFilterFields(bool range, bool contracts);
    MonthSet CheckedMonths() const;
    void OnAllMonths();
    void OnNearMonths();
    void OnMonth();

    sChainCriteria m_criteria;
    int m_currentYear = -1;
    bool m_displayPuts = true;
    bool m_displayCalls = true;
    CUpDownCtrl* m_startSpin = nullptr;
    CUpDownCtrl* m_endSpin = nullptr;
    CUpDownCtrl* m_nearSpin = nullptr;
};

} // namespace tw
