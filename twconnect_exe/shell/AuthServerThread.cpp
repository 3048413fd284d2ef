/*
 * Keeps the servers, products, login, protected password and other session values behind one
 * worker thread, so requests are served one at a time in the order they were queued. A request
 * method builds a request object and Submit waits on its future; Run takes it from the queue,
 * Serve reads or changes the state, and the same object travels back as the answer. m_mutex guards
 * the queue and is also held while Serve works on the server and product tables. The peek copies
 * have a mutex of their own and are refreshed after each request, before its answer is released.
 * After Stop, a request is answered with null at once.
 */
#include "twconnect_exe/shell/AuthServerThread.h"

#include "common/TextUtil.h"
#include "platform/NamedEvent.h"
#include "twconnect_exe/shell/ClientGreeting.h"
#include "common/PasswordProtection.h"

#include <algorithm>

namespace tw {

CTWLAuthServerThread::CTWLAuthServerThread(std::string readyEventName) : m_readyEventName(std::move(readyEventName))
{
    // Done before the worker exists, so the heap is prepared before a served request can put
    // secret text into the server table.
    EnsureSecureHeap();
}

CTWLAuthServerThread::~CTWLAuthServerThread()
{
    Stop();
    // The worker uses m_password without a lock, so it may be wiped here only because Stop has
    // already joined that thread.
    WipeBlock(m_password);
    std::deque<QueueEntry> left;
    {
        std::lock_guard lock(m_mutex);
        left.swap(m_queue);
    }
    ReleaseQueued(left);
}

// Starts the worker and blocks until Run reports whether the ready event was set. A second call
// starts no other thread and returns the present running state. After a failed start the finished
// thread is still joinable, so further calls return false until Stop has joined it.
bool CTWLAuthServerThread::Start()
{
    if (m_worker.joinable()) {
        return m_running.load();
    }
    // Set before the thread is created: Run tests this flag in its loop and would leave at once if
    // it were still false.
    m_running = true;
    std::promise<bool> ready;
    // The future has to be taken now, because the promise is moved into the thread on the next
    // line.
    m_ready = ready.get_future();
    m_worker = std::thread(&CTWLAuthServerThread::Run, this, std::move(ready));
    return m_ready.get();
}

// Ends the worker and answers whatever is still queued with null. A request already being served
// is finished first, since join waits for it. It must not be called on the worker, which cannot
// join itself.
void CTWLAuthServerThread::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        // Changed under the lock for two reasons: the worker cannot miss the wake-up between
        // testing its wait condition and going to sleep, and Enqueue cannot add an entry after the
        // queue has been drained below.
        m_running = false;
    }
    m_cv.notify_one();
    if (m_worker.joinable()) {
        m_worker.join();
    }
    std::deque<QueueEntry> left;
    {
        std::lock_guard lock(m_mutex);
        // Swapped out under the lock but answered after it is released, so woken callers do not
        // run into a mutex that is still held.
        left.swap(m_queue);
    }
    ReleaseQueued(left);
}

// Gives each waiting caller a null answer, which means that the store is not running. Dropping an
// entry without setting its value would make the caller's get() throw a broken promise error
// instead.
void CTWLAuthServerThread::ReleaseQueued(std::deque<QueueEntry>& entries)
{
    for (auto& entry : entries) {
        entry.answer.set_value(nullptr);
    }
    entries.clear();
}

// Takes ownership of the request and returns the future of its answer. When the store is not
// running the future is ready at once with null and the request is destroyed.
std::future<CTWLAuthServerThread::Answer> CTWLAuthServerThread::Enqueue(Answer request)
{
    QueueEntry entry;
    entry.request = std::move(request);
    // Taken before the entry is moved into the queue, as the promise goes with it and the worker
    // may answer immediately.
    std::future<Answer> future = entry.answer.get_future();
    {
        std::lock_guard lock(m_mutex);
        // Tested under the same lock that Stop and a failed start hold when they clear the flag,
        // so an entry is either accepted before their drain or refused here.
        if (!m_running) {
            entry.answer.set_value(nullptr);
            return future;
        }
        m_queue.push_back(std::move(entry));
    }
    m_cv.notify_one();
    return future;
}

