// CChartArchive: the chart control's saved state as text, one visit of the
// whole object tree that writes or reads, so the two directions cannot
// drift apart. The text starts with "TWCHART 1"; numbers are written in
// their shortest exact form, texts as "<length>:<bytes>". Reading checks
// every count against the control's limits and stops at the first token
// that does not fit; the caller then keeps its old chart.
//
// Only CChartControl's Save and Load use it.
#pragma once

#include "platform/ui/chart/ChartControl.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tw {

class CChartArchive {
public:
    static std::string Write(const CChartControl& control);
    // Fills state (bound to control) from text; false when it does not read.
    static bool Read(std::string_view text, CChartControl& control, CChartControl::sState& state);

private:
    explicit CChartArchive(bool reading) : m_reading(reading) {}

    void Visit(CChartControl::sState& state);
    void Visit(CChartInterior& interior);
    void Visit(CChartDerived& derived);
    void Visit(CChartLine& line);
    void Visit(CChartStyle& style);
    void Visit(CChartBorder& border);
    void Visit(CChartFont& font);
    void Visit(CChartAxis& axis);
    void Visit(CChartArea& area);
    void Visit(CChartGroup& group);
    void Visit(CChartLabel& label);
    bool Count(int& count, int limit);

    void Value(int& value);
    void Value(uint32_t& value);
    void Value(bool& value);
    void Value(double& value);
    void Value(std::string& value);
    template <class T>
    void Number(T& value);
    std::string_view Token();

    bool m_reading;
    bool m_ok = true;
    std::string m_out;
    std::string_view m_in;
    CChartControl* m_control = nullptr;
};

} // namespace tw
