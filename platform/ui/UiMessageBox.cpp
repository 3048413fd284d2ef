#include "platform/ui/UiMessageBox.h"

#include "platform/ui/UiApplication.h"

#include <QMessageBox>
#include <QString>

#include <spdlog/spdlog.h>

namespace tw {

namespace {

QString ToQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

int DefaultMessageBoxAnswer(unsigned type)
{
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
    const int fallback = DefaultMessageBoxAnswer(type);
    if (!CUiApplication::Active()) {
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
