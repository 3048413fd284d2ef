/*
 * Keeps two vectors indexed by column, the longest text and the widest fitted width, beside the
 * set of program columns. Reset sizes the vectors, so it has to run before Longer or Widened can
 * remember anything.
 */
#include "platform/ui/ColumnFit.h"

#include <algorithm>
#include <utility>

namespace tw {

void CColumnFit::Reset(int count)
{
    std::set<int> all;
    for (int c = 0; c < count; ++c) {
        all.insert(c);
    }
    Reset(count, std::move(all));
}

void CColumnFit::Reset(int count, std::set<int> program)
{
    m_program = std::move(program);
    m_longest.assign(static_cast<size_t>(std::max(count, 0)), 0);
    m_fitted.assign(static_cast<size_t>(std::max(count, 0)), 0);
}

void CColumnFit::ForgetMeasures()
{
    std::fill(m_longest.begin(), m_longest.end(), 0);
    std::fill(m_fitted.begin(), m_fitted.end(), 0);
}

void CColumnFit::UserSized(int column)
{
    m_program.erase(column);
}

bool CColumnFit::Longer(int column, size_t length)
{
    // Vectors are sized by Reset alone, so a column added later counts as out of range until the
    // next Reset.
    if (column < 0 || static_cast<size_t>(column) >= m_longest.size() || !IsProgram(column)) {
        return false;
    }
    size_t& longest = m_longest[static_cast<size_t>(column)];
    if (length <= longest) {
        return false;
    }
    longest = length;
    return true;
}

int CColumnFit::Widened(int column, int needed)
{
    // With 80 fitted before, a need of 60 returns 80, and a need of 95 returns and stores 95.
    int width = needed;
    if (column >= 0 && static_cast<size_t>(column) < m_fitted.size()) {
        int& fitted = m_fitted[static_cast<size_t>(column)];
        width = std::max(width, fitted);
        fitted = width;
    }
    return width;
}

int CColumnFit::Fitted(int column) const
{
    return column >= 0 && static_cast<size_t>(column) < m_fitted.size() ? m_fitted[static_cast<size_t>(column)] : 0;
}

} // namespace tw
