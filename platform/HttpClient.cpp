/*
 * Runs one blocking libcurl transfer per SendHttpRequest call and keeps its outcome in the object.
 * The URL, headers, time-outs and size limit are stored beforehand and applied to a fresh easy
 * handle on each send, so no connection or cookie carries over from one request to the next. While
 * curl_easy_perform runs, OnBody appends the reply to m_body and reports an oversized one through
 * m_tooLarge, which SendHttpRequest turns into an error code. The getters and SaveResponseToFile
 * read what the last send left behind.
 */
#include "platform/HttpClient.h"

#include "platform/UserFile.h"
#include <curl/curl.h>
#include <spdlog/spdlog.h>


#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>

namespace tw {

namespace {

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Ignores ASCII case and wants the colon directly after the name: "host: x" matches "Host", while
// "Hostname: x" does not, because index 4 holds 'n'.
bool HeaderNameIs(std::string_view header, std::string_view name)
{
    if (header.size() <= name.size() || header[name.size()] != ':') {
        return false;
    }
    for (size_t i = 0; i < name.size(); ++i) {
        char a = header[i];
        char b = name[i];
        if (a >= 'A' && a <= 'Z') {
            a = static_cast<char>(a - 'A' + 'a');
        }
        if (b >= 'A' && b <= 'Z') {
            b = static_cast<char>(b - 'A' + 'a');
        }
        if (a != b) {
            return false;
        }
    }
    return true;
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
        s.remove_suffix(1);
    }
    return s;
}

// libcurl does not copy the list given to CURLOPT_HTTPHEADER, so it must outlive the transfer; the
// destructor then frees it on each return path of SendHttpRequest.
struct CurlList {
    curl_slist* list = nullptr;
    ~CurlList() { curl_slist_free_all(list); }
};

} // namespace

CHttpClient::CHttpClient(std::string url) : m_url(std::move(url))
{
    GlobalInit();
}

CHttpClient::~CHttpClient() = default;

void CHttpClient::SetAdditionalRequestHeaders(const std::vector<std::string>& headers)
{
    // Each call replaces the earlier set. m_acceptEncoding may keep an old value, which has no
    // effect while m_decode is false.
    m_headers.clear();
    m_decode = false;
    for (const std::string& h : headers) {
        std::string_view header = Trim(h);
        if (header.empty() || header.find_first_of("\r\n") != std::string_view::npos) {
            continue; // one header per entry; an embedded line end could smuggle more
        }
        if (HeaderNameIs(header, "Host")) {
            continue;
        }
        if (HeaderNameIs(header, "Accept-Encoding")) {
            m_decode = true;
            // "Accept-Encoding" has 15 characters, so the value starts at index 16, after the
            // colon: "Accept-Encoding: gzip" leaves "gzip". It stays out of m_headers because a
            // plain header would ask for compression without making libcurl decode the reply.
            m_acceptEncoding = std::string(Trim(header.substr(16)));
            continue;
        }
        m_headers.emplace_back(header);
    }
}

void CHttpClient::SetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds total)
{
    m_connectTimeout = connect;
    m_totalTimeout = total;
}

size_t CHttpClient::OnBody(char* data, size_t size, size_t count, void* self)
{
    auto* client = static_cast<CHttpClient*>(self);
    const size_t bytes = size * count;
    // Checked before appending, so the chunk that would pass the limit is not stored. With
    // decoding on, libcurl hands over decoded bytes, so the limit covers the unpacked size.
    if (client->m_body.size() + bytes > client->m_maxBody) {
        client->m_tooLarge = true;
        return 0; // makes libcurl end the transfer with a write error
    }
    client->m_body.append(data, bytes);
    return bytes;
}

bool CHttpClient::SendHttpRequest(std::string_view verb)
{
    // The old outcome goes first, so that a failed send cannot show the status or body of an
    // earlier one.
    m_error = 0;
    m_errorText.clear();
    m_status = 0;
    m_body.clear();
    m_tooLarge = false;

    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        m_error = kErrorNoHandle;
        m_errorText = "no request handle";
        return false;
    }
    CurlList headers;
    for (const std::string& h : m_headers) {
        headers.list = curl_slist_append(headers.list, h.c_str());
    }
    const std::string method(verb);
    char errorBuffer[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(curl, CURLOPT_URL, m_url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_connectTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(m_totalTimeout.count()));
    // Ends the transfer early when the announced length is over the limit; a reply that announces
    // none is caught by OnBody.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(m_maxBody));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, m_userAgent.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CHttpClient::OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    if (m_decode) {
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, m_acceptEncoding.c_str());
    }
    if (method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
        // Changes only the verb; no request body is set up.
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);

    // Tested ahead of the general failure, because a stop by OnBody would otherwise show up as a
    // plain write error. The status is kept here, whereas the branch below leaves it at 0.
    if (m_tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
        m_body.clear();
        m_body.shrink_to_fit();
        m_error = kErrorBodyTooLarge;
        m_errorText = "reply body larger than " + std::to_string(m_maxBody) + " bytes";
        m_status = status;
        return false;
    }
    if (rc != CURLE_OK) {
        m_body.clear();
        m_error = static_cast<long>(rc);
        m_errorText = errorBuffer[0] != '\0' ? std::string(errorBuffer) : std::string(curl_easy_strerror(rc));
        return false;
    }
    m_status = status;
    return true;
}

std::string CHttpClient::GetResponseStatusCode() const
{
    return m_status > 0 ? std::to_string(m_status) : std::string();
}

bool CHttpClient::SaveResponseToFile(const std::string& path, unsigned mode) const
{
    // Only in a folder nobody else can put a file or link into.
    ReplaceOptions options;
    options.permissions = static_cast<mode_t>(mode);
    options.forcePermissions = true;
    options.privateFolder = true;
    std::string why;
    if (ReplaceUserFile(path, m_body, why, options)) {
        return true;
    }
    // Logging may change errno, so it is put aside and restored for the caller.
    const int error = errno;
    spdlog::error("{}", why);
    errno = error;
    return false;
}

std::string UrlEncode(std::string_view text)
{
    // This function can run before a CHttpClient exists, so it triggers the global set-up itself.
    GlobalInit();
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        return {};
    }
    std::string result;
    if (char* escaped = curl_easy_escape(curl, text.data(), static_cast<int>(text.size()))) {
        result = escaped;
        curl_free(escaped);
    }
    curl_easy_cleanup(curl);
    return result;
}

} // namespace tw
