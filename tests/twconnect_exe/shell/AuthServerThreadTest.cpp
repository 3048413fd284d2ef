/*
 * Exercises the store that holds login data, server addresses, greetings and the product list
 * behind one serving thread that answers queued requests. The fixture creates the named event,
 * starts a fresh store for each of its tests, and offers helpers that turn an answer object into a
 * plain value. A refused request still comes back as an answer, of type kAuthNone, while a null
 * entry pointer or a store that is not running gives a null pointer. The Peek calls read the same
 * state without queuing, so tests compare them with the queued answers.
 */
#include "twconnect_exe/shell/AuthServerThread.h"

#include "platform/NamedEvent.h"
#include "common/PasswordProtection.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace tw;
using namespace std::chrono_literals;

class AuthStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The event has to exist before Start, which fails without it. A failed ASSERT in SetUp
        // also keeps the test body from running against a store that never started.
        ASSERT_TRUE(event.Create("TidewellAuthEvent"));
        ASSERT_TRUE(store.Start());
    }

    sServerEntry Entry(int kind, std::string host = {}, int port = 0)
    {
        sServerEntry e;
        e.kind = kind;
        e.host = std::move(host);
        e.port = port;
        return e;
    }

    // Null means that the table has no entry for this kind, which differs from an entry that
    // exists but is still blank.
    std::unique_ptr<CAuthRequestServerInfo> Server(int kind)
    {
        sServerEntry e = Entry(kind);
        return AnswerAs<CAuthRequestServerInfo>(store.ServerInfo(&e), kAuthServerInfo);
    }

    // False covers any refusal, because AnswerAs yields null unless the answer has the expected
    // type. fromLoginHost matters for kind 0, whose address other callers may not replace once the
    // login host has set it.
    bool SetAddress(int kind, const std::string& host, int port, bool fromLoginHost = false)
    {
        sServerEntry e = Entry(kind, host, port);
        return AnswerAs<CAuthRequestSetServerAddress>(store.SetServerAddress(&e, fromLoginHost), kAuthSetServerAddress) !=
               nullptr;
    }

    bool SetGreeting(int kind, const std::string& text)
    {
        sServerEntry e = Entry(kind);
        e.greeting.Assign(text);
        return AnswerAs<CAuthRequest>(store.SetServerClientGreeting(&e), kAuthSetServerClientGreeting) != nullptr;
    }

    std::unique_ptr<CAuthRequestSetAtGrowProductList> Add(const char* id, const char* version, int state = 0)
    {
        CAuthRequestSetAtGrowProductList r;
        r.m_product = sProductEntry::Make(id, version, state);
        return AnswerAs<CAuthRequestSetAtGrowProductList>(store.SetAtGrowProductList(&r), kAuthSetAtGrowProductList);
    }

    // A refused selector gives -1, so it cannot be mistaken for a valid count of 0.
    int Count(int selector)
    {
        auto a = AnswerAs<CAuthRequestGetProductCount>(store.GetProductCount(selector), kAuthGetProductCount);
        return a ? a->m_count : -1;
    }

    // Joins id and version as "OTHER/1.0" so that one comparison checks both. A missing answer
    // becomes "none".
    std::string Find(int selector)
    {
        CAuthRequestGetProduct q;
        q.m_selector = selector;
        auto a = AnswerAs<CAuthRequestGetProduct>(store.GetProduct(&q), kAuthGetProduct);
        return a ? std::string(a->m_product.id) + "/" + a->m_product.version : "none";
    }

    // Declared before the store, so it is constructed first and destroyed last, and outlives the
    // store that signals it by name.
    CNamedEvent event;
    CTWLAuthServerThread store{"TidewellAuthEvent"};
};

TEST_F(AuthStore, ReadyEventIsSetOnStart)
{
    EXPECT_EQ(event.Wait(1000ms), CNamedEvent::WaitResult::Signalled);
}

