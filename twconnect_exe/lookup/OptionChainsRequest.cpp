/*
 * Builds the vendor's option chain line from the request fields and reads the numbers that go into
 * it. Numbers and line agree on one convention: 0 means not given and is sent as an empty field.
 */
#include "twconnect_exe/lookup/OptionChainsRequest.h"

#include "common/TextUtil.h"
#include "twconnect_exe/lookup/LookupGuards.h"

#include <cmath>
#include <cstdlib>
#include <fmt/format.h>

namespace tw {

bool sOptionChainsRequest::FieldsArePlain() const
{
    return IsPlainVendorField(chainKind) && IsPlainVendorField(symbol) && IsPlainVendorField(monthCodes) &&
           IsPlainVendorField(yearsText) && IsPlainVendorField(putsAndCalls);
}

// Each comma is written whether or not its field has a value, so positions never shift. The
// non-standard mark works in reverse: "2" goes out when it is off, nothing when it is on. Filters
// get six decimals, 2.5 becoming "2.500000".
std::string sOptionChainsRequest::VendorLine(const std::string& userLogin) const
{
    std::string line = fmt::format("{},{},{},{},{}", chainKind, userLogin, kClientVersion, symbol, monthCodes);
    line += ',';
    if (firstFilter != 0) {
        line += fmt::format("{:f}", firstFilter);
    }
    line += ',';
    if (secondFilter != 0) {
        line += fmt::format("{:f}", secondFilter);
    }
    line += ',';
    line += yearsText;
    line += ',';
    if (!includeNonStandard) {
        line += '2';
    }
    line += ',';
    if (nearMonths != 0) {
        line += std::to_string(nearMonths);
    }
    line += ',';
    line += putsAndCalls;
    line += ',';
    if (filterKind != 0) {
        line += std::to_string(filterKind);
    }
    line += '\n';
    return line;
}

int32_t ReadChainInteger(const std::string& text)
{
    return AtoiText(text);
}

// strtod takes the leading number, so "12abc" gives 12, but it also accepts "inf" and "nan"; those
// and overflow become 0.
double ReadChainFraction(const std::string& text)
{
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    return std::isfinite(value) ? value : 0.0;
}

} // namespace tw
