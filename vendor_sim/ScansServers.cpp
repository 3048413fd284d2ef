/*
 * Serves market scans over a line protocol. The login server hands each client the scan server's
 * address and hangs up; the scan server then expects a login line whose token is in the shared
 * CIssuedTokens. After login, a client asks for the lists of fields and operators, adds scans and
 * removes them, all kept in its session. A scan is answered at once and again about every second
 * from Tick: Candidates computes each equity's values from the day plans cached in m_plans, and
 * RankScan filters, sorts and cuts them.
 */
#include "vendor_sim/ScansServers.h"

#include "vendor_sim/FeedValues.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>

namespace tw::vsim {

namespace {

// One row of the lists a client can ask for. The operand count is sent with the operators;
// ParseScanRequest does not use it and expects two values for each criterion.
struct sScanField {
    int id;
    const char* name;
    int operands;
};

constexpr sScanField kScanFields[] = {{kScanFieldPercentChange, "% Change", 0},
                                    {kScanFieldChange, "Change", 0},
                                    {kScanFieldClose, "Close", 0},
                                    {kScanFieldVolume, "Volume", 0},
                                    {kScanFieldVolatility, "Equity Volatility", 0}};
constexpr sScanField kScanOperators[] = {{kScanSmallest, "Smallest", 0}, {kScanLargest, "Largest", 0},
                                       {kScanAtLeast, ">=", 1},        {kScanAbove, ">", 1},
                                       {kScanBelow, "<", 1},           {kScanBetween, "Between", 2}};

// Every field, the empty one after a last comma included.
std::vector<std::string> Split(std::string_view text)
{
    // Empty text yields one empty field, so the result always has at least one entry.
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        fields.emplace_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) {
            return fields;
        }
        start = comma + 1;
    }
}

