/*
 * Answers one comma-separated request per connection with a line of contract symbols, then closes.
 * The first field picks the kind: "o" filters the options listed in the universe, while "f", "fs"
 * and "fo" build names from root, month letter and year digit without looking them up. The results
 * are joined by one function, calls first and puts after a colon, and a request with no result
 * gets the bare empty chain.
 */
#include "vendor_sim/OptionChainServer.h"

#include "common/TextUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>
#include <set>
#include <vector>

namespace tw::vsim {

namespace {

// The futures month letters, January to December. Their order is the order of generated contracts
// when no months are given.
constexpr const char* kFutureMonths = "FGHJKMNQUVXZ";
constexpr size_t kMaxContracts = 60;

// A missing field reads as empty, so short requests fall back to the defaults.
std::string Field(const std::vector<std::string>& f, size_t i)
{
    return i < f.size() ? f[i] : std::string();
}

// One call A and one put B give "A,:,B,". Without separation there is no colon and puts are not
// written, but an empty result is ":," either way.
std::string Chain(const std::vector<std::string>& calls, const std::vector<std::string>& puts, bool separated)
{
    if (calls.empty() && puts.empty()) {
        return ":,\r\n";
    }
    std::string line;
    for (const auto& c : calls) {
        line += c + ",";
    }
    if (separated) {
        line += ":,";
        for (const auto& p : puts) {
            line += p + ",";
        }
    }
    return line + "\r\n";
}

std::vector<std::string> Contracts(const std::string& root, std::string months, std::string years, int nearMonths)
{
    if (months.empty()) {
        months = kFutureMonths;
    }
    std::vector<std::string> out;
    // Years are the outer loop: root XX, months HM and years 56 give XXH5, XXM5, XXH6, XXM6. Order
    // follows the request and not the current date, and characters that are no digit or month
    // letter are skipped.
    for (char y : years) {
        if (y < '0' || y > '9') {
            continue;
        }
        for (char m : months) {
            if (std::string(kFutureMonths).find(m) == std::string::npos || out.size() >= kMaxContracts) {
                continue;
            }
            out.push_back(root + m + y);
        }
    }
    // Keeps the first contracts in that order; zero or less means no cut.
    if (nearMonths > 0 && out.size() > static_cast<size_t>(nearMonths)) {
        out.resize(static_cast<size_t>(nearMonths));
    }
    return out;
}

// Filter kind 2: per expiration and side, the `in` strikes nearest the
// underlying's price that are in the money and the `out` nearest that are
// out of the money (a strike at the price counts as out of the money).
std::set<const sSimSymbol*> AroundTheMoney(const std::vector<const sSimSymbol*>& options, double price, int in,
                                           int out)
{
    std::map<std::pair<int, char>, std::vector<const sSimSymbol*>> groups;
    for (const sSimSymbol* s : options) {
        groups[{s->expiration, s->right}].push_back(s);
    }
    std::set<const sSimSymbol*> kept;
    for (auto& group : groups) {
        std::vector<const sSimSymbol*> itm, otm;
        for (const sSimSymbol* s : group.second) {
            const bool inTheMoney = s->right == 'C' ? s->strike < price : s->strike > price;
            (inTheMoney ? itm : otm).push_back(s);
        }
        // Price 100, calls at 90 to 110 in steps of 5, in 1 and out 2: 95 is kept from the money
        // side, 100 and 105 from the other. A count of zero or less keeps none.
        auto nearest = [&](std::vector<const sSimSymbol*>& list, int count) {
            std::sort(list.begin(), list.end(), [&](const sSimSymbol* a, const sSimSymbol* b) {
                return std::abs(a->strike - price) < std::abs(b->strike - price);
            });
            for (size_t i = 0; i < list.size() && static_cast<int>(i) < count; ++i) {
                kept.insert(list[i]);
            }
        };
        nearest(itm, in);
        nearest(otm, out);
    }
    return kept;
}

} // namespace

COptionChainServer::COptionChainServer(CSimEventLoop& loop, const CSymbolUniverse& universe, PriceOf priceOf)
    : CSimServer(loop, "OPTIONCHAINS"), universe_(universe), priceOf_(std::move(priceOf))
{
}

void COptionChainServer::OnLine(CSimConnection& conn, const std::string& line)
{
    conn.Send(Answer(line));
    conn.CloseAfterFlush();
}

std::string COptionChainServer::Answer(const std::string& request) const
{
    const std::vector<std::string> f = SplitFieldsKeepTrailing(request, ',');
    const std::string kind = Field(f, 0);
    const std::string symbol = Field(f, 3);
    const std::string months = Field(f, 4);
    // These two fields serve both filters: strike bounds for kind 1, numbers of strikes for kind
    // 2. An empty field reads as 0.
    const double low = std::atof(Field(f, 5).c_str());
    const double high = std::atof(Field(f, 6).c_str());
    std::string years = Field(f, 7);
    // "2" leaves the adjusted (non-standard) contracts out; twconnect sends
    // nothing there when they are asked for.
    const bool nonStandard = Field(f, 8) != "2";
    const int nearMonths = std::atoi(Field(f, 9).c_str());
    std::string sides = Field(f, 10);
    const int filterKind = std::atoi(Field(f, 11).c_str());
    // Checked before any kind is handled, since the symbol becomes part of the generated contract
    // names.
    if (!CSymbolUniverse::IsValidSymbolText(symbol)) {
        return ":,\r\n";
    }
    if (sides.empty()) {
        sides = "pc";
    }
    const bool wantCalls = sides.find('c') != std::string::npos;
    const bool wantPuts = sides.find('p') != std::string::npos;
    if (years.empty()) {
        years = "0123456789";
    }

    std::vector<std::string> calls, puts;
    if (kind == "o") {
        // Months are counted over all options of the root, before the other filters. With
        // expirations in March, April and June and nearMonths 2, June is out even if the month
        // filter asks for it.
        std::set<int> expirationMonths; // YYYYMM, nearest first
        for (const auto& s : universe_.Symbols()) {
            if (s.kind == eSecurityKind::Option && s.root == symbol) {
                expirationMonths.insert(s.expiration / 100);
            }
        }
        std::set<int> kept;
        for (int m : expirationMonths) {
            if (nearMonths <= 0 || static_cast<int>(kept.size()) < nearMonths) {
                kept.insert(m);
            }
        }
        std::vector<const sSimSymbol*> chosen;
        for (const auto& s : universe_.Symbols()) {
            if (s.kind != eSecurityKind::Option || s.root != symbol || kept.count(s.expiration / 100) == 0 ||
                (s.nonStandard && !nonStandard)) {
                continue;
            }
            const int month = (s.expiration / 100) % 100;
            // Calls use A to L and puts M to X for January to December: expiration 20240315 gives
            // C for a call and O for a put. A month filter thus selects the side as well.
            const char code = static_cast<char>((s.right == 'C' ? 'A' : 'M') + month - 1);
            if (!months.empty() && months.find(code) == std::string::npos) {
                continue;
            }
            // Both bounds are inclusive, and a high of 0 means no upper bound.
            if (filterKind == 1 && (s.strike < low || (high > 0 && s.strike > high))) {
                continue;
            }
            chosen.push_back(&s);
        }
        std::set<const sSimSymbol*> around;
        const sSimSymbol* underlying = universe_.Find(symbol);
        // Runs on the options that passed the filters above, so the nearest strikes are counted
        // among those. If the underlying is not in the universe the set stays empty and so does
        // the answer.
        if (filterKind == 2 && underlying != nullptr) {
            // With no price function given, the symbol's base price stands in.
            const double price = priceOf_ ? priceOf_(*underlying) : underlying->basePrice;
            around = AroundTheMoney(chosen, price, static_cast<int>(low), static_cast<int>(high));
        }
        for (const sSimSymbol* s : chosen) {
            if (filterKind == 2 && around.count(s) == 0) {
                continue;
            }
            if (s->right == 'C' && wantCalls) {
                calls.push_back(s->symbol);
            } else if (s->right == 'P' && wantPuts) {
                puts.push_back(s->symbol);
            }
        }
        return Chain(calls, puts, true);
    }
    if (kind == "f") {
        return Chain(Contracts(symbol, months, years, nearMonths), {}, false);
    }
    if (kind == "fs") {
        // Each spread joins two neighbouring contracts, so one more is asked for than spreads are
        // wanted: 2 needs XXF5, XXG5, XXH5 and gives XXF5-XXG5 and XXG5-XXH5. Zero is passed on as
        // no cut.
        const auto contracts = Contracts(symbol, months, years, nearMonths > 0 ? nearMonths + 1 : 0);
        for (size_t i = 1; i < contracts.size(); ++i) {
            calls.push_back(contracts[i - 1] + "-" + contracts[i]);
        }
        return Chain(calls, {}, false);
    }
    if (kind == "fo") {
        // The month field is not used here, and one contract is taken when no number is given.
        // Each contract gets the five fixed strikes 90 to 110, as in XXF5C90.
        const auto contracts = Contracts(symbol, {}, years, nearMonths > 0 ? nearMonths : 1);
        for (const auto& c : contracts) {
            for (int strike = 90; strike <= 110; strike += 5) {
                if (wantCalls) {
                    calls.push_back(c + "C" + std::to_string(strike));
                }
                if (wantPuts) {
                    puts.push_back(c + "P" + std::to_string(strike));
                }
            }
        }
        return Chain(calls, puts, true);
    }
    return ":,\r\n";
}

} // namespace tw::vsim
