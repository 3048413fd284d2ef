// CKorvexDataSettingsPopup: the "Data Settings" pop-up of the programs that
// request history. It opens just under the owner's ribbon without taking
// the activation, edits the owner's settings directly (CDataSettingsModel:
// the element of the current data type of each list) and closes when it
// loses the activation, on "Done" or on "Revert". Closing tells the owner
// what changed through the post function: DataSettingsChangedMessage
// (1534) when the request changed, DisplaySettingsChangedMessage (1535)
// when only the display did, nothing when nothing changed or after
// "Revert" (which restores every value of the opening).
//
// The pop-up owns itself: the owner makes it with new, and it deletes
// itself after closing. A message is posted only while the owner still
// exists. UI thread only.
#pragma once

#include "client_framework/DataSettingsModel.h"
#include "platform/ui/PopupWnd.h"

#include <QPointer>

#include <functional>
#include <map>
#include <memory>

class QAbstractButton;

namespace tw {

class CDateTimeCtrl;
class CNumberEdit;
class SettingsStore;

class CKorvexDataSettingsPopup : public CPopupWnd {
public:
    enum ControlId {
        kDatapointsRadio = 4003,
        kDaysRadio = 4004,
        kTimeframeRadio = 4005,
        kDatapointsEdit = 4006,
        kDaysEdit = 4007,
        kFilterTime = 4008,
        kExtendedTrades = 4009,
        kExchangeFormat = 4010,
        kLabelAtBeginning = 4011,
        kRevert = 4012,
        kBeginDate = 4013,
        kBeginTime = 4014,
        kEndDate = 4015,
        kEndTime = 4016,
        kFilterBegin = 4017,
        kFilterEnd = 4018,
        kQuoteUpdates = 4019,
        kDone = 4020,
    };
    using PostFunction = std::function<void(uint32_t message)>;

    explicit CKorvexDataSettingsPopup(SettingsStore& store);
    ~CKorvexDataSettingsPopup() override;

    sDataSettingsKeys SettingKeys;

    // Builds the window under anchor (the owner's ribbon; the owner itself
    // when null), fills it from the settings and shows it. False without a
    // data type key or an owner.
    bool Create(QWidget* owner, QWidget* anchor, PostFunction post);

    QWidget* Control(int id) const;
    bool IsControlEnabled(int id) const;
    // The buttons' and boxes' handlers, as a click runs them.
    void OnOptionChanged();
    void OnDisplayOptionChanged();
    void OnDone();
    void OnRevert();
    double Scale() const { return m_scale; }

protected:
    void OnActivate(bool active) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void BuildControls();
    sDataSettingsControls ReadControls() const;
    void ShowControls(const sDataSettingsControls& controls);
    void UpdateControlStates();
    void Finish();

    SettingsStore& m_store;
    std::unique_ptr<CDataSettingsModel> m_model;
    QPointer<QWidget> m_owner;
    PostFunction m_post;
    std::map<int, QWidget*> m_controls;
    double m_scale = 1.0;
    bool m_finished = false;
};

} // namespace tw
