// The names the decoders take from the reference tables: a listed market's
// short name and a security type's description, by id. The program hands the
// store its loaded tables; tests hand a small table of their own.
#pragma once

#include <string>

namespace tw::marketdata {

class IReferenceNames {
public:
    virtual ~IReferenceNames() = default;
    // Empty for ids outside 0 to 255 and for ids the table does not hold.
    virtual std::string ListedMarketShortName(int id) const = 0;
    virtual std::string SecurityTypeDescription(int id) const = 0;
};

// No names at all: what the store uses until it is given tables.
class NoReferenceNames final : public IReferenceNames {
public:
    std::string ListedMarketShortName(int) const override { return {}; }
    std::string SecurityTypeDescription(int) const override { return {}; }
};

} // namespace tw::marketdata