// Blocks the caller until the worker has answered. Code running on the worker, such as Serve, must
// not call it or a request method built on it: the worker would wait for itself forever.
CTWLAuthServerThread::Answer CTWLAuthServerThread::Submit(Answer request)
{
    return Enqueue(std::move(request)).get();
}

// The worker's body. It signals the named event, reports the result to Start through the promise,
// then serves the queue until m_running is cleared.
void CTWLAuthServerThread::Run(std::promise<bool> ready)
{
    CNamedEvent event;
    if (!event.Open(m_readyEventName) || !event.Set()) {
        event.Close();
        // Nothing will be served: let every caller through at once.
        std::deque<QueueEntry> left;
        {
            std::lock_guard lock(m_mutex);
            // Clearing the flag and emptying the queue in one locked step leaves no gap in which a
            // new entry could be queued with nobody to answer it.
            m_running = false;
            left.swap(m_queue);
        }
        ReleaseQueued(left);
        ready.set_value(false);
        return;
    }
    event.Close();
    ready.set_value(true);

    while (m_running) {
        std::optional<QueueEntry> entry;
        {
            std::unique_lock lock(m_mutex);
            // The condition also covers a stop with an empty queue; without that part the worker
            // would sleep on and Stop would hang in join.
            m_cv.wait(lock, [this] { return !m_queue.empty() || !m_running; });
            // Entries come before the stop flag: when both are present, one more entry is taken
            // and served, and the loop test then ends the thread. Stop answers the rest with null.
            if (!m_queue.empty()) {
                entry.emplace(std::move(m_queue.front()));
                m_queue.pop_front();
            }
        }
        if (!entry) {
            continue;
        }
        // Runs with m_mutex released, because Serve locks it itself in the branches that need it.
        // A null request counts as refused.
        const bool served = entry->request && Serve(*entry->request);
        // Has to come before the answer is set: a caller whose SetUserLogin has returned then
        // finds the new login through PeekUserLogin.
        PublishPeekable();
        if (served) {
            entry->answer.set_value(std::move(entry->request));
        } else {
            // A refused request is destroyed here, before the caller wakes, so a password or text
            // it carried is released first. The caller gets a plain CAuthRequest of type -1, which
            // AnswerAs turns into null for a real request type.
            entry->request.reset();
            entry->answer.set_value(std::make_unique<CAuthRequest>());
        }
    }
}

// Copies the login and the server addresses for the Peek methods. It runs on the worker, the
// thread that changes the originals, so it needs the lock of the copies alone. Greetings and login
// strings are left out, which keeps those secrets in one place.
void CTWLAuthServerThread::PublishPeekable()
{
    std::lock_guard lock(m_peekMutex);
    // Strings are assigned only when they differ, which saves copying on the many requests that
    // change neither login nor hosts.
    if (m_peekLogin != m_login) {
        m_peekLogin = m_login;
    }
    m_peekServers.resize(m_servers.size());
    for (size_t i = 0; i < m_servers.size(); ++i) {
        if (m_peekServers[i].host != m_servers[i].host) {
            m_peekServers[i].host = m_servers[i].host;
        }
        m_peekServers[i].port = m_servers[i].port;
    }
}

// Returns the login as of the last request served, without queueing, so it does not wait for
// requests ahead of it. A change still in the queue is not visible yet.
std::string CTWLAuthServerThread::PeekUserLogin() const
{
    std::lock_guard lock(m_peekMutex);
    return m_peekLogin;
}

