/*
 * Builds a list of securities and then answers lookups from it. The constructor creates equities,
 * then indices, then options, because the options are struck around equities already in the list;
 * LoadFile can append more afterwards. Every entry goes through Add, which keeps the vector
 * symbols_ and the map bySymbol_ in step and refuses malformed or repeated symbols. Equities and
 * indices come from fixed tables and hashes of names, while the options also depend on the session
 * day and the seed. Market centers and market makers are separate constant tables read through
 * static methods.
 */
#include "vendor_sim/SymbolUniverse.h"

#include "vendor_sim/DailyWalk.h"
#include "vendor_sim/OptionModel.h"
#include "vendor_sim/SimRandom.h"
#include "vendor_sim/SimTime.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace tw::vsim {

namespace {

// Hand-picked names for the best-known part of the list.
struct sEquitySeed {
    const char* symbol;
    const char* name;
    double price;
    double activity;
    int market;
    int sic;
};

// Row order matters, because bookFor in BuildEquities picks the book kind from the row's position.
// BuildOptions looks its roots up by symbol, so dropping or renaming one of those rows removes
// that root's options without an error.
const sEquitySeed kNamedEquities[] = {
    {"KRNX", "Kernex Systems Inc", 187.40, 60, 2, 7372},
    {"HBRL", "Harborline Logistics Corp", 42.15, 25, 1, 4731},
    {"VTRA", "Vantra Semiconductor Inc", 312.80, 70, 2, 3674},
    {"GLDM", "Goldmere Mining Ltd", 18.62, 20, 1, 1040},
    {"PNCR", "Pinecrest Bancorp", 56.30, 22, 1, 6022},
    {"ORBT", "Orbital Telecom Holdings", 27.95, 30, 1, 4813},
    {"SLVX", "Silverline Pharmaceuticals Inc", 94.10, 35, 2, 2834},
    {"CDRW", "Cedarwood Realty Trust", 33.48, 12, 1, 6798},
    {"MRDN", "Meridian Energy Corp", 71.25, 40, 1, 1311},
    {"ZPHR", "Zephyr Airlines Inc", 14.87, 28, 1, 4512},
    {"FLCN", "Falcon Aerospace Group", 128.60, 24, 1, 3728},
    {"BLHR", "Blue Heron Foods Co", 48.90, 16, 1, 2000},
    {"QRRY", "Quarry Materials Inc", 22.35, 14, 1, 2800},
    {"NWND", "Northwind Networks Inc", 64.70, 45, 2, 3576},
    {"TRLM", "Trillium Biotech Inc", 8.43, 38, 2, 2836},
    {"RDWD", "Redwood Insurance Holdings", 88.15, 15, 1, 6331},
    {"ONYX", "Onyx Payments Corp", 153.20, 50, 2, 7389},
    {"CSCD", "Cascade Utilities Co", 39.85, 10, 1, 4911},
    {"EMBR", "Ember Robotics Inc", 47.60, 42, 2, 3569},
    {"LKSH", "Lakeshore Health Systems", 58.05, 13, 1, 8062},
    {"JNPR", "Juniper Apparel Group", 24.40, 11, 1, 2300},
    {"SMMT", "Summit Media Corp", 19.75, 19, 2, 4841},
    {"ATLS", "Atlas Motors Inc", 236.50, 65, 2, 3711},
    {"BCON", "Beacon Retail Stores Inc", 67.30, 27, 1, 5331},
    {"GRNT", "Granite Software Inc", 412.25, 55, 2, 7372},
    {"WLOW", "Willow Consumer Brands", 52.10, 17, 1, 2844},
    {"CBLT", "Cobalt Battery Technologies", 11.92, 48, 2, 3691},
    {"PCFA", "Pacifica Shipping Ltd", 9.37, 21, 1, 4412},
    {"KYST", "Keystone Steel Corp", 31.66, 18, 1, 3312},
    {"CRSN", "Crescent Semiconductor Inc", 76.45, 58, 2, 3674},
    {"AMBR", "Amber Cloud Services Inc", 129.95, 52, 2, 7374},
    {"SRRA", "Sierra Water Works", 44.20, 9, 1, 4941},
    {"OKMT", "Oakmont Financial Group", 102.35, 23, 1, 6211},
    {"LRKS", "Larkspur Gaming Inc", 16.58, 33, 2, 7993},
    {"WSTB", "Westbrook Chemicals Inc", 61.80, 14, 1, 2810},
    {"RDGL", "Ridgeline Homebuilders Corp", 83.25, 20, 1, 1531},
    {"CORL", "Coral Cruise Lines Inc", 21.14, 29, 1, 4400},
    {"ORCH", "Orchard Grocers Inc", 37.52, 15, 1, 5411},
    {"SBLE", "Sable Defense Systems", 198.70, 21, 1, 3812},
    {"EVGN", "Evergreen Timber Co", 28.33, 8, 1, 2400},
    {"IRNG", "Iron Gate Security Inc", 73.90, 26, 2, 7382},
    {"HRZN", "Horizon Solar Power Inc", 6.84, 44, 2, 3674},
    {"MPLE", "Maple Leaf Beverages Co", 45.27, 16, 1, 2086},
    {"PNCL", "Pinnacle Medical Devices", 141.05, 25, 2, 3841},
    {"UNCR", "Union Crest Railways", 219.40, 18, 1, 4011},
    {"BRCH", "Birch Hotels & Resorts", 54.63, 14, 1, 7011},
    {"DLTR", "Delta Ridge Oilfield Services", 26.77, 31, 1, 1389},
    {"TDWL", "Tidewell Market Data Corp", 12.50, 7, 2, 7375},
};

const char* const kPrefixes[] = {
    "Alder", "Apex", "Arbor", "Ashford", "Aurora", "Bayside", "Bellwether", "Blackstone", "Bramble", "Brightwater",
    "Canyon", "Capstone", "Carillon", "Chestnut", "Clearbrook", "Copperfield", "Crossway", "Driftwood", "Eastgate",
    "Elmwood", "Fairhaven", "Fernleaf", "Fieldstone", "Foxglove", "Glacier", "Greystone", "Hallmark", "Hawthorne",
    "Highmark", "Hollow Creek", "Ironwood", "Ivory", "Kestrel", "Lantern", "Linden", "Marigold", "Mesa", "Millbrook",
    "Moonstone", "Northgate", "Oriel", "Palisade", "Peregrine", "Prairie", "Quillon", "Riverbend", "Rosewood",
    "Saltmarsh", "Sandpiper", "Seaview", "Shoreline", "Starling", "Stonebridge", "Sunridge", "Thornbury", "Upland",
    "Valemont", "Verdant", "Whitecap", "Wildrose",
};

// price is a base that BuildEquities scales by a factor from 0.3 to just under 2, so Bancorp at 45
// yields prices from 13.50 to 89.92.
struct sIndustry {
    const char* word;
    int sic;
    double price;
};

const sIndustry kIndustries[] = {
    {"Bancorp", 6022, 45},        {"Semiconductor", 3674, 120}, {"Software", 7372, 150},
    {"Pharmaceuticals", 2834, 80}, {"Energy", 1311, 60},         {"Logistics", 4731, 40},
    {"Foods", 2000, 35},          {"Retail", 5331, 55},         {"Industries", 3560, 70},
    {"Aerospace", 3728, 110},     {"Telecom", 4813, 25},        {"Insurance", 6331, 65},
    {"Realty", 6798, 30},         {"Biosciences", 2836, 20},    {"Materials", 2800, 38},
    {"Utilities", 4911, 42},      {"Networks", 3576, 75},       {"Health", 8062, 58},
    {"Mining", 1000, 15},         {"Media", 4841, 22},          {"Robotics", 3569, 90},
    {"Capital", 6211, 52},        {"Devices", 3841, 95},        {"Outfitters", 5651, 28},
};

const char* const kSuffixes[] = {"Inc", "Corp", "Holdings", "Group", "Co", "Ltd"};

// Changes the ASCII letters a to z without asking the locale; other bytes pass through unchanged.
std::string Upper(std::string s)
{
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return s;
}

// Drops spaces and punctuation so that a two-word prefix works as one, as in Hollow Creek becoming
// HOLLOWCREEK.
std::string LettersOnly(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            out += c;
        }
    }
    return Upper(out);
}

