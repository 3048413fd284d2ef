/*
 * Answers a one-line text request with a CSV table of the simulated market, one row per matching
 * symbol, then closes the connection. OnLine starts a background task per connection, which parses
 * the request, builds the table from the model and frames it as one binary message. Tick polls
 * those tasks and sends the finished messages, so the tasks themselves never touch a connection.
 * The table of pending tasks is keyed by connection id and is used outside the tasks only, while
 * the model is shared with them and relies on its own mutex.
 */
#include "vendor_sim/MarketSummaryServer.h"

#include "common/TextUtil.h"

#include <cstdio>
#include <cstdlib>
#include <vector>
#include <zlib.h>

namespace tw::vsim {

namespace {

// An empty field gives 0, which the row filter takes as "no restriction". Otherwise the whole
// field must parse as a number from 0 to 255, so "12x" and "256" fail.
bool ReadId(const std::string& text, int& id)
{
    id = 0;
    if (text.empty()) {
        return true;
    }
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || value < 0 || value > 255) {
        return false;
    }
    id = static_cast<int>(value);
    return true;
}

// Turns integer price units into decimal text: 12345 at precision 2 gives "123.45". Differences
// work too, -5 becoming "-0.05".
std::string Price(int64_t units, const sSimSymbol& s)
{
    const int64_t scale = CMarketModel::PriceScale(s);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", s.precision, static_cast<double>(units) / static_cast<double>(scale));
    return buf;
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

} // namespace

CMarketSummaryServer::CMarketSummaryServer(CSimEventLoop& loop, CMarketModel& model, const CSimClock& clock)
    : CSimServer(loop, "MARKETSUMMARY"), model_(model), clock_(clock)
{
}

CMarketSummaryServer::~CMarketSummaryServer()
{
    // Running tasks call Answer on this object, so they must end before its members go away.
    for (auto& [id, answer] : pending_) {
        answer.wait();
    }
}

void CMarketSummaryServer::OnLine(CSimConnection& conn, const std::string& line)
{
    if (pending_.count(conn.Id()) != 0) {
        return; // one request per connection
    }
    // Tasks whose connection has gone still count here until Tick collects them.
    if (pending_.size() >= kMaxPending) {
        conn.Send(Message(kTextMessage, 0, "Server busy."));
        conn.CloseAfterFlush();
        return;
    }
    // The time is taken on arrival, so a task that starts late still answers for the moment of the
    // request. The line is copied because the task outlives this call.
    const SimTime now = clock_.Now();
    pending_[conn.Id()] = std::async(std::launch::async, [this, line, now] { return Answer(line, now); });
}

void CMarketSummaryServer::Tick()
{
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->second.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            ++it;
            continue;
        }
        // get() is called even when the client has left; the answer is then dropped and the entry
        // still erased.
        std::string answer = it->second.get();
        auto conn = Connections().find(it->first);
        if (conn != Connections().end() && conn->second->Open()) {
            conn->second->Send(answer);
            conn->second->CloseAfterFlush();
        }
        it = pending_.erase(it);
    }
    CSimServer::Tick();
}

// Replaces everything before the first comma, where the login string starts, and the whole line if
// there is no comma.
std::string CMarketSummaryServer::LoggedText(const std::string& line) const
{
    const size_t comma = line.find(',');
    return comma == std::string::npos ? "****" : "****" + line.substr(comma);
}

// Puts an 8-byte header before the payload: two zero bytes, type, compression, then the payload
// length with the low byte first. A length of 300 is sent as 2C 01 00 00.
std::string CMarketSummaryServer::Message(unsigned char type, unsigned char compression, const std::string& payload)
{
    const uint32_t length = static_cast<uint32_t>(payload.size());
    std::string out(8, '\0');
    out[2] = static_cast<char>(type);
    out[3] = static_cast<char>(compression);
    for (int i = 0; i < 4; ++i) {
        out[4 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    }
    return out + payload;
}

std::string CMarketSummaryServer::Answer(const std::string& request, SimTime now)
{
    std::string csv;
    std::string error;
    if (!File(request, now, csv, error)) {
        return Message(kTextMessage, 0, error);
    }
    uLongf size = compressBound(static_cast<uLong>(csv.size()));
    std::string packed(size, '\0');
    // On entry size is the buffer's capacity, on return the compressed length, hence the resize
    // before framing.
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(csv.data()),
             static_cast<uLong>(csv.size()));
    packed.resize(size);
    return Message(kFileMessage, kZlib, packed);
}

