// Conversions between sLogFont and Qt's fonts, for the UI stand-ins.
#pragma once

#include "platform/LogFont.h"

#include <QFont>
#include <QString>

#include <string>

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

// A text meant for the "Symbol" face: its up arrow (0xAD), down arrow (0xAF)
// and bullet (0xB7) as the characters any face draws; other bytes as Latin-1.
inline QString SymbolFaceText(const std::string& text)
{
    QString out;
    for (const char c : text) {
        switch (static_cast<unsigned char>(c)) {
        case 0xAD: out += QChar(0x2191); break;
        case 0xAF: out += QChar(0x2193); break;
        case 0xB7: out += QChar(0x2022); break;
        default: out += QChar::fromLatin1(c); break;
        }
    }
    return out;
}

} // namespace tw
