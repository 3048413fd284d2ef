// The program settings the watchlist document reads and writes (the
// framework's settings store in the program; a plain table in tools and
// tests). Keys: "DefaultColumnNames", "ShowEllipsis", "ShowGridLines",
// "ShowShading", "CurrentSymbol", "My Watchlists".
#pragma once

#include <map>
#include <string>

namespace tw::watchlist {

class IWatchlistSettings {
public:
    virtual ~IWatchlistSettings() = default;
    virtual bool GetBool(const std::string& key) = 0;
    virtual void SetBool(const std::string& key, bool value) = 0;
    virtual std::string GetString(const std::string& key) = 0;
    virtual void SetString(const std::string& key, const std::string& value) = 0;
};

// The column list of a new watchlist.
inline constexpr const char* kDefaultColumnNames =
    "Symbol;Tick Trend;Zuvu;Latest Headline;Change;% Chg;Last;Volume;Bid;Ask;B Size;A Size;High;Low;T Time;Delay;";

// The settings in memory, starting from the program's defaults.
class MemoryWatchlistSettings final : public IWatchlistSettings {
public:
    bool GetBool(const std::string& key) override
    {
        const auto it = m_bools.find(key);
        return it != m_bools.end() && it->second;
    }
    void SetBool(const std::string& key, bool value) override { m_bools[key] = value; }
    std::string GetString(const std::string& key) override
    {
        const auto it = m_strings.find(key);
        return it == m_strings.end() ? std::string() : it->second;
    }
    void SetString(const std::string& key, const std::string& value) override { m_strings[key] = value; }

private:
    std::map<std::string, bool> m_bools{{"ShowEllipsis", false}, {"ShowGridLines", true}, {"ShowShading", true}};
    std::map<std::string, std::string> m_strings{{"DefaultColumnNames", kDefaultColumnNames}};
};

} // namespace tw::watchlist