bool CMarketSummaryServer::File(const std::string& request, SimTime now, std::string& csv, std::string& error)
{
    const std::vector<std::string> f = SplitFieldsKeepTrailing(request, ',');
    if (f.size() < 4) {
        error = "Invalid request.";
        return false;
    }
    // Read from the end: the login string in front may hold anything.
    const bool dated = f.size() >= 5 && (f[f.size() - 4] == "e" || f[f.size() - 4] == "f");
    const bool fiveMinute = !dated && f[f.size() - 3] == "5";
    if (!dated && !fiveMinute) {
        error = "Invalid request.";
        return false;
    }
    // With "login,e,1,,20240105" the code is at index 1, followed by market 1, any type and the
    // date. The five-minute form has no date field, so its code sits one place nearer the end.
    const size_t codeAt = fiveMinute ? f.size() - 3 : f.size() - 4;
    const std::string code = f[codeAt];
    int market = 0;
    int type = 0;
    if (!ReadId(f[codeAt + 1], market) || !ReadId(f[codeAt + 2], type)) {
        error = "Invalid market or security type.";
        return false;
    }
    int64_t day = DayOf(now);
    // An empty date field leaves day at today.
    if (!fiveMinute && !f[codeAt + 3].empty() && !DaysFromDateNumber(std::atoi(f[codeAt + 3].c_str()), day)) {
        error = "Invalid date.";
        return false;
    }
    if (!fiveMinute && day > DayOf(now)) {
        error = "No summary for a future date.";
        return false;
    }

    // Rounds down to a five-minute boundary: a request at 09:37:20 gets prices for 09:35:00.
    const SimTime mark = now - (now % (5 * kMicrosPerMinute));
    if (code == "e") {
        csv = "Symbol,Exchange,Type,Date,Open,High,Low,Close,Volume,Trades,Name\n";
    } else if (code == "f") {
        csv = "Symbol,Exchange,Type,Date,PE,DividendYield,SharesOutstanding,High52,Low52,Beta,Name\n";
    } else {
        csv = "Symbol,Exchange,Type,Time,Last,PreviousClose,Change\n";
    }
    for (const auto& s : model_.Universe().Symbols()) {
        if (s.kind == eSecurityKind::Option) {
            continue;
        }
        if ((market != 0 && s.listedMarket != market) || (type != 0 && static_cast<int>(s.kind) != type)) {
            continue;
        }
        const std::string head = s.symbol + "," + std::to_string(s.listedMarket) + "," +
                                 std::to_string(static_cast<int>(s.kind)) + ",";
        if (code == "e") {
            const sDailyBar bar = model_.DailyBar(s, day);
            csv += head + std::to_string(bar.date) + "," + Price(bar.open, s) + "," + Price(bar.high, s) + "," +
                   Price(bar.low, s) + "," + Price(bar.close, s) + "," + std::to_string(bar.volume) + "," +
                   std::to_string(bar.trades) + "," + Quoted(s.name) + "\n";
        } else if (code == "f") {
            const sFundamentals fu = model_.Fundamentals(s, day);
            char numbers[160];
            std::snprintf(numbers, sizeof numbers, "%.2f,%.2f,%lld,", fu.pe, fu.dividendYield,
                          static_cast<long long>(fu.sharesOutstanding));
            char beta[32];
            std::snprintf(beta, sizeof beta, "%.2f", fu.beta);
            csv += head + std::to_string(DateNumber(day)) + "," + numbers + Price(fu.high52, s) + "," +
                   Price(fu.low52, s) + "," + beta + "," + Quoted(s.name) + "\n";
        } else {
            const int64_t last = model_.ReferencePrice(s, mark);
            const int64_t previous = model_.DailyClose(s, DayOf(mark) - 1);
            csv += head + SixDigitTime(mark) + "," + Price(last, s) + "," + Price(previous, s) + "," +
                   Price(last - previous, s) + "\n";
        }
    }
    return true;
}

} // namespace tw::vsim