// Works like PeekUserLogin for one server's host and port. A negative kind, or one beyond the
// table as last published, gives a default address rather than an error.
sServerAddress CTWLAuthServerThread::PeekServerAddress(int32_t kind) const
{
    std::lock_guard lock(m_peekMutex);
    if (kind < 0 || kind >= static_cast<int32_t>(m_peekServers.size())) {
        return {};
    }
    return m_peekServers[static_cast<size_t>(kind)];
}

// Makes sure that the table has an entry for this kind and returns it. Entries are indexed by
// kind, so gaps are filled: asking for kind 3 of an empty table creates kinds 0 to 3. The caller
// checks the range first and holds m_mutex. Growing may move the entries, so references taken
// earlier must not be used afterwards.
sServerEntry& CTWLAuthServerThread::GrowTo(int32_t kind)
{
    while (static_cast<int32_t>(m_servers.size()) <= kind) {
        sServerEntry entry;
        entry.kind = static_cast<int32_t>(m_servers.size());
        m_servers.push_back(std::move(entry));
    }
    return m_servers[static_cast<size_t>(kind)];
}

// Renews the address line inside the level 1 quote server's greeting from the present server
// table. The caller holds m_mutex, so it is not locked again here. Without an entry for that
// server there is nothing to do.
void CTWLAuthServerThread::RebuildGreetingAddressLine()
{
    if (static_cast<int32_t>(m_servers.size()) <= kServerLevel1) {
        return;
    }
    sServerEntry& quote = m_servers[kServerLevel1];
    // A kind the table has not reached yet gives a default address, so the lookup never reads past
    // the end or grows the table while quote refers into it.
    auto lookup = [this](int kind) {
        if (kind < static_cast<int>(m_servers.size())) {
            return sServerAddress{m_servers[static_cast<size_t>(kind)].host, m_servers[static_cast<size_t>(kind)].port};
        }
        return sServerAddress{};
    };
    std::string greeting(quote.greeting.view());
    // The tw:: is needed: inside this class the plain name would find the member function, which
    // takes no arguments.
    std::optional<std::string> rebuilt = tw::RebuildGreetingAddressLine(greeting, lookup);
    // The greeting holds the token, so both ordinary string copies are wiped as soon as they have
    // been used. Without a rebuilt text the stored greeting stays as it was.
    WipeString(greeting);
    if (rebuilt) {
        quote.greeting.Assign(*rebuilt);
        WipeString(*rebuilt);
    }
}

namespace {

// Selector and state numbers do not match and cannot be compared directly: selector 1 looks for
// state 2, selector 2 for state 0 and selector 3 for state 1.
bool MatchesSelector(const sProductEntry& product, int32_t selector)
{
    switch (selector) {
    case kSelectAny:
        return true;
    case kSelectAuthenticated:
        return product.state == kProductAuthenticated;
    case kSelectUnauthenticated:
        return product.state == kProductUnauthenticated;
    case kSelectInProgress:
        return product.state == kProductInProgress;
    default:
        return false;
    }
}

// Lets the callers tell a bad selector from one that matches nothing. The -1 a new
// CAuthRequestGetProduct starts with is refused, as is 4.
bool IsKnownSelector(int32_t selector)
{
    return selector >= kSelectAny && selector <= kSelectInProgress;
}

} // namespace

