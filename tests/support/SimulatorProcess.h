// twvendorsim started for a test with every quote server and its control
// port on free ports, a fixed market day and no spontaneous news. The ports
// are read from the simulator's startup lines. The process is always ended
// when the object goes.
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
    // Starts twvendorsim with args plus the settings above; true once it is ready.
    bool Start(std::vector<std::string> args);
    // The port a server announced ("LEVEL1", "LEVEL2", "CONTROL", ...); 0 when none.
    unsigned Port(const std::string& server) const;
    // One control command; its reply lines (up to "END" or a single OK/ERR).
    std::vector<std::string> Control(const std::string& command);
    // The commands a server received, without the connection number.
    std::vector<std::string> Commands(const std::string& server);
    // How often that server received exactly command.
    size_t CountCommand(const std::string& server, const std::string& command);

private:
    TestProcess m_process;
    std::map<std::string, int> m_ports;
};

} // namespace twtest