// Uses TEST rather than the fixture so that no event is created here. Start then fails, and
// requests must return null at once instead of blocking on a thread that will never answer.
TEST(AuthStoreStart, WithoutReadyEventNothingIsServedAndNobodyWaits)
{
    CTWLAuthServerThread store("TidewellAuthEvent");
    EXPECT_FALSE(store.Start());
    EXPECT_EQ(store.GetUserLogin(), nullptr);
    EXPECT_EQ(store.GetSymbolLimit(), nullptr);
}

TEST_F(AuthStore, ServerTableGrowsOnDemand)
{
    EXPECT_EQ(Server(0), nullptr);
    // Setting kind 16 in an empty table also creates kinds 0 to 15 as blank entries. Kind 17 lies
    // past the end and still has none.
    ASSERT_TRUE(SetAddress(16, "10.0.0.16", 60016));
    for (int kind = 0; kind <= 15; ++kind) {
        auto e = Server(kind);
        ASSERT_NE(e, nullptr) << kind;
        EXPECT_EQ(e->m_entry.host, "");
        EXPECT_EQ(e->m_entry.port, 0);
        EXPECT_TRUE(e->m_entry.greeting.view().empty());
        EXPECT_TRUE(e->m_entry.loginString.view().empty());
    }
    auto e16 = Server(16);
    ASSERT_NE(e16, nullptr);
    EXPECT_EQ(e16->m_entry.kind, 16);
    EXPECT_EQ(e16->m_entry.host, "10.0.0.16");
    EXPECT_EQ(e16->m_entry.port, 60016);
    EXPECT_EQ(Server(17), nullptr);

    // What the status display reads without queuing is the same, as soon
    // as the change was answered.
    EXPECT_EQ(store.PeekServerAddress(16).host, "10.0.0.16");
    EXPECT_EQ(store.PeekServerAddress(16).port, 60016);
    EXPECT_EQ(store.PeekServerAddress(3).host, "");
    // Peek has no null to return, so a kind outside the table, above or below, reads as port 0.
    EXPECT_EQ(store.PeekServerAddress(17).port, 0);
    EXPECT_EQ(store.PeekServerAddress(-1).port, 0);
}

TEST_F(AuthStore, BadKindsAreRefused)
{
    EXPECT_FALSE(SetAddress(-1, "h", 1));
    // kMaxServerKinds is an exclusive limit: the highest usable kind is one below it.
    EXPECT_FALSE(SetAddress(CTWLAuthServerThread::kMaxServerKinds, "h", 1));
    EXPECT_FALSE(SetGreeting(-1, "g"));
    sServerEntry e = Entry(-1);
    e.loginString.Assign("x");
    // Looks at the raw answer, since a helper would only report false. The refusal is a real
    // object marked kAuthNone, unlike the null pointers that follow for null arguments.
    auto a = store.SetServerLoginString(&e);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_type, kAuthNone);
    EXPECT_EQ(store.ServerInfo(nullptr), nullptr);
    EXPECT_EQ(store.SetServerAddress(nullptr), nullptr);
    EXPECT_EQ(store.RemoveProduct(nullptr), nullptr);
}

TEST_F(AuthStore, LoginServerAddressComesOnlyFromTheLoginHost)
{
    ASSERT_TRUE(SetAddress(0, "127.0.0.1", 60001, true));
    // The refused change must also leave the stored host alone, which the read of kind 0 below
    // confirms.
    EXPECT_FALSE(SetAddress(0, "203.0.113.9", 60001));
    auto e = Server(0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_entry.host, "127.0.0.1");
    EXPECT_TRUE(SetAddress(9, "203.0.113.9", 60009)); // other kinds stay writable
}