// Carries out one request on the worker, filling its out fields in place. False means refused, and
// the caller then gets the type -1 answer instead of its object. The dynamic_cast in each case
// guards against an object whose m_type was set to a number that does not belong to its class.
bool CTWLAuthServerThread::Serve(CAuthRequest& request)
{
    switch (request.m_type) {
    case kAuthServerInfo: {
        auto* rp = dynamic_cast<CAuthRequestServerInfo*>(&request);
        if (rp == nullptr) {
            return false;
        }
        auto& r = *rp;
        std::lock_guard lock(m_mutex);
        if (r.m_entry.kind < 0 || r.m_entry.kind >= static_cast<int32_t>(m_servers.size())) {
            return false;
        }
        // Overwrites the request's entry with a copy, so the caller holds nothing that refers into
        // the table.
        r.m_entry = m_servers[static_cast<size_t>(r.m_entry.kind)];
        return true;
    }
    case kAuthSetServerAddress: {
        auto* rp = dynamic_cast<CAuthRequestSetServerAddress*>(&request);
        if (rp == nullptr) {
            return false;
        }
        auto& r = *rp;
        // The upper bound matters because GrowTo creates every entry up to the kind; an unchecked
        // number could grow the table enormously.
        if (r.m_kind < 0 || r.m_kind >= kMaxServerKinds) {
            return false;
        }
        if (r.m_kind == kServerLogin && !r.m_fromLoginHost) {
            return false;
        }
        std::lock_guard lock(m_mutex);
        sServerEntry& entry = GrowTo(r.m_kind);
        bool changed = entry.host != r.m_host || entry.port != r.m_port;
        entry.host = r.m_host;
        entry.port = r.m_port;
        // The greeting quotes addresses from this table, so a changed one has to be carried into
        // it. Announcing the same host and port again costs no rebuild.
        if (changed) {
            RebuildGreetingAddressLine();
        }
        return true;
    }
    case kAuthSetServerClientGreeting:
    case kAuthSetServerLoginString: {
        // Both text requests share this base class, so one cast serves the two types and m_type
        // alone decides which text is replaced.
        auto* rp = dynamic_cast<CAuthRequestSecureTextBase*>(&request);
        if (rp == nullptr) {
            return false;
        }
        auto& r = *rp;
        if (r.m_kind < 0 || r.m_kind >= kMaxServerKinds) {
            return false;
        }
        std::lock_guard lock(m_mutex);
        sServerEntry& entry = GrowTo(r.m_kind);
        CSecureText& target = request.m_type == kAuthSetServerClientGreeting ? entry.greeting : entry.loginString;
        // When the text cannot be stored the request is refused, so the caller learns of it.
        return target.Assign(r.Text());
    }
    case kAuthGetProduct: {
        auto* rp = dynamic_cast<CAuthRequestGetProduct*>(&request);
        if (rp == nullptr) {
            return false;
        }
        auto& r = *rp;
        std::lock_guard lock(m_mutex);
        if (!IsKnownSelector(r.m_selector)) {
            return false;
        }
        // Searches from the back, so the product added last wins. With states A 0, B 0 and C 2 in
        // that order, selector 2 finds B. No match is a refusal.
        auto it = std::find_if(m_products.rbegin(), m_products.rend(),
                               [&](const sProductEntry& p) { return MatchesSelector(p, r.m_selector); });
        if (it == m_products.rend()) {
            return false;
        }
        r.m_product = *it;
        return true;
    }
    case kAuthGetProductCount: {
        auto* rp = dynamic_cast<CAuthRequestGetProductCount*>(&request);
        if (rp == nullptr) {
            return false;
        }
        auto& r = *rp;
        std::lock_guard lock(m_mutex);
        if (!IsKnownSelector(r.m_selector)) {
            r.m_count = 0;
            return false;
        }
        // Unlike the product search, a known selector that matches nothing is a valid answer with
        // a count of 0.
        r.m_count = static_cast<int32_t>(std::count_if(
            m_products.begin(), m_products.end(), [&](const sProductEntry& p) { return MatchesSelector(p, r.m_selector); }));
        return true;
    }
    case kAuthGetProductList: {
        auto* rp = dynamic_cast<CAuthRequestGetProductList*>(&request);
        if (rp == nullptr) {
            return false;
        }
        auto& r = *rp;
        std::lock_guard lock(m_mutex);
        r.m_text.clear();
        // Writes id, version and state number separated by tabs, with a comma between products,
        // for example "A\t1.0\t2,B\t2.1\t0". An empty list gives an empty text and is still
        // served.
        for (const auto& p : m_products) {
            if (!r.m_text.empty()) {
                r.m_text += ',';
            }
            r.m_text += std::string(p.id) + "\t" + p.version + "\t" + std::to_string(p.state);
        }
        return true;
    }
    case kAuthSetAtGrowProductList: {
        auto* rp = dynamic_cast<CAuthRequestSetAtGrowProductList*>(&request);
        if (rp == nullptr) {
            return false;
        }
        auto& r = *rp;
        if (!r.m_product.IsValid()) {
            return false;
        }
        std::lock_guard lock(m_mutex);
        // An already listed product is replaced where it stands, mostly to change its state, so
        // the list keeps one entry for an id and version and its order does not shift. m_added
        // tells the caller which of the two happened.
        auto it = std::find_if(m_products.begin(), m_products.end(),
                               [&](const sProductEntry& p) { return p.SameProduct(r.m_product); });
        if (it != m_products.end()) {
            *it = r.m_product;
            r.m_added = false;
        } else {
            m_products.push_back(r.m_product);
            r.m_added = true;
        }
        return true;
    }
    case kAuthRemoveProduct: {
        auto* rp = dynamic_cast<CAuthRequestRemoveProduct*>(&request);
        if (rp == nullptr) {
            return false;
        }
        auto& r = *rp;
        std::lock_guard lock(m_mutex);
        auto it = std::find_if(m_products.begin(), m_products.end(),
                               [&](const sProductEntry& p) { return p.SameProduct(r.m_product); });
        // Removing a product that is not listed is refused, which lets the caller tell it from a
        // real removal.
        if (it == m_products.end()) {
            return false;
        }
        m_products.erase(it);
        return true;
    }
    case kAuthSetUserLogin: {
        auto* rp = dynamic_cast<CAuthRequestSetUserLogin*>(&request);
        if (rp == nullptr) {
            return false;
        }
        auto& r = *rp;
        // Cuts the login at the first zero character; without one, find gives npos and the whole
        // text is kept. A login that is empty after the cut is refused and the old one stays.
        std::string login = r.m_login.substr(0, r.m_login.find('\0'));
        if (login.empty()) {
            return false;
        }
        m_login = login;
        return true;
    }
    case kAuthSetUserPassword: {
        auto* rp = dynamic_cast<CAuthRequestSetUserPassword*>(&request);
        if (rp == nullptr) {
            return false;
        }
        auto& r = *rp;
        // An empty block is refused, so this request cannot be used to clear a saved password.
        if (r.m_protected.empty()) {
            return false;
        }
        // The old bytes are wiped before the assignment, which might otherwise release their
        // memory with the contents still in it.
        WipeBlock(m_password);
        m_password = r.m_protected;
        return true;
    }
    case kAuthGetUserLogin: {
        auto* rp = dynamic_cast<CAuthRequestGetUserLogin*>(&request);
        if (rp == nullptr) {
            return false;
        }
        rp->m_login = m_login;
        return true;
    }
    case kAuthGetUserPassword: {
        auto* rp = dynamic_cast<CAuthRequestGetUserPassword*>(&request);
        if (rp == nullptr) {
            return false;
        }
        auto& r = *rp;
        // Having no saved password is not a failure: the request is served with m_password absent
        // and m_unreadable false.
        if (!m_password.empty() && !UnprotectPassword(m_password, r.m_password)) {
            // A block that cannot be read now never can be (its key is gone
            // or another): it is no saved password at all.
            r.m_password.Reset();
            r.m_unreadable = true;
            WipeBlock(m_password);
            m_password.clear();
        }
        return true;
    }
    case kAuthValidateCredentials: {
        auto* rp = dynamic_cast<CAuthRequestValidateCredentials*>(&request);
        if (rp == nullptr) {
            return false;
        }
        // Tests only that both a login and a password block are present. It neither reads the
        // block nor asks a server whether they are right.
        rp->m_valid = !m_login.empty() && !m_password.empty();
        return true;
    }
    case kAuthGetCurrentTidewellVersion: {
        auto* rp = dynamic_cast<CAuthRequestGetCurrentTidewellVersion*>(&request);
        if (rp == nullptr) {
            return false;
        }
        rp->m_version = m_currentVersion;
        return true;
    }
    case kAuthSetCurrentTidewellVersion: {
        auto* rp = dynamic_cast<CAuthRequestSetCurrentTidewellVersion*>(&request);
        if (rp == nullptr) {
            return false;
        }
        auto& r = *rp;
        // An empty version is refused, so a version once set cannot be blanked.
        if (r.m_version.empty()) {
            return false;
        }
        m_currentVersion = r.m_version;
        return true;
    }
    case kAuthCheckAuthorizationCode: {
        auto* rp = dynamic_cast<CAuthRequestCheckAuthorizationCode*>(&request);
        if (rp == nullptr) {
            return false;
        }
        auto& r = *rp;
        // An empty code is never a member, whatever the stored codes are.
        r.m_member = !r.m_code.empty() && m_authorizationCodes.count(r.m_code) != 0;
        return true;
    }
    case kAuthGetAuthorizationCodes: {
        auto* rp = dynamic_cast<CAuthRequestGetAuthorizationCodes*>(&request);
        if (rp == nullptr) {
            return false;
        }
        auto& r = *rp;
        r.m_codes.clear();
        for (const auto& code : m_authorizationCodes) {
            if (!r.m_codes.empty()) {
                r.m_codes += ' ';
            }
            r.m_codes += code;
        }
        return true;
    }
    case kAuthSetAuthorizationCodes: {
        auto* rp = dynamic_cast<CAuthRequestSetAuthorizationCodes*>(&request);
        if (rp == nullptr) {
            return false;
        }
        auto& r = *rp;
        // The new codes replace the old ones entirely; they are not added to them.
        m_authorizationCodes.clear();
        for (auto& code : SplitFields(r.m_codes, ' ')) {
            m_authorizationCodes.insert(std::move(code));
        }
        return true;
    }
    case kAuthGetSymbolLimit: {
        auto* rp = dynamic_cast<CAuthRequestGetSymbolLimit*>(&request);
        if (rp == nullptr) {
            return false;
        }
        rp->m_limit = m_symbolLimit;
        return true;
    }
    case kAuthSetSymbolLimit: {
        auto* rp = dynamic_cast<CAuthRequestSetSymbolLimit*>(&request);
        if (rp == nullptr) {
            return false;
        }
        auto& r = *rp;
        // Zero is accepted as a limit. The -1 that a new request starts with is refused, so one
        // sent without a limit changes nothing.
        if (r.m_limit < 0) {
            return false;
        }
        m_symbolLimit = r.m_limit;
        return true;
    }
    case kAuthGetClientStatsInfo: {
        auto* rp = dynamic_cast<CAuthRequestGetClientStatsInfo*>(&request);
        if (rp == nullptr) {
            return false;
        }
        rp->m_info = m_clientStats;
        return true;
    }
    case kAuthSetClientStatsInfo: {
        auto* rp = dynamic_cast<CAuthRequestSetClientStatsInfo*>(&request);
        if (rp == nullptr) {
            return false;
        }
        // Replaces the three flags together, so a caller that wants to change one has to send the
        // present values of the others too.
        m_clientStats = rp->m_info;
        return true;
    }
    case kAuthGetOSString: {
        auto* rp = dynamic_cast<CAuthRequestGetOSString*>(&request);
        if (rp == nullptr) {
            return false;
        }
        rp->m_text = m_osString;
        return true;
    }
    case kAuthSetOSString: {
        auto* rp = dynamic_cast<CAuthRequestSetOSString*>(&request);
        if (rp == nullptr) {
            return false;
        }
        auto& r = *rp;
        if (r.m_text.empty()) {
            return false;
        }
        m_osString = r.m_text;
        return true;
    }
    default:
        return false;
    }
}

