// Fuzzes what the login thread reads from the login host: the address-list
// lines and the login dialogue (prompts, the login reply and its fields,
// refusals and acceptances), through the thread's own logic with its real
// credential store, a host that runs nothing in the background and a link
// that sends nowhere.
//
// Input: one flags byte (bits 0-1: the login type), then lines. The lines
// up to one made of the single byte 0x01 are address-list lines (after one
// that names a login server); the rest is the login dialogue.
#include "tests/fuzz/FuzzSupport.h"

#include "common/LoginScramble.h"
#include "platform/EventLoop.h"
#include "platform/NamedEvent.h"
#include "twconnect_exe/shell/AuthRequest.h"
#include "twconnect_exe/shell/AuthServerThread.h"
#include "twconnect_exe/shell/AuthenticationThread.h"
#include "common/PasswordProtection.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace tw;

bool g_closeRequested = false;

class Link : public ILoginLink {
public:
    int Connect(const std::string&, uint16_t) override { return 0; }
    int Send(std::string_view) override { return 0; }
    void ShutDown() override {}
    void Close() override { g_closeRequested = true; }
    bool IsValid() const override { return true; }
};

class Host : public ILoginThreadHost {
public:
    std::unique_ptr<ILoginLink> CreateLink(int& error) override
    {
        error = 0;
        return std::make_unique<Link>();
    }
    // Retries and follow-up logins are not run: each input is one round.
    void PostToSelf(uint32_t, uintptr_t) override {}
    void PostStatus(uintptr_t, int) override {}
    void PostToWindow(uintptr_t, uint32_t, uintptr_t) override {}
    void PostToThread(uint32_t, uint32_t, uintptr_t) override {}
    uintptr_t SetTimer(uintptr_t requestedId, std::chrono::milliseconds) override { return requestedId; }
    void KillTimer(uintptr_t) override {}
    void Sleep(std::chrono::milliseconds) override {}
};

// The address-list line naming 127.0.0.1:5999 as the login server.
std::string LoginServerLine()
{
    const char* octets[4] = {"127", "000", "000", "001"};
    std::string line;
    for (size_t slot = 0; slot < 4; ++slot) {
        line += loginscramble::ScrambleText(octets[loginscramble::kGroupOrder[slot]]);
        line += '.';
    }
    line += loginscramble::ScrambleText("05999");
    return line;
}

struct Login {
    Login()
    {
        fuzz::UseTemporaryHome();
        ready.Create("TidewellFuzzAuthEvent");
        logic.InitInstance();
        ready.Wait(std::chrono::seconds(10));
        CTWLAuthServerThread* store = logic.Store();
        store->SetUserLogin("demo");
        std::vector<uint8_t> block;
        ProtectPassword("pass word", block);
        store->SetUserPassword(block);
    }
    ~Login() { logic.ExitInstance(); }

    CEventLoop loop;
    Host host;
    CNamedEvent ready;
    CAuthenticationThread logic{host, "TidewellFuzzAuthEvent"};
    const std::string loginServerLine = LoginServerLine();
};

// One round: the address list, then the login dialogue.
void RunRound(Login& login, uint8_t flags, std::string_view input)
{
    CAuthenticationThread& logic = login.logic;
    CAuthRequestAsync request;
    request.m_replyWindow = 1;
    request.m_loginType = flags & 3;
    logic.SetLoginRequest(request);
    // A refusal removes the product in progress: every round starts with one.
    CAuthRequestSetAtGrowProductList product;
    product.m_product = sProductEntry::Make("TIDEWELL_CHARTS", "6.2");
    logic.Store()->SetAtGrowProductList(&product);

    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            end = input.size();
        }
        if (end > start) {
            lines.push_back(input.substr(start, end - start));
        }
        start = end + 1;
    }

    // The address list: the login server first, then the input's lines.
    g_closeRequested = false;
    logic.OnMessage(WM_AUTH_RESOLVE_HOST, 0);
    logic.OnSocketLine(login.loginServerLine);
    size_t next = 0;
    for (; next < lines.size() && lines[next] != "\x01"; ++next) {
        if (!g_closeRequested) {
            logic.OnSocketLine(lines[next]);
        }
    }
    ++next;
    logic.OnMessage(WM_SOCKET_CLOSED, 0);

    // The login dialogue.
    g_closeRequested = false;
    logic.OnMessage(WM_AUTH_LOGIN, 1);
    for (; next < lines.size() && !g_closeRequested; ++next) {
        logic.OnSocketLine(lines[next]);
    }
    logic.OnMessage(WM_SOCKET_CLOSED, 0);
}

Login& TheLogin()
{
    static Login login;
    return login;
}

} // namespace

// The crypto library keeps its random generators where the leak checker
// cannot see them; they live for the whole run and are not leaks. Full
// stacks let the suppression name them and nothing else.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:EVP_RAND_instantiate\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::UseTemporaryHome();
    // The store's threads and one accepted login before any input.
    RunRound(TheLogin(), 0,
             "\x01\n##respond##\nlogin:\nPassword:\nok\n"
             "Ready:I,5150,0,1,demo,TOKEN123,127.0.0.1,5009,6.2.4.2,1:ANON:CQ,MRKTSCANS,RT,300,ALL,END\n"
             "(Press Enter to continue or ctrl-d to exit)\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    RunRound(TheLogin(), data[0], std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    return 0;
}
