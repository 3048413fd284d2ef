// twvendorsim: the stand-in for the vendor's servers. main only wires the
// pieces: options, the market model, the clock, the servers and the event
// loop. A new server is one more entry in `servers` (see AddServer); its
// startup line "<NAME> PORT <n>" is printed with the others.
#include "vendor_sim/AddressListServer.h"
#include "vendor_sim/ScansServers.h"
#include "vendor_sim/ControlServer.h"
#include "vendor_sim/HistoryServer.h"
#include "vendor_sim/Level1Server.h"
#include "vendor_sim/Level2Server.h"
#include "vendor_sim/LoginServer.h"
#include "vendor_sim/MarketModel.h"
#include "vendor_sim/MarketSummaryServer.h"
#include "vendor_sim/ModelHistorySource.h"
#include "vendor_sim/LiveNews.h"
#include "vendor_sim/NewsServer.h"
#include "vendor_sim/OptionChainServer.h"
#include "vendor_sim/SimClock.h"
#include "vendor_sim/SimEventLoop.h"
#include "vendor_sim/SimOptions.h"
#include "vendor_sim/SimRandom.h"
#include "vendor_sim/StatsServer.h"
#include "vendor_sim/SymbolLookupServer.h"
#include "vendor_sim/SymbolUniverse.h"
#include "vendor_sim/WebServer.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

using namespace tw::vsim;

namespace {

// A signal handler gets no context argument, so the loop is reached through this global. It is
// null except around the loop's run.
CSimEventLoop* g_loop = nullptr;

void OnSignal(int)
{
    if (g_loop != nullptr) {
        g_loop->RequestStop();
    }
}

// The date and the time of day are filled in separately from the local clock, so either can be
// given alone.
SimTime StartTime(const sSimOptions& o)
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    int64_t day = 0;
    if (o.date != 0) {
        DaysFromDateNumber(o.date, day);
    } else {
        // tm_year counts from 1900 and tm_mon from 0, hence the additions.
        day = DaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    }
    // A negative startMicros means not given, since 0 is a valid midnight start. For 09:30:00 the
    // sum is 34200 seconds, or 34200000000 microseconds, which needs 64 bits.
    int64_t micros = o.startMicros >= 0 ? o.startMicros
                                        : ((local.tm_hour * 60LL + local.tm_min) * 60 + local.tm_sec) * kMicrosPerSecond;
    return day * kMicrosPerDay + micros;
}

} // namespace