// ---- request methods ----

CTWLAuthServerThread::Answer CTWLAuthServerThread::ServerInfo(const sServerEntry* entry)
{
    if (entry == nullptr) {
        return nullptr;
    }
    auto r = std::make_unique<CAuthRequestServerInfo>();
    r->m_entry = *entry;
    return Submit(std::move(r));
}

// fromLoginHost must be true only for addresses from the login host's own list. With false, an
// address for the login server's kind is refused and the answer has type -1.
CTWLAuthServerThread::Answer CTWLAuthServerThread::SetServerAddress(const sServerEntry* entry, bool fromLoginHost)
{
    if (entry == nullptr) {
        return nullptr;
    }
    auto r = std::make_unique<CAuthRequestSetServerAddress>();
    r->m_kind = entry->kind;
    r->m_host = entry->host;
    r->m_port = entry->port;
    r->m_fromLoginHost = fromLoginHost;
    return Submit(std::move(r));
}

// Only kind and greeting are sent, so host, port and login string of the stored entry stay as they
// are.
CTWLAuthServerThread::Answer CTWLAuthServerThread::SetServerClientGreeting(const sServerEntry* entry)
{
    if (entry == nullptr) {
        return nullptr;
    }
    auto r = std::make_unique<CAuthRequestSetServerClientGreeting>();
    r->m_kind = entry->kind;
    r->SetText(entry->greeting.view());
    return Submit(std::move(r));
}