// NAICS codes keyed loosely by the SIC group, for the fundamentals line.
int NaicsFor(int sic)
{
    // The remainder keeps the result between 300000 and 499999: 7372 * 37 is 272764, the remainder
    // is 72764 and the code is 372764.
    return 300000 + (sic * 37) % 200000;
}

// Rounds to the given number of decimals, halves away from zero: 13.507 at precision 2 becomes
// 1350.7, then 1351, then 13.51.
double TickRound(double price, int precision)
{
    double scale = std::pow(10.0, precision);
    return std::round(price * scale) / scale;
}

// The ids are what listedMarket refers to: built-in equities use 1, 2 or 3, options 4 and indices
// 7. Changing an id here means changing those numbers too.
const std::vector<sMarketCenter> kCenters = {
    {1, "HBX", "Harborview Exchange"},     {2, "MSM", "Meridian Stock Market"},
    {3, "NGX", "Northgate Exchange"},       {4, "COX", "Copperfield Options Exchange"},
    {5, "LNT", "Lantern ATS"},              {6, "BSX", "Bayside Exchange"},
    {7, "SIS", "Summit Index Services"},    {8, "CWE", "Crossway ECN"},
    {9, "PCX", "Pinecrest Exchange"},       {10, "RBO", "Riverbend Options Market"},
    {11, "FRX", "Fairhaven Regional Exchange"}, {12, "TRF", "Trade Reporting Facility"},
};

