// The local protocol versions a Level1, Level2, Admin or Lookup client may
// choose with "S,SET PROTOCOL", and CProtocolValidator, which checks the
// text a client sends and maps it to a version index.
//
// ProtocolVersionTable is fixed at compile time: ("4.9", 0) ... ("6.2", 6),
// "6.2" the current version. The validator keeps no state; its operations are
// virtual so that a protocol class may narrow what it accepts.
#pragma once

#include <array>
#include <string_view>

namespace tw {

struct sProtocolVersion {
    std::string_view text;
    int index;
};

inline constexpr std::array<sProtocolVersion, 7> ProtocolVersionTable{{
    {"4.9", 0},
    {"5.0", 1},
    {"5.1", 2},
    {"5.2", 3},
    {"6.0", 4},
    {"6.1", 5},
    {"6.2", 6},
}};

inline constexpr int kCurrentProtocolId = 6;
inline constexpr std::string_view kCurrentProtocolVersion = "6.2";

class CProtocolValidator {
public:
    virtual ~CProtocolValidator() = default;

    // Not empty, only digits and ".", and exactly one "." anywhere ("." alone
    // passes).
    virtual bool IsWellFormed(std::string_view text) const;
    // -1 unless well formed and between "4.9" and "6.2" (compared part by
    // part, numerically); otherwise the index of the highest table version
    // at or below the text: 5.5 gives 3, 4.10 gives 0.
    virtual int GetProtocolId(std::string_view text) const;
    // The table's text for 0 to 6, empty otherwise.
    virtual std::string_view GetVersionText(int index) const;
};

} // namespace tw
