/*
 * Range-checks new property values and passes changes and errors to the owning control. A refused
 * value goes to Fail and leaves the field untouched; an accepted one reaches Changed only if it
 * alters the object's state.
 */
#include "platform/ui/chart/ChartParts.h"

#include "platform/ui/chart/ChartControl.h"

#include <fmt/format.h>

#include <cmath>

namespace tw {

void CChartNode::Changed() const
{
    // A node not yet bound to a control still stores its values, just without a repaint.
    if (m_control != nullptr) {
        m_control->Invalidate();
    }
}

void CChartNode::Fail(const std::string& message) const
{
    if (m_control != nullptr) {
        m_control->ReportError(message);
    }
}

void CChartDerived::SetValue(double value)
{
    if (!std::isfinite(value)) {
        Fail(fmt::format("a value of {} refused: not a finite number", value));
        return;
    }
    // On a fresh object SetValue(0) equals m_value, yet must still end the automatic state.
    if (m_isDefault || m_value != value) {
        m_value = value;
        m_isDefault = false;
        Changed();
    }
}

void CChartLine::SetWidth(int width)
{
    if (width < 0 || width > 100) {
        Fail(fmt::format("Line.Width {} refused (0 to 100)", width));
        return;
    }
    Put(m_width, width);
}

void CChartSymbol::SetSize(int size)
{
    if (size < 0 || size > 100) {
        Fail(fmt::format("Symbol.Size {} refused (0 to 100)", size));
        return;
    }
    Put(m_size, size);
}

void CChartBorder::SetWidth(int width)
{
    if (width < 0 || width > 100) {
        Fail(fmt::format("Border.Width {} refused (0 to 100)", width));
        return;
    }
    Put(m_width, width);
}

void CChartFont::SetSize(double size)
{
    // Negating the whole range test also refuses NaN, which fails every comparison.
    if (!(size > 0 && size <= 200)) {
        Fail(fmt::format("Font.Size {} refused", size));
        return;
    }
    Put(m_size, size);
}

} // namespace tw
