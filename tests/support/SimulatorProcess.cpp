/*
 * Runs twvendorsim as a child process and talks to its control port. Each start builds an argument
 * list, hands it to Launch, and learns the real ports from the lines the program prints before
 * READY. Those ports feed Port, the control commands and a later StartAgain, so a start must have
 * succeeded before any of them is of use. Options are laid down from general to specific, because
 * a later one overrides an earlier one.
 */
#include "tests/support/SimulatorProcess.h"

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

namespace twtest {

using namespace std::chrono_literals;

namespace {

// The option that sets the port of each server the startup lines name.
const std::map<std::string, std::string>& PortOptions()
{
    static const std::map<std::string, std::string> options = {
        {"LEVEL1", "--level1-port"},
        {"LEVEL2", "--level2-port"},
        {"CONTROL", "--control-port"},
        {"HISTORY", "--history-port"},
        {"SYMBOLLOOKUP", "--symbol-lookup-port"},
        {"OPTIONCHAINS", "--option-chains-port"},
        {"NEWS", "--news-port"},
        {"MARKETSUMMARY", "--market-summary-port"},
        {"LOGIN", "--login-port"},
        {"LOGINSERVER", "--login-server-port"},
        {"WEB", "--web-port"},
        {"STATS", "--stats-port"},
        {"SCANS", "--scans-port"},
        {"SCANSLOGIN", "--scans-login-port"},
    };
    return options;
}

// A start-up wait that covers a loaded machine building in parallel.
constexpr auto kReadyTimeout = 30s;

} // namespace

bool SimulatorProcess::Start(std::vector<std::string> args)
{
    std::vector<std::string> all = {"--date", "20240415", "--time", "10:00:00", "--news-interval", "0"};
    // The servers every run has take ports from FreePort, below the range
    // the system hands out for "any port": StartAgain binds the same ports
    // again, and a port the system handed out could by then be the local end
    // of another connection. Ports the caller names come later and win.
    for (const char* server :
         {"LEVEL1", "LEVEL2", "CONTROL", "HISTORY", "SYMBOLLOOKUP", "OPTIONCHAINS", "NEWS", "MARKETSUMMARY", "SCANS",
          "SCANSLOGIN"}) {
        all.push_back(PortOptions().at(server));
        all.push_back(std::to_string(FreePort()));
    }
    all.insert(all.end(), args.begin(), args.end());
    return StartAsGiven(std::move(all)) && Port("LEVEL1") > 0 && Port("LEVEL2") > 0;
}

// The port 0 defaults go in front, so that the same options in args still override them. The list
// is kept in m_args for StartAgain.
bool SimulatorProcess::StartAsGiven(std::vector<std::string> args)
{
    // The scans servers' own default ports are fixed; tests never take them.
    args.insert(args.begin(), {"--control-port", "0", "--scans-port", "0", "--scans-login-port", "0"});
    m_args = args;
    return Launch(std::move(args));
}

// Repeats the last arguments with the ports the previous launch reported, so that clients find the
// servers where they were. extra comes last and holds for this launch only, since m_args is not
// changed.
bool SimulatorProcess::StartAgain(std::vector<std::string> extra)
{
    std::vector<std::string> args = m_args;
    for (const auto& [server, port] : m_ports) {
        // A reported name without an entry in the table is skipped; its port is not pinned.
        const auto option = PortOptions().find(server);
        if (option != PortOptions().end()) {
            args.push_back(option->second);
            args.push_back(std::to_string(port));
        }
    }
    args.insert(args.end(), extra.begin(), extra.end());
    return Launch(std::move(args));
}

bool SimulatorProcess::Launch(std::vector<std::string> args)
{
    // Ports of an earlier run must not outlast a failed launch. StartAgain has already copied them
    // into args by now.
    m_ports.clear();
    if (!m_process.Start("twvendorsim", args)) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + kReadyTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string out = m_process.Output();
        if (out.find("READY\n") != std::string::npos) {
            std::istringstream in(out);
            for (std::string line; std::getline(in, line);) {
                std::istringstream words(line);
                std::string name, word;
                int port = 0;
                // "LEVEL1 PORT 9100" stores 9100 under LEVEL1; a line of another shape fails the
                // extraction or the word check and is passed over.
                if (words >> name >> word >> port && word == "PORT") {
                    m_ports[name] = port;
                }
            }
            return Port("CONTROL") > 0;
        }
        // A child that ended early fails the start at once instead of using up the whole wait.
        if (!m_process.Running()) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

unsigned SimulatorProcess::Port(const std::string& server) const
{
    const auto it = m_ports.find(server);
    return it == m_ports.end() ? 0 : static_cast<unsigned>(it->second);
}

// Collects the reply up to END, which is dropped, or up to a line starting with OK or ERR, which
// is kept. A failed connection gives an empty list, a time-out or close the lines read so far.
std::vector<std::string> SimControlAt(int port, const std::string& command)
{
    std::vector<std::string> lines;
    LineClient client;
    if (!client.Connect(port) || !client.Send(command + "\n")) {
        return lines;
    }
    for (std::string line; client.ReadLine(line, 10s);) {
        if (line == "END") {
            break;
        }
        lines.push_back(line);
        if (line.starts_with("OK") || line.starts_with("ERR")) {
            break;
        }
    }
    return lines;
}

std::vector<std::string> SimulatorProcess::Control(const std::string& command)
{
    return SimControlAt(static_cast<int>(Port("CONTROL")), command);
}

std::vector<std::string> SimulatorProcess::Commands(const std::string& server)
{
    std::vector<std::string> out;
    for (const auto& line : Control("COMMANDS " + server)) {
        // Cuts off the first word: "7 ABC DEF" becomes "ABC DEF". A line without a blank, such as
        // a bare OK, stays whole.
        const size_t blank = line.find(' ');
        out.push_back(blank == std::string::npos ? line : line.substr(blank + 1));
    }
    return out;
}

// Counts exact matches of the whole text after the first word, not prefixes.
size_t SimulatorProcess::CountCommand(const std::string& server, const std::string& command)
{
    const auto all = Commands(server);
    return static_cast<size_t>(std::count(all.begin(), all.end(), command));
}

} // namespace twtest
