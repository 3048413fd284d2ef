// Conversions between sLogFont and Qt's fonts, for the UI stand-ins.
#pragma once

#include "platform/LogFont.h"

#include <QFont>
#include <QString>

#include <string>

namespace tw {

// Starts from base and replaces only the family and size that the font gives; weight and styles
// are always overwritten. Tenths of a point win over lfHeight, whose sign picks the unit: 105
// tenths give 10.5 points, a height of -12 gives 12 points, 16 gives 16 pixels, and zero in both
// keeps the size of base.
inline QFont ToQFont(const sLogFont& font, const QFont& base = QFont())
{
    QFont result = base;
    if (!font.lfFaceName.empty()) {
        result.setFamily(QString::fromStdString(font.lfFaceName));
    }
    if (font.lfPointTenths > 0) {
        result.setPointSizeF(font.lfPointTenths / 10.0);
    } else if (font.lfHeight < 0) {
        result.setPointSize(-font.lfHeight);
    } else if (font.lfHeight > 0) {
        result.setPixelSize(font.lfHeight);
    }
    // A weight outside 100 to 900 is reduced to bold or not bold, so 0 does not inherit the weight
    // of base. An intermediate weight such as 600 is passed on unchanged.
    if (font.lfWeight == sLogFont::kNormal || font.lfWeight == sLogFont::kBold || font.lfWeight < 100 ||
        font.lfWeight > 900) {
        result.setBold(font.lfWeight >= sLogFont::kBold);
    } else {
        result.setWeight(static_cast<QFont::Weight>(font.lfWeight));
    }
    result.setItalic(font.lfItalic);
    result.setUnderline(font.lfUnderline);
    result.setStrikeOut(font.lfStrikeOut);
    return result;
}

inline sLogFont FromQFont(const QFont& font)
{
    sLogFont result;
    result.SetFaceName(font.family().toStdString());
    // pointSize() is not positive for a font sized in pixels, so the pixel size is stored as a
    // positive height, the sign rule ToQFont reads back.
    result.lfHeight = font.pointSize() > 0 ? -font.pointSize() : font.pixelSize();
    // Adding 0.5 rounds to the nearest tenth: 10.5 points become 105.5 and are cut to 105. Zero
    // makes ToQFont use lfHeight instead.
    result.lfPointTenths = font.pointSizeF() > 0 ? static_cast<int>(font.pointSizeF() * 10.0 + 0.5) : 0;
    result.lfWeight = font.weight() == QFont::Normal ? sLogFont::kNormal
                      : font.weight() == QFont::Bold ? sLogFont::kBold
                                                     : static_cast<int>(font.weight());
    result.lfItalic = font.italic();
    result.lfUnderline = font.underline();
    result.lfStrikeOut = font.strikeOut();
    return result;
}

// A text meant for the "Symbol" face: its up arrow (0xAD), down arrow (0xAF)
// and bullet (0xB7) as the characters any face draws; other bytes as Latin-1.
inline QString SymbolFaceText(const std::string& text)
{
    QString out;
    for (const char c : text) {
        // Without the cast, a platform with signed char would see these bytes as negative numbers
        // and match no case.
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
