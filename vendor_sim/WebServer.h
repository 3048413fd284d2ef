// CWebServer: the vendor's web host on loopback HTTP/1.1. Each connection
// carries one GET request (headers only, no body) and gets one reply, then
// is closed. Pages:
//   /trader/kpr_config.cfm           setup data of the account verification
//                                    application: "Version:<v><br/>Name:<n><br/>"
//   /downloads/download_file.cfm     ?type=kpr: the application's bytes (the
//                                    file given on the command line), read
//                                    from disk at each request
//   /redirect/index.cfm              ?page=...: a small account page naming
//                                    the page asked for
//   /index.cfm                       ?displayaction=support...: the support page
// Anything else gets 404, a verb other than GET 405, a malformed request 400.
// Request lines go to the command log (control: COMMANDS WEB), so tests can
// see exactly what was asked for. Control SETUP WEB <version> <name> changes
// the setup data; FAIL WEB <status> makes every page answer that status
// (0 ends it).
#pragma once

#include "vendor_sim/SimServer.h"

#include <map>
#include <string>

namespace tw::vsim {

struct sWebOptions {
    std::string appFile;            // served as the download; empty: 404
    std::string appName = "TWAccountCheck";
    std::string appVersion = "1.0.0.0";
};

class CWebServer : public CSimServer {
public:
    // A download larger than this is refused (500) rather than read.
    static constexpr size_t kMaxDownloadBytes = 256u * 1024u * 1024u;
    static constexpr size_t kMaxHeaderLines = 100;

    CWebServer(CSimEventLoop& loop, sWebOptions options);

    bool OnControl(const std::vector<std::string>& words, const std::string& rest, std::string& reply) override;

protected:
    void OnAccepted(CSimConnection& conn) override;
    void OnLine(CSimConnection& conn, const std::string& line) override;
    void OnClosed(CSimConnection& conn) override;

private:
    struct sRequest {
        std::string requestLine;
        size_t headerLines = 0;
    };
    void Answer(CSimConnection& conn, const std::string& requestLine);
    static void Reply(CSimConnection& conn, int status, const std::string& contentType, const std::string& body);

    sWebOptions options_;
    int forcedStatus_ = 0;
    std::map<uint64_t, sRequest> requests_;
};

} // namespace tw::vsim
