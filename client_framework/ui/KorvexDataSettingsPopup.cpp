/*
 * Shows the data settings in a small window under the ribbon or owner and carries edits between
 * its controls and a CDataSettingsModel. Create builds the model and the controls, loads the one
 * into the other and shows the window; clicks on most options save at once. Done, Revert and loss
 * of activation all end in Finish, which closes the model, reports at most one message to the
 * owner and destroys the window. The m_controls map, filled by BuildControls, is what the reading,
 * showing and enabling methods rely on.
 */
#include "client_framework/ui/KorvexDataSettingsPopup.h"

#include "platform/ui/DateTimeCtrl.h"
#include "platform/ui/NumberEdit.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

#include <algorithm>
#include <tuple>

namespace tw {

namespace {

sSystemTime FromPicker(const CDateTimeCtrl* picker)
{
    return picker->GetTime();
}

void ToPicker(CDateTimeCtrl* picker, const sSystemTime& value)
{
    picker->SetTime(value);
}

} // namespace

CKorvexDataSettingsPopup::CKorvexDataSettingsPopup(SettingsStore& store) : m_store(store)
{
    setWindowTitle("Data Settings");
    // The pop-up frees itself when destroyed, so it must be created with new.
    SetDeleteOnDestroy(true);
}

CKorvexDataSettingsPopup::~CKorvexDataSettingsPopup() = default;

QWidget* CKorvexDataSettingsPopup::Control(int id) const
{
    // An id without a control gives null; the "Begin:" and "End:" labels are placed with id 0 and
    // cannot be found here.
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

bool CKorvexDataSettingsPopup::IsControlEnabled(int id) const
{
    const QWidget* control = Control(id);
    return control != nullptr && control->isEnabled();
}

bool CKorvexDataSettingsPopup::Create(QWidget* owner, QWidget* anchor, PostFunction post)
{
    // Refuses before anything is changed or built.
    if (owner == nullptr || SettingKeys.dataType == nullptr) {
        return false;
    }
    m_owner = owner;
    m_post = std::move(post);
    m_model = std::make_unique<CDataSettingsModel>(SettingKeys, m_store);
    // Passing the flags keeps this a window of its own; setParent with the owner alone would turn
    // it into a child drawn inside the owner.
    setParent(owner, windowFlags());
    const QRect anchorRect = anchor != nullptr ? QRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size())
                                               : QRect(owner->mapToGlobal(QPoint(0, 0)), owner->size());
    // 96 dpi gives 1.0 and 144 dpi gives 1.5; an unusable dpi counts as 1.0.
    m_scale = owner->logicalDpiY() > 0 ? owner->logicalDpiY() / 96.0 : 1.0;
    BuildControls();
    // BuildControls has set the width. At scale 1.0 the third row ends at 56 + 20 = 76, within the
    // height of 78.
    resize(width(), static_cast<int>(78 * m_scale));
    // bottom() is the last pixel row inside the anchor, so one more is the first row below it: top
    // 100 and height 50 give 149, and the pop-up starts at 150.
    move(owner->mapToGlobal(QPoint(0, 0)).x() + 20, anchorRect.bottom() + 1);
    // Load starts from the values of the fresh controls, so a field it does not set keeps what its
    // control already shows.
    sDataSettingsControls controls = ReadControls();
    m_model->Load(controls);
    ShowControls(controls);
    // Comes after ShowControls because the states are worked out from what the controls show.
    UpdateControlStates();
    ShowWithoutActivation();
    raise();
    return true;
}

void CKorvexDataSettingsPopup::BuildControls()
{
    const double s = m_scale;
    QFont font("Segoe UI");
    font.setPixelSize(static_cast<int>(12 * s));
    font.setWeight(QFont::Normal);
    setFont(font);
    const QFontMetrics metrics(font);
    const int scrollWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int dateWidth = metrics.horizontalAdvance(CDateTimeCtrl::SampleText(CDateTimeCtrl::Kind::ShortDate)) +
                          scrollWidth + 8;
    const int timeWidth =
        metrics.horizontalAdvance(CDateTimeCtrl::SampleText(CDateTimeCtrl::Kind::Time)) + scrollWidth + 8;
    const int h = static_cast<int>(20 * s);
    // Row height scales but the gaps stay 4 pixels: h = 20 gives tops 8, 32 and 56, h = 30 gives
    // 8, 42 and 76.
    const int rowY[3] = {8, h + 12, 2 * h + 16};
    const int radioW = static_cast<int>(80 * s);
    const int editW = static_cast<int>(55 * s);
    const int labelW = static_cast<int>(35 * s);
    const int checkW = static_cast<int>(110 * s);
    const int buttonW = static_cast<int>(55 * s);

    // The widths are laid out for the pop-up's face; where this system
    // draws it wider, a caption keeps its whole text (a box never cuts it).
    auto fit = [&](QWidget* control, int w) {
        // The font is set first because the size hint depends on it. Only buttons and labels may
        // grow beyond w; other controls keep it.
        control->setFont(font);
        return qobject_cast<QAbstractButton*>(control) != nullptr || qobject_cast<QLabel*>(control) != nullptr
                   ? std::max(w, control->sizeHint().width())
                   : w;
    };
    // The right edge of everything placed so far, kept up to date by place.
    int x = 0;
    auto place = [&](int id, QWidget* control, int left, int row, int w) {
        control->setParent(this);
        control->setGeometry(left, rowY[row], w, h);
        if (id != 0) {
            m_controls[id] = control;
        }
        x = std::max(x, left + w);
    };
    auto column = [&](std::initializer_list<QWidget*> controls, int w) {
        // One width for the whole column, so the next column starts at a single x: captions
        // needing 74, 91 and 85 with a minimum of 80 give 91.
        int widest = w;
        for (QWidget* control : controls) {
            widest = std::max(widest, fit(control, w));
        }
        return widest;
    };
    auto* datapoints = new QRadioButton("Datapoints");
    auto* daysRadio = new QRadioButton("Days");
    auto* timeframe = new QRadioButton("Timeframe");
    const int radioCol = column({datapoints, daysRadio, timeframe}, radioW);
    const int x0 = 10;
    place(kDatapointsRadio, datapoints, x0, 0, radioCol);
    place(kDaysRadio, daysRadio, x0, 1, radioCol);
    place(kTimeframeRadio, timeframe, x0, 2, radioCol);
    const int x1 = x0 + radioCol + 4;
    for (const auto& [id, row] : {std::pair{kDatapointsEdit, 0}, std::pair{kDaysEdit, 1}}) {
        auto* edit = new CNumberEdit();
        edit->setAlignment(Qt::AlignCenter);
        edit->setFont(font);
        place(id, edit, x1, row, editW);
    }
    auto* begin = new QLabel("Begin:");
    auto* end = new QLabel("End:");
    const int labelCol = column({begin, end}, labelW);
    const int x2 = x1 + editW + 16;
    place(0, begin, x2, 0, labelCol);
    place(0, end, x2, 1, labelCol);
    const int x3 = x2 + labelCol + 2;
    for (const auto& [id, row, kind] : {std::tuple{kBeginDate, 0, CDateTimeCtrl::Kind::ShortDate},
                                        std::tuple{kEndDate, 1, CDateTimeCtrl::Kind::ShortDate}}) {
        auto* picker = new CDateTimeCtrl(kind);
        picker->setFont(font);
        place(id, picker, x3, row, dateWidth);
    }
    const int x4 = x3 + dateWidth + 3;
    for (const auto& [id, row] : {std::pair{kBeginTime, 0}, std::pair{kEndTime, 1}}) {
        auto* picker = new CDateTimeCtrl(CDateTimeCtrl::Kind::Time);
        picker->setFont(font);
        place(id, picker, x4, row, timeWidth);
    }
    const int x5 = x4 + timeWidth + 16;
    auto* filter = new QCheckBox("Filter Time");
    place(kFilterTime, filter, x5, 0, column({filter}, checkW - 25));
    // The two filter times stand side by side in the row below their check box.
    for (const auto& [id, left] : {std::pair{kFilterBegin, x5}, std::pair{kFilterEnd, x5 + timeWidth + 3}}) {
        auto* picker = new CDateTimeCtrl(CDateTimeCtrl::Kind::Time);
        picker->setFont(font);
        place(id, picker, left, 1, timeWidth);
    }
    // Read only after the filter column is placed, as either the check box or the second picker
    // may reach further right.
    const int x6 = x + 16;
    auto* extended = new QCheckBox("Extended Trades");
    auto* exchange = new QCheckBox("Exchange Format");
    auto* quotes = new QCheckBox("Quote Updates");
    const int checkCol = column({extended, exchange, quotes}, checkW);
    place(kExtendedTrades, extended, x6, 0, checkCol);
    place(kExchangeFormat, exchange, x6, 1, checkCol);
    place(kQuoteUpdates, quotes, x6, 2, checkCol);
    const int x7 = x6 + checkCol + 4;
    auto* label = new QCheckBox("Label at Beginning");
    const int labelWide = column({label}, checkW + 10);
    place(kLabelAtBeginning, label, x7, 0, labelWide);
    const int x8 = x7 + labelWide + 8;
    // Height from the top of the first row to the bottom of the third: 56 + 20 - 8 = 68 at scale
    // 1.0, so each button gets 34. With an odd span "Done" takes the extra pixel.
    const int span = rowY[2] + h - rowY[0];
    auto* revert = new QPushButton("Revert");
    auto* done = new QPushButton("Done");
    const int buttonCol = column({revert, done}, buttonW);
    // These calls register both buttons in the first row; the geometry set next replaces it with
    // one half of the span each.
    place(kRevert, revert, x8, 0, buttonCol);
    place(kDone, done, x8, 0, buttonCol);
    revert->setGeometry(x8, rowY[0], buttonCol, span / 2);
    done->setGeometry(x8, rowY[0] + span / 2, buttonCol, span - span / 2);
    resize(x8 + buttonCol + 10, height());

    // clicked is sent for user clicks but not for setChecked, so ShowControls does not trigger a
    // save. These four options also decide which other controls are enabled.
    for (int id : {kDatapointsRadio, kDaysRadio, kTimeframeRadio, kFilterTime}) {
        connect(static_cast<QAbstractButton*>(m_controls[id]), &QAbstractButton::clicked, this,
                [this] { OnOptionChanged(); });
    }
    // These boxes only save. "Quote Updates", the edits and the pickers have no handler here;
    // their values are read along with any later save and at the latest in Finish.
    for (int id : {kExtendedTrades, kExchangeFormat, kLabelAtBeginning}) {
        connect(static_cast<QAbstractButton*>(m_controls[id]), &QAbstractButton::clicked, this,
                [this] { OnDisplayOptionChanged(); });
    }
    connect(revert, &QPushButton::clicked, this, [this] { OnRevert(); });
    connect(done, &QPushButton::clicked, this, [this] { OnDone(); });
}

// Takes a snapshot of all controls, disabled ones included. The casts rely on BuildControls having
// stored the matching class under each id.
sDataSettingsControls CKorvexDataSettingsPopup::ReadControls() const
{
    auto checked = [this](int id) { return static_cast<QAbstractButton*>(Control(id))->isChecked(); };
    auto picker = [this](int id) { return FromPicker(static_cast<CDateTimeCtrl*>(Control(id))); };
    sDataSettingsControls c;
    // The first checked button wins, and kNone stands for no choice at all.
    c.range = checked(kDatapointsRadio) ? sDataSettingsControls::kDatapoints
              : checked(kDaysRadio)     ? sDataSettingsControls::kDays
              : checked(kTimeframeRadio) ? sDataSettingsControls::kTimeframe
                                         : sDataSettingsControls::kNone;
    c.datapoints = static_cast<CNumberEdit*>(Control(kDatapointsEdit))->GetWindowText();
    c.days = static_cast<CNumberEdit*>(Control(kDaysEdit))->GetWindowText();
    c.beginDate = picker(kBeginDate);
    c.beginTime = picker(kBeginTime);
    c.endDate = picker(kEndDate);
    c.endTime = picker(kEndTime);
    c.filterBegin = picker(kFilterBegin);
    c.filterEnd = picker(kFilterEnd);
    c.filterTime = checked(kFilterTime);
    c.extendedTrades = checked(kExtendedTrades);
    c.exchangeFormat = checked(kExchangeFormat);
    c.quoteUpdates = checked(kQuoteUpdates);
    c.labelAtBeginning = checked(kLabelAtBeginning);
    return c;
}

void CKorvexDataSettingsPopup::ShowControls(const sDataSettingsControls& c)
{
    auto check = [this](int id, bool on) { static_cast<QAbstractButton*>(Control(id))->setChecked(on); };
    // The three radio buttons share one parent and so exclude each other: checking one clears the
    // others. With kNone, fresh buttons all stay unchecked.
    check(kDatapointsRadio, c.range == sDataSettingsControls::kDatapoints);
    check(kDaysRadio, c.range == sDataSettingsControls::kDays);
    check(kTimeframeRadio, c.range == sDataSettingsControls::kTimeframe);
    static_cast<CNumberEdit*>(Control(kDatapointsEdit))->setText(QString::fromStdString(c.datapoints));
    static_cast<CNumberEdit*>(Control(kDaysEdit))->setText(QString::fromStdString(c.days));
    ToPicker(static_cast<CDateTimeCtrl*>(Control(kBeginDate)), c.beginDate);
    ToPicker(static_cast<CDateTimeCtrl*>(Control(kBeginTime)), c.beginTime);
    ToPicker(static_cast<CDateTimeCtrl*>(Control(kEndDate)), c.endDate);
    ToPicker(static_cast<CDateTimeCtrl*>(Control(kEndTime)), c.endTime);
    ToPicker(static_cast<CDateTimeCtrl*>(Control(kFilterBegin)), c.filterBegin);
    ToPicker(static_cast<CDateTimeCtrl*>(Control(kFilterEnd)), c.filterEnd);
    check(kFilterTime, c.filterTime);
    check(kExtendedTrades, c.extendedTrades);
    check(kExchangeFormat, c.exchangeFormat);
    check(kQuoteUpdates, c.quoteUpdates);
    check(kLabelAtBeginning, c.labelAtBeginning);
}

void CKorvexDataSettingsPopup::UpdateControlStates()
{
    // Uses the controls as they are now, so a choice takes effect here even before it is saved.
    const sDataSettingsEnables e = m_model->Enables(ReadControls());
    const std::pair<int, bool> states[] = {
        {kDatapointsEdit, e.datapointsEdit}, {kDaysEdit, e.daysEdit},
        {kBeginDate, e.datePickers},         {kEndDate, e.datePickers},
        {kBeginTime, e.timePickers},         {kEndTime, e.timePickers},
        {kDatapointsRadio, e.datapointsRadio}, {kDaysRadio, e.daysRadio},
        {kTimeframeRadio, e.timeframeRadio}, {kExtendedTrades, e.extendedTrades},
        {kQuoteUpdates, e.quoteUpdates},     {kLabelAtBeginning, e.labelAtBeginning},
        {kExchangeFormat, e.exchangeFormat}, {kFilterTime, e.filterTime},
        {kFilterBegin, e.filterPickers},     {kFilterEnd, e.filterPickers},
    };
    // Each id listed must have been built, as the pointer is used without a test.
    for (const auto& [id, enabled] : states) {
        Control(id)->setEnabled(enabled);
    }
    // Hiding the box leaves its place empty; the layout is not computed again.
    Control(kQuoteUpdates)->setVisible(e.quoteUpdatesShown);
}

// Runs after a click on a range button or "Filter Time", so the edits and pickers that belong to
// the new choice become available at once.
void CKorvexDataSettingsPopup::OnOptionChanged()
{
    m_model->Save(ReadControls());
    UpdateControlStates();
}

void CKorvexDataSettingsPopup::OnDisplayOptionChanged()
{
    m_model->Save(ReadControls());
}

// The single way out for all three ways of closing. It does nothing before Create has made the
// model, or on a second call.
void CKorvexDataSettingsPopup::Finish()
{
    if (m_finished || !m_model) {
        return;
    }
    // Set before the callback and DestroyWindow, since either can deactivate the window and lead
    // back here through OnActivate.
    m_finished = true;
    const uint32_t message = m_model->Close(ReadControls());
    // A message of 0 means there is nothing to report. The owner may have been deleted while the
    // pop-up was open, and then the callback must not run.
    if (message != 0 && !m_owner.isNull() && m_post) {
        m_post(message);
    }
    DestroyWindow();
}

void CKorvexDataSettingsPopup::OnDone()
{
    Finish();
}

void CKorvexDataSettingsPopup::OnRevert()
{
    // The controls are not loaded again after the revert, so Close still receives what they show.
    m_model->Revert();
    Finish();
}

void CKorvexDataSettingsPopup::OnActivate(bool active)
{
    // Clicking into another window therefore has the same effect as "Done".
    if (!active) {
        Finish();
    }
}

void CKorvexDataSettingsPopup::paintEvent(QPaintEvent*)
{
    // The button face, and nothing else: the controls draw themselves.
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    painter.setPen(palette().color(QPalette::Mid));
    // A one pixel outline is drawn one pixel beyond the rectangle's size, so it is shrunk to keep
    // the right and bottom lines visible: a width of 400 puts them at 0 and 399.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace tw
