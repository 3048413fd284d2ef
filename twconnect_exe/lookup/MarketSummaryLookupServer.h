// CMarketSummaryLookupServer: base of the market summary service (protocols
// 6.1 and 6.2). It answers "5MS", "EDS" and "FDS": one text line to the
// vendor's market summary server (server kind 11), one binary message back
// (a server text, or a zlib-compressed file of comma-separated lines), and
// the file passed on line by line in 1 MiB decompression steps, each step
// flushed before the next.
//
// The message is held whole in its compressed form only, and never beyond
// kMaxMessage: a larger announced length ends the request with an error
// reply. Every failure ends the reply with an error reply or an error line
// and the end marker; nothing ends as an empty success.
#pragma once

#include "twconnect_exe/lookup/BaseLookup.h"
#include "twconnect_exe/lookup/MarketSummaryFile.h"

#include <string>

namespace tw {

class CMarketSummaryLookupServer : public CBaseLookup, private CMarketSummaryFile::ISink {
public:
    static constexpr size_t kInitialReceiveBuffer = 65565;
    static constexpr size_t kMaxMessage = 64 * 1024 * 1024;

    CMarketSummaryLookupServer(CTWConnectThreadMux* thread, const CSocketStats& stats);

    void Reset() override;
    void AddServicePrefix(std::string& text, bool append) override;

protected:
    // Each appends one reply line to the reply buffer.
    virtual void FormatDataLine(std::string_view line) = 0;
    virtual void FormatErrorLine(int code, std::string_view text) = 0;
    // The end marker, then a flush.
    virtual void EndReply() = 0;

    void Request5MS(const std::string& request);
    void RequestEDS(const std::string& request);
    void RequestFDS(const std::string& request);
    void SendRequest(const std::string& serverLine);

private:
    void RequestThreeFields(const std::string& request, char code);
    void SendSyntaxError();
    void ReceiveReply();
    void InflateFile(const unsigned char* payload, size_t length);
    void OnServerMessage(uint32_t length, const unsigned char* payload, size_t available);
    std::string CompressErrorText(int code) const;

    void OnDataLine(std::string_view line) override;
    void OnErrorLine(int code, std::string_view text) override;
    void OnDecompressError(int code) override;
    void OnStepDone() override;
};

} // namespace tw
