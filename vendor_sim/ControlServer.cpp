/*
 * Cuts each line into words and answers it with a single Send. The fixed verbs are tried first; a
 * line that matches none of them and has at least two words goes to the server named by its second
 * word, whose OnControl fills the reply. The clock is held by reference, so ADVANCE moves the
 * caller's own clock.
 */
#include "vendor_sim/ControlServer.h"

#include "vendor_sim/FeedValues.h"

#include <cstdlib>
#include <sstream>

namespace tw::vsim {

CControlServer::CControlServer(CSimEventLoop& loop, CSimClock& clock) : CSimServer(loop, "CONTROL"), clock_(clock) {}

void CControlServer::OnLine(CSimConnection& conn, const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    // Words past the sixteenth are dropped here, but the rest handed to OnControl is cut from the
    // line itself and keeps them.
    for (std::string w; in >> w && words.size() < 16;) {
        words.push_back(w);
    }
    if (words.empty()) {
        return;
    }
    std::string reply;
    const std::string& verb = words[0];
    if (verb == "PING") {
        reply = "OK PONG\n";
    } else if (verb == "STATUS") {
        for (const CSimServer* s : servers_) {
            reply += s->StatusLine() + "\n";
        }
        reply += "END\n";
    } else if (verb == "NOW") {
        reply = "OK " + FeedValues::TimestampLine(clock_.Now()) + "\n";
    } else if (verb == "ADVANCE" && words.size() == 2) {
        char* end = nullptr;
        double secs = std::strtod(words[1].c_str(), &end);
        // Written as a negated test so that NaN is refused too; the end check refuses trailing
        // text such as "5s".
        if (*end != '\0' || !(secs >= 0) || secs > 86400.0 * 366) {
            reply = "ERR seconds must be a number from 0 to one year\n";
        } else {
            clock_.Advance(static_cast<int64_t>(secs * 1e6));
            reply = "OK\n";
        }
    } else if (verb == "QUIT") {
        reply = "OK\n";
        loop_.RequestStop();
    } else if (words.size() >= 2) {
        CSimServer* target = nullptr;
        for (CSimServer* s : servers_) {
            if (s->Name() == words[1]) {
                target = s;
            }
        }
        if (target == nullptr) {
            reply = "ERR no server named " + words[1] + "\n";
        } else {
            // The rest of the line after the server name, spacing kept (RAW).
            size_t pos = line.find(words[1], line.find(verb) + verb.size()) + words[1].size();
            // Skips exactly one separator: "RAW LEVEL1" followed by two spaces and "x" leaves "
            // x".
            std::string rest = pos < line.size() ? line.substr(pos + 1) : std::string();
            if (!target->OnControl(words, rest, reply)) {
                reply = "ERR unknown command " + verb + "\n";
            }
        }
    } else {
        reply = "ERR unknown command " + verb + "\n";
    }
    conn.Send(reply);
}

} // namespace tw::vsim
