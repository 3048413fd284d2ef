/*
 * Answers a single text request from the symbol universe and a few fixed tables. OnLine passes the
 * line to Answer, which tells three shapes apart: a quoted symbol, a table request starting with
 * c, and a search; TableAnswer and SearchAnswer build the last two. Nothing is kept between
 * requests, and an unrecognised request gives an empty string. SecurityTypeId links the symbols to
 * the type table, so a search filter and a result line use the same numbers.
 */
#include "vendor_sim/SymbolLookupServer.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

namespace tw::vsim {

namespace {

struct sNamedId {
    int id;
    const char* name;
    const char* description;
};

// Rows are sent in this order. The values of eSecurityKind have to match these ids, as
// SecurityTypeId just casts the enum: 1, 2 and 6 here are Equity, Option and Index there.
const sNamedId kSecurityTypes[] = {
    {1, "EQUITY", "Equity"},
    {2, "IEOPTION", "Index/Equity Option"},
    {3, "MUTUAL", "Mutual Fund"},
    {4, "MONEY", "Money Market Fund"},
    {5, "BONDS", "Bond"},
    {6, "INDEX", "Index"},
    {7, "MKTSTATS", "Market Statistic"},
    {8, "FUTURE", "Future"},
    {9, "FOPTION", "Future Option"},
    {10, "SPREAD", "Future Spread"},
    {13, "CALC", "Calculated Statistic"},
    {16, "ETF", "Exchange Traded Fund"},
};

// Trade condition ids are the codes the quote stream carries in hexadecimal.
const sNamedId kTradeConditions[] = {
    {1, "REGULAR", "Regular Sale"},
    {2, "ACQ", "Acquisition"},
    {4, "CASH", "Cash Trade"},
    {13, "OPEN", "Opening Print"},
    {14, "CLOSE", "Closing Print"},
    {23, "NEXTDAY", "Next Day Settlement"},
    {139, "ODDLOT", "Odd Lot Trade"},
    {142, "EXTHOURS", "Extended Hours Trade"},
    {200, "CORRECTED", ""},
};

// A code without an entry here is still sent, under the generic name "Industry" followed by the
// code.
const std::map<int, const char*> kSicDescriptions = {
    {1000, "Metal Mining"},
    {1040, "Gold and Silver Ores"},
    {1311, "Crude Petroleum and Natural Gas"},
    {1389, "Oil and Gas Field Services"},
    {1531, "Operative Builders"},
    {2000, "Food and Kindred Products"},
    {2086, "Bottled and Canned Soft Drinks"},
    {2300, "Apparel and Other Finished Products"},
    {2400, "Lumber and Wood Products"},
    {2800, "Chemicals and Allied Products"},
    {2810, "Industrial Inorganic Chemicals"},
    {2834, "Pharmaceutical Preparations"},
    {2836, "Biological Products"},
    {2844, "Perfumes, Cosmetics and Other Toilet Preparations"},
    {3312, "Steel Works and Blast Furnaces"},
    {3560, "General Industrial Machinery"},
    {3569, "General Industrial Machinery, Not Elsewhere Classified"},
    {3576, "Computer Communications Equipment"},
    {3674, "Semiconductors and Related Devices"},
    {3691, "Storage Batteries"},
    {3711, "Motor Vehicles and Passenger Car Bodies"},
    {3728, "Aircraft Parts and Auxiliary Equipment"},
    {3812, "Search, Detection and Navigation Systems"},
    {3841, "Surgical and Medical Instruments"},
    {4011, "Railroads, Line-Haul Operating"},
    {4400, "Water Transportation"},
    {4412, "Deep Sea Foreign Transportation of Freight"},
    {4512, "Air Transportation, Scheduled"},
    {4731, "Arrangement of Transportation of Freight"},
    {4813, "Telephone Communications"},
    {4841, "Cable and Other Pay Television Services"},
    {4911, "Electric Services"},
    {4941, "Water Supply"},
    {5331, "Variety Stores"},
    {5411, "Grocery Stores"},
    {5651, "Family Clothing Stores"},
    {6022, "State Commercial Banks"},
    {6211, "Security Brokers and Dealers"},
    {6331, "Fire, Marine and Casualty Insurance"},
    {6798, "Real Estate Investment Trusts"},
    {7011, "Hotels and Motels"},
    {7372, "Prepackaged Software"},
    {7374, "Computer Processing and Data Preparation"},
    {7375, "Information Retrieval Services"},
    {7382, "Security Systems Services"},
    {7389, "Business Services, Not Elsewhere Classified"},
    {7993, "Coin-Operated Amusement Devices"},
    {8062, "General Medical and Surgical Hospitals"},
    {9999, "Nonclassifiable Establishments"},
};

// Folds ASCII letters only, independent of the locale; other bytes pass through unchanged.
std::string Lower(std::string s)
{
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

// Blank text gives an empty set, which SearchAnswer takes as no filter. Duplicates collapse and a
// word that is no number becomes 0, so "6 1 x" gives 0, 1 and 6.
std::set<int> IdList(const std::string& text)
{
    std::set<int> ids;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        ids.insert(std::atoi(word.c_str()));
    }
    return ids;
}

// Left without CR LF because a SIC or NAICS search appends the code before ending the line.
std::string SymbolLine(const sSimSymbol& s)
{
    return s.symbol + "," + std::to_string(s.listedMarket) + "," + std::to_string(SecurityTypeId(s)) + "," + s.name;
}

// A letter per listed market for the old market code table.
char MarketLetter(int id)
{
    // Ids count from 1: 1 gives A, 26 gives Z, and 27 starts again at A, so a letter is unique
    // only among the first 26 ids.
    return static_cast<char>('A' + (id - 1) % 26);
}

} // namespace

int SecurityTypeId(const sSimSymbol& s)
{
    return static_cast<int>(s.kind);
}

// Keeps only a reference, so the universe must outlive the server.
CSymbolLookupServer::CSymbolLookupServer(CSimEventLoop& loop, const CSymbolUniverse& universe)
    : CSimServer(loop, "SYMBOLLOOKUP"), universe_(universe)
{
}

void CSymbolLookupServer::OnLine(CSimConnection& conn, const std::string& line)
{
    // One request per connection: answer the first line, then close.
    conn.Send(Answer(line));
    // Reached for an empty answer too, so a client without a match sees the connection close
    // instead of waiting.
    conn.CloseAfterFlush();
}

std::string CSymbolLookupServer::Answer(const std::string& request) const
{
    // Tested before the comma split, so a quoted name may contain commas. The size check keeps a
    // lone quote from matching as both ends.
    if (request.size() >= 2 && request.front() == '"' && request.back() == '"') {
        const sSimSymbol* s = universe_.Find(request.substr(1, request.size() - 2));
        return s != nullptr ? SymbolLine(*s) + "\r\n" : std::string();
    }
    std::vector<std::string> f;
    size_t start = 0;
    // Only the first three commas separate fields; the remainder stays whole, so "d,,,Foo, Inc"
    // searches for "Foo, Inc". A line with fewer than three commas gets an empty answer.
    for (int i = 0; i < 3; ++i) {
        size_t comma = request.find(',', start);
        if (comma == std::string::npos) {
            return {};
        }
        f.push_back(request.substr(start, comma - start));
        start = comma + 1;
    }
    f.push_back(request.substr(start));
    if (f[0] == "c" && f[1].size() == 1 && f[2].empty() && f[3].empty()) {
        return TableAnswer(f[1][0]);
    }
    // Empty text is turned down here because it would match every symbol as a prefix. The letter
    // check also matters to SearchAnswer, whose default case treats anything but s, d and i as n.
    if (f[0].size() == 1 && std::string("sdin").find(f[0][0]) != std::string::npos && !f[3].empty()) {
        return SearchAnswer(f[0][0], f[1], f[2], f[3]);
    }
    return {};
}

std::string CSymbolLookupServer::TableAnswer(char table) const
{
    std::string out;
    switch (table) {
    case 'g':
    // Both letters give the same rows, and these begin with g even when e was asked for.
    case 'e':
        for (const auto& c : CSymbolUniverse::MarketCenters()) {
            out += "g," + std::to_string(c.id) + "," + c.code + "," + c.name + ",EQUITY,USD\r\n";
        }
        break;
    case 'm':
        for (const auto& c : CSymbolUniverse::MarketCenters()) {
            out += std::string("m,") + MarketLetter(c.id) + "," + c.code + "," + c.name + "\r\n";
        }
        break;
    case 't':
        for (const auto& t : kSecurityTypes) {
            out += "t," + std::to_string(t.id) + "," + t.name + "," + t.description + "\r\n";
        }
        break;
    case 'c':
        for (const auto& t : kTradeConditions) {
            out += "c," + std::to_string(t.id) + "," + t.name + "," + t.description + "\r\n";
        }
        break;
    case 'i':
    case 'n': {
        // Several symbols may share a code; the map keeps one row for each code and sorts the rows
        // by number.
        std::map<int, std::string> codes;
        for (const auto& s : universe_.Symbols()) {
            int code = table == 'i' ? s.sic : s.naics;
            if (code <= 0) {
                continue;
            }
            if (table == 'i') {
                auto it = kSicDescriptions.find(code);
                codes[code] = it != kSicDescriptions.end() ? it->second : "Industry " + std::to_string(code);
            } else {
                codes[code] = "Industry Group " + std::to_string(code);
            }
        }
        for (const auto& [code, description] : codes) {
            out += std::string(1, table) + "," + std::to_string(code) + "," + description + "\r\n";
        }
        break;
    }
    default:
        break;
    }
    return out;
}

std::string CSymbolLookupServer::SearchAnswer(char field, const std::string& filterKind,
                                              const std::string& filterValues, const std::string& text) const
{
    const std::set<int> ids = IdList(filterValues);
    const std::string wanted = Lower(text);
    std::string out;
    size_t found = 0;
    for (const auto& s : universe_.Symbols()) {
        // Stops at the first kMaxResults matches in universe order, with no sign in the answer
        // that more exist.
        if (found >= kMaxResults) {
            break;
        }
        // A filter works only with a known kind and at least one id: "s,t,1 6,ib" keeps equities
        // and indexes, while "s,t,,ib" keeps every type.
        if (filterKind == "t" && !ids.empty() && ids.count(SecurityTypeId(s)) == 0) {
            continue;
        }
        if (filterKind == "e" && !ids.empty() && ids.count(s.listedMarket) == 0) {
            continue;
        }
        switch (field) {
        case 's':
            if (Lower(s.symbol).rfind(wanted, 0) == 0) {
                out += SymbolLine(s) + "\r\n";
                ++found;
            }
            break;
        case 'd':
            if (Lower(s.name).find(wanted) != std::string::npos) {
                out += SymbolLine(s) + "\r\n";
                ++found;
            }
            break;
        default: {
            const int code = field == 'i' ? s.sic : s.naics;
            const std::string codeText = std::to_string(code);
            // Compared as text, so 28 finds 2800 and 2834 but not 1280. A code of 0 means none and
            // never matches, even for the text 0.
            if (code > 0 && codeText.rfind(text, 0) == 0) {
                out += SymbolLine(s) + "," + codeText + "\r\n";
                ++found;
            }
            break;
        }
        }
    }
    return out;
}

} // namespace tw::vsim
