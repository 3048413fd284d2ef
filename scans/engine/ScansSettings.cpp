/*
 * Keeps the id lists that the scans server sends and turns the user's settings into the line that
 * starts a scan. The lists come first: BuildStartLine and BuildCriteriaText look up names in
 * sScansConfig, and a name not yet known goes out as 0. The rest stands alone: matching a stored
 * code to a predefined scan, reading the authorization, and checking a row count and the command
 * line.
 */
#include "scans/engine/ScansSettings.h"

#include "client_framework/SettingsStore.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>
#include <strings.h>

namespace tw::scans {

namespace {

// The whole text must be a number. With 12x the value is already 12 when false comes back, so
// callers use it only after true.
bool ToInt(const std::string& text, int& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

} // namespace

// Two codes stand for two rows each, %Chg for 2 and 4 and Change for 3 and 5; only the last
// number, smallestFirst, tells the rows of a pair apart.
const std::array<sScanType, 7> kScanTypes = {{
    {"Most Actives", "Volume", 37, 0},
    {"Greatest Equity Volatility", "EVolatility", 38, 0},
    {"Greatest Gainers (% Change)", "%Chg", 0, 0},
    {"Greatest Gainers (Change)", "Change", 13, 0},
    {"Greatest Losers (% Change)", "%Chg", 0, 1},
    {"Greatest Losers (Change)", "Change", 13, 1},
    {"Custom (Auth Required)", "Custom", -1, -1},
}};

// An unknown code gives row 0. %Chg with Smallest takes row 2 for want of better, then row 4,
// whose condition matches. With neither condition, the last row of the code stays chosen. The -2
// differs from the -1 of the Custom row, which is still found by its code alone.
size_t ScanTypeOfCode(const std::string& code, const std::string& firstCondition)
{
    // A condition other than the two a predefined type sets matches none.
    const int smallestFirst = firstCondition == "Smallest" ? 1 : firstCondition == "Largest" ? 0 : -2;
    size_t chosen = 0;
    bool conditionMatched = false;
    for (size_t i = 0; i < kScanTypes.size(); ++i) {
        if (code != kScanTypes[i].code) {
            continue;
        }
        const bool matches = kScanTypes[i].smallestFirst == smallestFirst;
        // Once a row has matched fully, a later row with the same code cannot replace it: %Chg
        // with Largest stays at row 2.
        if (matches || !conditionMatched) {
            chosen = i;
            conditionMatched = matches;
        }
    }
    return chosen;
}

namespace {

// A name the map may take: not too long, and room left (a known name may
// always change its id).
template <class Map>
bool Fits(const Map& map, const std::string& name, bool& logged)
{
    if (name.size() <= kMaxConfigName && (map.size() < kMaxConfigEntries || map.count(name) != 0)) {
        return true;
    }
    // Warned once until a list is started anew, so a long run of dropped lines cannot flood the
    // log.
    if (!logged) {
        logged = true;
        spdlog::warn("Scans: configuration line dropped (names up to {} characters, {} a list); further ones too",
                     kMaxConfigName, kMaxConfigEntries);
    }
    return false;
}

} // namespace

// While exchangeFlag is false, the next line starts a new list and empties the old one. The flag
// is raised even when that line is dropped, as otherwise the following line would empty the list
// again. OnFieldLine and OnOperatorLine work the same way.
void sScansConfig::OnExchangeLine(const std::vector<std::string>& f)
{
    if (!exchangeFlag) {
        exchanges.clear();
        m_fullLogged = false;
    }
    int id = 0;
    if (f.size() >= 4 && ToInt(f[2], id) && Fits(exchanges, f[3], m_fullLogged)) {
        exchanges[f[3]] = id;
    }
    exchangeFlag = true;
}

void sScansConfig::OnFieldLine(const std::vector<std::string>& f)
{
    if (!fieldFlag) {
        fields.clear();
        m_fullLogged = false;
    }
    int id = 0;
    if (f.size() >= 4 && ToInt(f[2], id) && Fits(fields, f[3], m_fullLogged)) {
        fields[f[3]] = id;
    }
    fieldFlag = true;
}

void sScansConfig::OnOperatorLine(const std::vector<std::string>& f)
{
    if (!operatorFlag) {
        operators.clear();
        m_fullLogged = false;
    }
    sOperator op;
    // Fits is asked last, so a line that is too short or has a bad number is dropped without the
    // warning.
    if (f.size() >= 5 && ToInt(f[4], op.operands) && ToInt(f[2], op.id) && Fits(operators, f[3], m_fullLogged)) {
        operators[f[3]] = op;
    }
    operatorFlag = true;
}

int sScansConfig::FieldId(const std::string& name) const
{
    const auto found = fields.find(name);
    return found == fields.end() ? 0 : found->second;
}

int sScansConfig::ExchangeId(const std::string& name) const
{
    const auto found = exchanges.find(name);
    return found == exchanges.end() ? 0 : found->second;
}

int sScansConfig::OperatorId(const std::string& name) const
{
    const auto found = operators.find(name);
    return found == operators.end() ? 0 : found->second.id;
}

int sScansConfig::Operands(const std::string& name) const
{
    const auto found = operators.find(name);
    return found == operators.end() ? 0 : found->second.operands;
}

// The map is keyed by name, so this searches all entries; if several share the id, the first one
// met is returned.
std::string sScansConfig::FieldNameOf(int id) const
{
    for (const auto& entry : fields) {
        if (entry.second == id) {
            return entry.first;
        }
    }
    return {};
}

// Codes count only as whole words between blanks. CUSTSCANS alone gives 2 and outranks MRKTSCANS,
// in either order.
int ScansAuthorization(std::string_view services)
{
    bool market = false;
    bool custom = false;
    size_t start = 0;
    while (start <= services.size()) {
        const size_t blank = services.find(' ', start);
        const std::string_view code =
            services.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start);
        market = market || code == "MRKTSCANS";
        custom = custom || code == "CUSTSCANS";
        if (blank == std::string_view::npos) {
            break;
        }
        start = blank + 1;
    }
    return custom ? 2 : market ? 1 : 0;
}

std::string CriterionKey(int n, const char* what)
{
    return fmt::format("CustomCriteria{}{}", n, what);
}

// Each criterion in use adds four values, each with its own comma: field id 5, operator id 3,
// value 10 and an empty second value give 5,3,10,, in the text. A criterion whose field is none
// adds nothing, so the text may be empty.
std::string BuildCriteriaText(const sScansConfig& config, const SettingsStore& settings)
{
    std::string text;
    for (int n = 1; n <= 3; ++n) {
        const std::string field = settings.GetString(CriterionKey(n, "FieldName"));
        if (field == "none") {
            continue;
        }
        text += fmt::format("{},{},{},{},", config.FieldId(field),
                            config.OperatorId(settings.GetString(CriterionKey(n, "Condition"))),
                            settings.GetString(CriterionKey(n, "Value1")), settings.GetString(CriterionKey(n, "Value2")));
    }
    return text;
}

std::string BuildStartLine(const sScansConfig& config, const SettingsStore& settings, int authorization)
{
    // The filter for preferreds counts only with the custom authorization; otherwise a stored
    // setting is sent as 0.
    const int exclude = authorization == 2 && settings.GetBool("CustomFilterPreferreds") ? 1 : 0;
    return fmt::format("w{},{},{},1,{},{}\n", settings.GetString("CurrentScanName"), settings.GetInt("RowCount"),
                       config.ExchangeId(settings.GetString("Exchange")), exclude, BuildCriteriaText(config, settings));
}

// 80 gives 50, -3 gives 0, and 12x gives -1, which marks a text that is no number.
int RowsFromText(const std::string& text)
{
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Empty is tested by itself, because from_chars then stops at the end of the text as it does
    // after a full number.
    if (text.empty() || end != text.data() + text.size()) {
        return -1;
    }
    // Too many digits leave value unchanged at 0, so the sign decides which bound applies.
    if (error == std::errc::result_out_of_range) {
        return text.front() == '-' ? 0 : 50;
    }
    return static_cast<int>(std::clamp<long long>(value, 0, 50));
}

// An option's value is the next argument, unless that starts with a dash or slash: with -server
// -port 5 the server stays as it was and the port becomes 5. The whole list then goes to
// ParseCommandLine, these two options included.
void CScansCommandLineInfo::Parse(const std::vector<std::string>& args)
{
    std::string* expecting = nullptr;
    for (const std::string& arg : args) {
        const bool option = !arg.empty() && (arg.front() == '-' || arg.front() == '/');
        if (expecting != nullptr && !option) {
            *expecting = arg;
        }
        expecting = nullptr;
        if (option) {
            const std::string name = arg.substr(1);
            if (strcasecmp(name.c_str(), "server") == 0) {
                expecting = &m_server;
            } else if (strcasecmp(name.c_str(), "port") == 0) {
                expecting = &m_port;
            }
        }
    }
    ParseCommandLine(args);
}

} // namespace tw::scans