TEST_F(AuthStore, AddressChangeRebuildsTheGreetingsAddressLine)
{
    // Without a level 1 entry nothing is rebuilt (and nothing breaks).
    ASSERT_TRUE(SetAddress(9, "10.0.0.9", 9));
    // Creates the kind 15 entry whose greeting is rebuilt later. Its first line holds the
    // addresses, and the CUST line after it must survive every rebuild unchanged.
    ASSERT_TRUE(SetAddress(15, "10.0.0.15", 15));
    const std::string cust = "S,CUST,a,10.0.0.15,15,tok,6.2,b,c,d,e,f,";
    ASSERT_TRUE(SetGreeting(15, "S,IP,old\n" + cust));

    ASSERT_TRUE(SetAddress(9, "10.0.0.9", 9)); // unchanged: greeting untouched
    EXPECT_EQ(Server(15)->m_entry.greeting.view(), "S,IP,old\n" + cust);

    ASSERT_TRUE(SetAddress(9, "10.0.0.9", 99));
    std::string expected = "S,IP,";
    for (int kind = 1; kind <= 13; ++kind) {
        if (kind == 11) {
            continue;
        }
        expected += kind == 9 ? "10.0.0.9 99," : " 0,";
    }
    // Drops the comma after the last field, as the rebuilt line ends without one.
    expected.pop_back();
    EXPECT_EQ(Server(15)->m_entry.greeting.view(), expected + "\n" + cust);

    // With no line break there is no separate address line to replace, so a real address change
    // must leave this greeting as it is.
    ASSERT_TRUE(SetGreeting(15, "one line only"));
    ASSERT_TRUE(SetAddress(3, "10.0.0.3", 3));
    EXPECT_EQ(Server(15)->m_entry.greeting.view(), "one line only");
}

TEST_F(AuthStore, ProductList)
{
    EXPECT_EQ(Find(kSelectAny), "none");
    EXPECT_EQ(Count(kSelectAny), 0);
    EXPECT_EQ(Add("", "1.0"), nullptr);
    EXPECT_EQ(Add("APP", ""), nullptr);

    // m_added tells a new entry from a replaced one: true here, false when the same id and version
    // are added again below.
    auto a = Add("TIDEWELL_CHARTS", "6.2", kProductAuthenticated);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->m_added);
    ASSERT_TRUE(Add("TIDEWELL_WATCHLIST", "6.2", kProductUnauthenticated));
    ASSERT_TRUE(Add("OTHER", "1.0", kProductInProgress));

    EXPECT_EQ(Count(kSelectAny), 3);
    EXPECT_EQ(Count(kSelectAuthenticated), 1);
    EXPECT_EQ(Count(kSelectUnauthenticated), 1);
    EXPECT_EQ(Count(kSelectInProgress), 1);
    // An unknown selector is refused with kAuthNone rather than counted as 0.
    auto bad = store.GetProductCount(7);
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->m_type, kAuthNone);

    // With three entries that all qualify, the answer is the one added last, not the first.
    EXPECT_EQ(Find(kSelectAny), "OTHER/1.0");
    EXPECT_EQ(Find(kSelectAuthenticated), "TIDEWELL_CHARTS/6.2");
    EXPECT_EQ(Find(kSelectUnauthenticated), "TIDEWELL_WATCHLIST/6.2");
    EXPECT_EQ(Find(9), "none");

    // The same product again replaces the entry, state included.
    auto again = Add("TIDEWELL_CHARTS", "6.2", kProductUnauthenticated);
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->m_added);
    EXPECT_EQ(Count(kSelectAuthenticated), 0);
    EXPECT_EQ(Count(kSelectAny), 3);

    auto list = AnswerAs<CAuthRequestGetProductList>(store.GetProductList(), kAuthGetProductList);
    ASSERT_NE(list, nullptr);
    // Entries are separated by commas and their fields by tabs, with the state last. The replaced
    // TIDEWELL_CHARTS keeps its first place and now shows 0 for unauthenticated, while OTHER shows
    // 1 for in progress.
    EXPECT_EQ(list->m_text, "TIDEWELL_CHARTS\t6.2\t0,TIDEWELL_WATCHLIST\t6.2\t0,OTHER\t1.0\t1");

    sProductEntry gone = sProductEntry::Make("OTHER", "1.0");
    EXPECT_NE(AnswerAs<CAuthRequest>(store.RemoveProduct(&gone), kAuthRemoveProduct), nullptr);
    // Removing an entry that is already gone is refused, and the count stays at 2 instead of
    // dropping twice.
    EXPECT_EQ(AnswerAs<CAuthRequest>(store.RemoveProduct(&gone), kAuthRemoveProduct), nullptr);
    EXPECT_EQ(Count(kSelectAny), 2);
}

