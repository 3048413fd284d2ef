/*
 * Turns news requests of the local client into commands for the news server and formats the
 * answers. ProcessRequest resets the per-request state; a handler checks the fields, records
 * answer form and kind, and calls SendRequest, which runs the whole exchange and, on success,
 * comes back through FormatZuvuReply and SendEndMessage before it returns. Form and kind must
 * therefore be set before that call. The class for protocols 4.9 to 6.1 rewrites older forms into
 * the comma form and reuses the same handlers; m_oldForm then switches its line ends, error texts
 * and end marker.
 */
#include "twconnect_exe/lookup/ZuvuLookupClient.h"

#include "twconnect_exe/lookup/LookupGuards.h"
#include "twconnect_exe/lookup/ZuvuReplyText.h"

#include <algorithm>
#include <ctime>

#include <fmt/format.h>

namespace tw {

namespace {

std::string ColonsToCommas(std::string text)
{
    std::replace(text.begin(), text.end(), ':', ',');
    return text;
}

// Makes a list of an older form fit into one field of a comma-separated request; the handler's
// ColonsToCommas turns it back for the command.
std::string CommasToColons(std::string text)
{
    std::replace(text.begin(), text.end(), ',', ':');
    return text;
}

// Local date as eight digits. tm counts years from 1900 and months from 0, so 124, 0 and 5 give
// 20240105.
std::string TodayText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return fmt::format("{:04d}{:02d}{:02d}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

} // namespace

CZuvuLookupClientCurrent::CZuvuLookupClientCurrent(CTWConnectThreadMux* thread, const CSocketStats& stats)
    : CZuvuLookupServer(thread, stats)
{
    CZuvuLookupClientCurrent::Reset();
}

void CZuvuLookupClientCurrent::Reset()
{
    CZuvuLookupServer::Reset();
    m_kind = kNone;
    m_xmlForm = true;
}

bool CZuvuLookupClientCurrent::ProcessRequest(const std::string& request)
{
    Reset();
    // False means that the code is not a news request; no handler has run, so there is nothing to
    // flush.
    if (!DispatchRequest(request)) {
        return false;
    }
    FlushReplyBuffer();
    return true;
}

bool CZuvuLookupClientCurrent::DispatchRequest(const std::string& request)
{
    // Without a comma, find gives npos and substr the whole text, so a bare NHL still counts as a
    // code.
    const std::string code = request.substr(0, request.find(','));
    if (code == "NHL") {
        HandleNHL(request);
    } else if (code == "NSY") {
        HandleNSY(request);
    } else if (code == "NCG") {
        HandleNCG(request);
    } else if (code == "NSC") {
        HandleNSC(request);
    } else {
        return false;
    }
    return true;
}

void CZuvuLookupClientCurrent::AddServicePrefix(std::string& text, bool append)
{
    if (append) {
        text += "LN,";
    } else {
        text.insert(0, "LN,");
    }
}

void CZuvuLookupClientCurrent::HandleNCG(const std::string& request)
{
    // The commas are counted before the split, so this error goes out while m_requestId is not yet
    // read from the request.
    if (!CheckSeparatorCount(0, 2, ',', request)) {
        SendError(ParameterCountErrorText());
        return;
    }
    std::string format;
    SplitRequestFields(',', request, {&format, &m_requestId});
    // Only t asks for text; an empty or unknown format gets XML.
    m_xmlForm = format != "t";
    m_kind = kConfig;
    SendRequest(GetServerLoginString(kServerNews) + "-c|\n");
}

void CZuvuLookupClientCurrent::HandleNHL(const std::string& request)
{
    if (!CheckSeparatorCount(0, 6, ',', request)) {
        SendError("Invalid number of parameters.");
        return;
    }
    std::string types, symbols, format, count, dates;
    SplitRequestFields(',', request, {&types, &symbols, &format, &count, &dates, &m_requestId});
    m_xmlForm = format != "t";
    m_kind = kHeadlines;
    if (!IsPlainVendorField(types) || !IsPlainVendorField(symbols) || !IsPlainVendorField(count) ||
        !IsPlainVendorField(dates)) {
        SendError("Invalid number of parameters.");
        return;
    }
    // Each option runs from its letter to a bar, and a newline ends the command; empty fields are
    // left out. NHL,,AAA:BBB,t,5 yields the login string, then -s AAA,BBB|-m 5| and the newline.
    std::string command = GetServerLoginString(kServerNews);
    if (!types.empty()) {
        command += "-t " + ColonsToCommas(types) + "|";
    }
    if (!symbols.empty()) {
        command += "-s " + ColonsToCommas(symbols) + "|";
    }
    if (!count.empty()) {
        command += "-m " + count + "|";
    }
    if (!dates.empty()) {
        command += "-d " + ColonsToCommas(dates) + "|";
    }
    SendRequest(command + "\n");
}

void CZuvuLookupClientCurrent::HandleNSY(const std::string& request)
{
    if (!CheckSeparatorCount(1, 4, ',', request)) {
        SendError(AdjustErrorText("Invalid number of parameters."));
        return;
    }
    std::string storyId, format, address;
    SplitRequestFields(',', request, {&storyId, &format, &address, &m_requestId});
    m_xmlForm = format != "t";
    m_kind = kStory;
    if (storyId.empty() || !IsPlainVendorField(storyId)) {
        SendError(AdjustErrorText("Invalid headline ID."));
        return;
    }
    bool mail = false;
    // NSY refuses unknown formats, unlike NHL. For e the address needs an @ that is not its first
    // character; m_xmlForm stays true, so the server's answer to the mail order is passed on as
    // XML lines.
    if (format == "e") {
        const size_t at = address.find('@');
        if (at == std::string::npos || at == 0 || !IsPlainVendorField(address)) {
            SendError(AdjustErrorText("Invalid output type."));
            return;
        }
        mail = true;
    } else if (!format.empty() && format != "x" && format != "t") {
        SendError(AdjustErrorText("Invalid output type."));
        return;
    }
    const std::string login = GetServerLoginString(kServerNews);
    SendRequest(mail ? login + "-n " + storyId + "|-x " + address + "|\n" : login + "-n " + storyId + "|\n");
}

void CZuvuLookupClientCurrent::HandleNSC(const std::string& request)
{
    if (!CheckSeparatorCount(1, 5, ',', request)) {
        SendError(ParameterCountErrorText());
        return;
    }
    std::string symbols, format, types, dates;
    SplitRequestFields(',', request, {&symbols, &format, &types, &dates, &m_requestId});
    m_xmlForm = format != "t";
    m_kind = kStoryCounts;
    // A missing or unfit symbol list gets the invalid-symbol line rather than SendError's reply;
    // types and dates may be empty, symbols may not.
    if (symbols.empty() || !IsPlainVendorField(symbols)) {
        SendInvalidSymbolLine();
        return;
    }
    if (!IsPlainVendorField(types) || !IsPlainVendorField(dates)) {
        SendError(ParameterCountErrorText());
        return;
    }
    std::string command = GetServerLoginString(kServerNews) + "-e " + ColonsToCommas(symbols) + "|";
    if (!types.empty()) {
        command += "-t " + ColonsToCommas(types) + "|";
    }
    if (!dates.empty()) {
        command += "-d " + dates + "|";
    }
    SendRequest(command + "\n");
}

// Writes the whole reply itself: no server was contacted, so neither FormatZuvuReply nor
// SendEndMessage follows, and no end marker is added here.
void CZuvuLookupClientCurrent::SendInvalidSymbolLine()
{
    std::string line;
    AddRequestIdPrefix(line, true);
    line += InvalidSymbolLine();
    m_log.LogText(LOG_LOOKUPERROR, LOG_TO_CLIENT, line);
    m_replyBuffer += line;
    FlushToClient();
}

// Asks the virtual prefix and line-end methods, so the shared formatters serve both protocol
// classes. It must run after the handler has read m_requestId and after m_oldForm is settled,
// because the result is a snapshot of both.
sZuvuLineForm CZuvuLookupClientCurrent::LineForm()
{
    sZuvuLineForm form;
    AddRequestIdPrefix(form.requestId, true);
    AddServicePrefix(form.tag, true);
    AddLineEnd(form.lineEnd);
    form.oldForm = m_oldForm;
    return form;
}

void CZuvuLookupClientCurrent::FormatZuvuReply()
{
    if (m_xmlForm) {
        m_replyBuffer += ZuvuXmlLines(m_replyText, LineForm());
        return;
    }
    switch (m_kind) {
    case kConfig:
        m_replyBuffer += ConfigToText(m_replyText);
        break;
    case kHeadlines:
        m_replyBuffer += HeadlinesToText(m_replyText);
        break;
    case kStory:
        m_replyBuffer += StoryToText(m_replyText);
        break;
    case kStoryCounts:
        m_replyBuffer += StoryCountsToText(m_replyText);
        break;
    default:
        break;
    }
}

std::string CZuvuLookupClientCurrent::ConfigToText(const std::string& text)
{
    return ZuvuConfigToText(text, LineForm(), ConfigErrorText());
}

std::string CZuvuLookupClientCurrent::HeadlinesToText(const std::string& text)
{
    return ZuvuHeadlinesToText(text, LineForm(), HeadlinesErrorText());
}

std::string CZuvuLookupClientCurrent::StoryToText(const std::string& text)
{
    return ZuvuStoryToText(text, LineForm(), StoryErrorText());
}

std::string CZuvuLookupClientCurrent::StoryCountsToText(const std::string& text)
{
    return ZuvuStoryCountsToText(text, LineForm(), StoryCountsErrorText());
}

void CZuvuLookupClientCurrent::SendEndMessage()
{
    std::string end;
    AddRequestIdPrefix(end, true);
    end += "!ENDMSG!,\r\n";
    m_log.LogText(LOG_LOOKUPDATA, LOG_TO_CLIENT, end);
    m_replyBuffer += end;
    FlushToClient();
}

void CZuvuLookupClientCurrent::AddLineEnd(std::string& text)
{
    text += "\r\n";
}

std::string CZuvuLookupClientCurrent::StoryCountsErrorText() const
{
    return "Error processing news story counts from server.";
}

std::string CZuvuLookupClientCurrent::StoryErrorText() const
{
    return "Error processing news story from server.";
}

std::string CZuvuLookupClientCurrent::AdjustErrorText(const std::string& text) const
{
    return text;
}

std::string CZuvuLookupClientCurrent::HeadlinesErrorText() const
{
    return "Error processing news headlines from server.";
}

std::string CZuvuLookupClientCurrent::ConfigErrorText() const
{
    return "Error processing news config from server.";
}

std::string CZuvuLookupClientCurrent::ParameterCountErrorText() const
{
    return "Invalid number of parameters.";
}

std::string CZuvuLookupClientCurrent::InvalidSymbolLine() const
{
    return fmt::format("E,{}\r\n", InvalidSymbolText());
}

// ---- protocols 4.9 to 6.1 ----

namespace {

struct sOlderForm {
    const char* name;
    int minColons;
    int maxColons;
};

// Each name with the fewest and most colons it allows: NM must have exactly two, as in
// NM:id:format, while NN takes one to three.
constexpr sOlderForm kOlderForms[] = {
    {"NN", 1, 3}, {"NNT", 1, 3}, {"NM", 2, 2}, {"NMT", 2, 2}, {"NH", 1, 3},
    {"NHT", 1, 3}, {"SN", 3, 5}, {"SNT", 3, 5}, {"NE", 1, 3}, {"NET", 1, 3},
};

} // namespace

// Sorts requests by shape: two or three characters are bare names, a first comma at index 3 marks
// the comma form, and the rest may be an older colon form. NH:AAA,BBB:5 has its first comma at
// index 6 and so goes to HandleOlderForm. A bare NSY or NSC is not taken, as both need at least
// one field.
bool CZuvuLookupClient61::ProcessRequest(const std::string& request)
{
    Reset();
    if (request.empty() || (request[0] != 'N' && request[0] != 'S')) {
        return false;
    }
    bool taken = true;
    if (request.size() == 2) {
        if (request != "NC") {
            return false;
        }
        // Set after Reset and before the handler, because error texts, line ends and the end
        // marker consult it during the call.
        m_oldForm = true;
        HandleNCG("NCG,x");
    } else if (request.size() == 3) {
        if (request == "NHL") {
            HandleNHL(request);
        } else if (request == "NCG") {
            HandleNCG(request);
        } else if (request == "NCT") {
            m_oldForm = true;
            HandleNCG("NCG,t");
        } else {
            return false;
        }
    } else if (request.find(',') == 3) {
        taken = DispatchRequest(request);
    } else {
        taken = HandleOlderForm(request);
    }
    if (taken) {
        FlushReplyBuffer();
    }
    return taken;
}

bool CZuvuLookupClient61::HandleOlderForm(const std::string& request)
{
    const std::string name = request.substr(0, request.find(':'));
    const sOlderForm* form = nullptr;
    for (const auto& f : kOlderForms) {
        if (name == f.name) {
            form = &f;
        }
    }
    if (form == nullptr) {
        return false;
    }
    m_oldForm = true;
    if (!CheckSeparatorCount(form->minColons, form->maxColons, ':', request)) {
        // The name was known, so the result is true and the caller flushes this text; it is the
        // whole reply, without an end marker.
        m_replyBuffer += "!SYNTAX_ERROR!";
        return true;
    }
    std::string f1, f2, f3, f4, f5;
    SplitRequestFields(':', request, {&f1, &f2, &f3, &f4, &f5});
    if (name == "NN" || name == "NNT") {
        HandleNSY("NSY," + f1 + (name == "NN" ? ",x" : ",t"));
    } else if (name == "NM") {
        HandleNSY("NSY," + f1 + "," + f2);
    } else if (name == "NMT") {
        HandleNSY("NSY," + f1 + ",e," + f2);
    } else if (name == "NH" || name == "NHT") {
        // NH:A,B:5:D becomes NHL,A:B,,x,5,D, that is types, no symbols, format, count and dates.
        HandleNHL("NHL," + CommasToColons(f1) + (name == "NH" ? ",,x," : ",,t,") + f2 + "," + f3);
    } else if (name == "SN" || name == "SNT") {
        // The older form puts symbols before types and the date before the count; NHL wants both
        // pairs the other way round. SN:AAA:T1,T2:z:D:5 becomes NHL,T1:T2,AAA,x,5,D.
        HandleNHL("NHL," + CommasToColons(f2) + "," + CommasToColons(f1) + (name == "SN" ? ",x," : ",t,") + f5 +
                  "," + f4);
    } else { // NE, NET
        // An empty date means today. Date and types change places, since NSC takes the types
        // first.
        const std::string date = f2.empty() ? TodayText() : f2;
        HandleNSC("NSC," + CommasToColons(f1) + (name == "NE" ? ",x," : ",t,") + CommasToColons(f3) + "," + date);
    }
    return true;
}

std::string CZuvuLookupClient61::InvalidSymbolText() const
{
    return "Invalid symbol format.";
}

// Leaves the text as it is, so LineForm yields an empty tag and the shared formatters write lines
// without one.
void CZuvuLookupClient61::AddServicePrefix(std::string&, bool) {}

void CZuvuLookupClient61::SendEndMessage()
{
    if (!m_oldForm) {
        CZuvuLookupClientCurrent::SendEndMessage();
        return;
    }
    // The leading line break puts the marker on a line of its own; the older marker carries no
    // request id and no trailing comma.
    const std::string end = "\r\n!ENDMSG!\r\n";
    m_log.LogText(LOG_LOOKUPDATA, LOG_TO_CLIENT, end);
    m_replyBuffer += end;
    FlushToClient();
}

void CZuvuLookupClient61::AddLineEnd(std::string& text)
{
    text += m_oldForm ? "\n" : "\r\n";
}

// In the old form each text, whatever its wording, is replaced by the one error word.
std::string CZuvuLookupClient61::AdjustErrorText(const std::string& text) const
{
    return m_oldForm ? "!SYNTAX_ERROR!" : text;
}

std::string CZuvuLookupClient61::ParameterCountErrorText() const
{
    return m_oldForm ? "!SYNTAX_ERROR!" : "Invalid number of parameters.";
}

std::string CZuvuLookupClient61::InvalidSymbolLine() const
{
    return m_oldForm ? "!SYNTAX_ERROR!" : fmt::format("E,{}\r\n", InvalidSymbolText());
}

} // namespace tw
