// Command-line options of twvendorsim. ParseSimOptions fills sSimOptions
// or gives a one-line error; UsageText lists every option.
#pragma once

#include "vendor_sim/FrameWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tw::vsim {

struct sSimOptions {
    int level1Port = 0;       // 0: pick a free port
    int level2Port = 0;
    int historyPort = 0;
    int controlPort = -1;     // -1: no control port; 0: pick a free one
    int symbolLookupPort = 0; // lookup servers; 0: pick a free port
    int optionChainsPort = 0;
    int newsPort = 0;
    int marketSummaryPort = 0;
    // The scans servers keep their ports from run to run: a scans program
    // holds the login server's address across a restart of the simulator.
    int scansLoginPort = 9610;
    int scansPort = 9611;
    uint64_t seed = 1;
    int date = 0;             // YYYYMMDD of the market day; 0: today
    int64_t startMicros = -1; // market time of day at start; -1: now
    double speed = 1.0;       // market seconds per real second
    double rate = 1.0;        // scales every symbol's trade and quote rate
    int symbolLimit = -1;     // per connection; negative: none
    bool forceCompression = false;
    eCompression compression = eCompression::Zlib;
    uint64_t loadCount = 0;
    int loadSettleMs = 500;   // load mode: watches unchanged this long start the load
    int loadRate = 0;         // load mode: updates a second, one a frame; 0: as fast as the link takes them
    std::vector<std::string> symbolFiles;
    std::string token;        // empty: derived from the seed
    bool requireLogin = false;
    bool stampSendTime = false; // trade times carry the real time the line was sent
    int newsIntervalMs = 15000;
    int loginPort = -1;       // login host's address-list service; -1: none, 0: a free port
    int loginServerPort = 0;  // its login server (0: a free port)
    std::string accountsFile; // login accounts (see LoadLoginAccounts)
    std::string statsFlags = "0"; // login reply's usage report flags
    std::string currentVersion = "6.2.4.2"; // latest release named in the login reply
    int webPort = -1;         // web host; -1: none, 0: a free port
    std::string webAppFile;   // the account verification application served
    std::string webAppName = "TWAccountCheck";
    std::string webAppVersion = "1.0.0.0";
    int statsPort = -1;       // usage statistics server; -1: none, 0: a free port
    std::string statsFolder;  // where received reports are written
    bool help = false;
};

bool ParseSimOptions(const std::vector<std::string>& args, sSimOptions& options, std::string& error);
const char* UsageText();

} // namespace tw::vsim
