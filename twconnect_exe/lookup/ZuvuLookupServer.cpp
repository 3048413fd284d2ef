/*
 * Runs one news request against the server, from connecting to closing. SendRequest connects,
 * sends the command and lets ReadReplies receive until the server closes or a receive fails;
 * TakeBlocks turns the bytes into blocks whose text gathers in m_replyText. FinishZuvuReply
 * formats that text only if no error reply has gone out, which the methods tell each other through
 * m_errorSent.
 */
#include "twconnect_exe/lookup/ZuvuLookupServer.h"

#include "twconnect_exe/lookup/LookupGuards.h"
#include "twconnect_exe/lookup/ZuvuBlockReader.h"

#include <vector>

namespace tw {

CZuvuLookupServer::CZuvuLookupServer(CTWConnectThreadMux* thread, const CSocketStats& stats)
    : CBaseLookup(thread, stats)
{
}

void CZuvuLookupServer::Reset()
{
    CBaseLookup::Reset();
    m_replyText.clear();
}

void CZuvuLookupServer::SendRequest(const std::string& command)
{
    const sServerAddress address = GetServerAddress(kServerNews);
    if (!ConnectToServer(address.host, address.port)) {
        m_log.Log(LOG_LOOKUPERROR, LOG_STATUS, "Zuvu Connect Error SendRequest ({}:{}). Error:{}.", address.host,
                  address.port, GetLastServerError());
        SendError("Could not connect to Zuvu socket.");
        return;
    }
    MarkServerConnected();
    if (SendToServer(command)) {
        ReadReplies();
    } else {
        SendError(kServerSendFailedText);
    }
    CloseServerSocket();
}

void CZuvuLookupServer::ReadReplies()
{
    CZuvuBlockReader reader;
    std::vector<CZuvuBlockReader::sBlock> blocks;
    while (true) {
        // The free end is never empty here: the buffer holds the largest block whole, and
        // TakeBlocks has removed every complete one. So 0 stands for a closed connection, not for
        // a full buffer.
        const int n = ReceiveFromServer(reader.FreeSpace(), static_cast<int>(reader.FreeSize()));
        if (n == 0) {
            if (reader.Pending() > 0 && !m_errorSent) {
                SendError(kServerAnswerCutText); // closed inside a block
            }
            FinishZuvuReply();
            return;
        }
        if (n < 0) {
            if (!m_errorSent) {
                SendError(ServerReceiveFailedText(-n));
            }
            return;
        }
        CountBytesReceived(n);
        MarkServerActivity();
        reader.Commit(static_cast<size_t>(n));
        blocks.clear();
        reader.TakeBlocks(blocks);
        for (auto& block : blocks) {
            CountMessagesReceived(1);
            if (m_errorSent) {
                continue; // the reply has ended with its error; the rest is read and dropped
            }
            if (!block.ok) {
                SendError(block.error);
            } else if (m_replyText.size() + block.text.size() > kMaxReplyText) {
                // The size is tested before appending, so m_replyText never exceeds kMaxReplyText;
                // an answer of exactly that size is still taken.
                SendError(kServerAnswerTooLongText);
            } else {
                m_replyText += block.text;
            }
        }
    }
}

void CZuvuLookupServer::FinishZuvuReply()
{
    if (m_errorSent) {
        return;
    }
    // In the text form a failed parse comes out of this call as an error line, and the normal end
    // marker still follows it.
    FormatZuvuReply();
    SendEndMessage();
}

} // namespace tw
