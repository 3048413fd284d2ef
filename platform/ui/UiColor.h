// Conversions between COLORREF and Qt's colours, for the UI stand-ins.
#pragma once

#include "platform/ColorRef.h"

#include <QColor>

namespace tw {

inline QColor ToQColor(COLORREF colour)
{
    return QColor(static_cast<int>(GetRValue(colour)), static_cast<int>(GetGValue(colour)),
                  static_cast<int>(GetBValue(colour)));
}

inline COLORREF FromQColor(const QColor& colour)
{
    return RGB(static_cast<unsigned>(colour.red()), static_cast<unsigned>(colour.green()),
               static_cast<unsigned>(colour.blue()));
}

} // namespace tw
