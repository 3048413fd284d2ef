#include "twconnect_exe/client_services/AdminTWCSocket.h"

#include "common/PasswordProtection.h"
#include "common/PeerCheck.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace tw {

namespace {

// The blank-delimited word that follows an option token ending at optionEnd.
std::string ValueAfter(std::string_view text, size_t optionEnd)
{
    size_t start = text.find_first_not_of(' ', optionEnd);
    if (start == std::string_view::npos) {
        return {};
    }
    size_t end = text.find(' ', start);
    return std::string(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

} // namespace

CAdminTWCSocket::~CAdminTWCSocket()
{
    for (auto& line : m_lines) {
        if (line.find("S,SET PASSWORD") != std::string::npos) {
            WipeString(line);
        }
    }
}

std::vector<std::string> CAdminTWCSocket::BuildLines(std::string_view commandLine)
{
    std::string product;
    std::string version;
    std::string login;
    bool autoConnect = false;
    bool saveLogin = false;

    // Walk the text keeping the position of each token, so an option's value
    // is taken as the whole next blank-delimited word ("my-user" stays whole).
    size_t pos = 0;
    const std::string_view text = commandLine;
    while (pos < text.size()) {
        const size_t start = text.find_first_not_of(" -/", pos);
        if (start == std::string_view::npos) {
            break;
        }
        size_t end = text.find_first_of(" -/", start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view token = text.substr(start, end - start);
        pos = end;
        auto takeValue = [&](std::string& target) {
            target = ValueAfter(text, end);
            const size_t valueStart = text.find_first_not_of(' ', end);
            if (valueStart != std::string_view::npos) {
                const size_t valueEnd = text.find(' ', valueStart);
                pos = valueEnd == std::string_view::npos ? text.size() : valueEnd;
            }
        };
        if (token == "product" || token == "p") {
            takeValue(product);
        } else if (token == "version" || token == "v") {
            takeValue(version);
        } else if (token == "login" || token == "l") {
            takeValue(login);
        } else if (token == "autoconnect" || token == "a") {
            autoConnect = true;
        } else if (token == "savelogininfo" || token == "s") {
            saveLogin = true;
        }
    }

    std::vector<std::string> lines;
    if (!product.empty() && !version.empty()) {
        lines.push_back("S,REGISTER CLIENT APP," + product + "," + version + "\r\n");
    }
    if (!login.empty()) {
        lines.push_back("S,SET LOGINID," + login + "\r\n");
    }
    if (autoConnect) {
        lines.push_back("S,SET AUTOCONNECT,ON\r\n");
    }
    if (saveLogin) {
        lines.push_back("S,SET SAVE LOGIN INFO,ON\r\n");
    }
    return lines;
}

std::string CAdminTWCSocket::ForwardCommandLine(std::string_view commandLine, uint16_t adminPort)
{
    m_lines = BuildLines(commandLine);
    if (m_lines.empty()) {
        return {};
    }
    const int fd = Connect(adminPort);
    if (fd < 0 && !m_foreignListener.empty()) {
        m_log.Log(LOG_ADMIN, LOG_STATUS, "{}: nothing is sent to it.", m_foreignListener);
        return {};
    }
    if (fd < 0) {
        m_log.Log(LOG_ADMIN, LOG_STATUS, "Unable to connect to Admin port {} on launch: {}.", adminPort, errno);
        return {};
    }
    std::string reply;
    if (SendAll(fd)) {
        // The running instance answers when it next services the connection.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(kTimeout.count())) > 0) {
            std::string buffer(kReplySize, '\0');
            const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (n > 0) {
                reply.assign(buffer.data(), static_cast<size_t>(n));
            }
        }
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    return reply;
}

int CAdminTWCSocket::Connect(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The running instance takes the instance name before it listens: a
    // start that comes in between is refused at first, and its product
    // would be lost. Refusals are retried, each on a new socket, until the
    // time limit.
    // A listener of another user is left before anything is sent and tried
    // again the same way: the running instance may take the port once the
    // stranger lets it go.
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    m_foreignListener.clear();
    for (;;) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return -1;
        }
        timeval timeout{static_cast<time_t>(kTimeout.count() / 1000), 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        auto pause = kConnectRetry;
        int error = 0;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            const sListenerOwner owner = CheckListenerOwner(fd);
            if (owner.known && owner.own) {
                m_foreignListener.clear();
                return fd;
            }
            m_foreignListener = ForeignListenerText("Admin", port, owner);
            pause = kForeignRetry;
            error = ECONNREFUSED;
        } else {
            error = errno;
            if (error == ECONNREFUSED) {
                m_foreignListener.clear(); // the stranger left; our own may come
            }
        }
        ::close(fd);
        if (error != ECONNREFUSED || std::chrono::steady_clock::now() + pause > deadline) {
            errno = error;
            return -1;
        }
        std::this_thread::sleep_for(pause);
    }
}

bool CAdminTWCSocket::SendAll(int fd)
{
    for (const auto& line : m_lines) {
        size_t done = 0;
        while (done < line.size()) {
            const ssize_t n = ::send(fd, line.data() + done, line.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                m_log.Log(LOG_ADMIN, LOG_STATUS, "Socket Error Sending to Admin Socket on Launch: {}.", errno);
                return false;
            }
            if (n == 0) {
                m_log.Log(LOG_ADMIN, LOG_STATUS, "Unknown Error Sending to Admin Socket on Launch");
                return false;
            }
            done += static_cast<size_t>(n);
        }
    }
    return true;
}

} // namespace tw
