/*
 * Shows the underlying's quote in a small grid and keeps its last price for other code to read.
 * OnLine writes plain values directly and sends those that need a colour or history through
 * UpdateCell. ColorByChange compares each number with the previous one kept for that cell, and
 * Clear resets those numbers when the symbol changes.
 */
#include "option_chains/engine/ChainUnderlyingPane.h"

#include "option_chains/engine/ChainGrid.h"
#include "option_chains/engine/OptionChainsEngine.h"
#include "option_chains/engine/OptionChainsEngineFields.h"

#include <cstdlib>

namespace tw {

CChainUnderlyingPane::CChainUnderlyingPane(IChainGrid& pane, IChainViewHost& host) : m_pane(pane), m_host(host)
{
    m_last.maxDenominator = -1;
}

void CChainUnderlyingPane::Clear()
{
    m_tickTrend.clear();
    // Zero means "nothing seen yet" to ColorByChange, so the new symbol's first values are not
    // coloured against the old symbol's.
    m_prevLast = m_prevChange = m_prevTradeSize = 0.0;
    m_last.value = NO_PRICE;
    for (int row = 0; row < 3; ++row) {
        // Only the value columns are blanked; columns 0, 2 and 4 keep their text.
        for (int col : {1, 3, 5}) {
            m_pane.SetItemText(row, col, std::string());
        }
    }
    m_host.RepaintLevelOnePane();
}

void CChainUnderlyingPane::OnLine(char kind, const std::vector<std::string>& f)
{
    // The fields are indexed without a size check, so the caller must pass a line that has all the
    // update fields.
    if (kind == 'P') {
        m_last.Parse(f[kLast]);
    }
    // The tick is added only for a trade; otherwise each quote update would repeat the last
    // trade's mark in the trend.
    if (f[kMessageContents].find('C') != std::string::npos) {
        UpdateCell(kTick, f[kTick]);
        m_last.Parse(f[kLast]);
    }
    m_pane.SetItemText(2, 3, f[kTotalVolume]);
    UpdateCell(kLast, f[kLast]);
    UpdateCell(kChange, f[kChange]);
    UpdateCell(kLastSize, f[kLastSize]);
    m_pane.SetItemText(0, 3, f[kHigh]);
    m_pane.SetItemText(1, 3, f[kLow]);
    m_pane.SetItemText(2, 1, f[kOpen]);
    m_pane.SetItemText(0, 5, f[kClose]);
    m_host.RepaintLevelOnePane();
}

void CChainUnderlyingPane::UpdateCell(int field, const std::string& text)
{
    switch (field) {
    case kLast:
        m_pane.SetItemText(0, 1, text);
        ColorByChange(text, 0, 1, m_prevLast);
        break;
    case kChange:
        m_pane.SetItemText(1, 1, text);
        ColorByChange(text, 1, 1, m_prevChange);
        break;
    case kLastSize:
        m_pane.SetItemText(1, 5, text);
        ColorByChange(text, 1, 5, m_prevTradeSize);
        break;
    case kOpen:
        m_pane.SetItemText(2, 1, text);
        break;
    case kHigh:
        m_pane.SetItemText(0, 3, text);
        break;
    case kLow:
        m_pane.SetItemText(1, 3, text);
        break;
    case kTotalVolume:
        m_pane.SetItemText(2, 3, text);
        break;
    case kClose:
        m_pane.SetItemText(0, 5, text);
        break;
    case kTick: {
        // The trend is continued from the cell's own text, so blanking the cell in Clear also
        // restarts the history.
        std::string trend = m_pane.GetRowCount() >= 3 && m_pane.GetColumnCount() >= 6 ? m_pane.GetItemText(2, 5)
                                                                                       : std::string();
        const int tick = std::atoi(text.c_str());
        // A new mark goes in front and the colour of the entire cell follows it. Any other code
        // leaves colour and marks as they were.
        if (tick == 173) {
            m_pane.SetItemFgColour(2, 5, kGreen);
            trend = kTickUp + trend;
        } else if (tick == 175) {
            m_pane.SetItemFgColour(2, 5, kRed);
            trend = kTickDown + trend;
        } else if (tick == 183) {
            m_pane.SetItemFgColour(2, 5, kBlack);
            trend = kTickSame + trend;
        }
        m_tickTrend = FirstChars(trend, kTickTrendMarks);
        m_pane.SetItemText(2, 5, m_tickTrend);
        break;
    }
    default:
        break;
    }
}

void CChainUnderlyingPane::ColorByChange(const std::string& text, int row, int col, double& previous)
{
    double value = 0.0;
    // Unreadable or empty text keeps the colour and the previous number, so the next good value is
    // compared with the last good one.
    if (!ReadNumber(text, value)) {
        return;
    }
    // Prices 10.00, 10.05, 10.05, 10.01 show black, green, black, red. A true previous value of 0
    // also counts as first seen, so a change going from 0 to 0.5 is black.
    if (value == previous || previous == 0) {
        m_pane.SetItemFgColour(row, col, kBlack);
    } else if (value > previous) {
        m_pane.SetItemFgColour(row, col, kGreen);
    } else {
        m_pane.SetItemFgColour(row, col, kRed);
    }
    previous = value;
}

} // namespace tw