const std::vector<sMarketMaker> kMakers = {
    {"HBRM", "Harborline Markets LLC"},   {"NTHX", "Northgate Execution Services"},
    {"QCAP", "Quillon Capital Markets"},  {"LNTN", "Lantern Liquidity Partners"},
    {"SUMM", "Summit Securities LLC"},    {"GRST", "Greystone Trading Co"},
    {"WSTX", "Westbrook Execution Corp"}, {"CBLM", "Cobalt Market Making LLC"},
    {"PNCM", "Pinnacle Markets Inc"},     {"MRDX", "Meridian Dealer Services"},
    {"ZPHM", "Zephyr Principal Trading"}, {"ORCM", "Orchard Street Brokerage"},
};

} // namespace

CSymbolUniverse::CSymbolUniverse(int64_t sessionDay, uint64_t seed)
{
    BuildEquities();
    BuildIndices();
    BuildOptions(sessionDay, seed);
}

// Takes s by value because it fills in index before storing. The first symbol with a given text
// wins; a later one is refused and the list stays as it was.
bool CSymbolUniverse::Add(sSimSymbol s)
{
    if (!IsValidSymbolText(s.symbol) || bySymbol_.count(s.symbol) != 0) {
        return false;
    }
    // index is the position the entry is about to take. Entries are appended and not removed or
    // reordered, so index and the map stay right.
    s.index = symbols_.size();
    // Done before the move below, since s.symbol can't be relied on afterwards.
    bySymbol_[s.symbol] = s.index;
    symbols_.push_back(std::move(s));
    return true;
}

