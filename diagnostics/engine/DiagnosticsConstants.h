// The texts Diagnostics' pages share: the program's title and window
// caption, the names of the end-to-end test's eight steps, and the names of
// the servers twconnect's greeting announces, by server kind.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tw::diagnostics {

// The client name announced on every connection and the built-in product's
// display name.
inline constexpr std::string_view kAppTitle = "Tidewell Diagnostics";
inline constexpr std::string_view kDialogCaption = "Tidewell Diagnostics Utility";
// The product id twconnect is started with for the built-in product.
inline constexpr std::string_view kDefaultProductId = "TIDEWELL_DIAGNOSTICS";
// The name of the single-instance lock and of the message that raises the
// running window.
inline constexpr std::string_view kInstanceName = "TidewellDiagnosticsUtility";
// The profile whose key keeps the window's place between runs, as the
// display programs keep theirs.
inline constexpr const char* kPlacementProfile = "Diagnostics";

inline constexpr std::array<std::string_view, 8> kStepNames = {
    "Register Application", "Connect to Tidewell",
    "Connect to Stream Server", "Streaming Quote", "Test IP List", "History", "Level2 Port", "Derivative Port"};

// The server roles, for the greeting's server kinds 3 to 10, 12 and 13 in
// that order.
inline constexpr std::array<std::string_view, 10> kRoleNames = {
    "Option Chain Lookups", "Old L2 Server", "Symbol Lookup", "Email Alerts",   "Statistical Logging",
    "Old Zuvu Server",      "History Server", "Scans Server", "Old Depth Server", "Zuvu Server"};

// The name of a server kind of the greeting: its role, or "Server Kind N"
// for a kind without one.
std::string ServerRoleName(int kind);

// The server kind of the entry at position (from 0) of the greeting's
// "S,IP," line: kinds 1 to 13 without 11.
int ServerKindAt(int position);

} // namespace tw::diagnostics