CTWLAuthServerThread::Answer CTWLAuthServerThread::SetServerLoginString(const sServerEntry* entry)
{
    if (entry == nullptr) {
        return nullptr;
    }
    auto r = std::make_unique<CAuthRequestSetServerLoginString>();
    r->m_kind = entry->kind;
    r->SetText(entry->loginString.view());
    return Submit(std::move(r));
}

// The store chooses by the selector alone; the product copied here has no influence and is
// replaced by the one found.
CTWLAuthServerThread::Answer CTWLAuthServerThread::GetProduct(const CAuthRequestGetProduct* query)
{
    if (query == nullptr) {
        return nullptr;
    }
    auto r = std::make_unique<CAuthRequestGetProduct>();
    r->m_selector = query->m_selector;
    r->m_product = query->m_product;
    return Submit(std::move(r));
}

CTWLAuthServerThread::Answer CTWLAuthServerThread::GetProductCount(int32_t selector)
{
    auto r = std::make_unique<CAuthRequestGetProductCount>();
    r->m_selector = selector;
    return Submit(std::move(r));
}

CTWLAuthServerThread::Answer CTWLAuthServerThread::GetProductList()
{
    return Submit(std::make_unique<CAuthRequestGetProductList>());
}

// Sends the product but not m_added, which has a meaning only in the answer.
CTWLAuthServerThread::Answer CTWLAuthServerThread::SetAtGrowProductList(const CAuthRequestSetAtGrowProductList* product)
{
    if (product == nullptr) {
        return nullptr;
    }
    auto r = std::make_unique<CAuthRequestSetAtGrowProductList>();
    r->m_product = product->m_product;
    return Submit(std::move(r));
}