void CSymbolUniverse::BuildEquities()
{
    // n is a running count: row 0 on market 2 gives MarketMakers, row 1 on market 1 gives Orders
    // and row 3 on market 1 gives PriceLevels. An odd n on market 2 falls through to the second
    // rule, as row 13 does, giving Orders.
    auto bookFor = [](size_t n, int market) {
        // Listings of the dealer market show market-maker quotes; the others
        // alternate between order books and price-level books.
        if (market == 2 && n % 2 == 0) {
            return eBookKind::MarketMakers;
        }
        return n % 3 == 0 ? eBookKind::PriceLevels : eBookKind::Orders;
    };
    size_t n = 0;
    for (const auto& e : kNamedEquities) {
        sSimSymbol s;
        s.symbol = e.symbol;
        s.name = e.name;
        s.basePrice = e.price;
        s.activity = e.activity;
        s.listedMarket = e.market;
        s.sic = e.sic;
        s.naics = NaicsFor(e.sic);
        // The fractional part of activity * 0.37 scatters volatility between 0.012 and 0.032: an
        // activity of 60 gives 22.2, of which 0.2 is kept, so the result is 0.016.
        s.volatility = 0.012 + 0.02 * std::fmod(e.activity * 0.37, 1.0);
        s.precision = e.price < 1.0 ? 4 : 2;
        s.book = bookFor(n++, e.market);
        // An activity of 60 gives 20 million plus 258 million, so 278 million shares.
        s.sharesOutstanding = static_cast<int64_t>(2e7 + e.activity * 4.3e6);
        Add(std::move(s));
    }
    // The generated part: prefix and industry pairs walked with a stride
    // that is prime to the table sizes, so names spread over both lists.
    const size_t prefixes = std::size(kPrefixes);
    const size_t industries = std::size(kIndustries);
    // The target counts the 48 named equities, so at most 192 are generated. The second loop
    // condition ends the walk once every pair has been tried.
    const size_t wanted = 240;
    for (size_t k = 0; symbols_.size() < wanted && k < prefixes * industries; ++k) {
        size_t p = (k * 7) % prefixes;
        // Adding k / prefixes shifts the industry by one for each full round of the 60 prefixes.
        // Without it the pairs would repeat after 120 steps, since 60 and 24 share factors; with
        // it k = 0, 60 and 120 give Alder Bancorp, Alder Biosciences and Alder Software.
        size_t i = (k * 11 + k / prefixes) % industries;
        std::string prefix = LettersOnly(kPrefixes[p]);
        std::string word = LettersOnly(kIndustries[i].word);
        std::string consonants;
        // Starts at 1 because the candidates take the first letter separately.
        for (size_t c = 1; c < prefix.size(); ++c) {
            if (std::string("AEIOU").find(prefix[c]) == std::string::npos) {
                consonants += prefix[c];
            }
        }
        // Listed in order of preference and tried until one is free. For Alder Bancorp the
        // consonants are LDR, which gives ALDB, ALBA, ALDB, ALBA and ALLA.
        std::vector<std::string> candidates = {
            prefix.substr(0, 1) + consonants.substr(0, 2) + word.substr(0, 1),
            prefix.substr(0, 2) + word.substr(0, 2),
            prefix.substr(0, 3) + word.substr(0, 1),
            prefix.substr(0, 1) + consonants.substr(0, 1) + word.substr(0, 2),
            prefix.substr(0, 2) + consonants.substr(0, 1) + word.substr(1, 1),
        };
        sSimSymbol s;
        s.name = std::string(kPrefixes[p]) + " " + kIndustries[i].word + " " + kSuffixes[k % std::size(kSuffixes)];
        // Price, activity, market and the other traits come from the hash of the name and not from
        // the seed, so a generated company looks the same in every run. Different shifts keep the
        // traits from moving in step.
        uint64_t h = HashText(s.name);
        s.basePrice = TickRound(kIndustries[i].price * (0.3 + 1.7 * static_cast<double>(h % 1000) / 1000.0), 2);
        if (s.basePrice < 1.0) {
            s.basePrice = 1.25;
        }
        // Gives 3 to 42.
        s.activity = 3.0 + static_cast<double>((h >> 10) % 40);
        // Roughly a third go to market 2; of the rest about a quarter go to market 3 and the
        // others to market 1.
        s.listedMarket = (h >> 20) % 3 == 0 ? 2 : ((h >> 22) % 4 == 0 ? 3 : 1);
        s.sic = kIndustries[i].sic;
        s.naics = NaicsFor(s.sic);
        s.volatility = 0.01 + static_cast<double>((h >> 30) % 25) / 1000.0;
        // Gives 5 to 504 million shares in steps of one million.
        s.sharesOutstanding = static_cast<int64_t>(5e6 + static_cast<double>((h >> 36) % 500) * 1e6);
        s.book = bookFor(n, s.listedMarket);
        for (auto& c : candidates) {
            if (c.size() < 3) {
                continue;
            }
            s.symbol = c;
            // s is copied in, not moved, so that its fields survive for the next candidate when
            // Add refuses. n grows just for accepted symbols, and a pair whose candidates are all
            // taken is skipped.
            if (Add(s)) {
                ++n;
                break;
            }
        }
    }
}

