/*
 * Formats one depth change as one text line: the change's letter, the listed market in hex and the
 * symbol, then the tags that the kind of change calls for. It keeps no state between calls.
 */
#include "vendor_sim/Level2Encoder.h"

#include "vendor_sim/FeedValues.h"

namespace tw::vsim {

std::string CLevel2Encoder::Change(const sSimSymbol& s, const sDepthChange& c)
{
    std::string line(1, c.letter);
    line += ',';
    line += FeedValues::Hex(s.listedMarket);
    line += '|';
    line += s.symbol;
    // A symbol with precision 2 gives "f2". Orders and levels put it after their side tag; a maker
    // line has no side tag and starts with it.
    const std::string precision = "f" + std::to_string(s.precision);
    switch (c.what) {
    case sDepthChange::BookComplete:
        line += "g50,0";
        break;
    case sDepthChange::Order: {
        const sDepthOrder& o = c.order;
        line += "g37,";
        line += o.side;
        line += precision;
        line += "g48," + std::to_string(o.id);
        // A '5' line stops at the order's id, which is enough to name the order; price, size,
        // times and priority are left out.
        if (c.letter != '5') {
            line += "g44," + FeedValues::Price(o.price) + "g45," + FeedValues::Size(o.size);
            line += "g41," + FeedValues::SubSecond(o.time) + "g42," + FeedValues::Time(o.time);
            line += "g21," + FeedValues::Date(o.time) + "g52," + std::to_string(o.priority);
        }
        break;
    }
    case sDepthChange::Level: {
        const sDepthLevel& l = c.level;
        line += "g37,";
        line += l.side;
        line += precision;
        line += "g44," + FeedValues::Price(l.price);
        // A level has no id, so its price names it and is written for '5' as well.
        if (c.letter != '5') {
            line += "g51," + FeedValues::Size(l.size) + "g49," + std::to_string(l.count);
            line += "g41," + FeedValues::SubSecond(l.time) + "g42," + FeedValues::Time(l.time);
            line += "g21," + FeedValues::Date(l.time);
        }
        break;
    }
    case sDepthChange::Maker: {
        const sMakerQuote& m = c.maker;
        line += precision + "m" + m.id;
        line += "q" + FeedValues::Price(m.bid) + "p" + FeedValues::Size(m.bidSize);
        line += "r" + FeedValues::Price(m.ask) + "x" + FeedValues::Size(m.askSize);
        // The sub-second part and the date come from the bid's time; the ask adds its time of day.
        line += "g41," + FeedValues::SubSecond(m.bidTime) + "g20," + FeedValues::Time(m.bidTime);
        line += "g19," + FeedValues::Time(m.askTime) + "g21," + FeedValues::Date(m.bidTime);
        break;
    }
    }
    return line;
}

} // namespace tw::vsim
