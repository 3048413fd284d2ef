// A 1,000,000-tick history request served end to end: a local client asks
// the Lookup port (the real listener and connection thread) for
// "HTX,BNCH,1000000,,R" in protocol 6.2; the connection's history service
// fetches the ticks over loopback from a stand-in history server that
// sends prepared frames (zlib blocks of tick records, as the vendor does),
// decodes them and writes the "R,LH,..." lines back. The baseline sends
// the same reply bytes over a plain loopback connection, so the figures
// show what the lookup path costs over moving the bytes.
//
// Reported per run: records a second and bytes a second (of the reply the
// client reads). The copy runs first; the lookup path then reports its rate
// as a share of the copy's (x_copy) with the aim beside it.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "platform/EventLoop.h"
#include "platform/WinThread.h"
#include "bench/BenchSupport.h"
#include "twconnect_exe/lookup/LookupServerInfo.h"
#include "twconnect_exe/lookup/LookupServerListenSocket.h"

namespace {

constexpr uint32_t kTicks = 1000000;
const std::string kRequest = "S,SET PROTOCOL,6.2\r\nHTX,BNCH,1000000,,R\r\n";
const std::string kEnd = "R,!ENDMSG!,\r\n";

void Put32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

std::string Frame(const std::string& payload)
{
    std::string f{static_cast<char>(payload.size() & 0xFF), static_cast<char>(payload.size() >> 8)};
    return f + payload;
}

// The history server's reply: kTicks tick records in zlib blocks, then the end record.
std::string VendorReply()
{
    std::string stream;
    std::string block;
    auto flush = [&] {
        uLongf size = compressBound(block.size());
        std::string packed(size, '\0');
        compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(block.data()),
                  block.size(), 1);
        packed.resize(size);
        stream += Frame(std::string{21, 1} + packed);
        block.clear();
    };
    uint64_t volume = 0;
    for (uint32_t i = 0; i < kTicks; ++i) {
        std::string r{17, 0};
        const uint32_t second = 34200 + i / 50;
        r += std::string{1, 20, 24, 3, 15, 2, static_cast<char>(second / 3600 % 24), static_cast<char>(second / 60 % 60),
                         static_cast<char>(second % 60)};
        Put32(r, (i % 50) * 20000);
        if (i == 0) {
            r += std::string{3, 2};
        }
        r += '\x04';
        Put32(r, 10000 + i % 97);
        r += '\x05';
        Put32(r, 100);
        volume += 100;
        r += '\x0F';
        Put32(r, static_cast<uint32_t>(volume));
        r += '\x07';
        Put32(r, 9999 + i % 97);
        r += '\x09';
        Put32(r, 10001 + i % 97);
        r += '\x06';
        Put32(r, i + 1);
        r += std::string{18, 'C', 24, 11, 19, 0x3D, 0, 0, 0, 34, 1, 33, 15};
        block += static_cast<char>(r.size());
        block += '\0';
        block += r;
        if (block.size() > 32 * 1024) {
            flush();
        }
    }
    flush();
    return stream + Frame(std::string{4, 0});
}

// Serves `reply` to every connection, after reading what the peer sends
// first when `readFirst` bytes are expected (the history server reads the
// login and the request).
class ByteServer {
public:
    ByteServer(std::string reply, bool readMessages) : m_reply(std::move(reply)), m_readMessages(readMessages)
    {
        m_fd = twbench::ListenLoopback(m_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~ByteServer()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    int Port() const { return m_port; }

private:
    void Run()
    {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) {
                continue;
            }
            const int peer = ::accept(m_fd, nullptr, nullptr);
            if (peer < 0) {
                continue;
            }
            if (m_readMessages) {
                for (int message = 0; message < 2; ++message) {
                    unsigned char header[2];
                    if (::recv(peer, header, 2, MSG_WAITALL) != 2) {
                        break;
                    }
                    std::string body(header[0] | (header[1] << 8), '\0');
                    ::recv(peer, body.data(), body.size(), MSG_WAITALL);
                }
            }
            twbench::SendAll(peer, m_reply);
            ::shutdown(peer, SHUT_WR);
            char sink[256];
            while (::recv(peer, sink, sizeof sink, 0) > 0) {
            }
            ::close(peer);
        }
    }