void CSymbolUniverse::BuildIndices()
{
    struct sIdx {
        const char* symbol;
        const char* name;
        double level;
    };
    const sIdx indices[] = {
        {"TWCOMP.X", "Tidewell Composite Index", 4812.35},   {"TWTECH.X", "Tidewell Technology Index", 9120.60},
        {"TWFIN.X", "Tidewell Financials Index", 1654.20},   {"TWENRG.X", "Tidewell Energy Index", 722.85},
        {"TWUTIL.X", "Tidewell Utilities Index", 388.40},    {"TWSMALL.X", "Tidewell Small Cap Index", 2104.75},
        {"HBX100.X", "Harborview 100 Index", 15321.10},       {"MSM50.X", "Meridian 50 Index", 6870.45},
        {"TWTRANS.X", "Tidewell Transportation Index", 3410.90}, {"TWVOL.X", "Tidewell Volatility Index", 17.85},
        {"TICK.X", "Harborview Net Tick", 250.00},            {"TRIN.X", "Harborview Arms Index", 1.05},
    };
    for (const auto& i : indices) {
        sSimSymbol s;
        s.symbol = i.symbol;
        s.kind = eSecurityKind::Index;
        s.name = i.name;
        s.basePrice = i.level;
        // 7 is the id of the index service in kCenters.
        s.listedMarket = 7;
        s.activity = 30;
        s.volatility = 0.009;
        Add(std::move(s));
    }
}

