// The look of each trend-line kind (TrendKinds.h): colour, line width and
// whether the line runs on to the last shown point ("Extendable").
// CTrendLooks holds the look of every kind as the settings give it; the chart
// view reads it when it is made and after the settings sheet changed it, and
// the sheet's page reads and writes the same struct. The settings are the
// chart settings table's trend families.
//
// No Qt; reads and writes go through the process's settings store (UI
// thread only).
#pragma once

#include "charts/studies/TrendKinds.h"
#include "platform/ColorRef.h"

#include <array>
#include <string>

namespace tw::charts {

struct sTrendLook {
    COLORREF color = 0;
    int width = 1;
    bool extendable = true;
};

class CTrendLooks {
public:
    // The registry names of a kind's settings (the table's).
    static std::string ColorKey(int kind);
    static std::string WidthKey(int kind);
    static std::string ExtendableKey(int kind);

    // Every kind from the settings; a width below 1 reads as 1.
    void Load();
    // Every kind to the settings.
    void Store() const;

    sTrendLook& operator[](int kind) { return m_looks[Index(kind)]; }
    const sTrendLook& operator[](int kind) const { return m_looks[Index(kind)]; }

private:
    static size_t Index(int kind);
    std::array<sTrendLook, kTrendKindCount> m_looks{};
};

} // namespace tw::charts
