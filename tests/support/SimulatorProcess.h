// The one way tests start twvendorsim. Start gives every server a free
// port, turns the control port on and sets a fixed market day with no
// spontaneous news; StartAsGiven adds only the control port and free scans
// ports (their defaults are fixed ones) and leaves the rest to the
// simulator's own defaults. Either way the caller's options come
// last, so they override what was added. The port each server took is read
// from the simulator's startup lines ("<SERVER> PORT <n>", then "READY"),
// here and nowhere else.
//
// StartAgain runs the simulator anew with the options of the last start and
// every server on the port it had, so a program under test finds its
// restarted vendor at the same address. The process is always ended when the
// object goes (see TestProcess).
#pragma once

#include "tests/support/Process.h"

#include <map>
#include <string>
#include <vector>

namespace twtest {

// One command to a simulator's control port; its reply lines (up to "END"
// or a single OK/ERR); none when the port does not answer.
std::vector<std::string> SimControlAt(int port, const std::string& command);

class SimulatorProcess {
public:
    // Starts twvendorsim with the test settings above and args; true once
    // it is ready and its level 1, level 2 and control ports are known.
    bool Start(std::vector<std::string> args = {});
    // Starts twvendorsim with args and its control port; true once ready.
    bool StartAsGiven(std::vector<std::string> args);
    // After Stop: the last start again, every server on its old port.
    bool StartAgain(std::vector<std::string> extra = {});
    // SIGTERM, then SIGKILL; the exit status as TestProcess::Stop.
    int Stop() { return m_process.Stop(); }
    bool Running() { return m_process.Running(); }
    pid_t Pid() const { return m_process.Pid(); }
    std::string Output() const { return m_process.Output(); }
    TestProcess& Process() { return m_process; }

    // The port a server announced ("LEVEL1", "LEVEL2", "CONTROL", "LOGIN",
    // ...); 0 when none.
    unsigned Port(const std::string& server) const;
    // One control command; its reply lines (up to "END" or a single OK/ERR).
    std::vector<std::string> Control(const std::string& command);
    // The commands a server received, without the connection number.
    std::vector<std::string> Commands(const std::string& server);
    // How often that server received exactly command.
    size_t CountCommand(const std::string& server, const std::string& command);

private:
    bool Launch(std::vector<std::string> args);

    TestProcess m_process;
    std::vector<std::string> m_args; // of the last start
    std::map<std::string, int> m_ports;
};

} // namespace twtest