void CSymbolUniverse::BuildOptions(int64_t sessionDay, uint64_t seed)
{
    // Three expirations: the next two Fridays after the session and the
    // Friday four weeks after the second one.
    int64_t friday = sessionDay + 1;
    // Weekdays count from Sunday as 0, so 5 is Friday, and the extra 7 keeps the sum positive for
    // days before 1970. The search starts on the day after the session, so a Friday session gets
    // its first expiration a week later. Session day 0 stops at day 1, giving expirations on days
    // 1, 8 and 36.
    while (((friday % 7) + 7 + 4) % 7 != 5) { // 1970-01-01 was a Thursday
        ++friday;
    }
    const int64_t expiries[] = {friday, friday + 7, friday + 35};
    const char* roots[] = {"KRNX", "VTRA", "ATLS", "GRNT", "ONYX", "AMBR", "NWND", "MRDN", "SLVX", "CRSN", "EMBR", "CBLT"};
    std::vector<sSimSymbol> rootSymbols;
    std::vector<double> eve; // each root's close of the day before the session
    for (const char* r : roots) {
        if (const sSimSymbol* u = Find(r)) {
            // A copy, not the pointer: Add grows symbols_ while the options are built, which can
            // move its storage and leave a pointer from Find dangling. rootSymbols and eve are
            // filled together so that index r means the same root in both.
            rootSymbols.push_back(*u);
            // The close comes in whole price steps; dividing by 10 to the precision turns 18740 at
            // precision 2 into 187.40.
            eve.push_back(static_cast<double>(WalkCloseOf(seed, *u, sessionDay - 1)) / std::pow(10.0, u->precision));
        }
    }
    const SimTime sessionStart = sessionDay * kMicrosPerDay;
    // One contract of a root; an adjusted one carries "1" after the root in
    // its symbol, its own multiplier and trades less.
    auto addOption = [&](const sSimSymbol& u, double price, int64_t exp, double strike, char right, bool adjusted) {
        const int date = DateNumber(exp);
        sSimSymbol s;
        char buf[64];
        // The last six digits of the date are printed with leading zeros, so a KRNX call at 190
        // reads KRNX, then YYMMDD, then C190. The cast loses no cents because the strikes built
        // below are whole dollars.
        std::snprintf(buf, sizeof buf, "%s%s%06d%c%d", u.symbol.c_str(), adjusted ? "1" : "", date % 1000000, right,
                      static_cast<int>(strike));
        s.symbol = buf;
        s.kind = eSecurityKind::Option;
        s.root = u.symbol;
        s.expiration = date;
        s.strike = strike;
        s.right = right;
        s.nonStandard = adjusted;
        s.premiumMultiplier = adjusted ? 50 : 100;
        std::snprintf(buf, sizeof buf, "%s %d %s %d%s", u.symbol.c_str(), date, right == 'C' ? "Call" : "Put",
                      static_cast<int>(strike), adjusted ? " Adjusted" : "");
        s.name = buf;
        // The value at the session's start; the market model prices the
        // option from its underlying at every moment after that.
        s.basePrice = std::max(0.01, TickRound(OptionValue(right, price, strike, OptionYears(s, sessionStart),
                                                           OptionVolatility(u)),
                                               2));
        s.listedMarket = 4;
        // For a root with an activity of 60, a standard contract gets 4.5 and an adjusted one 2.5.
        s.activity = adjusted ? 1.0 + u.activity / 40.0 : 1.5 + u.activity / 20.0;
        s.volatility = u.volatility;
        Add(std::move(s));
    };
    // Whole-dollar strikes about ten steps either side of the price, the
    // step growing with the price.
    const int kStrikesEachSide = 10;
    auto strikeStep = [](double price) { return price < 50 ? 1.0 : (price < 250 ? 5.0 : 10.0); };
    for (size_t r = 0; r < rootSymbols.size(); ++r) {
        const double step = strikeStep(eve[r]);
        // The strike nearest the eve price: 187.40 has step 5, 37.48 rounds to 37 and the centre
        // is 185, so strikes run from 135 to 235. That makes up to 21 strikes, or 126 contracts
        // per root over three expirations and both rights.
        const double atm = std::round(eve[r] / step) * step;
        for (int64_t exp : expiries) {
            for (int k = -kStrikesEachSide; k <= kStrikesEachSide; ++k) {
                const double strike = atm + k * step;
                // Low-priced roots reach zero on the way down: a price of 8.40 centres on 8, which
                // leaves strikes 1 to 18.
                if (strike <= 0) {
                    continue;
                }
                for (char right : {'C', 'P'}) {
                    addOption(rootSymbols[r], eve[r], exp, strike, right, false);
                }
            }
        }
    }
    // A few adjusted contracts per root, after all standard ones so that the
    // standard symbols keep their places: the nearest expiration, the
    // strikes at and above the money.
    for (size_t r = 0; r < rootSymbols.size(); ++r) {
        // Uses the same step and rounding as the loop above, so that the adjusted strikes coincide
        // with standard ones.
        const double step = strikeStep(eve[r]);
        const double atm = std::round(eve[r] / step) * step;
        for (int k = 0; k <= 1; ++k) {
            for (char right : {'C', 'P'}) {
                addOption(rootSymbols[r], eve[r], expiries[0], atm + k * step, right, true);
            }
        }
    }
}