// Id and version select the product to remove; its state does not have to match the stored one.
CTWLAuthServerThread::Answer CTWLAuthServerThread::RemoveProduct(const sProductEntry* product)
{
    if (product == nullptr) {
        return nullptr;
    }
    auto r = std::make_unique<CAuthRequestRemoveProduct>();
    r->m_product = *product;
    return Submit(std::move(r));
}

CTWLAuthServerThread::Answer CTWLAuthServerThread::SetUserLogin(std::string_view login)
{
    auto r = std::make_unique<CAuthRequestSetUserLogin>();
    r->m_login = std::string(login);
    return Submit(std::move(r));
}

// Expects bytes that are already protected, since the store unprotects them in GetUserPassword.
// The copy made here is wiped when the request is destroyed.
CTWLAuthServerThread::Answer CTWLAuthServerThread::SetUserPassword(const std::vector<uint8_t>& protectedBytes)
{
    auto r = std::make_unique<CAuthRequestSetUserPassword>();
    r->m_protected = protectedBytes;
    return Submit(std::move(r));
}

CTWLAuthServerThread::Answer CTWLAuthServerThread::GetUserLogin()
{
    return Submit(std::make_unique<CAuthRequestGetUserLogin>());
}

// The answer can be valid and still hold no password, so the caller has to look at m_password and
// m_unreadable as well.
CTWLAuthServerThread::Answer CTWLAuthServerThread::GetUserPassword()
{
    return Submit(std::make_unique<CAuthRequestGetUserPassword>());
}

