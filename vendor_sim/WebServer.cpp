/*
 * Answers small HTTP requests, one per connection. OnAccepted opens an entry in requests_, OnLine
 * stores the request line and counts headers until the blank line, then Answer picks the page and
 * Reply sends it and closes. An entry in requests_ means the connection still waits for its
 * answer, so erasing it is what makes later lines ignored. OnControl changes options_ and
 * forcedStatus_, which Answer reads at the next request.
 */
#include "vendor_sim/WebServer.h"

#include "common/MarkupText.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace tw::vsim {

namespace {

// A forced status can be a number that isn't listed, so the default gives a neutral word that
// keeps the status line complete.
const char* ReasonOf(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// The value of name in a query text "a=1&b=2" (still percent-encoded).
std::string QueryValue(const std::string& query, const std::string& name)
{
    size_t pos = 0;
    while (pos <= query.size()) {
        size_t end = query.find('&', pos);
        if (end == std::string::npos) {
            end = query.size();
        }
        std::string part = query.substr(pos, end - pos);
        // The = is part of the comparison, so type doesn't match typed=x. The first match wins,
        // and a missing name gives the same empty text as an empty value.
        if (part.compare(0, name.size() + 1, name + "=") == 0) {
            return part.substr(name.size() + 1);
        }
        pos = end + 1;
    }
    return {};
}

} // namespace

CWebServer::CWebServer(CSimEventLoop& loop, sWebOptions options) : CSimServer(loop, "WEB"), options_(std::move(options))
{
}

void CWebServer::OnAccepted(CSimConnection& conn)
{
    conn.DeliverBlankLines(true); // the blank line ends a request's headers
    requests_[conn.Id()] = {};
}

void CWebServer::OnClosed(CSimConnection& conn)
{
    requests_.erase(conn.Id());
}

void CWebServer::OnLine(CSimConnection& conn, const std::string& line)
{
    auto it = requests_.find(conn.Id());
    if (it == requests_.end()) {
        return; // already answered
    }
    sRequest& request = it->second;
    if (request.requestLine.empty()) {
        if (line.empty()) {
            return; // blank lines before a request are allowed
        }
        request.requestLine = line;
        return;
    }
    if (!line.empty()) {
        // The 100th header line still passes and the 101st gets the 400. Header text is counted
        // but not stored.
        if (++request.headerLines > kMaxHeaderLines) {
            Reply(conn, 400, "text/plain", "too many header lines\n");
            requests_.erase(it);
        }
        return;
    }
    // Copied before the erase, because request refers into the entry being removed.
    std::string requestLine = request.requestLine;
    requests_.erase(it);
    Answer(conn, requestLine);
}

void CWebServer::Answer(CSimConnection& conn, const std::string& requestLine)
{
    size_t sp1 = requestLine.find(' ');
    // In GET /index.cfm HTTP/1.1 the spaces are at 3 and 14. A raw space within the target puts
    // other text after the second space, which normally makes the request malformed.
    size_t sp2 = sp1 == std::string::npos ? std::string::npos : requestLine.find(' ', sp1 + 1);
    if (sp2 == std::string::npos || requestLine.compare(sp2 + 1, 5, "HTTP/") != 0) {
        Reply(conn, 400, "text/plain", "malformed request\n");
        return;
    }
    const std::string verb = requestLine.substr(0, sp1);
    const std::string target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    if (verb != "GET") {
        Reply(conn, 405, "text/plain", "only GET\n");
        return;
    }
    // Checked after the format and the verb, so those errors keep their own 400 and 405 while a
    // status is forced.
    if (forcedStatus_ != 0) {
        Reply(conn, forcedStatus_, "text/plain", "forced status\n");
        return;
    }
    size_t q = target.find('?');
    const std::string path = target.substr(0, q);
    const std::string query = q == std::string::npos ? std::string() : target.substr(q + 1);

    if (path == "/trader/kpr_config.cfm") {
        Reply(conn, 200, "text/html",
              "<html><body>Version:" + options_.appVersion + "<br/>Name:" + options_.appName + "<br/></body></html>");
    } else if (path == "/downloads/download_file.cfm" && QueryValue(query, "type") == "kpr") {
        // An unset option, a missing path and a folder all get the same 404. The size is checked
        // before reading, so that an oversized file isn't loaded into memory.
        struct stat st {};
        if (options_.appFile.empty() || ::stat(options_.appFile.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            Reply(conn, 404, "text/plain", "no application\n");
            return;
        }
        if (static_cast<size_t>(st.st_size) > kMaxDownloadBytes) {
            Reply(conn, 500, "text/plain", "application too large\n");
            return;
        }
        std::ifstream in(options_.appFile, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Content-Length comes from the bytes actually read, not from st_size, so head and body
        // agree even if the file changes in between.
        Reply(conn, 200, "application/octet-stream", bytes);
    } else if (path == "/redirect/index.cfm") {
        Reply(conn, 200, "text/html",
              "<html><body>Account page: " + EscapeMarkup(QueryValue(query, "page"), true) + "</body></html>");
    } else if (path == "/index.cfm") {
        Reply(conn, 200, "text/html", "<html><body>Support: " + EscapeMarkup(QueryValue(query, "section"), true) +
                                          "</body></html>");
    } else {
        Reply(conn, 404, "text/plain", "not found\n");
    }
}

void CWebServer::Reply(CSimConnection& conn, int status, const std::string& contentType, const std::string& body)
{
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + ReasonOf(status) + "\r\nContent-Type: " +
                       contentType + "\r\nContent-Length: " + std::to_string(body.size()) +
                       "\r\nConnection: close\r\n\r\n";
    conn.Send(head);
    conn.Send(body);
    // Comes after both sends, so that the queued head and body go out before the connection ends.
    conn.CloseAfterFlush();
}

bool CWebServer::OnControl(const std::vector<std::string>& words, const std::string& rest, std::string& reply)
{
    if (words[0] == "SETUP" && words.size() >= 4) {
        options_.appVersion = words[2];
        options_.appName = words[3];
        reply = "OK\n";
        return true;
    }
    if (words[0] == "FAIL" && words.size() >= 3) {
        // atoi gives 0 for text that isn't a number, which ends the forcing just as 0 does.
        forcedStatus_ = std::atoi(words[2].c_str());
        reply = "OK\n";
        return true;
    }
    return CSimServer::OnControl(words, rest, reply);
}

} // namespace tw::vsim
