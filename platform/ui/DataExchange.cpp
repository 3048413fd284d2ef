/*
 * Each DDX function moves one value between a control and a variable, in the direction the
 * CDataExchange was built with, and the DDV functions check a value just read. All share the
 * exchange's state: Begin notes the control in hand, and Fail stores the message together with
 * that control. A DDV call must therefore follow the DDX call of its own control directly. Once a
 * failure is stored, later calls do nothing, so variables after it keep their old values.
 */
#include "platform/ui/DataExchange.h"

#include "platform/ui/UiDialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QListWidget>

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>

namespace tw {

void CDataExchange::Fail(const std::string& message)
{
    if (!m_failed) {
        m_failed = true;
        m_message = message;
        m_failedId = m_lastId;
    }
}

namespace {

// False when an earlier exchange failed: the rest is skipped.
bool Begin(CDataExchange& dx, int id)
{
    if (dx.Failed()) {
        return false;
    }
    dx.SetLastControl(id);
    return true;
}

// Strips spaces and tabs only: " 42 " gives first 1 and last 2, so two characters from 1, "42".
// Blank text gives an empty string, which the number readers reject.
std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

void DDX_Text(CDataExchange& dx, int id, std::string& value)
{
    if (!Begin(dx, id)) {
        return;
    }
    if (dx.Saving()) {
        value = dx.Dialog().ItemText(id);
    } else {
        dx.Dialog().SetItemText(id, value);
    }
}

void DDX_Text(CDataExchange& dx, int id, int& value)
{
    if (!Begin(dx, id)) {
        return;
    }
    if (!dx.Saving()) {
        dx.Dialog().SetItemText(id, std::to_string(value));
        return;
    }
    const std::string text = Trimmed(dx.Dialog().ItemText(id));
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    // Empty text needs its own test, as strtol then leaves end on the terminator, just as after a
    // full parse. "12abc" stops at the a and fails. Where long has 64 bits, 3000000000 raises no
    // ERANGE and is caught by the INT32_MAX comparison; where it has 32 bits, ERANGE catches it.
    if (text.empty() || *end != '\0' || errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX) {
        dx.Fail("Please enter an integer.");
        return;
    }
    value = static_cast<int>(parsed);
}

void DDX_Text(CDataExchange& dx, int id, double& value)
{
    if (!Begin(dx, id)) {
        return;
    }
    if (!dx.Saving()) {
        // The shortest text that reads back as the same double, so 0.1 shows as "0.1".
        dx.Dialog().SetItemText(id, fmt::format("{}", value));
        return;
    }
    const std::string text = Trimmed(dx.Dialog().ItemText(id));
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0') {
        dx.Fail("Please enter a number.");
        return;
    }
    value = parsed;
}

void DDX_Check(CDataExchange& dx, int id, int& value)
{
    if (!Begin(dx, id)) {
        return;
    }
    if (dx.Saving()) {
        value = dx.Dialog().IsChecked(id) ? 1 : 0;
    } else {
        dx.Dialog().SetCheck(id, value != 0);
    }
}

void DDX_Radio(CDataExchange& dx, std::initializer_list<int> ids, int& value)
{
    // The size test comes first because an empty list has no first id to read. A failed check
    // after this call is reported on the first radio of the group.
    if (ids.size() == 0 || !Begin(dx, *ids.begin())) {
        return;
    }
    int index = 0;
    if (dx.Saving()) {
        value = -1;
        for (int id : ids) {
            if (dx.Dialog().IsChecked(id)) {
                value = index;
                break;
            }
            ++index;
        }
        return;
    }
    for (int id : ids) {
        // With three ids and value 1 the calls pass false, true, false; -1 matches none.
        dx.Dialog().SetCheck(id, index++ == value);
    }
}

void DDX_CBIndex(CDataExchange& dx, int id, int& value)
{
    if (!Begin(dx, id)) {
        return;
    }
    QWidget* control = dx.Dialog().Control(id);
    if (auto* combo = dynamic_cast<QComboBox*>(control)) {
        if (dx.Saving()) {
            value = combo->currentIndex();
        } else {
            // A value outside the items clears the selection: with 3 items, 5 becomes -1.
            combo->setCurrentIndex(value >= -1 && value < combo->count() ? value : -1);
        }
    } else if (auto* list = dynamic_cast<QListWidget*>(control)) {
        if (dx.Saving()) {
            value = list->currentRow();
        } else {
            list->setCurrentRow(value);
        }
    }
}

void DDX_DateTimeCtrl(CDataExchange& dx, int id, sSystemTime& value)
{
    if (!Begin(dx, id)) {
        return;
    }
    auto* picker = dx.Dialog().ControlAs<CDateTimeCtrl>(id);
    if (picker == nullptr) {
        return;
    }
    if (dx.Saving()) {
        value = picker->GetTime();
    } else {
        picker->SetTime(value);
    }
}

void DDV_MinMaxInt(CDataExchange& dx, int value, int minimum, int maximum)
{
    if (dx.Saving() && !dx.Failed() && (value < minimum || value > maximum)) {
        dx.Fail(fmt::format("Please enter an integer between {} and {}.", minimum, maximum));
    }
}

void DDV_MinMaxDouble(CDataExchange& dx, double value, double minimum, double maximum)
{
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too. Both limits themselves are accepted.
    if (dx.Saving() && !dx.Failed() && !(value >= minimum && value <= maximum)) {
        dx.Fail(fmt::format("Please enter a number between {} and {}.", minimum, maximum));
    }
}

void DDV_MaxChars(CDataExchange& dx, const std::string& value, int count)
{
    if (dx.Saving() && !dx.Failed() && static_cast<int>(value.size()) > count) {
        dx.Fail(fmt::format("Please enter no more than {} characters.", count));
    }
}

} // namespace tw