CTWLAuthServerThread::Answer CTWLAuthServerThread::ValidateCredentials()
{
    return Submit(std::make_unique<CAuthRequestValidateCredentials>());
}

CTWLAuthServerThread::Answer CTWLAuthServerThread::GetCurrentTidewellVersion()
{
    return Submit(std::make_unique<CAuthRequestGetCurrentTidewellVersion>());
}

CTWLAuthServerThread::Answer CTWLAuthServerThread::SetCurrentTidewellVersion(std::string_view version)
{
    auto r = std::make_unique<CAuthRequestSetCurrentTidewellVersion>();
    r->m_version = std::string(version);
    return Submit(std::move(r));
}

CTWLAuthServerThread::Answer CTWLAuthServerThread::CheckAuthorizationCode(std::string_view code)
{
    auto r = std::make_unique<CAuthRequestCheckAuthorizationCode>();
    r->m_code = std::string(code);
    return Submit(std::move(r));
}

CTWLAuthServerThread::Answer CTWLAuthServerThread::GetAuthorizationCodes()
{
    return Submit(std::make_unique<CAuthRequestGetAuthorizationCodes>());
}

// Takes the codes as one text separated by spaces, the form in which GetAuthorizationCodes returns
// them.
CTWLAuthServerThread::Answer CTWLAuthServerThread::SetAuthorizationCodes(std::string_view codes)
{
    auto r = std::make_unique<CAuthRequestSetAuthorizationCodes>();
    r->m_codes = std::string(codes);
    return Submit(std::move(r));
}

CTWLAuthServerThread::Answer CTWLAuthServerThread::GetSymbolLimit()
{
    return Submit(std::make_unique<CAuthRequestGetSymbolLimit>());
}

CTWLAuthServerThread::Answer CTWLAuthServerThread::SetSymbolLimit(int32_t limit)
{
    auto r = std::make_unique<CAuthRequestSetSymbolLimit>();
    r->m_limit = limit;
    return Submit(std::move(r));
}

CTWLAuthServerThread::Answer CTWLAuthServerThread::GetClientStatsInfo()
{
    return Submit(std::make_unique<CAuthRequestGetClientStatsInfo>());
}

CTWLAuthServerThread::Answer CTWLAuthServerThread::SetClientStatsInfo(const sClientStatsInfo& info)
{
    auto r = std::make_unique<CAuthRequestSetClientStatsInfo>();
    r->m_info = info;
    return Submit(std::move(r));
}

CTWLAuthServerThread::Answer CTWLAuthServerThread::GetOSString()
{
    return Submit(std::make_unique<CAuthRequestGetOSString>());
}

CTWLAuthServerThread::Answer CTWLAuthServerThread::SetOSString(std::string_view text)
{
    auto r = std::make_unique<CAuthRequestSetOSString>();
    r->m_text = std::string(text);
    return Submit(std::move(r));
}

} // namespace tw
