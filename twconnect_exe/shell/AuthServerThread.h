// CTWLAuthServerThread: the connection manager's single holder of the user's
// credentials and of what the login server said about the account (products
// to authenticate, vendor server table with greeting and login strings,
// symbol limit, authorization codes, current suite version, statistics flags,
// operating-system description).
//
// It runs one worker thread that serves CAuthRequest objects one at a time,
// in queue order; only the worker touches the stored data. Any thread may
// call the request methods: each queues a request and blocks until the
// worker answers (see AuthRequest.h for what an answer is). The password is
// held only as its protected bytes; a password answer is unprotected into
// secure memory at the moment it is asked for. Bytes that cannot be
// unprotected then are dropped (the answer says so): from then on the store
// holds no password.
//
// Start opens the named event given at construction and sets it once the
// worker is ready (the application waits on it). A caller is never left
// waiting: a request queued when the store is not running, still queued when
// it stops, or queued to a worker that could not start is answered at once
// with no answer.
//
// The owner (the login thread) calls Start once and Stop (or the destructor)
// at its end; the object must outlive every caller of its request methods.
#pragma once

#include "twconnect_exe/shell/AuthRequest.h"
#include "twconnect_exe/core/FeedIds.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace tw {

class CTWLAuthServerThread {
public:
    using Answer = std::unique_ptr<CAuthRequest>;

    // The server table grows on demand up to this many kinds; an address for
    // a larger kind is refused (it could only come from a faulty peer).
    static constexpr int32_t kMaxServerKinds = 64;

    explicit CTWLAuthServerThread(std::string readyEventName);
    virtual ~CTWLAuthServerThread();
    CTWLAuthServerThread(const CTWLAuthServerThread&) = delete;
    CTWLAuthServerThread& operator=(const CTWLAuthServerThread&) = delete;

    // Starts the worker and returns once it is ready: true when it set the
    // ready event and serves requests.
    bool Start();
    void Stop();
    bool IsRunning() const { return m_running.load(); }

    std::future<Answer> Enqueue(Answer request);

    // Blocking request methods, one per request type. Null arguments return
    // no answer without queuing anything.
    Answer ServerInfo(const sServerEntry* entry);
    Answer SetServerAddress(const sServerEntry* entry, bool fromLoginHost = false);
    Answer SetServerClientGreeting(const sServerEntry* entry);
    Answer SetServerLoginString(const sServerEntry* entry);
    Answer GetProduct(const CAuthRequestGetProduct* query);
    Answer GetProductCount(int32_t selector);
    Answer GetProductList();
    Answer SetAtGrowProductList(const CAuthRequestSetAtGrowProductList* product);
    Answer RemoveProduct(const sProductEntry* product);
    Answer SetUserLogin(std::string_view login);
    Answer SetUserPassword(const std::vector<uint8_t>& protectedBytes);
    Answer GetUserLogin();
    Answer GetUserPassword();

    // Any thread, without queuing: the login and a server kind's address as
    // the worker left them after its last request (an empty address for a
    // kind it does not have). For the once-a-second status display, which
    // must not wait for the worker to be scheduled.
    std::string PeekUserLogin() const;
    sServerAddress PeekServerAddress(int32_t kind) const;
    Answer ValidateCredentials();
    Answer GetCurrentTidewellVersion();
    Answer SetCurrentTidewellVersion(std::string_view version);
    Answer CheckAuthorizationCode(std::string_view code);
    Answer GetAuthorizationCodes();
    Answer SetAuthorizationCodes(std::string_view codes);
    Answer GetSymbolLimit();
    Answer SetSymbolLimit(int32_t limit);
    Answer GetClientStatsInfo();
    Answer SetClientStatsInfo(const sClientStatsInfo& info);
    Answer GetOSString();
    Answer SetOSString(std::string_view text);

private:
    struct QueueEntry {
        Answer request;
        std::promise<Answer> answer;
    };

    Answer Submit(Answer request);
    void Run(std::promise<bool> ready);
    bool Serve(CAuthRequest& request);
    void ReleaseQueued(std::deque<QueueEntry>& entries);
    sServerEntry& GrowTo(int32_t kind);
    void RebuildGreetingAddressLine();
    // Copies what the Peek methods give; the worker calls it after each request.
    void PublishPeekable();

    // Stored data: touched only by the worker (and the destructor).
    std::string m_login;
    std::vector<uint8_t> m_password;
    int32_t m_symbolLimit = -1;
    std::vector<sProductEntry> m_products;
    std::unordered_set<std::string> m_authorizationCodes;
    std::string m_currentVersion;
    std::vector<sServerEntry> m_servers;
    sClientStatsInfo m_clientStats;
    std::string m_osString;

    std::future<bool> m_ready;
    std::deque<QueueEntry> m_queue;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::atomic<bool> m_running{false};
    std::thread m_worker;
    std::string m_readyEventName;
    // The copies the Peek methods read.
    mutable std::mutex m_peekMutex;
    std::string m_peekLogin;
    std::vector<sServerAddress> m_peekServers;
};

} // namespace tw
