// Conversions between sLogFont and Qt's fonts, for the UI stand-ins.
#pragma once

#include "platform/LogFont.h"

#include <QFont>

namespace tw {

inline QFont ToQFont(const sLogFont& font, const QFont& base = QFont())
{
    QFont result = base;
    if (!font.lfFaceName.empty()) {
        result.setFamily(QString::fromStdString(font.lfFaceName));
    }
    if (font.lfHeight < 0) {
        result.setPointSize(-font.lfHeight);
    } else if (font.lfHeight > 0) {
        result.setPixelSize(font.lfHeight);
    }
    result.setBold(font.lfWeight >= sLogFont::kBold);
    result.setItalic(font.lfItalic);
    return result;
}

inline sLogFont FromQFont(const QFont& font)
{
    sLogFont result;
    result.SetFaceName(font.family().toStdString());
    result.lfHeight = font.pointSize() > 0 ? -font.pointSize() : font.pixelSize();
    result.lfWeight = font.bold() ? sLogFont::kBold : sLogFont::kNormal;
    result.lfItalic = font.italic();
    return result;
}

} // namespace tw