TEST_F(AuthStore, ProductFieldsAreCutToTheirSize)
{
    std::string longId(300, 'P');
    // The version is 105 characters long. Without CR and LF 103 remain, which are cut to 31. The
    // start "1.09" proves that the line break was removed and the text closed up, not cut off at
    // that point.
    auto e = sProductEntry::Make(longId, "1.0\r\n" + std::string(100, '9'));
    EXPECT_EQ(std::string(e.id), std::string(127, 'P'));
    EXPECT_EQ(std::string(e.version).size(), 31u);
    EXPECT_EQ(std::string(e.version).substr(0, 4), "1.09");
}

TEST_F(AuthStore, CredentialsAndPassword)
{
    EXPECT_EQ(store.PeekUserLogin(), "");
    auto valid = AnswerAs<CAuthRequestValidateCredentials>(store.ValidateCredentials(), kAuthValidateCredentials);
    ASSERT_NE(valid, nullptr);
    EXPECT_FALSE(valid->m_valid);

    // A missing password is no failure: the answer arrives, but IsPresent is false and the view is
    // empty.
    auto none = AnswerAs<CAuthRequestGetUserPassword>(store.GetUserPassword(), kAuthGetUserPassword);
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(none->m_password.IsPresent());
    EXPECT_EQ(none->m_password.view(), "");

    EXPECT_EQ(AnswerAs<CAuthRequest>(store.SetUserLogin(""), kAuthSetUserLogin), nullptr);
    // The explicit length 9 keeps the zero byte and "junk" in the string. Without it the
    // constructor would stop at "demo" and the cut made by the store would go untested.
    ASSERT_NE(AnswerAs<CAuthRequest>(store.SetUserLogin(std::string("demo\0junk", 9)), kAuthSetUserLogin), nullptr);
    auto login = AnswerAs<CAuthRequestGetUserLogin>(store.GetUserLogin(), kAuthGetUserLogin);
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->m_login, "demo");
    EXPECT_EQ(store.PeekUserLogin(), "demo");

    std::vector<uint8_t> block;
    ASSERT_TRUE(ProtectPassword("pass word", block));
    EXPECT_EQ(AnswerAs<CAuthRequest>(store.SetUserPassword({}), kAuthSetUserPassword), nullptr);
    ASSERT_NE(AnswerAs<CAuthRequest>(store.SetUserPassword(block), kAuthSetUserPassword), nullptr);
    valid = AnswerAs<CAuthRequestValidateCredentials>(store.ValidateCredentials(), kAuthValidateCredentials);
    EXPECT_TRUE(valid->m_valid);
    auto pw = AnswerAs<CAuthRequestGetUserPassword>(store.GetUserPassword(), kAuthGetUserPassword);
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(pw->m_password.view(), "pass word");

    // Bytes that no longer unprotect give an empty answer, not a failure.
    block[block.size() / 2] ^= 0xFF;
    // Storing the damaged block still succeeds. The damage shows only on reading, as an empty
    // password.
    ASSERT_NE(AnswerAs<CAuthRequest>(store.SetUserPassword(block), kAuthSetUserPassword), nullptr);
    pw = AnswerAs<CAuthRequestGetUserPassword>(store.GetUserPassword(), kAuthGetUserPassword);
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(pw->m_password.view(), "");
}

