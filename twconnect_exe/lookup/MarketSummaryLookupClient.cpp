/*
 * Picks one of three request handlers by the text before the first comma and formats the reply
 * lines. Lines gather in m_replyBuffer in the order they are formatted, and EndReply adds the end
 * marker behind them and flushes. When m_requestId is set, it leads every line, the marker
 * included.
 */
#include "twconnect_exe/lookup/MarketSummaryLookupClient.h"

#include "common/EchoText.h"

#include <fmt/format.h>

namespace tw {

bool CMarketSummaryLookupClientCurrent::ProcessRequest(const std::string& request)
{
    Reset();
    const size_t comma = request.find(',');
    if (comma == std::string::npos) {
        // False means the request is not taken; nothing has been added to the reply at this point.
        // A bare "EDS" without a comma ends up here as well.
        return false;
    }
    // The match is exact, so "eds" is refused.
    const std::string code = request.substr(0, comma);
    if (code == "EDS") {
        RequestEDS(request);
    } else if (code == "FDS") {
        RequestFDS(request);
    } else if (code == "5MS") {
        Request5MS(request);
    } else {
        return false;
    }
    FlushReplyBuffer();
    return true;
}

void CMarketSummaryLookupClientCurrent::FormatDataLine(std::string_view line)
{
    // Without a request id, the line "a,b" goes out as "LM,a,b".
    std::string text = m_requestId.empty() ? fmt::format("LM,{}\r\n", line)
                                           : fmt::format("{},LM,{}\r\n", EchoText(m_requestId), line);
    m_log.LogText(LOG_LOOKUPDATA, LOG_TO_CLIENT, text);
    m_replyBuffer += text;
}

void CMarketSummaryLookupClientCurrent::FormatErrorLine(int code, std::string_view text)
{
    std::string line = m_requestId.empty() ? fmt::format("E,{},{}\r\n", code, text)
                                           : fmt::format("{},E,{},{}\r\n", EchoText(m_requestId), code, text);
    m_log.LogText(LOG_LOOKUPERROR, LOG_TO_CLIENT, text);
    m_replyBuffer += line;
}

void CMarketSummaryLookupClientCurrent::EndReply()
{
    std::string end;
    if (!m_requestId.empty()) {
        end = EchoText(m_requestId) + ",";
    }
    end += "!ENDMSG!,\r\n";
    m_log.LogText(LOG_LOOKUPREQUEST, LOG_TO_CLIENT, end);
    m_replyBuffer += end;
    FlushToClient();
}

void CMarketSummaryLookupClient61::FormatDataLine(std::string_view line)
{
    // The 6.1 form has no "LM" field: "a,b" goes out unchanged apart from the line end.
    std::string text =
        m_requestId.empty() ? fmt::format("{}\r\n", line) : fmt::format("{},{}\r\n", EchoText(m_requestId), line);
    m_log.LogText(LOG_LOOKUPDATA, LOG_TO_CLIENT, text);
    m_replyBuffer += text;
}

} // namespace tw
