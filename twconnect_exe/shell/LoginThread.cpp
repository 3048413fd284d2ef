/*
 * Joins the login logic to a real worker thread in both directions. Messages and lines that the
 * thread receives are passed to m_logic, and its requests come back through the host methods,
 * which use the loop, the socket or the sink. CLoginLink wraps the line socket so that the logic
 * sees plain error codes, 0 for success. Reports to windows go through the sink; messages to a
 * thread bypass it.
 */
#include "twconnect_exe/shell/LoginThread.h"

#include "common/TWLStreamSocket.h"

#include <thread>

namespace tw {

namespace {

// The login host socket: a line socket of the login thread.
class CLoginLink : public CTWLStreamSocket, public ILoginLink {
public:
    // The socket is tied to the login thread, whose OnSocketLine receives its lines.
    explicit CLoginLink(CThreadMux* owner) : CTWLStreamSocket(kDefaultBufferSize) { SetOwnerThread(owner); }
    // The socket's own Connect and Send stay callable beside the link's.
    using CTWLStreamSocket::Connect;
    using CTWLStreamSocket::Send;

    bool Make(int& error)
    {
        if (!Create(0, SOCK_STREAM, FD_READ | FD_CONNECT | FD_CLOSE)) {
            error = CAsyncSocket::GetLastError();
            return false;
        }
        return true;
    }

    int Connect(const std::string& host, uint16_t port) override
    {
        if (CTWLStreamSocket::Connect(host, port)) {
            return 0;
        }
        return GetLastSocketError();
    }

    int Send(std::string_view data) override
    {
        // One send may take only part of the data, so the loop goes on from the first unsent byte:
        // 100 bytes of which 60 are taken leave 40 for the next call. After an error, part of the
        // data may already be sent.
        size_t sent = 0;
        while (sent < data.size()) {
            int n = CTWLStreamSocket::Send(data.data() + sent, static_cast<int>(data.size() - sent));
            if (n == SOCKET_ERROR) {
                return GetLastSocketError();
            }
            sent += static_cast<size_t>(n);
        }
        return 0;
    }

    void ShutDown() override { CTWLStreamSocket::ShutDown(SD_BOTH); }
    void Close() override { CTWLStreamSocket::Close(); }
    bool IsValid() const override { return GetSocketHandle() != INVALID_SOCKET; }
};

} // namespace

CLoginThread::CLoginThread(ReplySink sink, std::string readyEventName)
    : m_sink(std::move(sink)), m_logic(*this, std::move(readyEventName))
{
}

CLoginThread::~CLoginThread()
{
    // The hooks use members of this class: end the thread while they exist.
    PostThreadMessage(WM_QUIT, 0, 0);
    Join(std::chrono::seconds(5));
}

bool CLoginThread::InitInstance()
{
    return m_logic.InitInstance();
}

int CLoginThread::ExitInstance()
{
    m_logic.ExitInstance();
    return CThreadMux::ExitInstance();
}

void CLoginThread::OnThreadMessage(const sThreadMessage& message)
{
    m_logic.OnMessage(message.message, message.wParam);
}

void CLoginThread::OnSocketLine(std::string_view line)
{
    m_logic.OnSocketLine(line);
}

std::unique_ptr<ILoginLink> CLoginThread::CreateLink(int& error)
{
    error = 0;
    auto link = std::make_unique<CLoginLink>(this);
    if (!link->Make(error)) {
        return nullptr;
    }
    return link;
}

void CLoginThread::PostToSelf(uint32_t message, uintptr_t wParam)
{
    PostThreadMessage(message, wParam, 0);
}

void CLoginThread::PostStatus(uintptr_t window, int step)
{
    if (m_sink) {
        m_sink({window, 0, sLoginPost::StatusUpdateMessage(), static_cast<uintptr_t>(step)});
    }
}

void CLoginThread::PostToWindow(uintptr_t window, uint32_t message, uintptr_t wParam)
{
    if (m_sink) {
        m_sink({window, 0, message, wParam});
    }
}

// The qualified name is needed because this class has its own PostThreadMessage, which posts to
// itself and would hide the free function.
void CLoginThread::PostToThread(uint32_t threadId, uint32_t message, uintptr_t wParam)
{
    ::tw::PostThreadMessage(threadId, message, wParam, 0);
}

uintptr_t CLoginThread::SetTimer(uintptr_t requestedId, std::chrono::milliseconds period)
{
    CEventLoop* loop = GetLoop();
    // 0 means no timer: the loop is not there or refused it.
    return loop != nullptr && loop->SetTimer(requestedId, period) ? requestedId : 0;
}

void CLoginThread::KillTimer(uintptr_t id)
{
    if (CEventLoop* loop = GetLoop()) {
        loop->KillTimer(id);
    }
}

void CLoginThread::Sleep(std::chrono::milliseconds duration)
{
    // Blocks the calling thread, so its messages, lines and ticks wait until this returns.
    std::this_thread::sleep_for(duration);
}

} // namespace tw