    std::string m_reply;
    bool m_readMessages;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The Lookup listener on its own thread and event loop, as the main window runs it.
class LookupPort {
public:
    explicit LookupPort(int historyPort)
        : m_thread([this, historyPort](tw::CWinThread&) {
            auto info = std::make_shared<tw::CLookupServerTable>();
            info->SetServer(tw::kServerHistory, "127.0.0.1", historyPort);
            tw::CLookupServerListenSocket listener(info);
            int port = 0;
            const int probe = twbench::ListenLoopback(port);
            ::close(probe);
            m_ready.set_value(listener.ListenLocal(static_cast<unsigned>(port)) ? port : 0);
            return tw::CEventLoop::Current()->Run();
        })
    {
        m_thread.CreateThread();
        m_port = m_ready.get_future().get();
    }
    ~LookupPort()
    {
        m_thread.PostThreadMessage(tw::WM_QUIT);
        m_thread.Join(std::chrono::seconds(30));
    }
    int Port() const { return m_port; }

private:
    std::promise<int> m_ready;
    tw::CWinThread m_thread;
    int m_port = 0;
};

// Sends the request and reads until the end line; returns the bytes read
// and keeps them in *reply when asked.
size_t Fetch(int port, const std::string& request, const std::string& end, std::string* reply = nullptr)
{
    const int fd = twbench::ConnectLocal(port);
    if (fd < 0) {
        return 0;
    }
    twbench::SendAll(fd, request);
    std::string tail;
    size_t total = 0;
    std::string buffer(1 << 20, '\0');
    for (;;) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) {
            break;
        }
        total += static_cast<size_t>(n);
        if (reply != nullptr) {
            reply->append(buffer.data(), static_cast<size_t>(n));
        }
        tail.append(buffer.data(), static_cast<size_t>(n));
        if (tail.size() > 64) {
            tail.erase(0, tail.size() - 64);
        }
        if (tail.size() >= end.size() && tail.compare(tail.size() - end.size(), end.size(), end) == 0) {
            break;
        }
    }
    ::close(fd);
    return total;
}

struct Fixture {
    Fixture()
        : vendor(VendorReply(), true)
        , lookup(vendor.Port())
    {
        Fetch(lookup.Port(), kRequest, kEnd, &clientReply);
    }
    ByteServer vendor;
    LookupPort lookup;
    std::string clientReply; // what the client reads, for the baseline
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

// Records a second of the plain copy, measured first in the same run.
double g_copyRate = 0;

double Report(benchmark::State& state, size_t bytes, std::chrono::steady_clock::time_point start)
{
    state.counters["records_per_s"] =
        benchmark::Counter(static_cast<double>(kTicks) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["bytes_per_s"] = benchmark::Counter(
        static_cast<double>(bytes) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return static_cast<double>(kTicks) * static_cast<double>(state.iterations()) / seconds;
}

void BM_LookupHistoryMillionTicks(benchmark::State& state)
{
    Fixture& f = Shared();
    size_t bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        bytes = Fetch(f.lookup.Port(), kRequest, kEnd);
        benchmark::DoNotOptimize(bytes);
    }
    if (bytes != f.clientReply.size()) {
        state.SkipWithError("reply size changed between runs");
    }
    const double rate = Report(state, bytes, start);
    if (g_copyRate > 0) {
        state.counters["x_copy"] = rate / g_copyRate;
        state.SetLabel("aim: x_copy >= 0.25");
    }
}

void BM_LoopbackCopyOfTheSameReply(benchmark::State& state)
{
    Fixture& f = Shared();
    ByteServer plain(f.clientReply, false);
    size_t bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        bytes = Fetch(plain.Port(), {}, kEnd);
        benchmark::DoNotOptimize(bytes);
    }
    g_copyRate = Report(state, bytes, start);
    state.SetLabel("baseline");
}

BENCHMARK(BM_LoopbackCopyOfTheSameReply)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_LookupHistoryMillionTicks)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