// Each line is checked in full before it is added, so a rejected line leaves nothing behind in the
// list.
bool CSymbolUniverse::LoadFile(const std::string& path, std::vector<std::string>& errors)
{
    std::ifstream in(path);
    if (!in) {
        errors.push_back("cannot read symbol file " + path);
        return false;
    }
    std::string line;
    int lineNo = 0;
    const int kMaxLines = 200000;
    // Lines past the first 200000 are not looked at.
    while (std::getline(in, line) && lineNo < kMaxLines) {
        ++lineNo;
        // Windows line ends leave a carriage return, which would otherwise stick to the last field
        // and fail its check.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string part;
        // A plain split without quoting, so a name can't hold a comma. A single trailing comma
        // adds no empty field.
        while (std::getline(ss, part, ',')) {
            f.push_back(part);
        }
        // Just records the reason; the caller must still continue to the next line.
        auto fail = [&](const std::string& why) {
            errors.push_back(path + ":" + std::to_string(lineNo) + ": " + why);
        };
        if (f.size() < 4) {
            fail("expected SYMBOL,KIND,NAME,PRICE");
            continue;
        }
        sSimSymbol s;
        s.symbol = f[0];
        s.name = f[2];
        if (s.name.find_first_of("|{}") != std::string::npos || s.name.size() > 80) {
            fail("name holds | { } or is longer than 80 characters");
            continue;
        }
        char* end = nullptr;
        s.basePrice = std::strtod(f[3].c_str(), &end);
        // The first two tests refuse empty text and trailing characters. Writing !(x > 0.0) also
        // refuses NaN, which x <= 0.0 would let through, and the upper bound refuses infinity.
        if (end == f[3].c_str() || *end != '\0' || !(s.basePrice > 0.0) || s.basePrice > 1e7) {
            fail("bad price");
            continue;
        }
        std::string kind = Upper(f[1]);
        if (kind == "EQUITY") {
            s.kind = eSecurityKind::Equity;
            s.activity = 10;
            if (f.size() > 4) {
                s.activity = std::strtod(f[4].c_str(), &end);
                if (*end != '\0' || !(s.activity >= 0.0) || s.activity > 6000) {
                    fail("bad trades per minute");
                    continue;
                }
            }
            // Alternates by the current length of the list, so the kind depends on how many
            // symbols came before.
            s.book = symbols_.size() % 2 == 0 ? eBookKind::Orders : eBookKind::PriceLevels;
            s.sic = 9999;
            s.sharesOutstanding = 10000000;
        } else if (kind == "INDEX") {
            s.kind = eSecurityKind::Index;
            s.listedMarket = 7;
            s.activity = 30;
            s.volatility = 0.009;
        } else if (kind == "OPTION") {
            if (f.size() < 8) {
                fail("option needs ROOT,YYYYMMDD,STRIKE,C|P");
                continue;
            }
            s.kind = eSecurityKind::Option;
            s.root = f[4];
            s.expiration = std::atoi(f[5].c_str());
            int64_t ignored = 0;
            s.strike = std::strtod(f[6].c_str(), &end);
            // ignored receives the day number, which isn't needed; just the verdict on the date
            // counts here.
            if (!DaysFromDateNumber(s.expiration, ignored) || *end != '\0' || !(s.strike > 0) ||
                (f[7] != "C" && f[7] != "P")) {
                fail("bad option fields");
                continue;
            }
            s.right = f[7][0];
            s.listedMarket = 4;
            s.activity = 2;
            s.volatility = 0.08;
        } else {
            fail("kind must be EQUITY, INDEX or OPTION");
            continue;
        }
        s.precision = s.basePrice < 1.0 ? 4 : 2;
        // Add refuses such text too, but testing it here means that a false from Add below can
        // only be a duplicate, so its message is right. Lower-case symbols are refused, while KIND
        // is converted.
        if (!IsValidSymbolText(s.symbol)) {
            fail("symbol must be 1 to 40 of A-Z 0-9 . / ^ _ -");
            continue;
        }
        if (!Add(std::move(s))) {
            fail("duplicate symbol");
        }
    }
    return true;
}

// Returns null for an unknown symbol. The pointer goes into symbols_, so it holds until the next
// Add, which may move the storage.
const sSimSymbol* CSymbolUniverse::Find(const std::string& symbol) const
{
    auto it = bySymbol_.find(symbol);
    return it == bySymbol_.end() ? nullptr : &symbols_[it->second];
}

bool CSymbolUniverse::IsValidSymbolText(const std::string& symbol)
{
    if (symbol.empty() || symbol.size() > 40) {
        return false;
    }
    for (char c : symbol) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '/' || c == '^' || c == '_' ||
                  c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

const std::vector<sMarketCenter>& CSymbolUniverse::MarketCenters()
{
    return kCenters;
}

// Returns the first match, so ids must stay unique; null means there is no such center.
const sMarketCenter* CSymbolUniverse::FindMarketCenter(int id)
{
    for (const auto& c : kCenters) {
        if (c.id == id) {
            return &c;
        }
    }
    return nullptr;
}

const std::vector<sMarketMaker>& CSymbolUniverse::MarketMakers()
{
    return kMakers;
}

const sMarketMaker* CSymbolUniverse::FindMarketMaker(const std::string& id)
{
    for (const auto& m : kMakers) {
        // Compares the text, case included, and not the pointers.
        if (id == m.id) {
            return &m;
        }
    }
    return nullptr;
}

} // namespace tw::vsim
