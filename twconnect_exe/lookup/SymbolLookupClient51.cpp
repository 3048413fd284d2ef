/*
 * Answers the requests of the older protocols in one of two reply forms. ProcessRequest sets
 * m_oldForm for the codes in kOldSearches, and the overridden hooks read it to pick the line end,
 * end message, no-data text and id prefix. m_state, set before a request goes out, decides how the
 * server's lines are converted. When the server ends its answer, OnServerReplyEnd either finishes
 * the reply or uses m_pendingDescription to start a second search whose lines join the same reply.
 */
#include "twconnect_exe/lookup/SymbolLookupClient51.h"

#include "twconnect_exe/lookup/LookupGuards.h"
#include "twconnect_exe/lookup/SymbolLookupLines.h"

#include <fmt/format.h>

namespace tw {

namespace {

struct sOldSearch {
    const char* code;
    const char* vendorFormat; // "{}" takes the search text
    int32_t state;
    bool keepText;            // a description search follows (SSO, SSF; SSE keeps it unused)
    bool quoted;              // SSE: the text in double quotes, then a line feed
};

// SSO and SOS share state and vendor line, as do SSF and SFS; only keepText tells them apart, and
// it is what leads to the second search. "SES,AB" sends "s,t,1 3 4 5 6 7 13 16,AB".
constexpr sOldSearch kOldSearches[] = {
    {"SSE", "\"{}\"\n", CSymbolLookupServer::kStateOldSymbolEquity, true, true},
    {"SSO", "s,t,2,{}", CSymbolLookupServer::kStateOldOptions, true, false},
    {"SSF", "s,t,8 9 10 11 12 15,{}", CSymbolLookupServer::kStateOldFutures, true, false},
    {"SES", "s,t,1 3 4 5 6 7 13 16,{}", CSymbolLookupServer::kStateOldEquities, false, false},
    {"SOS", "s,t,2,{}", CSymbolLookupServer::kStateOldOptions, false, false},
    {"SFS", "s,t,8 9 10 11 12 15,{}", CSymbolLookupServer::kStateOldFutures, false, false},
    {"SED", "d,t,1 3 4 5 6 7 13 16,{}", CSymbolLookupServer::kStateOldDescEquities, false, false},
    {"SOD", "d,t,2,{}", CSymbolLookupServer::kStateOldDescOptions, false, false},
    {"SFD", "d,t,8 9 10 11 12 15,{}", CSymbolLookupServer::kStateOldDescFutures, false, false},
};

} // namespace

bool CSymbolLookupClient51::ProcessRequest(const std::string& request)
{
    // Only the per-request flags: the old classes keep the rest of the state.
    m_oldForm = false;
    m_errorSent = false;
    m_dataSent = false;
    m_requestId.clear();
    const size_t comma = request.find(',');
    // Without a comma the code stays empty and the whole request is compared below, so "SLM" is
    // taken but "SLM,7" is not.
    const std::string code = comma == std::string::npos ? std::string() : request.substr(0, comma);

    using Cache = SymbolReferenceCache;
    const auto form = Cache::eLineForm::Old;
    bool taken = true;
    if (code == "SBF" || code == "SBS" || code == "SBN") {
        DispatchCurrentRequest(code, request);
    } else if (!code.empty()) {
        taken = false;
        for (const auto& search : kOldSearches) {
            if (code == search.code) {
                m_oldForm = true;
                HandleOldSearch(request, search.vendorFormat, search.state, search.keepText, search.quoted);
                taken = true;
                break;
            }
        }
    } else if (request == "SLM") {
        HandleTable(Cache::kListedMarkets, "c,e,,", kStateListedMarkets, form);
    } else if (request == "SST") {
        HandleTable(Cache::kSecurityTypes, "c,t,,", kStateSecurityTypes, form);
    } else if (request == "SMC") {
        HandleTable(Cache::kMarketCodes, "c,m,,", kStateMarketCodes, form);
    } else if (request == "SSC") {
        HandleTable(Cache::kSicCodes, "c,i,,", kStateSicCodes, form);
    } else if (request == "SNC") {
        HandleTable(Cache::kNaicsCodes, "c,n,,", kStateNaicsCodes, form);
    } else if (request == "STC") {
        HandleTable(Cache::kTradeConditions, "c,c,,", kStateTradeConditions, form);
    } else {
        taken = false;
    }
    // A request rejected for its syntax still counts as taken, since its error text waits in the
    // buffer.
    if (taken) {
        FlushReplyBuffer();
    }
    return taken;
}

void CSymbolLookupClient51::HandleOldSearch(const std::string& request, const char* vendorFormat, int32_t state,
                                            bool keepText, bool quoted)
{
    // A description search follows only the request that asked for it.
    m_pendingDescription.clear();
    if (!CheckSeparatorCount(1, 1, ',', request)) {
        m_replyBuffer += "!SYNTAX_ERROR!";
        return;
    }
    std::string text;
    SplitRequestFields(',', request, {&text});
    // A quote inside the SSE text would close the quoted vendor string early.
    if (!IsPlainVendorField(text) || (quoted && text.find('"') != std::string::npos)) {
        m_replyBuffer += "!SYNTAX_ERROR!";
        return;
    }
    if (keepText) {
        m_pendingDescription = text;
    }
    // SendRequest reads the whole answer before it returns, so the state must be set first.
    m_state = state;
    SendRequest(fmt::format(fmt::runtime(vendorFormat), text));
}

void CSymbolLookupClient51::AddRequestIdPrefix(std::string& text, bool append)
{
    if (!m_oldForm) {
        CSymbolLookupClient61::AddRequestIdPrefix(text, append);
    }
}

void CSymbolLookupClient51::ProcessServerLine(const std::string& line)
{
    // The test relies on these states being numbered 1 to 6 without gaps; SSE has 0 and passes its
    // lines unchanged.
    if (m_state >= kStateOldEquities && m_state <= kStateOldDescFutures) {
        SendLine(OldFormSearchLine(line));
        return;
    }
    if (m_state == kStateOldSymbolEquity) {
        SendLine(line);
        return;
    }
    CSymbolLookupClient61::ProcessServerLine(line);
}

void CSymbolLookupClient51::SendEndMessage()
{
    if (!m_oldForm) {
        CSymbolLookupClient61::SendEndMessage();
        return;
    }
    const std::string end = "\r\n!ENDMSG!\r\n";
    m_log.LogText(LOG_LOOKUPREQUEST, LOG_TO_CLIENT, end);
    m_replyBuffer += end;
}

void CSymbolLookupClient51::SendNoData()
{
    SendError(m_oldForm ? "!NONE!" : "!NO_DATA!,");
}

void CSymbolLookupClient51::AddLineEnd(std::string& text)
{
    text += m_oldForm ? "\n" : ",\r\n";
}

// An SSO request for AB ends its first answer in state 2 with AB pending, so the state becomes 5
// and "d,t,2,AB" goes out. That answer ends in state 5, which has no follow-up, and the reply is
// finished. m_dataSent is not reset in between, so a line from either search prevents the no-data
// reply.
void CSymbolLookupClient51::OnServerReplyEnd()
{
    const char* followUp = nullptr;
    int32_t followState = 0;
    switch (m_state) {
    case kStateOldEquities:
        followUp = "d,t,1 3 4 5 6 7 13 16,{}";
        followState = kStateOldDescEquities;
        break;
    case kStateOldOptions:
        followUp = "d,t,2,{}";
        followState = kStateOldDescOptions;
        break;
    case kStateOldFutures:
        followUp = "d,t,8 9 10 11 12 15,{}";
        followState = kStateOldDescFutures;
        break;
    default:
        break;
    }
    if (followUp == nullptr || m_pendingDescription.empty()) {
        CSymbolLookupClient61::OnServerReplyEnd();
        return;
    }
    const std::string text = std::move(m_pendingDescription);
    // A move leaves the string's content unspecified; clearing it makes sure that nothing stays
    // pending.
    m_pendingDescription.clear();
    m_state = followState;
    CloseServerSocket();
    // This call runs nested in the first SendRequest, which does its own cleanup once the second
    // one returns.
    SendRequest(fmt::format(fmt::runtime(followUp), text));
}

} // namespace tw