int main(int argc, char** argv)
{
    sSimOptions options;
    std::string error;
    // Exit status 2 marks bad input, from the options, a symbol file or the accounts file; 1 marks
    // a failure to set up the loop or a port.
    if (!ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "twvendorsim: %s\n%s", error.c_str(), UsageText());
        return 2;
    }
    if (options.help) {
        std::printf("%s", UsageText());
        return 0;
    }

    // Taken once and used for the session day and both clocks, so that they agree.
    const SimTime start = StartTime(options);
    CSymbolUniverse universe(DayOf(start), options.seed);
    // The files are loaded before the model and the servers are given the universe, because adding
    // symbols can move the storage that pointers from Find refer to.
    for (const auto& file : options.symbolFiles) {
        std::vector<std::string> errors;
        // Rejected lines are just warnings; a file that can't be read ends the program.
        bool readable = universe.LoadFile(file, errors);
        for (const auto& e : errors) {
            std::fprintf(stderr, "twvendorsim: %s\n", e.c_str());
        }
        if (!readable) {
            return 2;
        }
    }
    CMarketModel model(options.seed, universe, options.rate);
    CSimClock clock(start, options.speed);
    CSimEventLoop loop;
    if (!loop.Valid()) {
        std::fprintf(stderr, "twvendorsim: cannot create the event loop\n");
        return 1;
    }

    sQuoteFeedConfig feed;
    feed.symbolLimit = options.symbolLimit;
    feed.forceCompression = options.forceCompression;
    feed.compression = options.compression;
    feed.loadCount = options.loadCount;
    feed.loadSettleMs = options.loadSettleMs;
    feed.loadRate = options.loadRate;
    feed.token = options.token;
    // Without a given token one is derived from the seed, so equal seeds give equal tokens. SIM
    // and 16 hex digits make 19 characters, which fit in buf.
    if (feed.token.empty()) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "SIM%016llX", static_cast<unsigned long long>(SeedOf(options.seed, 0x70CE)));
        feed.token = buf;
    }
    feed.requireLogin = options.requireLogin;
    feed.stampSendTime = options.stampSendTime;
    feed.newsIntervalMs = options.newsIntervalMs;
    // Shared by the quote feed and the news server through a pointer, so it is declared before
    // servers and outlives them.
    CLiveNews liveNews;
    feed.liveNews = &liveNews;

    std::vector<std::unique_ptr<CSimServer>> servers;
    // On success servers owns the object, and the returned pointer stays good as the vector grows,
    // since just the unique_ptr moves. On failure the server is destroyed and the caller gets
    // null.
    auto AddServer = [&](std::unique_ptr<CSimServer> server, int port) -> CSimServer* {
        if (!server->Listen(port)) {
            std::fprintf(stderr, "twvendorsim: cannot listen for %s on port %d\n", server->Name().c_str(), port);
            return nullptr;
        }
        servers.push_back(std::move(server));
        return servers.back().get();
    };

    auto level2 = AddServer(std::make_unique<CLevel2Server>(loop, model, clock, feed), options.level2Port);
    auto level1Owned = std::make_unique<CLevel1Server>(loop, model, clock, feed);
    // Kept because AddServer gives back a CSimServer*, while AnnounceServer is called on the
    // concrete type. Ownership moves in the next line, but the object stays where it is.
    CLevel1Server* level1Raw = level1Owned.get();
    auto level1 = AddServer(std::move(level1Owned), options.level1Port);
    if (level1 == nullptr || level2 == nullptr) {
        return 1;
    }
    level1Raw->AnnounceServer({"MBO", "127.0.0.1", level2->Port()});

    // The history server runs on threads of its own, so it reads a clock of
    // its own, started with the quote servers' clock.
    CSimClock historyClock(start, options.speed);
    // The lambda holds historyClock by reference, so the clock must outlive the history server's
    // use of it.
    CModelHistorySource historySource(model, [&historyClock] { return historyClock.Now(); });
    CHistoryServer history(historySource);
    if (!history.Listen(options.historyPort)) {
        std::fprintf(stderr, "twvendorsim: cannot listen for HISTORY on port %d\n", options.historyPort);
        return 1;
    }
    level1Raw->AnnounceServer({"CHS", "127.0.0.1", history.Port()});
    CSimServer* symbolLookup = AddServer(std::make_unique<CSymbolLookupServer>(loop, universe), options.symbolLookupPort);
    // Dividing by the scale turns price units into a decimal price: 18740 at a scale of 100 gives
    // 187.40. The clock is read at each call, so the price follows the simulated time.
    auto priceNow = [&model, &clock](const sSimSymbol& s) {
        return static_cast<double>(model.ReferencePrice(s, clock.Now())) / static_cast<double>(CMarketModel::PriceScale(s));
    };
    CSimServer* optionChains =
        AddServer(std::make_unique<COptionChainServer>(loop, universe, priceNow), options.optionChainsPort);
    auto newsOwned = std::make_unique<CNewsServer>(loop, universe, clock);
    // Done before the move below, which leaves newsOwned empty.
    newsOwned->SetLiveNews(&liveNews);
    CSimServer* news = AddServer(std::move(newsOwned), options.newsPort);
    CSimServer* marketSummary =
        AddServer(std::make_unique<CMarketSummaryServer>(loop, model, clock), options.marketSummaryPort);
    // All four are tried before this check, so each one that fails has printed its own message.
    if (symbolLookup == nullptr || optionChains == nullptr || news == nullptr || marketSummary == nullptr) {
        return 1;
    }
    // The scans server takes the tokens the simulator hands out: the quote
    // feed's and each login reply's.
    CIssuedTokens scanTokens;
    scanTokens.Add(feed.token);
    CSimServer* scans = AddServer(std::make_unique<CScansServer>(loop, model, clock, scanTokens), options.scansPort);
    // Needs the port of a listening scans server. A null scans gives a null scansLogin, so the one
    // check below covers both.
    CSimServer* scansLogin =
        scans == nullptr ? nullptr
                         : AddServer(std::make_unique<CScansLoginServer>(loop, sSimServerAddress{"127.0.0.1", scans->Port()}),
                                     options.scansLoginPort);
    if (scansLogin == nullptr) {
        return 1;
    }
    // A negative port leaves the web server out, and the && then stops before anything is built.
    if (options.webPort >= 0 &&
        AddServer(std::make_unique<CWebServer>(loop, sWebOptions{options.webAppFile, options.webAppName,
                                                                 options.webAppVersion}),
                  options.webPort) == nullptr) {
        return 1;
    }
    // Held apart from servers, so it isn't ticked from here or registered with the control server,
    // and it has its own startup line.
    std::unique_ptr<CStatsServer> stats;
    if (options.statsPort >= 0) {
        stats = std::make_unique<CStatsServer>(loop, options.statsFolder);
        if (!stats->Listen(options.statsPort)) {
            std::fprintf(stderr, "twvendorsim: cannot listen for STATS on port %d\n", options.statsPort);
            return 1;
        }
    }
    // Comes after the other entries of servers, because the loop registers those present at this
    // moment. A server added below this block would not be registered.
    if (options.controlPort >= 0) {
        auto control = std::make_unique<CControlServer>(loop, clock);
        for (auto& s : servers) {
            control->AddServer(s.get());
        }
        if (AddServer(std::move(control), options.controlPort) == nullptr) {
            return 1;
        }
    }

    // The login host: its address list names the login server and the lookup
    // servers, and its login server points logins at the level 1 server.
    std::unique_ptr<CLoginServer> loginServer;
    std::unique_ptr<CAddressListServer> addressList;
    if (options.loginPort >= 0) {
        sLoginServerOptions login;
        if (!options.accountsFile.empty() && !LoadLoginAccounts(options.accountsFile, login.accounts, error)) {
            std::fprintf(stderr, "twvendorsim: %s\n", error.c_str());
            return 2;
        }
        login.quotePort = level1->Port();
        login.statsFlags = options.statsFlags;
        login.currentVersion = options.currentVersion;
        // Holds scanTokens by reference; it is declared earlier than loginServer and so is
        // destroyed after it.
        login.tokenIssued = [&scanTokens](const std::string& token) { scanTokens.Add(token); };
        loginServer = std::make_unique<CLoginServer>(login);
        // Started before the address list is built, because the list carries this server's port.
        if (!loginServer->Start("127.0.0.1", static_cast<uint16_t>(options.loginServerPort))) {
            std::fprintf(stderr, "twvendorsim: cannot listen for the login server on port %d\n",
                         options.loginServerPort);
            return 1;
        }
        // Every server this process runs that the address list has a kind
        // for; the kinds it does not run stay 0.0.0.0 port 0.
        std::array<sSimServerAddress, CAddressListServer::kKinds> addresses{};
        addresses[kAddressKindLogin] = {"127.0.0.1", loginServer->Port()};
        addresses[kAddressKindOptionChains] = {"127.0.0.1", optionChains->Port()};
        addresses[kAddressKindSymbolLookup] = {"127.0.0.1", symbolLookup->Port()};
        addresses[kAddressKindHistory] = {"127.0.0.1", history.Port()};
        addresses[kAddressKindScansLogin] = {"127.0.0.1", scansLogin->Port()};
        addresses[kAddressKindMarketSummary] = {"127.0.0.1", marketSummary->Port()};
        addresses[kAddressKindNews] = {"127.0.0.1", news->Port()};
        if (stats) {
            addresses[kAddressKindUsageStats] = {"127.0.0.1", stats->Port()};
        }
        addressList = std::make_unique<CAddressListServer>(addresses);
        if (!addressList->Start("127.0.0.1", static_cast<uint16_t>(options.loginPort))) {
            std::fprintf(stderr, "twvendorsim: cannot listen for the address list on port %d\n", options.loginPort);
            return 1;
        }
    }

    // Printed once everything listens, so a launcher that waits for READY can connect to the ports
    // listed before it.
    for (const auto& s : servers) {
        std::printf("%s PORT %d\n", s->Name().c_str(), s->Port());
    }
    if (addressList) {
        std::printf("LOGIN PORT %d\nLOGINSERVER PORT %d\n", addressList->Port(), loginServer->Port());
    }
    std::printf("HISTORY PORT %d\n", history.Port());
    if (stats) {
        std::printf("STATS PORT %d\n", stats->Port());
    }
    std::printf("SEED %llu\nREADY\n", static_cast<unsigned long long>(options.seed));
    // stdout is normally fully buffered when it is a pipe, so without the flush a waiting reader
    // might not see the lines.
    std::fflush(stdout);

    // Set before the handlers are installed, so that a signal finds the loop.
    g_loop = &loop;
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    // Writing to a connection the other side has closed would otherwise end the process; now the
    // write reports an error.
    std::signal(SIGPIPE, SIG_IGN);
    loop.Run([&] {
        for (auto& s : servers) {
            s->Tick();
        }
    }, options.loadCount > 0 ? 1 : 5); // load mode refills the link sooner
    // Cleared first, so that a late signal does nothing. The servers go next, while the loop,
    // model, clock and token list they were given still exist, and history is stopped before its
    // source and clock go out of scope.
    g_loop = nullptr;
    servers.clear();
    stats.reset();
    history.Stop();
    std::printf("STOPPED\n");
    std::fflush(stdout);
    return 0;
}
