// CMarketClock: the market's time as the vendor's timestamp lines tell it,
// for a port's clients ("S,TIME" answers with the last line) and the
// once-a-second status (the time as numbers). It keeps the last line as it
// came and, for a line long enough to hold one ("T,YYYYMMDD HH:MM:SS"), the
// time read from it; digits that are missing read as 0.
//
// UI thread only, like its manager; no locks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tw {

class CMarketClock {
public:
    // Takes a timestamp line (without its line end).
    void Take(std::string_view line)
    {
        m_lastLine = line;
        if (line.size() > 18) {
            m_time[0] = Number(line, 17, 2);
            m_time[1] = Number(line, 14, 2);
            m_time[2] = Number(line, 11, 2);
            m_time[3] = Number(line, 8, 2);
            m_time[4] = Number(line, 6, 2) - 1;
            m_time[5] = Number(line, 2, 4);
        }
    }
    // The last timestamp line; empty before the first.
    const std::string& LastLine() const { return m_lastLine; }
    // Seconds, minutes, hours, day, month 0-11, four-digit year (0 until the
    // first timestamp line), then three unused values.
    const std::array<int32_t, 9>& Time() const { return m_time; }

private:
    static int32_t Number(std::string_view line, size_t from, size_t length)
    {
        int32_t value = 0;
        for (size_t i = from; i < from + length && i < line.size(); ++i) {
            const char c = line[i];
            if (c < '0' || c > '9') {
                break;
            }
            value = value * 10 + (c - '0');
        }
        return value;
    }

    std::string m_lastLine;
    std::array<int32_t, 9> m_time{};
};

} // namespace tw
