// sOptionChainsRequest: the request fields of one option chain lookup and the
// line they make for the vendor's option chains server. The line always has
// twelve comma-separated fields and ends with "\n" alone.
#pragma once

#include <cstdint>
#include <string>

namespace tw {

struct sOptionChainsRequest {
    static constexpr const char* kPutMonths = "MNOPQRSTUVWX";
    static constexpr const char* kCallMonths = "ABCDEFGHIJKL";
    static constexpr const char* kClientVersion = "6.2.4.2";

    std::string chainKind;
    std::string symbol;
    std::string monthCodes;
    double firstFilter = 0;
    double secondFilter = 0;
    std::string yearsText;
    bool includeNonStandard = false; // kept from request to request
    int32_t nearMonths = 0;
    std::string putsAndCalls;
    int32_t filterKind = 0;

    // Every text field is free of control characters and "|", so the line
    // cannot carry more than its own fields.
    bool FieldsArePlain() const;
    std::string VendorLine(const std::string& userLogin) const;
};

// "1" and such read as numbers the way the request grammar wants: decimal
// text, anything that is no number reads as 0.
int32_t ReadChainInteger(const std::string& text);
double ReadChainFraction(const std::string& text);

} // namespace tw
