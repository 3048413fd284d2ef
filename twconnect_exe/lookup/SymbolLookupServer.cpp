/*
 * Carries a request from its fields to the finished reply. A handler checks and splits the
 * request, sets m_state and calls SendRequest, which connects, sends one line and reads the answer
 * before it returns. Each answer line passes through ProcessServerLine, which converts it by
 * m_state, and SendLine, which adds prefixes and line end and notes in m_dataSent that the client
 * got something. FinishReply uses that flag to choose between the end message and the no-data
 * reply. Table requests found in the cache skip the connection but use the same SendLine and
 * FinishReply.
 */
#include "twconnect_exe/lookup/SymbolLookupServer.h"

#include "twconnect_exe/lookup/LookupGuards.h"
#include "twconnect_exe/lookup/SymbolLookupLines.h"

#include <vector>

namespace tw {

CSymbolLookupServer::CSymbolLookupServer(CTWConnectThreadMux* thread, const CSocketStats& stats)
    : CBaseLookup(thread, stats)
{
}

// A state without a case here gets no table gatherer in SendRequest, so its answer never reaches
// the cache.
std::optional<SymbolReferenceCache::eTable> CSymbolLookupServer::TableOfState(int32_t state)
{
    switch (state) {
    case kStateListedMarkets:
        return SymbolReferenceCache::kListedMarkets;
    case kStateSecurityTypes:
        return SymbolReferenceCache::kSecurityTypes;
    case kStateMarketCodes:
        return SymbolReferenceCache::kMarketCodes;
    case kStateSicCodes:
        return SymbolReferenceCache::kSicCodes;
    case kStateNaicsCodes:
        return SymbolReferenceCache::kNaicsCodes;
    case kStateTradeConditions:
        return SymbolReferenceCache::kTradeConditions;
    default:
        return std::nullopt;
    }
}

// True means the code was known, even when the request was rejected: the caller must then flush
// the syntax error already in the buffer.
bool CSymbolLookupServer::DispatchCurrentRequest(const std::string& code, const std::string& request)
{
    using Cache = SymbolReferenceCache;
    const auto form = Cache::eLineForm::Current;
    if (code == "SBF") {
        HandleSBF(request);
    } else if (code == "SBS") {
        HandleSIC(request, "i", kStateSicSearch);
    } else if (code == "SBN") {
        HandleSIC(request, "n", kStateNaicsSearch);
    } else if (code == "SLM" || code == "SST" || code == "SSC" || code == "SNC" || code == "STC") {
        if (!CheckSeparatorCount(0, 1, ',', request)) {
            SendSyntaxError();
            return true;
        }
        SplitRequestFields(',', request, {&m_requestId});
        if (code == "SLM") {
            HandleTable(Cache::kListedMarkets, "c,g,,", kStateListedMarkets, form);
        } else if (code == "SST") {
            HandleTable(Cache::kSecurityTypes, "c,t,,", kStateSecurityTypes, form);
        } else if (code == "SSC") {
            HandleTable(Cache::kSicCodes, "c,i,,", kStateSicCodes, form);
        } else if (code == "SNC") {
            HandleTable(Cache::kNaicsCodes, "c,n,,", kStateNaicsCodes, form);
        } else {
            HandleTable(Cache::kTradeConditions, "c,c,,", kStateTradeConditions, form);
        }
    } else {
        return false;
    }
    return true;
}

void CSymbolLookupServer::HandleSBF(const std::string& request)
{
    if (!CheckSeparatorCount(2, 5, ',', request)) {
        SendSyntaxError();
        return;
    }
    std::string field, text, filterKind, filterValues;
    SplitRequestFields(',', request, {&field, &text, &filterKind, &filterValues, &m_requestId});
    // These four fields are copied into the vendor line as they are; the request id is not part of
    // it.
    if (!IsPlainVendorField(field) || !IsPlainVendorField(text) || !IsPlainVendorField(filterKind) ||
        !IsPlainVendorField(filterValues)) {
        SendSyntaxError();
        return;
    }
    // Fields "i" and "n" share the states of SBS and SBN, whose lines pass unchanged; any other
    // field gets the four-field form.
    m_state = field == "i" ? kStateSicSearch : field == "n" ? kStateNaicsSearch : kStateSearch;
    // The search text moves to the end: "SBF,s,AB,t,1 2,9" sends "s,t,1 2,AB", and 9 stays behind
    // as the request id.
    SendRequest(field + "," + filterKind + "," + filterValues + "," + text);
}

void CSymbolLookupServer::HandleSIC(const std::string& request, const char* searchField, int32_t state)
{
    if (!CheckSeparatorCount(1, 2, ',', request)) {
        SendSyntaxError();
        return;
    }
    std::string code;
    SplitRequestFields(',', request, {&code, &m_requestId});
    if (!IsPlainVendorField(code)) {
        SendSyntaxError();
        return;
    }
    m_state = state;
    // The two filter fields stay empty: "SBS,83" sends "i,,,83".
    SendRequest(std::string(searchField) + ",,," + code);
}

void CSymbolLookupServer::HandleTable(SymbolReferenceCache::eTable table, const char* vendorLine, int32_t state,
                                      SymbolReferenceCache::eLineForm form)
{
    m_state = state;
    std::vector<std::string> lines;
    // Cached lines already lack the two leading characters of a server line, so they go straight
    // to SendLine and not through ProcessServerLine.
    if (SymbolReferenceCache::Instance().CachedLines(table, form, lines)) {
        for (auto& line : lines) {
            SendLine(std::move(line));
        }
        FinishReply();
        return;
    }
    SendRequest(vendorLine);
}

void CSymbolLookupServer::SendRequest(const std::string& vendorLine)
{
    const sServerAddress address = GetServerAddress(kServerSymbolLookup);
    if (!ConnectToServer(address.host, address.port)) {
        m_log.Log(LOG_LOOKUPERROR, LOG_STATUS, "SymbolLookup Connect Error SendRequest ({}:{}). Error:{}.",
                  address.host, address.port, GetLastServerError());
        SendError("Could not connect to SymbolLookup socket.");
        return;
    }
    MarkServerConnected();
    const auto table = TableOfState(m_state);
    // Gathers lines for table states only; the pointer is null for searches.
    m_tableAnswer = table ? std::make_unique<SymbolReferenceCache::CTableAnswer>(*table) : nullptr;
    if (SendToServer(vendorLine + "\r\n")) {
        ReadReplies();
    } else {
        SendError(kServerSendFailedText);
    }
    // Drops whatever was not published, so an answer that broke off cannot fill the cache or mix
    // with the next request.
    m_tableAnswer.reset();
    CloseServerSocket();
}

void CSymbolLookupServer::ReadReplies()
{
    const bool ended = ReadServerLines(kMaxAnswerLine, [this](std::string&& line) {
        CountMessagesReceived(1);
        ProcessServerLine(line);
    });
    // Only a normal end by the server may publish the table and write the end message.
    if (ended) {
        OnServerReplyEnd();
    }
}

void CSymbolLookupServer::ProcessServerLine(const std::string& line)
{
    switch (m_state) {
    case kStateSearch:
        SendLine(FourFieldSearchLine(line));
        return;
    case kStateSicSearch:
    case kStateNaicsSearch:
        SendLine(line);
        return;
    default:
        break;
    }
    std::string text(TableAnswerText(line));
    // The cache copy is taken before the prefixes are added, as those belong to this client's
    // request. A line the table cannot parse is still sent to the client.
    if (m_tableAnswer) {
        m_tableAnswer->AddLine(text);
    }
    SendLine(std::move(text));
}

void CSymbolLookupServer::SendLine(std::string text)
{
    // A table line of two characters or fewer arrives here empty; it is dropped and does not count
    // as data.
    if (text.empty()) {
        return;
    }
    m_dataSent = true;
    // The service tag goes on before the request id, so the id prefix ends up in front of the tag.
    AddServicePrefix(text, false);
    AddRequestIdPrefix(text, false);
    AddLineEnd(text);
    m_replyBuffer += text;
    FlushToClient();
}

void CSymbolLookupServer::AddLineEnd(std::string& text)
{
    text += ",\r\n";
}

void CSymbolLookupServer::SendEndMessage()
{
    std::string end;
    // The end message carries the request id but not the service tag.
    AddRequestIdPrefix(end, true);
    end += "!ENDMSG!,\r\n";
    m_log.LogText(LOG_LOOKUPREQUEST, LOG_TO_CLIENT, end);
    m_replyBuffer += end;
}

void CSymbolLookupServer::SendNoData()
{
    SendError("!NO_DATA!,");
}

void CSymbolLookupServer::PublishTableAnswer()
{
    if (m_tableAnswer) {
        SymbolReferenceCache::Instance().Publish(*m_tableAnswer);
        m_tableAnswer.reset();
    }
}

void CSymbolLookupServer::OnServerReplyEnd()
{
    PublishTableAnswer();
    FinishReply();
}

void CSymbolLookupServer::FinishReply()
{
    if (!m_dataSent) {
        SendNoData();
        return;
    }
    SendEndMessage();
    FlushToClient();
}

// Only fills the buffer; ProcessRequest flushes it after the dispatch.
void CSymbolLookupServer::SendSyntaxError()
{
    const std::string reply = "E,!SYNTAX_ERROR!,\r\n!ENDMSG!,\r\n";
    m_log.LogText(LOG_LOOKUPERROR, LOG_TO_CLIENT, reply);
    m_replyBuffer += reply;
}

} // namespace tw