// The whole text has to be a number: "12x", "+5", " 5", an empty string and values beyond int are
// refused. "12x" still writes 12 to value, so use it only after true.
bool ToInt(const std::string& text, int& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool ToDouble(const std::string& text, double& value)
{
    // Without this test an empty string would pass, because strtod stops at the start, which is
    // also the end.
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

bool IsLettersOnly(const std::string& symbol)
{
    // "AB.C" fails because of the dot. The cast matters, since isalpha is undefined for negative
    // char values.
    return !symbol.empty() &&
           std::all_of(symbol.begin(), symbol.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
}

// Ranking operators do no comparison but require the field, which lets RankScan read it with at().
// A missing field or an unknown operator fails the candidate.
bool Passes(const sScanCandidate& candidate, const sScanCriterion& criterion)
{
    if (criterion.op == kScanSmallest || criterion.op == kScanLargest) {
        return candidate.values.count(criterion.field) != 0;
    }
    const auto found = candidate.values.find(criterion.field);
    if (found == candidate.values.end()) {
        return false;
    }
    const double value = found->second;
    switch (criterion.op) {
    case kScanAtLeast:
        return value >= criterion.value1;
    case kScanAbove:
        return value > criterion.value1;
    case kScanBelow:
        return value < criterion.value1;
    case kScanBetween:
        // Both limits are included and may come in either order, so 5 and 2 mean the same as 2 and
        // 5.
        return value >= std::min(criterion.value1, criterion.value2) && value <= std::max(criterion.value1, criterion.value2);
    default:
        return false;
    }
}

} // namespace

// The mutex guards the set against calls from different threads. Adding a token twice has no
// further effect.
void CIssuedTokens::Add(const std::string& token)
{
    std::lock_guard lock(m_mutex);
    m_tokens.insert(token);
}

bool CIssuedTokens::Contains(std::string_view token) const
{
    std::lock_guard lock(m_mutex);
    // An empty token is refused even if one was added.
    return !token.empty() && m_tokens.find(token) != m_tokens.end();
}

std::string EncodeScansLoginReply(const sSimServerAddress& scansServer)
{
    return EncodeAddressLine(scansServer, 6);
}

CScansLoginServer::CScansLoginServer(CSimEventLoop& loop, sSimServerAddress scansServer)
    : CSimServer(loop, "SCANSLOGIN"), m_reply(EncodeScansLoginReply(scansServer))
{
}

void CScansLoginServer::OnAccepted(CSimConnection& conn)
{
    // The client sends nothing first. The close waits for the flush, so the reply is not cut off.
    conn.Send(m_reply);
    conn.CloseAfterFlush();
}

// Reads code, rows, exchange, a constant and an exclude flag, then groups of field, operator and
// two values. On false the request may be partly filled, so the caller has to discard it.
bool ParseScanRequest(std::string_view text, sScanRequest& request, std::string& error)
{
    std::vector<std::string> f = Split(text);
    // One comma at the end is allowed: nine values and a final comma split into ten fields, and
    // dropping the empty one leaves 5 + 4, which is one criterion.
    if (!f.empty() && f.back().empty()) {
        f.pop_back();
    }
    int constant = 0;
    int exclude = 0;
    // The size test has to come first: it protects the indexing and keeps the unsigned f.size() -
    // 5 from wrapping. The constant must be an integer but is not kept.
    if (f.size() < 5 || f[0].empty() || !ToInt(f[1], request.rows) || !ToInt(f[2], request.exchange) ||
        !ToInt(f[3], constant) || !ToInt(f[4], exclude) || (f.size() - 5) % 4 != 0) {
        error = "bad scan request";
        return false;
    }
    request.code = f[0];
    // Any value other than 1 lets symbols with other characters through.
    request.lettersOnly = exclude == 1;
    request.criteria.clear();
    for (size_t i = 5; i + 3 < f.size(); i += 4) {
        sScanCriterion criterion;
        if (!ToInt(f[i], criterion.field) || !ToInt(f[i + 1], criterion.op) || !ToDouble(f[i + 2], criterion.value1) ||
            !ToDouble(f[i + 3], criterion.value2)) {
            error = "bad scan criterion";
            return false;
        }
        request.criteria.push_back(criterion);
    }
    return true;
}

// Filters, sorts, then cuts, so the row limit applies to the best matches. A request without
// criteria lets through all candidates of its exchange, and 0 stands for all exchanges.
std::vector<std::string> RankScan(const std::vector<sScanCandidate>& candidates, const sScanRequest& request)
{
    std::vector<const sScanCandidate*> passed;
    for (const sScanCandidate& candidate : candidates) {
        if ((request.exchange != 0 && candidate.listedMarket != request.exchange) ||
            (request.lettersOnly && !IsLettersOnly(candidate.symbol))) {
            continue;
        }
        if (std::all_of(request.criteria.begin(), request.criteria.end(),
                        [&](const sScanCriterion& criterion) { return Passes(candidate, criterion); })) {
            passed.push_back(&candidate);
        }
    }
    // The first ranking criterion decides the order; further ones just require their field. With
    // none, the candidates' own order remains.
    const auto rank = std::find_if(request.criteria.begin(), request.criteria.end(), [](const sScanCriterion& c) {
        return c.op == kScanSmallest || c.op == kScanLargest;
    });
    if (rank != request.criteria.end()) {
        const int field = rank->field;
        const bool smallest = rank->op == kScanSmallest;
        // The stable sort keeps equal values in candidate order, so ties do not swap places from
        // one refresh to the next.
        std::stable_sort(passed.begin(), passed.end(), [&](const sScanCandidate* a, const sScanCandidate* b) {
            const double x = a->values.at(field);
            const double y = b->values.at(field);
            return smallest ? x < y : x > y;
        });
    }
    std::vector<std::string> symbols;
    // Clamped before the cast, because a negative row count would become a huge size_t. A request
    // for -5 rows returns none.
    const size_t rows = static_cast<size_t>(std::clamp(request.rows, 0, CScansServer::kMaxRows));
    for (size_t i = 0; i < passed.size() && i < rows; ++i) {
        symbols.push_back(passed[i]->symbol);
    }
    return symbols;
}

CScansServer::CScansServer(CSimEventLoop& loop, CMarketModel& model, const CSimClock& clock, const CIssuedTokens& tokens)
    : CSimServer(loop, "SCANS"), m_model(model), m_clock(clock), m_tokens(tokens),
      m_nextSecond(std::chrono::steady_clock::now() + std::chrono::seconds(1))
{
}

void CScansServer::OnAccepted(CSimConnection& conn)
{
    m_sessions[conn.Id()] = {};
}

void CScansServer::OnClosed(CSimConnection& conn)
{
    m_sessions.erase(conn.Id());
}

// Splits the line, replaces the third field and joins it again: "L1,real_time,abc,x" is logged as
// "L1,real_time,****,x". Lines not starting with 'L' pass unchanged.
std::string CScansServer::LoggedText(const std::string& line) const
{
    if (line.empty() || line[0] != 'L') {
        return line;
    }
    // The token is a credential: the command log keeps it masked.
    std::vector<std::string> f = Split(line);
    if (f.size() > 2 && !f[2].empty()) {
        f[2] = "****";
    }
    std::string out;
    for (size_t i = 0; i < f.size(); ++i) {
        out += (i != 0 ? "," : "") + f[i];
    }
    return out;
}

// Until login succeeds, the one accepted line is a login with four fields, and anything else
// closes the connection. Afterwards the first character selects the command and the rest is its
// argument.
void CScansServer::OnLine(CSimConnection& conn, const std::string& line)
{
    sSession& session = m_sessions[conn.Id()];
    if (!session.loggedIn) {
        const std::vector<std::string> f = Split(line);
        if (line.empty() || line[0] != 'L' || f.size() != 4 || f[0].size() < 2 || f[1] != "real_time" ||
            !m_tokens.Contains(f[2])) {
            // Return at once after this: closing can remove the session that the reference points
            // to.
            conn.CloseNow();
            return;
        }
        // Set before sending, since a failed send can close the connection and take the session
        // with it.
        session.loggedIn = true;
        conn.Send("S,SCANS PROTOCOL,1\n");
        return;
    }
    if (line.empty()) {
        return;
    }
    switch (line[0]) {
    case 'a':
        Answer(conn, line.substr(1));
        break;
    case 'w': {
        sScan scan;
        std::string error;
        if (!ParseScanRequest(std::string_view(line).substr(1), scan.request, error)) {
            conn.Send("E," + error + "\n");
            break;
        }
        // Numbers are given to accepted requests only, so a rejected one leaves no gap. Sending a
        // known code again replaces that scan under a new number.
        scan.number = ++session.scanCount;
        // The result is made before the scan is moved into the session, and sent last because the
        // send may end the session.
        const std::string result = ResultLine(scan, Candidates());
        session.scans[scan.request.code] = std::move(scan);
        conn.Send(result);
        break;
    }
    case 'r':
        // The text after 'r' must equal the code given with 'w'; an unknown code changes nothing.
        session.scans.erase(line.substr(1));
        break;
    default:
        break; // "cSC,1" and other settings: taken as they are
    }
}

void CScansServer::Answer(CSimConnection& conn, const std::string& what)
{
    std::string out;
    if (what == "TYPE") {
        out = "S,TYPE,EXCHANGE,Exchanges\nS,TYPE,FIELD,Fields\nS,TYPE,OPERATOR,Conditions\n";
    } else if (what == "EXCHANGE") {
        out = "S,EXCHANGE,0,ALL\n";
        // The set drops repeated markets and lists them by ascending id. Ids without a known
        // market center are left out.
        std::set<int> listed;
        for (const sSimSymbol& symbol : m_model.Universe().Symbols()) {
            listed.insert(symbol.listedMarket);
        }
        for (const int id : listed) {
            if (const sMarketCenter* center = CSymbolUniverse::FindMarketCenter(id)) {
                out += "S,EXCHANGE," + std::to_string(id) + "," + center->code + "\n";
            }
        }
    } else if (what == "FIELD") {
        for (const sScanField& field : kScanFields) {
            out += "S,FIELD," + std::to_string(field.id) + "," + field.name + "\n";
        }
    } else if (what == "OPERATOR") {
        for (const sScanField& op : kScanOperators) {
            out += "S,OPERATOR," + std::to_string(op.id) + "," + op.name + "," + std::to_string(op.operands) + "\n";
        }
    }
    conn.Send(out);
}

// Computes the scan values of all equities that have a plan for the present minute. Plans are
// cached by symbol index for one day, and those WarmPlans has not made yet are made here, so an
// early scan can take longer.
std::vector<sScanCandidate> CScansServer::Candidates()
{
    const SimTime now = m_clock.Now();
    const int64_t day = DayOf(now);
    const int minute = MinuteOfDay(now);
    if (day != m_planDay) {
        m_plans.clear();
        m_planDay = day;
        m_warm = false;
    }
    std::vector<sScanCandidate> candidates;
    for (const sSimSymbol& s : m_model.Universe().Symbols()) {
        if (s.kind != eSecurityKind::Equity) {
            continue;
        }
        std::shared_ptr<const sDayPlan>& plan = m_plans[s.index];
        if (!plan) {
            plan = m_model.DayPlan(s, day);
        }
        if (!plan || plan->minutes.empty()) {
            continue;
        }
        const double scale = static_cast<double>(CMarketModel::PriceScale(s));
        // The index is held within the plan, whose emptiness was ruled out above. The running
        // minute is included with its full planned volume.
        const size_t upTo = std::min(static_cast<size_t>(std::max(minute, 0)), plan->minutes.size() - 1);
        int64_t volume = 0;
        for (size_t m = 0; m <= upTo; ++m) {
            volume += plan->minutes[m].volume;
        }
        // The price is the minute's reference value from the plan, not a realized trade.
        const double last = static_cast<double>(plan->minutes[upTo].ref) / scale;
        const double close = static_cast<double>(plan->prevClose) / scale;
        sScanCandidate candidate{s.symbol, s.listedMarket, {}};
        candidate.values[kScanFieldChange] = last - close;
        // A fraction, not a number of percent: from 50 to 55 gives 0.1. A close of zero gives 0
        // instead of a division by zero.
        candidate.values[kScanFieldPercentChange] = close != 0 ? (last - close) / close : 0;
        candidate.values[kScanFieldClose] = close;
        candidate.values[kScanFieldVolume] = static_cast<double>(volume);
        candidate.values[kScanFieldVolatility] = s.volatility;
        candidates.push_back(std::move(candidate));
    }
    return candidates;
}

// Each symbol is followed by a comma, as in "A3,AB,CD,". A scan without matches still gives a
// line, "A3,", so the client can clear its list.
std::string CScansServer::ResultLine(const sScan& scan, const std::vector<sScanCandidate>& candidates) const
{
    std::string line = "A" + std::to_string(scan.number) + ",";
    for (const std::string& symbol : RankScan(candidates, scan.request)) {
        line += symbol + ",";
    }
    return line + "\n";
}

// Makes at most count missing plans for today. Plans already there cost nothing of the budget, so
// repeated calls work through the universe.
void CScansServer::WarmPlans(size_t count)
{
    const int64_t day = DayOf(m_clock.Now());
    if (day != m_planDay) {
        m_plans.clear();
        m_planDay = day;
    }
    for (const sSimSymbol& s : m_model.Universe().Symbols()) {
        if (count == 0) {
            return;
        }
        if (s.kind == eSecurityKind::Equity && !m_plans[s.index]) {
            m_plans[s.index] = m_model.DayPlan(s, day);
            --count;
        }
    }
}

void CScansServer::Tick()
{
    CSimServer::Tick();
    // Once someone logged in, the plans a scan needs are made a few a tick,
    // so the first scan does not hold the loop up.
    const bool anyone = std::any_of(m_sessions.begin(), m_sessions.end(),
                                    [](const auto& entry) { return entry.second.loggedIn; });
    // m_warm ends the search once all equities have an entry; Candidates clears it when it sees a
    // new day.
    if (anyone && !m_warm) {
        WarmPlans(kPlansPerTick);
        m_warm = std::all_of(m_model.Universe().Symbols().begin(), m_model.Universe().Symbols().end(),
                             [this](const sSimSymbol& s) {
                                 return s.kind != eSecurityKind::Equity || m_plans.count(s.index) != 0;
                             });
    }
    const auto now = std::chrono::steady_clock::now();
    if (now < m_nextSecond) {
        return;
    }
    // Counted from now and not from the missed deadline, so a late tick does not cause a burst of
    // refreshes.
    m_nextSecond = now + std::chrono::seconds(1);
    const std::string time = FeedValues::TimestampLine(m_clock.Now()) + "\n";
    // Built when the first scan needs it and shared by all sessions of this round, so without
    // scans no values are computed.
    std::vector<sScanCandidate> candidates;
    bool built = false;
    for (const auto& [id, connection] : Connections()) {
        // Looked up with find, because operator[] would create a session for a connection that has
        // none.
        const auto session = m_sessions.find(id);
        if (!connection->Open() || session == m_sessions.end() || !session->second.loggedIn) {
            continue;
        }
        // The lines are made before any is sent: a send that finds the
        // client gone closes the connection, and its session (the scans
        // iterated here) goes with it.
        std::vector<std::string> lines{time};
        for (const auto& entry : session->second.scans) {
            if (!built) {
                candidates = Candidates();
                built = true;
            }
            lines.push_back(ResultLine(entry.second, candidates));
        }
        for (const std::string& line : lines) {
            if (!connection->Open()) {
                break;
            }
            connection->Send(line);
        }
    }
}

} // namespace tw::vsim
