/*
 * Picks the handler for an option chain request by the code before its first comma, one class per
 * protocol generation. ProcessRequest resets the state, calls the virtual HandleRequest and
 * flushes what the handler left in the reply buffer. The oldest class lets the newer dispatcher
 * try first and then adds its own codes, which set m_oldForm to change the wording of error
 * replies. Its handlers fill the same m_request fields as the base class and finish in
 * CheckAndSend or a base helper that calls it.
 */
#include "twconnect_exe/lookup/OptionChainsClient.h"

#include <cstring>

namespace tw {

// Returns false, without flushing, when there is no comma or the code is unknown. A known code
// with bad fields still returns true, because its syntax-error reply is the answer. Reset must
// come first: it puts the default year into m_request, which some handlers send unchanged.
bool COptionChainsClientCurrent::ProcessRequest(const std::string& request)
{
    Reset();
    const size_t comma = request.find(',');
    if (comma == std::string::npos || !HandleRequest(request.substr(0, comma), request)) {
        return false;
    }
    FlushReplyBuffer();
    return true;
}

// Handlers get the whole request, code included, so their comma limits count the comma after the
// code.
bool COptionChainsClientCurrent::HandleRequest(const std::string& code, const std::string& request)
{
    if (code == "CEO") {
        HandleCEO(request);
    } else if (code == "CFO") {
        HandleCFO(request);
    } else if (code == "CFU") {
        HandleFutures(request, "f");
    } else if (code == "CFS") {
        HandleFutures(request, "fs");
    } else {
        return false;
    }
    return true;
}

void COptionChainsClientCurrent::AddServicePrefix(std::string& text, bool append)
{
    if (append) {
        text += "LC,";
    } else {
        text.insert(0, "LC,");
    }
}

void COptionChainsClient61::AddServicePrefix(std::string&, bool) {}

// The newer codes are tried first; HandleCEO and HandleCFO are virtual, so those requests still
// land in this class's overrides. For the old codes m_oldForm has to be set before the handler
// runs, since SendSyntaxError and NoDataText read it.
bool COptionChainsClient60::HandleRequest(const std::string& code, const std::string& request)
{
    if (COptionChainsClient61::HandleRequest(code, request)) {
        return true;
    }
    if (code == "OEA") {
        m_oldForm = true;
        // The put months followed by the call months, to match both sides in "pc".
        HandleAllMonths(request, "MNOPQRSTUVWXABCDEFGHIJKL", "pc");
    } else if (code == "OEC") {
        m_oldForm = true;
        HandleAllMonths(request, sOptionChainsRequest::kCallMonths, "c");
    } else if (code == "OEP") {
        m_oldForm = true;
        HandleAllMonths(request, sOptionChainsRequest::kPutMonths, "p");
    } else if (code == "OES") {
        m_oldForm = true;
        HandleOES(request);
    } else if (code == "FS") {
        m_oldForm = true;
        HandleFuturesOld(request, false, 0);
    } else if (code == "FSF") {
        m_oldForm = true;
        HandleFuturesOld(request, true, 0);
    } else if (code == "OFO") {
        m_oldForm = true;
        HandleFuturesOld(request, false, 7);
    } else if (code == "OFOF") {
        m_oldForm = true;
        HandleFuturesOld(request, true, 10);
    } else {
        return false;
    }
    return true;
}

std::string COptionChainsClient60::NoDataText() const
{
    return m_oldForm ? "!NONE!" : "!NO_DATA!,";
}

// Here the fifth field is skipped, so the filter fields sit one place later than in the newer
// grammar. "CEO,XYZ,pc,,4,,1,5,10" gives near months 4, filter kind 1 and filters 5 and 10. There
// is no field for the non-standard mark, so it is passed as true.
void COptionChainsClient60::HandleCEO(const std::string& request)
{
    if (!CheckSeparatorCount(3, 9, ',', request)) {
        SendSyntaxError();
        return;
    }
    std::string symbol, sides, months, nearMonths, ignored, filterKind, first, second;
    SplitRequestFields(',', request,
                       {&symbol, &sides, &months, &nearMonths, &ignored, &filterKind, &first, &second, &m_requestId});
    SendEquityChain(symbol, sides, months, nearMonths, filterKind, first, second, true);
}

void COptionChainsClient60::HandleCFO(const std::string& request)
{
    if (!CheckSeparatorCount(4, 6, ',', request)) {
        SendSyntaxError();
        return;
    }
    // Set only after the count check, so a malformed request leaves the lasting mark alone. The
    // base handler does not touch it and sends it as set here.
    m_request.includeNonStandard = true;
    COptionChainsClient61::HandleCFO(request);
}

// The years text is not set here, so the digit from Reset goes out. In a year ending in 5,
// "OEC,XYZ,,3" ends up as "XYZ,ABCDEFGHIJKL,,,5,,3,c," after the login and client version.
void COptionChainsClient60::HandleAllMonths(const std::string& request, const char* monthCodes,
                                            const char* putsAndCalls)
{
    if (!CheckSeparatorCount(1, 3, ',', request)) {
        SendSyntaxError();
        return;
    }
    std::string symbol, ignored, nearMonths;
    SplitRequestFields(',', request, {&symbol, &ignored, &nearMonths});
    m_request.chainKind = "o";
    m_request.symbol = symbol;
    m_request.monthCodes = monthCodes;
    m_request.putsAndCalls = putsAndCalls;
    m_request.nearMonths = ReadChainInteger(nearMonths);
    m_request.filterKind = 0;
    m_request.firstFilter = 0;
    m_request.secondFilter = 0;
    m_request.includeNonStandard = true;
    CheckAndSend();
}

// The sides follow from the month letters: "MA" holds a put and a call month and gives "pc", "AB"
// gives "c", and text without any of these letters gives no side at all. The letters themselves
// are sent as they came.
void COptionChainsClient60::HandleOES(const std::string& request)
{
    if (!CheckSeparatorCount(1, 3, ',', request)) {
        SendSyntaxError();
        return;
    }
    std::string symbol, months, ignored;
    SplitRequestFields(',', request, {&symbol, &months, &ignored});
    std::string sides;
    if (months.find_first_of(sOptionChainsRequest::kPutMonths) != std::string::npos) {
        sides += 'p';
    }
    if (months.find_first_of(sOptionChainsRequest::kCallMonths) != std::string::npos) {
        sides += 'c';
    }
    m_request.chainKind = "o";
    m_request.symbol = symbol;
    m_request.monthCodes = months;
    m_request.nearMonths = 0;
    m_request.putsAndCalls = sides;
    m_request.filterKind = 0;
    m_request.firstFilter = 0;
    m_request.secondFilter = 0;
    m_request.includeNonStandard = true;
    CheckAndSend();
}

// putsAndCallsField is the one-based position of the sides field and also the comma limit; 0 means
// the request has no such field. OFO passes 7 and reads f[6]; OFOF passes 10, since f[6] to f[8]
// hold its filters, and reads f[9]. Fields the request leaves out stay empty, and numbers read
// from them become 0.
void COptionChainsClient60::HandleFuturesOld(const std::string& request, bool withFilters, int putsAndCallsField)
{
    const int maxCommas = putsAndCallsField != 0 ? putsAndCallsField : (withFilters ? 9 : 6);
    if (!CheckSeparatorCount(1, maxCommas, ',', request)) {
        SendSyntaxError();
        return;
    }
    std::string f[10];
    SplitRequestFields(',', request, {&f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7], &f[8], &f[9]});
    m_request.symbol = f[0];
    m_request.chainKind = f[1];
    m_request.monthCodes = f[2];
    m_request.nearMonths = ReadChainInteger(f[3]);
    m_request.yearsText = f[5];
    m_request.putsAndCalls = putsAndCallsField != 0 ? f[putsAndCallsField - 1] : std::string();
    if (withFilters) {
        m_request.filterKind = ReadChainInteger(f[6]);
        m_request.firstFilter = ReadChainFraction(f[7]);
        m_request.secondFilter = ReadChainFraction(f[8]);
    } else {
        m_request.filterKind = 0;
        m_request.firstFilter = 0;
        m_request.secondFilter = 0;
    }
    m_request.includeNonStandard = true;
    CheckAndSend();
}

} // namespace tw
