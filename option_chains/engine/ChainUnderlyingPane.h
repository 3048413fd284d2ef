// CChainUnderlyingPane: the underlying's level 1 pane of the option chains
// view (3 rows by 6 columns) and the underlying's last price the greeks are
// computed from.
//
// It promises:
// - a summary ('P') line sets the last price; an update ('Q') line sets it
//   only when its message contents name a trade ('C');
// - the pane shows last, change, trade size, high, low, open, close and
//   volume of each line; last, change and trade size are green when they
//   rose, red when they fell, black when unchanged or first seen;
// - the tick trend keeps the ten newest tick marks, newest first;
// - Clear empties the pane's values, the trend and the last price (no row
//   prices itself from the previous symbol's last trade).
//
// The pane's grid and the host must outlive it. UI thread only.
#pragma once

#include "option_chains/engine/PriceText.h"

#include <string>
#include <vector>

namespace tw {

class IChainGrid;
class IChainViewHost;

class CChainUnderlyingPane {
public:
    CChainUnderlyingPane(IChainGrid& pane, IChainViewHost& host);

    // A level 1 line ('P' or 'Q') of the underlying, in the program's
    // update fields; the pane is repainted.
    void OnLine(char kind, const std::vector<std::string>& fields);
    // A new symbol: the pane's values, the trend and the last price go;
    // the pane is repainted.
    void Clear();

    const PriceText& Last() const { return m_last; }
    const std::string& TickTrend() const { return m_tickTrend; }

private:
    void UpdateCell(int field, const std::string& text);
    void ColorByChange(const std::string& text, int row, int col, double& previous);

    IChainGrid& m_pane;
    IChainViewHost& m_host;
    PriceText m_last;
    std::string m_tickTrend;
    double m_prevLast = 0.0;
    double m_prevChange = 0.0;
    double m_prevTradeSize = 0.0;
};

} // namespace tw
