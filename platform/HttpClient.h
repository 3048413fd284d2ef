// CHttpClient: one HTTP(S) request at a time over libcurl, the stand-in for
// the platform's web request service.
//
// Create one for a URL, optionally set extra request headers and the user
// agent, then SendHttpRequest. Afterwards the status code, the body and the
// error code of the last request can be read; the body can be saved to a
// file. Only http and https are spoken (redirects too, at most
// kMaxRedirects of them); every request is bounded in time (connect and
// total time-outs) and in size: a reply body larger than the limit is
// refused as a failure and its bytes are dropped, never kept in part.
//
// Not thread-safe: one object belongs to one thread at a time. Nothing is
// shared between objects except libcurl's global state, which is set up
// once for the process on first use.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

class CHttpClient {
public:
    static constexpr std::chrono::milliseconds kDefaultConnectTimeout{10000};
    static constexpr std::chrono::milliseconds kDefaultTotalTimeout{60000};
    static constexpr size_t kDefaultMaxBodyBytes = 64u * 1024u * 1024u;
    static constexpr long kMaxRedirects = 3;

    // Error codes of the last request (GetErrorCode): 0 when it was sent and
    // a reply came back; otherwise libcurl's code, or one of these.
    static constexpr long kErrorBodyTooLarge = 10001;
    static constexpr long kErrorNoHandle = 10002;

    explicit CHttpClient(std::string url);
    ~CHttpClient();
    CHttpClient(const CHttpClient&) = delete;
    CHttpClient& operator=(const CHttpClient&) = delete;

    // Extra request headers, "Name: value" each, a trailing CR LF allowed.
    // An "Accept-Encoding" header asks libcurl to decode the body it names;
    // a "Host" header is dropped (libcurl sends the URL's own host).
    void SetAdditionalRequestHeaders(const std::vector<std::string>& headers);
    void SetUserAgent(std::string agent) { m_userAgent = std::move(agent); }
    void SetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds total);
    void SetMaxBodyBytes(size_t bytes) { m_maxBody = bytes; }

    // Sends the request with the verb ("GET"); true when a reply (of any
    // status) came back in time and within the size limit.
    bool SendHttpRequest(std::string_view verb = "GET");

    long GetErrorCode() const { return m_error; }
    // A short description of the last failure (empty after success).
    const std::string& GetErrorText() const { return m_errorText; }
    // The status code as decimal text ("200"); empty without a reply.
    std::string GetResponseStatusCode() const;
    long GetStatus() const { return m_status; }
    const std::string& GetResponseContent() const { return m_body; }

    // Writes the body to path (replacing it) through a temporary file in the
    // same folder and a rename, so a reader never sees half a file; the file
    // gets the given mode. False (errno kept) when it cannot be written.
    bool SaveResponseToFile(const std::string& path, unsigned mode = 0600) const;

    const std::string& Url() const { return m_url; }

private:
    static size_t OnBody(char* data, size_t size, size_t count, void* self);

    std::string m_url;
    std::vector<std::string> m_headers;
    std::string m_acceptEncoding;
    bool m_decode = false;
    std::string m_userAgent = "Tidewell";
    std::chrono::milliseconds m_connectTimeout = kDefaultConnectTimeout;
    std::chrono::milliseconds m_totalTimeout = kDefaultTotalTimeout;
    size_t m_maxBody = kDefaultMaxBodyBytes;
    long m_error = 0;
    std::string m_errorText;
    long m_status = 0;
    std::string m_body;
    bool m_tooLarge = false;
};

// Percent-encodes text for use inside a URL's query (every byte other than
// letters, digits and "-._~").
std::string UrlEncode(std::string_view text);

} // namespace tw
