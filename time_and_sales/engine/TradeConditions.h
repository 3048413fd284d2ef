// CTradeConditions: the names of the 256 trade-condition codes, loaded once
// from twconnect's Lookup port with "STC" on a short-lived connection of its
// own (the framework's bounded blocking read). A load that cannot reach
// twconnect leaves the table unloaded and the next lookup tries again; once
// a reply came the table stays as it is for the program's life.
//
// Lookups copy the name under the table's lock, loading first when needed.
#pragma once

#include "client_framework/LookupSystemInfo.h"

#include <array>
#include <string>

namespace tw {

class CTradeConditions : public CLookupSystemInfo {
public:
    CTradeConditions() = default;
    ~CTradeConditions() override = default;

    void Load() override;
    // The name of code (empty outside 0-255 or when unknown).
    std::string GetName(int code);
    std::string GetDescription(int code);
    // Reads a reply text (lines "code,name,description", runs of commas as
    // one separator, codes 0-255) into the table and marks it loaded.
    void LoadFromReply(const std::string& reply);
    bool IsLoaded() const { return m_loaded; }
    int Count() const { return m_count; }

private:
    void LoadUnlocked();
    void ParseUnlocked();

    struct sEntry {
        std::string name;
        std::string description;
    };
    std::array<sEntry, 256> m_entries;
    bool m_loaded = false;
    int m_count = 0;
};

// The names of the condition codes of a hexadecimal field, most significant
// byte first, joined by "/" ("3D87": name of 0x3D, "/", name of 0x87); the
// bytes end at the first zero byte from the least significant one. 0 or an
// empty field give an empty text.
template <typename NameOf>
std::string TradeConditionNames(std::string_view hex, NameOf&& nameOf)
{
    uint32_t value = 0;
    for (char c : hex) {
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        }
        if (digit < 0) {
            break;
        }
        value = (value << 4) | static_cast<uint32_t>(digit);
    }
    // Up to four codes, least significant first; written the other way round.
    int codes[4];
    int n = 0;
    for (; n < 4 && (value & 0xFF) != 0; value >>= 8) {
        codes[n++] = static_cast<int>(value & 0xFF);
    }
    std::string text;
    while (n > 0) {
        text += nameOf(codes[--n]);
        if (n > 0) {
            text += '/';
        }
    }
    return text;
}

} // namespace tw
