// What the scans program knows of scans before its window: the scan types,
// the server's configuration maps and how its lines fill them, the
// account's scans authorization, the criteria text of a start line, the
// "Rows" rule and the command line's two extra options.
#pragma once

#include "client_framework/KorvexCommandLineInfo.h"

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tw {
class SettingsStore;
}

namespace tw::scans {

struct sScanType {
    const char* name;
    const char* code;
    int sortFieldId;   // -1: the custom scan
    int smallestFirst; // 1 Smallest, 0 Largest, -1 the custom scan
};
// The last entry is the custom scan.
extern const std::array<sScanType, 7> kScanTypes;
inline constexpr size_t kCustomScan = 6;

// The index CurrentScanName selects at start. Gainers and losers share their
// codes; the stored first criterion's condition ("Smallest" for the losers)
// tells them apart, so a stored choice comes back as the one made. Without
// a type of that code and condition, the last type with the code; without
// one of the code, the first type.
size_t ScanTypeOfCode(const std::string& code, const std::string& firstCondition);

struct sOperator {
    int operands = 0;
    int id = 0;
};

// The configuration the scans server sent. A map is replaced by the next
// burst of its lines once it was applied (its flag cleared).
// What one configuration map holds at most, and the longest name kept: a
// server that sends more cannot grow the program (or its combos) without
// end. Further lines are dropped, logged once per burst.
inline constexpr size_t kMaxConfigEntries = 1000;
inline constexpr size_t kMaxConfigName = 128;

struct sScansConfig {
    std::map<std::string, int> exchanges;
    std::map<std::string, int> fields;
    std::map<std::string, sOperator> operators;
    bool exchangeFlag = false;
    bool fieldFlag = false;
    bool operatorFlag = false;
    bool m_fullLogged = false;

    // "S,EXCHANGE,", "S,FIELD,", "S,OPERATOR," lines; short ones and ids
    // that are no numbers are ignored (the flag is still set).
    void OnExchangeLine(const std::vector<std::string>& fields);
    void OnFieldLine(const std::vector<std::string>& fields);
    void OnOperatorLine(const std::vector<std::string>& fields);
    // The id of a name; 0 for a name the server did not announce.
    int FieldId(const std::string& name) const;
    int ExchangeId(const std::string& name) const;
    int OperatorId(const std::string& name) const;
    int Operands(const std::string& name) const;
    // The first field name (in map order) with that id; empty when none.
    std::string FieldNameOf(int id) const;
};

// The services field of "S,CUST,", split at blanks: 2 with "CUSTSCANS",
// else 1 with "MRKTSCANS", else 0.
int ScansAuthorization(std::string_view services);

// "field,operator,value1,value2," per criterion 1 to 3 whose field is not
// "none".
std::string BuildCriteriaText(const sScansConfig& config, const SettingsStore& settings);

// The start line "w<scan>,<rows>,<exchange id>,1,<exclude>,<criteria>\n"
// from the settings; exclude is "CustomFilterPreferreds" only for custom
// scan accounts (authorization 2).
std::string BuildStartLine(const sScansConfig& config, const SettingsStore& settings, int authorization);

// The setting keys of criterion n (1 to 3).
std::string CriterionKey(int n, const char* what);

// The "Rows" edit's text: a number is clamped to 0..50 and returned;
// anything else gives -1 (the setting stays).
int RowsFromText(const std::string& text);

// The scans command line: the framework's options plus "server" and
// "port", each with a value (kept, never used: the scans server's address
// comes from the login hop).
class CScansCommandLineInfo : public CKorvexCommandLineInfo {
public:
    void Parse(const std::vector<std::string>& args);
    std::string m_server;
    std::string m_port;
};

} // namespace tw::scans
