// One connection of the Level1 or Level2 port, driven the way the program
// drives it: a client manager without a vendor link accepts one end of a
// socket pair; the input's client text is written to the other end and
// read by the connection's own socket code (line splitting, protocol
// switches that hand the connection to a new object), and what the
// manager queues is flushed and read back.
//
// Input: one flags byte, then lines. A line that starts with 0x01 is a
// vendor line (decoded into the record and fanned out to the watchers);
// the client text between vendor lines is written in one piece.
// Flags: bit 0 the peer is another user, bit 1 a symbol limit of 3.
#pragma once

#include "tests/fuzz/FuzzSupport.h"

#include "platform/EventLoop.h"
#include "twconnect_exe/client_services/QuoteClientCurrent.h"
#include "twconnect_exe/client_services/ClientManager.h"
#include "twconnect_exe/core/DepthDecoder.h"
#include "twconnect_exe/core/Level1Decoder.h"
#include "twconnect_exe/core/QuoteServerMessage.h"
#include "twconnect_exe/core/SymbolMap.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

template <typename Manager>
class ClientPortRun {
public:
    explicit ClientPortRun(uint8_t flags)
    {
        tw::sClientManagerHooks hooks;
        hooks.GetClientGreeting = [] { return std::string("S,IP,127.0.0.1,5009\nS,CUST,real_time,demo"); };
        const bool sameUser = (flags & 1) == 0;
        hooks.IsPeerSameUser = [sameUser](tw::SOCKET) { return sameUser; };
        hooks.PostToMainWindow = [](uint32_t, uintptr_t) {};
        hooks.IsLoginWindowOpen = [] { return false; };
        const int32_t limit = (flags & 2) != 0 ? 3 : -1;
        hooks.GetSymbolLimit = [limit] { return limit; };
        m_manager.SetHooks(hooks);
        m_manager.AcceptSocket(m_pair.server);
        Service();
    }

    void Run(std::string_view input)
    {
        size_t clientStart = 0;
        size_t pos = 0;
        while (pos < input.size()) {
            size_t end = input.find('\n', pos);
            if (end == std::string_view::npos) {
                end = input.size();
            }
            if (input[pos] == '\x01') {
                SendClientText(input.substr(clientStart, pos - clientStart));
                Vendor(input.substr(pos + 1, end - pos - 1));
                clientStart = end + 1;
            }
            pos = end + 1;
        }
        if (clientStart < input.size()) {
            SendClientText(input.substr(clientStart));
        }
    }

private:
    void SendClientText(std::string_view text)
    {
        if (text.empty()) {
            return;
        }
        WriteAll(m_pair.peer, text, m_pair.peer);
        Service();
    }

    // Lets every connection read what is pending, sends what is queued and
    // deletes replaced or closed objects, as the main dialog's tick does.
    void Service()
    {
        for (int round = 0; round < 4; ++round) {
            const std::vector<tw::CQuoteClientCurrent*> clients(m_manager.GetClients().begin(),
                                                                 m_manager.GetClients().end());
            for (tw::CQuoteClientCurrent* client : clients) {
                if (m_manager.GetClients().count(client) != 0) {
                    client->ReceivePending();
                }
            }
            m_manager.FlushClients();
            m_manager.PurgeClients();
            if (Drain(m_pair.peer) == 0) {
                break;
            }
        }
    }

    // A vendor line through the decoders, the derived fields and the
    // manager's fan-out, as the quote link hands it on.
    void Vendor(std::string_view line)
    {
        if (line.size() < 2) {
            return;
        }
        m_message.Reset();
        switch (line[0]) {
        case 'U':
        case 'P':
            m_level1.OnUpdateLine(line, m_message, m_symbols);
            break;
        case 'F':
            m_level1.OnFundamentalLine(line, m_message, m_symbols);
            break;
        case 'X':
        case 'I':
        case 'C':
            m_level1.OnCorrectionLine(line, m_message, m_symbols);
            break;
        case '2': case '3': case '4': case '5': case '6': case '7': case 'Z':
            m_depth.OnDepthLine(line, m_message, m_symbols);
            break;
        default:
            break;
        }
        m_message.Letter = line[0];
        m_message.Line.assign(line);
        if (m_message.Record != nullptr) {
            m_message.Record->ComputeDerivedFields(m_message.Letter);
        }
        m_manager.OnServerMessage(m_message, false);
        m_message.EndLine();
        Service();
    }

    // Destroyed last: the manager's clients and the records they point to
    // go before the symbols and the decoders.
    tw::CSymbolMap m_symbols;
    tw::CLevel1Decoder m_level1;
    tw::CDepthDecoder m_depth;
    tw::sQuoteServerMessage m_message;
    SocketPair m_pair;
    Manager m_manager;
};

template <typename Manager>
int RunClientPort(const uint8_t* data, size_t size)
{
    static tw::CEventLoop loop; // the sockets' notifications belong to a loop
    if (size < 1) {
        return 0;
    }
    ClientPortRun<Manager> run(data[0]);
    run.Run(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    return 0;
}

} // namespace fuzz