TEST_F(AuthStore, AccountData)
{
    ASSERT_NE(AnswerAs<CAuthRequest>(store.SetAuthorizationCodes("MRKTSCANS CUSTSCANS"), kAuthSetAuthorizationCodes),
              nullptr);
    auto member = AnswerAs<CAuthRequestCheckAuthorizationCode>(store.CheckAuthorizationCode("CUSTSCANS"),
                                                               kAuthCheckAuthorizationCode);
    ASSERT_NE(member, nullptr);
    EXPECT_TRUE(member->m_member);
    auto codes = AnswerAs<CAuthRequestGetAuthorizationCodes>(store.GetAuthorizationCodes(), kAuthGetAuthorizationCodes);
    ASSERT_NE(codes, nullptr);
    // Either order passes, because the order in which the codes come back is not part of what
    // callers may rely on.
    EXPECT_TRUE(codes->m_codes == "MRKTSCANS CUSTSCANS" || codes->m_codes == "CUSTSCANS MRKTSCANS") << codes->m_codes;

    store.SetAuthorizationCodes("");
    // A later set replaces the whole code list instead of adding to it, so CUSTSCANS is no longer
    // a member.
    member = AnswerAs<CAuthRequestCheckAuthorizationCode>(store.CheckAuthorizationCode("CUSTSCANS"),
                                                          kAuthCheckAuthorizationCode);
    EXPECT_FALSE(member->m_member);

    auto limit = AnswerAs<CAuthRequestGetSymbolLimit>(store.GetSymbolLimit(), kAuthGetSymbolLimit);
    // -1 is what a store without a limit reports. It cannot be set by a caller, so a limit of 500
    // survives an attempt to return to -1.
    EXPECT_EQ(limit->m_limit, -1);
    EXPECT_EQ(AnswerAs<CAuthRequest>(store.SetSymbolLimit(-1), kAuthSetSymbolLimit), nullptr);
    ASSERT_NE(AnswerAs<CAuthRequest>(store.SetSymbolLimit(500), kAuthSetSymbolLimit), nullptr);
    EXPECT_EQ(AnswerAs<CAuthRequest>(store.SetSymbolLimit(-1), kAuthSetSymbolLimit), nullptr);
    limit = AnswerAs<CAuthRequestGetSymbolLimit>(store.GetSymbolLimit(), kAuthGetSymbolLimit);
    EXPECT_EQ(limit->m_limit, 500);

    EXPECT_EQ(AnswerAs<CAuthRequest>(store.SetCurrentTidewellVersion(""), kAuthSetCurrentTidewellVersion), nullptr);
    store.SetCurrentTidewellVersion("6.3.0.0");
    EXPECT_EQ(AnswerAs<CAuthRequestGetCurrentTidewellVersion>(store.GetCurrentTidewellVersion(),
                                                              kAuthGetCurrentTidewellVersion)
                  ->m_version,
              "6.3.0.0");

    store.SetClientStatsInfo({1, 0, 1});
    auto stats = AnswerAs<CAuthRequestGetClientStatsInfo>(store.GetClientStatsInfo(), kAuthGetClientStatsInfo);
    EXPECT_EQ(stats->m_info.enabled, 1);
    EXPECT_EQ(stats->m_info.anonymous, 0);
    EXPECT_EQ(stats->m_info.clientQueueDetails, 1);

    EXPECT_EQ(AnswerAs<CAuthRequest>(store.SetOSString(""), kAuthSetOSString), nullptr);
    store.SetOSString("Linux(6.1.0)");
    EXPECT_EQ(AnswerAs<CAuthRequestGetOSString>(store.GetOSString(), kAuthGetOSString)->m_text, "Linux(6.1.0)");
}

TEST_F(AuthStore, ManyThreadsAreServedAndStopReleasesEveryone)
{
    std::vector<std::thread> threads;
    std::atomic<int> answered{0};
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop changes it while threads run. Each thread writes
        // its own kind, 1 to 8, so kind 0 with its special rule is never touched.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                if (SetAddress(1 + t, "10.0.0.1", i + 1)) {
                    ++answered;
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    // Eight threads with 50 changes each make 400, so a single lost or refused request shows up
    // here.
    EXPECT_EQ(answered.load(), 400);
    store.Stop();
    EXPECT_FALSE(store.IsRunning());
    // A request made after Stop must return null rather than wait for a thread that has ended.
    EXPECT_EQ(store.GetUserLogin(), nullptr);
}

TEST_F(AuthStore, UnknownTypeIsAnsweredWithFailure)
{
    // No handler exists for type 21. The get() must still return, since a request left without an
    // answer would block its caller forever.
    auto answer = store.Enqueue(std::make_unique<CAuthRequest>(21)).get();
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->m_type, kAuthNone);
    // A request whose class does not match its type is refused, not trusted.
    answer = store.Enqueue(std::make_unique<CAuthRequest>(kAuthGetSymbolLimit)).get();
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->m_type, kAuthNone);
}

} // namespace
