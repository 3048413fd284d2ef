// CDateTimeCtrl: a date picker (short date, "12/30/2026") or a time picker
// ("12:30:00 PM"). The value is a sSystemTime of local calendar fields; a
// date picker keeps 00:00:00, a time picker the date 1899-12-30, as the
// programs read one half only. A new picker shows the current date and
// time. UI thread only.
#pragma once

#include "platform/SystemTime.h"

#include <QDateTimeEdit>

namespace tw {

class CDateTimeCtrl : public QDateTimeEdit {
public:
    enum class Kind { ShortDate, Time };

    explicit CDateTimeCtrl(Kind kind, QWidget* parent = nullptr);
    ~CDateTimeCtrl() override;

    Kind GetKind() const { return m_kind; }
    // False (nothing changes) for fields that make no valid date or time.
    bool SetTime(const sSystemTime& time);
    sSystemTime GetTime() const;
    // The display format's sample width text ("12/30/2026" or "12:30:00 PM").
    static const char* SampleText(Kind kind);

private:
    Kind m_kind;
};

} // namespace tw
