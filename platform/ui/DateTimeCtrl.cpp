/*
 * A date and time edit set up as one of two pickers: the constructor picks the display format and
 * gives the unused half a fixed value, and SetTime and GetTime convert between the widget's value
 * and sSystemTime.
 */
#include "platform/ui/DateTimeCtrl.h"

namespace tw {

CDateTimeCtrl::CDateTimeCtrl(Kind kind, QWidget* parent) : QDateTimeEdit(parent), m_kind(kind)
{
    const QDateTime now = QDateTime::currentDateTime();
    if (kind == Kind::ShortDate) {
        setDisplayFormat("M/d/yyyy");
        setCalendarPopup(true);
        setDateTime(QDateTime(now.date(), QTime(0, 0, 0)));
    } else {
        setDisplayFormat("h:mm:ss AP");
        // The current time is cut to whole seconds, the finest unit shown.
        setDateTime(QDateTime(QDate(1899, 12, 30), QTime(now.time().hour(), now.time().minute(), now.time().second())));
    }
}

CDateTimeCtrl::~CDateTimeCtrl() = default;

bool CDateTimeCtrl::SetTime(const sSystemTime& time)
{
    const QDate date(time.year, time.month, time.day);
    const QTime clock(time.hour, time.minute, time.second);
    // Calendar rules apply, so February 30 or hour 24 is refused before the widget is touched.
    if (!date.isValid() || !clock.isValid()) {
        return false;
    }
    setDateTime(QDateTime(date, clock));
    return true;
}

sSystemTime CDateTimeCtrl::GetTime() const
{
    const QDateTime value = dateTime();
    return {value.date().year(),   value.date().month(),  value.date().day(),
            value.time().hour(),   value.time().minute(), value.time().second()};
}

const char* CDateTimeCtrl::SampleText(Kind kind)
{
    return kind == Kind::ShortDate ? "12/30/2026" : "12:30:00 PM";
}

} // namespace tw
