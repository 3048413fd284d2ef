// ProgramRig: a real twconnect logged in to a real twvendorsim over loopback,
// for the tests that put the program under faults, floods and bad input.
//
// The program harness with settings for many clients coming and going. The
// simulator keeps its port numbers across StopSim and StartSim, so twconnect
// finds it again at the same address after a restart. Both processes always
// end with the fixture.
//
// Snapshot reads what /proc tells about a process: open descriptors,
// threads and resident memory, the figures a leak shows up in.
#pragma once

#include "tests/support/ProgramHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace faulttest {

using namespace std::chrono_literals;
using twtest::LineClient;
using Lines = std::vector<std::string>;

using twtest::Home;
using twtest::ReadFile;

inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    return twtest::WaitUntil(done, timeout, 50ms);
}

struct sProcSnapshot {
    size_t fds = 0;
    size_t threads = 0;
    size_t rssKB = 0;
};

inline sProcSnapshot Snapshot(pid_t pid)
{
    namespace fs = std::filesystem;
    sProcSnapshot s;
    const std::string base = "/proc/" + std::to_string(pid);
    std::error_code ec;
    for (auto it = fs::directory_iterator(base + "/fd", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        ++s.fds;
    }
    for (auto it = fs::directory_iterator(base + "/task", ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        ++s.threads;
    }
    std::istringstream status(ReadFile(base + "/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) {
            s.rssKB = std::strtoull(line.c_str() + 6, nullptr, 10);
        }
    }
    return s;
}

// What each open descriptor of a process is ("socket:[123]", "anon_inode:[eventfd]", a path...).
inline std::vector<std::string> DescriptorNames(pid_t pid)
{
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
         !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code linkError;
        const fs::path target = fs::read_symlink(it->path(), linkError);
        names.push_back(it->path().filename().string() + " " + (linkError ? std::string("?") : target.string()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// One local port of twconnect under test.
struct sLocalPort {
    const char* name; // "Level1", "Level2", "Derivative", "Admin", "Lookup"
    int port;
};

class ProgramRig : public twtest::ProgramHarness {
protected:
    void SetUp() override
    {
        ProgramHarness::SetUp();
        // The program keeps running when the last client leaves (the tests
        // open and close many).
        SetStartup("ShutdownDelayStartup", "120");
        SetStartup("ShutdownDelayLastClient", "120");
        SetStartup("Reconnection", "5");
        accounts = twtest::WriteDemoAccount(kPassword, 500, "MRKTSCANS CUSTSCANS");
    }

    void StopSim() { sim.Stop(); }

    void StartTwconnect() { ProgramHarness::StartTwconnect(adminPort); }

    // A Level1 client's opening: protocol 6.2 and watches of twelve symbols
    // that trade often at the simulator's busy rate.
    static constexpr std::array<const char*, 12> kBusySymbols{"KRNX", "VTRA", "ATLS", "GRNT", "ONYX", "AMBR",
                                                              "NWND", "MRDN", "SLVX", "CRSN", "EMBR", "CBLT"};

    static std::string BusyWatches()
    {
        std::string watches = "S,SET PROTOCOL,6.2\n";
        for (const char* symbol : kBusySymbols) {
            watches += std::string("w") + symbol + "\n";
        }
        return watches;
    }

    // Starts the simulator at its busy rate and twconnect, then connects
    // reader to Level1 with BusyWatches; true once every symbol's summary
    // and a quote arrived.
    bool StartBusyReader(LineClient& reader)
    {
        StartSim({"--rate", "50"});
        StartTwconnect();
        if (!WaitForLevel1Stream()) {
            ADD_FAILURE() << Log();
            return false;
        }
        if (!reader.Connect(level1Port) || !reader.Send(BusyWatches())) {
            return false;
        }
        // Every symbol's summary from the vendor first: a client that
        // watches one of them later gets the summary twconnect holds, and no
        // second one when the vendor's arrives after it. The vendor sends a
        // symbol's whole record at each watch twconnect makes there, and
        // twconnect watches every symbol again when the vendor's stream
        // starts: the reader's watches, when twconnect passed them on before
        // it learnt of that start, come twice, so the reader
        // waits for as many summaries of each symbol as the vendor was asked
        // watches of it, until the count the vendor gives stays the same.
        std::map<std::string, size_t> summaries;
        std::map<std::string, size_t> asked;
        bool quoted = false;
        std::string line;
        const auto allCame = [&] {
            for (const char* symbol : kBusySymbols) {
                if (summaries[symbol] < std::max<size_t>(asked[symbol], 1)) {
                    return false;
                }
            }
            return quoted;
        };
        for (;;) {
            while (!allCame()) {
                if (!reader.ReadLine(line, 30s)) {
                    return false;
                }
                if (line.starts_with("P,")) {
                    ++summaries[line.substr(2, line.find(',', 2) - 2)];
                }
                quoted = quoted || line.starts_with("Q,");
            }
            std::map<std::string, size_t> now;
            for (const std::string& command : sim.Commands("LEVEL1")) {
                if (command.starts_with('w')) {
                    ++now[command.substr(1)];
                }
            }
            if (now == asked) {
                break;
            }
            asked = std::move(now);
        }
        return true;
    }

    // Every port twconnect listens on now; Lookup opens after the login.
    std::vector<sLocalPort> OpenPorts()
    {
        std::vector<sLocalPort> open;
        for (const sLocalPort& p : {sLocalPort{"Level1", level1Port}, sLocalPort{"Level2", level2Port},
                                    sLocalPort{"Derivative", derivativePort}, sLocalPort{"Admin", adminPort},
                                    sLocalPort{"Lookup", lookupPort}}) {
            if (twtest::WaitForPort(p.port, 2s)) {
                open.push_back(p);
            }
        }
        return open;
    }

    // One control command to the simulator; its reply lines up to "END" or a single OK/ERR.
    Lines SimControl(const std::string& command) { return sim.Control(command); }

    // How often the simulator's server received exactly command.
    size_t SimCount(const std::string& server, const std::string& command) { return sim.CountCommand(server, command); }

    // Sends marker line number n ("T,MARKER <n>") on the vendor's level 1
    // feed, which twconnect passes to every Level1 client; true once the
    // simulator sent it.
    bool SendMarker(int n)
    {
        const Lines reply = SimControl("RAW LEVEL1 T,MARKER " + std::to_string(n));
        EXPECT_EQ(reply, Lines{"OK sent=1"});
        return reply == Lines{"OK sent=1"};
    }
};

// Reads a Level1 client on a thread of its own for as long as it lives (or
// until Stop): the numbers of the marker lines (SendMarker) in the order
// they came, and the quotes from the first marker on.
class MarkerReader {
public:
    explicit MarkerReader(LineClient& client) : m_thread([this, &client] { Read(client); }) {}
    ~MarkerReader() { Stop(); }
    MarkerReader(const MarkerReader&) = delete;
    MarkerReader& operator=(const MarkerReader&) = delete;

    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    // True once marker n came; false when timeout passed first.
    bool WaitForMarker(int n, std::chrono::milliseconds timeout)
    {
        return twtest::WaitUntil([&] { return m_lastMarker == n; }, timeout, 2ms);
    }
    int LastMarker() const { return m_lastMarker; }
    // What came, read once stopped.
    const std::vector<int>& Markers() const { return m_markers; }
    size_t QuotesSinceMarker() const { return m_quotesSinceMarker; }

private:
    void Read(LineClient& client)
    {
        std::string text;
        while (!m_stop) {
            if (!client.ReadLine(text, 100ms)) {
                continue;
            }
            if (text.starts_with("T,MARKER ")) {
                m_markers.push_back(std::atoi(text.c_str() + 9));
                m_lastMarker = m_markers.back();
            } else if (text.starts_with("Q,") && !m_markers.empty()) {
                ++m_quotesSinceMarker;
            }
        }
    }

    std::atomic<bool> m_stop{false};
    std::atomic<int> m_lastMarker{-1};
    std::vector<int> m_markers;
    size_t m_quotesSinceMarker = 0;
    // Last: it starts reading once the members above are made.
    std::thread m_thread;
};

} // namespace faulttest
