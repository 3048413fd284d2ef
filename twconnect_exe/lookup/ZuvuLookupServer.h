// CZuvuLookupServer: base of the news service family. For each request it
// opens one connection to the vendor's news server (server kind 13), sends
// one command led by the news login string, collects the inflated text of
// every block of the answer until the server closes, and then lets the
// protocol class format the collected text (FormatZuvuReply) and end the
// reply (SendEndMessage).
//
// A block that cannot be read, a receive failure, a command that cannot be
// sent or an answer beyond kMaxReplyText ends the reply with one error reply
// (its own end marker); the rest of the answer is read and dropped, and no
// second reply follows, so a client that reads to the end marker is never
// left with stray lines.
#pragma once

#include "twconnect_exe/lookup/BaseLookup.h"

#include <string>

namespace tw {

class CZuvuLookupServer : public CBaseLookup {
public:
    static constexpr size_t kMaxReplyText = 64 * 1024 * 1024;

    CZuvuLookupServer(CTWConnectThreadMux* thread, const CSocketStats& stats);

    void Reset() override;
    const std::string& GetReplyText() const { return m_replyText; }

protected:
    // Turns the collected reply text into client text in the reply buffer.
    virtual void FormatZuvuReply() = 0;
    // Appends the end marker, logs it and flushes.
    virtual void SendEndMessage() {}

    void SendRequest(const std::string& command);

    std::string m_replyText;

private:
    void ReadReplies();
    void FinishZuvuReply();
};

} // namespace tw
