/*
 * Runs an option chain lookup from the client's fields to the vendor's answer lines. A handler
 * splits the request and fills m_request, CheckAndSend validates it, and SendRequest does the
 * exchange over a connection of its own. ReadReplies then hands each useful line to PassLine,
 * which adds the prefixes and sends it as a separate reply. m_request outlives a request, so a
 * handler has to overwrite whatever an earlier one may have left. m_dataSent records whether any
 * line was passed on, which decides the no-data reply.
 */
#include "twconnect_exe/lookup/OptionChainsServer.h"

#include "twconnect_exe/lookup/LookupGuards.h"

#include <ctime>
#include <utility>
#include <vector>

namespace tw {

COptionChainsServer::COptionChainsServer(CTWConnectThreadMux* thread, const CSocketStats& stats)
    : CBaseLookup(thread, stats)
{
    // Gives the years text a value before the first request; the qualified name shows that no
    // derived override runs during construction.
    COptionChainsServer::Reset();
}

void COptionChainsServer::Reset()
{
    CBaseLookup::Reset();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (now != static_cast<std::time_t>(-1) && ::localtime_r(&now, &local) != nullptr) {
        // tm_year counts from 1900, so 125 stands for 2025 and gives "5". The digit reaches the
        // vendor only through handlers that leave yearsText alone.
        m_request.yearsText = std::to_string((local.tm_year + 1900) % 10);
    } else {
        m_request.yearsText = "1";
    }
}

std::string COptionChainsServer::NoDataText() const
{
    return "!NO_DATA!,";
}

// Only fills the reply buffer; ProcessRequest flushes it once the handler has returned. The old
// form is the bare word, without the "E," field, line ends or end marker.
void COptionChainsServer::SendSyntaxError()
{
    const char* reply = m_oldForm ? "!SYNTAX_ERROR!" : "E,!SYNTAX_ERROR!,\r\n!ENDMSG!,\r\n";
    m_log.LogText(LOG_LOOKUPERROR, LOG_TO_CLIENT, reply);
    m_replyBuffer += reply;
}

// The non-standard field comes after the request id, so a client that wants it must send the id's
// comma even when the id is empty. Only the exact text "1" turns the mark on.
void COptionChainsServer::HandleCEO(const std::string& request)
{
    if (!CheckSeparatorCount(3, 9, ',', request)) {
        SendSyntaxError();
        return;
    }
    std::string symbol, sides, months, nearMonths, filterKind, first, second, nonStandard;
    SplitRequestFields(',', request,
                       {&symbol, &sides, &months, &nearMonths, &filterKind, &first, &second, &m_requestId,
                        &nonStandard});
    SendEquityChain(symbol, sides, months, nearMonths, filterKind, first, second, nonStandard == "1");
}

void COptionChainsServer::HandleCFO(const std::string& request)
{
    // Four commas cover symbol, sides, months and years, which may be empty but must be there;
    // near months and request id can be left off.
    if (!CheckSeparatorCount(4, 6, ',', request)) {
        SendSyntaxError();
        return;
    }
    std::string symbol, sides, months, years, nearMonths;
    SplitRequestFields(',', request, {&symbol, &sides, &months, &years, &nearMonths, &m_requestId});
    SendUnfilteredChain("fo", symbol, sides, months, years, nearMonths);
}

// CFU and CFS have no sides field, so one comma fewer is needed than for CFO and the sides go out
// empty.
void COptionChainsServer::HandleFutures(const std::string& request, const char* chainKind)
{
    if (!CheckSeparatorCount(3, 5, ',', request)) {
        SendSyntaxError();
        return;
    }
    std::string symbol, months, years, nearMonths;
    SplitRequestFields(',', request, {&symbol, &months, &years, &nearMonths, &m_requestId});
    SendUnfilteredChain(chainKind, symbol, "", months, years, nearMonths);
}

void COptionChainsServer::SendEquityChain(const std::string& symbol, const std::string& sides,
                                          const std::string& months, const std::string& nearMonths,
                                          const std::string& filterKind, const std::string& first,
                                          const std::string& second, bool includeNonStandard)
{
    m_request.chainKind = "o";
    m_request.symbol = symbol;
    m_request.putsAndCalls = sides;
    m_request.monthCodes = months;
    m_request.nearMonths = ReadChainInteger(nearMonths);
    m_request.filterKind = ReadChainInteger(filterKind);
    m_request.firstFilter = ReadChainFraction(first);
    m_request.secondFilter = ReadChainFraction(second);
    // Drops the digit set by Reset, so an equity chain sends an empty years field.
    m_request.yearsText.clear();
    m_request.includeNonStandard = includeNonStandard;
    CheckAndSend();
}

void COptionChainsServer::SendUnfilteredChain(const char* chainKind, const std::string& symbol,
                                              const std::string& sides, const std::string& months,
                                              const std::string& years, const std::string& nearMonths)
{
    m_request.chainKind = chainKind;
    m_request.symbol = symbol;
    m_request.putsAndCalls = sides;
    m_request.monthCodes = months;
    m_request.yearsText = years;
    m_request.nearMonths = ReadChainInteger(nearMonths);
    // Cleared by hand because an earlier CEO request may have left its filters in m_request. The
    // non-standard mark is deliberately not among the fields set here.
    m_request.filterKind = 0;
    m_request.firstFilter = 0;
    m_request.secondFilter = 0;
    CheckAndSend();
}

void COptionChainsServer::CheckAndSend()
{
    if (!IsValidSymbol(m_request.symbol) || !m_request.FieldsArePlain()) {
        SendSyntaxError();
        return;
    }
    SendRequest();
}

void COptionChainsServer::SendRequest()
{
    const sServerAddress address = GetServerAddress(kServerOptionChains);
    if (!ConnectToServer(address.host, address.port)) {
        m_log.Log(LOG_LOOKUPERROR, LOG_STATUS, "OptionChain Connect Error SendRequest ({}:{}). Error:{}.",
                  address.host, address.port, GetLastServerError());
        SendError("Could not connect to OptionChain socket.");
        return;
    }
    MarkServerConnected();
    // Whether the send works or not, control goes on to CloseServerSocket; only a failed connect
    // returns earlier.
    if (SendToServer(m_request.VendorLine(GetUserLogin()))) {
        ReadReplies();
    } else {
        SendError(kServerSendFailedText);
    }
    CloseServerSocket();
}

void COptionChainsServer::ReadReplies()
{
    // The two skipped lines are neither counted nor marked as data, so an answer made up of
    // nothing else still gets the no-data reply. That reply also needs ended to be true, so a read
    // that failed is not reported as an empty chain.
    const bool ended = ReadServerLines(kMaxAnswerLine, [this](std::string&& line) {
        if (line == "0" || line == ":,") {
            return;
        }
        CountMessagesReceived(1);
        PassLine(std::move(line));
    });
    if (ended && !m_dataSent) {
        SendError(NoDataText());
    }
}

// The service tag goes on before the request id, so an id put in front of the line stands ahead of
// the tag. m_dataSent is set here, after the skipped lines have been sorted out.
void COptionChainsServer::PassLine(std::string line)
{
    AddServicePrefix(line, false);
    AddRequestIdPrefix(line, false);
    m_dataSent = true;
    SendChainReply(std::move(line));
}

// The line end is added here because lines arrive without one; SendWithEnd then closes this single
// line as a complete reply.
void COptionChainsServer::SendChainReply(std::string line)
{
    line += "\r\n";
    SendWithEnd(std::move(line));
}

} // namespace tw
