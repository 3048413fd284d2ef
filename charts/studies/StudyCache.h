// The running caches of the recursive studies (RSI, MACD, ADX): the
// smoothing state after one record, so that the next rebuild or live append
// continues from it instead of starting again at record 0. The volume
// pane's average over every record carries its sum the same way.
//
// An entry belongs to the study's periods and to the store's data
// generation (which a new load, a removed record, a restore or an
// overwritten older record advances), and remembers the inputs of its own
// record: an entry is handed out only when all three still match, so a
// cache never continues another symbol's, period's or edited series, and
// a rebuild from any position equals a computation from record 0. Only
// finite states are kept.
//
// One cache per study, owned by whoever draws the panes; not thread-safe
// (the UI thread uses it).
#pragma once

#include "charts/studies/StudyBars.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

namespace tw::charts {

// The inputs of one record a study's state depends on: close, high, low.
using StudyInputs = std::array<double, 3>;

inline StudyInputs InputsOf(const CStudyBars& bars, int record)
{
    return {bars.Close(record), bars.High(record), bars.Low(record)};
}

template <class State>
class CRunningCache {
public:
    using Periods = std::array<int, 3>;

    struct sEntry {
        int record = -1; // the last record the state includes
        State state{};
    };

    // The entry of these periods over bars' data whose record is at most
    // maxRecord, or nothing.
    std::optional<sEntry> Take(const CStudyBars& bars, const Periods& periods, int maxRecord) const
    {
        if (!m_held || m_periods != periods || m_generation != bars.Generation() || m_entry.record > maxRecord ||
            m_entry.record >= bars.Count() || m_entry.record < 0 || InputsOf(bars, m_entry.record) != m_inputs) {
            return std::nullopt;
        }
        return m_entry;
    }

    void Keep(const CStudyBars& bars, const Periods& periods, int record, const State& state)
    {
        if (record < 0 || record >= bars.Count() || !state.IsFinite()) {
            return;
        }
        m_held = true;
        m_periods = periods;
        m_generation = bars.Generation();
        m_inputs = InputsOf(bars, record);
        m_entry.record = record;
        m_entry.state = state;
    }

    void Reset() { m_held = false; }
    bool Held() const { return m_held; }
    int Record() const { return m_held ? m_entry.record : -1; }

private:
    bool m_held = false;
    Periods m_periods{};
    uint64_t m_generation = 0;
    StudyInputs m_inputs{};
    sEntry m_entry;
};

struct sRsiState {
    double averageGain = 0;
    double averageLoss = 0;
    bool IsFinite() const { return std::isfinite(averageGain) && std::isfinite(averageLoss); }
};

struct sMacdState {
    double shortEma = 0;
    double longEma = 0;
    double signal = 0;
    bool IsFinite() const { return std::isfinite(shortEma) && std::isfinite(longEma) && std::isfinite(signal); }
};

struct sAdxState {
    double trueRange = 0;
    double plusMove = 0;
    double minusMove = 0;
    double adx = 0;
    bool IsFinite() const
    {
        return std::isfinite(trueRange) && std::isfinite(plusMove) && std::isfinite(minusMove) && std::isfinite(adx);
    }
};

// The sum of the volumes of records 0 .. the entry's record, in record
// order.
struct sVolumeSumState {
    double sum = 0;
    bool IsFinite() const { return std::isfinite(sum); }
};

// The caches of one chart view's panes: panes of one study share its cache.
struct sStudyCaches {
    CRunningCache<sRsiState> rsi;
    CRunningCache<sMacdState> macd;
    CRunningCache<sAdxState> adx;
    CRunningCache<sVolumeSumState> volumeSum;
    void Reset()
    {
        rsi.Reset();
        macd.Reset();
        adx.Reset();
        volumeSum.Reset();
    }
};

} // namespace tw::charts
