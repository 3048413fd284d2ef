// Message boxes. With a face (CUiApplication active) the box is shown
// modally, its buttons and icon picked by the type bits below; the answer is
// the button pressed. Without one nothing waits for a user who is not there:
// the text is logged and the box takes its default answer at once (the
// first button's, as a box with no default button chosen would). The same
// holds for a program drawing headless (CUiApplication::Mode::Headless).
//
// The recording switch (tests): while a record file is set, by
// SetMessageBoxRecordFile or the environment variable
// TIDEWELL_MESSAGEBOX_RECORD (which child programs inherit), every box is
// appended to that file as one record and answered with its default at
// once, also with a display. A record is one line: the caption, a tab and
// the text, with backslash, tab, CR and LF written as \\, \t, \r and \n.
// A test that needs another answer than the default queues it: while the
// switch is on, the next boxes take the queued answers in order (each is
// recorded as usual), then the default again.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw {

// Type bits and answers with the values callers already use.
namespace mb {
constexpr unsigned kOk = 0x0000;
constexpr unsigned kOkCancel = 0x0001;
constexpr unsigned kYesNoCancel = 0x0003;
constexpr unsigned kYesNo = 0x0004;
constexpr unsigned kIconError = 0x0010;
constexpr unsigned kIconQuestion = 0x0020;
constexpr unsigned kIconWarning = 0x0030;
constexpr unsigned kIconInformation = 0x0040;
constexpr int kAnswerOk = 1;
constexpr int kAnswerCancel = 2;
constexpr int kAnswerYes = 6;
constexpr int kAnswerNo = 7;
} // namespace mb

// The answer a box of this type gives when nobody can answer it.
int DefaultMessageBoxAnswer(unsigned type);

// Sets (or with an empty path, clears) the record file of this process; it
// takes precedence over the environment variable.
void SetMessageBoxRecordFile(const std::string& path);
// The record file in use: the one set, else the environment's; empty: none.
std::string MessageBoxRecordFile();
// Queues the answer of the next recorded box (mb::kAnswerYes, ...); the
// queue empties when the record file is set or cleared.
void QueueMessageBoxAnswer(int answer);
// The boxes recorded in a file, in order, as (caption, text).
std::vector<std::pair<std::string, std::string>> ReadMessageBoxRecord(const std::string& path);

// Appends a record as a box would, when the switch is on; false when off.
// Other modal windows answered by the switch (the common dialogs) use it.
bool RecordMessageBox(std::string_view text, std::string_view caption);

// Shows the box (or logs it) and returns the answer. UI thread only.
int UiMessageBox(std::string_view text, std::string_view caption, unsigned type = mb::kOk);

} // namespace tw
