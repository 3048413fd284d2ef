/*
 * Answers a message box in one of three ways, tried in this order: recorded to a file, logged when
 * no display can show it, or shown modally through Qt. Recording comes first so that it also works
 * where a display exists, and it takes queued answers before the default. The record path and the
 * answer queue are shared state behind one mutex, which is never held while a box is on screen.
 * Records are written and read back by a matching pair of escape functions.
 */
#include "platform/ui/UiMessageBox.h"

#include "platform/Registry.h"
#include "platform/UserFile.h"
#include "platform/ui/UiApplication.h"

#include <QMessageBox>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>

#include <spdlog/spdlog.h>

#include <sstream>

namespace tw {

namespace {

// The length is passed along because a string_view need not end in a null character.
QString ToQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Guards the two variables below and also the append to the record file. It is not recursive, so
// code holding it must not call MessageBoxRecordFile, which locks it too.
std::mutex g_recordMutex;
std::optional<std::string> g_recordFile; // set by SetMessageBoxRecordFile
std::deque<int> g_queuedAnswers;          // answers of the next recorded boxes

// Leaves no raw tab or line break in a field, so that a record stays one line and its only raw tab
// separates caption from text.
void AppendEscaped(std::string& out, std::string_view text)
{
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
        }
    }
}

// Reverses AppendEscaped in one pass from left to right, so an escaped backslash followed by the
// letter n gives a backslash and an n, not a line feed. An unknown escape yields its second
// character, which also covers the doubled backslash; a single backslash at the very end is kept.
std::string Unescape(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[++i]) {
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case 'n':
            out += '\n';
            break;
        default:
            out += text[i];
        }
    }
    return out;
}

// Appends the box to the record file; false when no file is set.
bool RecordBox(std::string_view text, std::string_view caption)
{
    // Fetched before the lock below is taken, since this call locks the same mutex.
    const std::string path = MessageBoxRecordFile();
    if (path.empty()) {
        return false;
    }
    std::string line;
    AppendEscaped(line, caption);
    line += '\t';
    AppendEscaped(line, text);
    line += '\n';
    // One write per record in append mode, so boxes of several programs
    // sharing one file do not mix.
    std::lock_guard lock(g_recordMutex);
    std::string why;
    // A failed write is only logged and the result stays true: recording is switched on, so the
    // caller must still answer at once instead of opening a box.
    if (!WriteUserFile(path, line, true, why)) {
        spdlog::warn("Message box record file {} cannot be written: {}", path, why);
    }
    return true;
}

} // namespace

void SetMessageBoxRecordFile(const std::string& path)
{
    std::lock_guard lock(g_recordMutex);
    // Dropped on every change, so answers left over from one recording cannot reach boxes of the
    // next.
    g_queuedAnswers.clear();
    if (path.empty()) {
        g_recordFile.reset();
    } else {
        g_recordFile = path;
    }
}

std::string MessageBoxRecordFile()
{
    {
        std::lock_guard lock(g_recordMutex);
        if (g_recordFile) {
            return *g_recordFile;
        }
    }
    // Reached only when this process has set no file of its own. Clearing the file with an empty
    // path therefore falls back to the variable and does not turn recording off while the variable
    // names a file.
    const char* env = std::getenv("TIDEWELL_MESSAGEBOX_RECORD");
    return env ? std::string(env) : std::string();
}

std::vector<std::pair<std::string, std::string>> ReadMessageBoxRecord(const std::string& path)
{
    std::vector<std::pair<std::string, std::string>> boxes;
    std::string text;
    std::string why;
    constexpr size_t kMaxRecordBytes = 16u << 20;
    // A file that cannot be read gives an empty list, the same result as a file without records.
    if (!ReadUserFile(path, kMaxRecordBytes, text, why)) {
        return boxes;
    }
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // The first raw tab is the separator, because tabs inside the fields were escaped. Lines
        // without one are skipped.
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) {
            continue;
        }
        boxes.emplace_back(Unescape(std::string_view(line).substr(0, tab)),
                           Unescape(std::string_view(line).substr(tab + 1)));
    }
    return boxes;
}

void QueueMessageBoxAnswer(int answer)
{
    std::lock_guard lock(g_recordMutex);
    g_queuedAnswers.push_back(answer);
}

bool RecordMessageBox(std::string_view text, std::string_view caption)
{
    return RecordBox(text, caption);
}

int DefaultMessageBoxAnswer(unsigned type)
{
    // The low four bits choose the buttons and the next four the icon. A warning with Yes and No
    // is 0x34: masked with 0x0F it gives 4, kYesNo, so the answer is Yes. OK/Cancel falls to the
    // default branch and gives OK.
    switch (type & 0x0F) {
    case mb::kYesNo:
    case mb::kYesNoCancel:
        return mb::kAnswerYes;
    default:
        return mb::kAnswerOk;
    }
}

int UiMessageBox(std::string_view text, std::string_view caption, unsigned type)
{
    // The user may take a while to answer: a save in progress must not hold
    // the settings store locked meanwhile.
    CRegSave::Pause pause;
    const int fallback = DefaultMessageBoxAnswer(type);
    if (RecordBox(text, caption)) {
        int answer = fallback;
        {
            std::lock_guard lock(g_recordMutex);
            // Only a recorded box consumes a queued answer. The answer is returned as queued,
            // without being compared with the buttons of the type.
            if (!g_queuedAnswers.empty()) {
                answer = g_queuedAnswers.front();
                g_queuedAnswers.pop_front();
            }
        }
        spdlog::info("Message box '{}' recorded, answered {}: {}", caption, answer, text);
        return answer;
    }
    // Headless mode does have a Qt application, so Active() alone would let exec() wait for a user
    // who cannot see the box.
    if (!CUiApplication::Active() || CUiApplication::Headless()) {
        spdlog::info("Message box '{}' not shown (no display), answered {}: {}", caption, fallback, text);
        return fallback;
    }
    QMessageBox box;
    box.setWindowTitle(ToQString(caption));
    box.setText(ToQString(text));
    switch (type & 0xF0) {
    case mb::kIconError:
        box.setIcon(QMessageBox::Critical);
        break;
    case mb::kIconQuestion:
        box.setIcon(QMessageBox::Question);
        break;
    case mb::kIconWarning:
        box.setIcon(QMessageBox::Warning);
        break;
    case mb::kIconInformation:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    switch (type & 0x0F) {
    case mb::kOkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        break;
    case mb::kYesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        break;
    case mb::kYesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Yes);
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
    // exec() returns Qt's own button values, which differ from the mb answers callers compare
    // with, hence the translation.
    switch (box.exec()) {
    case QMessageBox::Cancel:
        return mb::kAnswerCancel;
    case QMessageBox::Yes:
        return mb::kAnswerYes;
    case QMessageBox::No:
        return mb::kAnswerNo;
    case QMessageBox::Ok:
        return mb::kAnswerOk;
    default:
        // Closed by the window's close box: the box's cancel answer.
        switch (type & 0x0F) {
        case mb::kOk:
            return mb::kAnswerOk;
        case mb::kYesNo:
            return mb::kAnswerNo;
        default:
            return mb::kAnswerCancel;
        }
    }
}

} // namespace tw
