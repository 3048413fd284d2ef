/*
 * Writes go to the process's own text as well as to an active desktop clipboard, while reads take
 * just one of the two, chosen by whether the application is active.
 */
#include "platform/ui/Clipboard.h"

#include "platform/ui/UiApplication.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tw {

namespace {

std::string& LocalText()
{
    static std::string text;
    return text;
}

} // namespace

void SetClipboardText(const std::string& text)
{
    if (CUiApplication::Active()) {
        QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    }
    LocalText() = text;
}

std::string GetClipboardText()
{
    if (CUiApplication::Active()) {
        return QGuiApplication::clipboard()->text().toStdString();
    }
    return LocalText();
}

} // namespace tw
