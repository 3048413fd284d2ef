#include "twconnect_exe/client_services/Level1Fanout.h"
#include "twconnect_exe/client_services/SymbolLimitQueue.h"
#include "twconnect_exe/core/SymbolMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace tw;

namespace {

// Client objects are only compared by address here.
CQuoteClientCurrent* Client(int n)
{
    return reinterpret_cast<CQuoteClientCurrent*>(static_cast<uintptr_t>(0x1000 * n));
}

TEST(Level1Fanout, RecordNumbersAreReusedButNeverFindAnotherSymbolsWatchers)
{
    CSymbolMap symbols;
    CLevel1Fanout fanout;
    sSymbolData* ibm = symbols.FindSymbol("IBM", true);
    sSymbolData* krnx = symbols.FindSymbol("KRNX", true);
    EXPECT_EQ(ibm->Index, 0u);
    EXPECT_EQ(krnx->Index, 1u);
    EXPECT_EQ(symbols.IndexBound(), 2u);

    fanout.AddWatcher(CLevel1Fanout::kPlain, Client(1), "IBM", 0);
    CWatcherSet* ibmWatchers = fanout.FindWatchers(CLevel1Fanout::kPlain, *ibm);
    ASSERT_NE(ibmWatchers, nullptr);
    EXPECT_EQ(ibmWatchers->count(Client(1)), 1u);
    EXPECT_EQ(fanout.FindWatchers(CLevel1Fanout::kPlain, *krnx), nullptr);

    // IBM's record goes and VTRA's takes its number: VTRA has no watchers.
    const uint32_t number = ibm->Index;
    symbols.RemoveSymbol("IBM");
    sSymbolData* vtra = symbols.FindSymbol("VTRA", true);
    EXPECT_EQ(vtra->Index, number) << "a freed number is given first";
    EXPECT_EQ(symbols.IndexBound(), 2u);
    EXPECT_EQ(fanout.FindWatchers(CLevel1Fanout::kPlain, *vtra), nullptr);

    // A symbol found without watchers is found with them once watched...
    fanout.AddWatcher(CLevel1Fanout::kPlain, Client(2), "KRNX", 0);
    ASSERT_NE(fanout.FindWatchers(CLevel1Fanout::kPlain, *krnx), nullptr);
    EXPECT_EQ(fanout.FindWatchers(CLevel1Fanout::kPlain, *krnx)->count(Client(2)), 1u);
    // ...and without them again once its last watcher left.
    EXPECT_FALSE(fanout.RemoveWatcher(CLevel1Fanout::kPlain, Client(9), "KRNX"));
    EXPECT_TRUE(fanout.RemoveWatcher(CLevel1Fanout::kPlain, Client(2), "KRNX"));
    EXPECT_EQ(fanout.FindWatchers(CLevel1Fanout::kPlain, *krnx), nullptr);
    // Kinds are kept apart.
    fanout.AddWatcher(CLevel1Fanout::kTradesOnly, Client(3), "KRNX", 0);
    EXPECT_EQ(fanout.FindWatchers(CLevel1Fanout::kPlain, *krnx), nullptr);
    EXPECT_NE(fanout.FindWatchers(CLevel1Fanout::kTradesOnly, *krnx), nullptr);

    // A cleared map starts its numbers again.
    symbols.ClearSymbols();
    EXPECT_EQ(symbols.IndexBound(), 0u);
    EXPECT_EQ(symbols.FindSymbol("KRNX", true)->Index, 0u);
}

TEST(Level1Fanout, TextsAreFoundPerVersionAndNotAfterTheirLastUserLeft)
{
    CSymbolMap symbols;
    CLevel1Fanout fanout;
    sSymbolData* ibm = symbols.FindSymbol("IBM", true);
    static constexpr std::string_view k62 = "6.2";
    static constexpr std::string_view k51 = "5.1";
    EXPECT_EQ(fanout.FindTexts(*ibm, k62), nullptr);

    FieldTextEntry& current = fanout.Texts().Register("IBM", k62, Client(1));
    FieldTextEntry& older = fanout.Texts().Register("IBM", k51, Client(2));
    EXPECT_EQ(fanout.FindTexts(*ibm, k62), &current);
    EXPECT_EQ(fanout.FindTexts(*ibm, k51), &older);
    EXPECT_EQ(fanout.FindTexts(*ibm, k62), &current);

    fanout.Texts().Release("IBM", k62, Client(1));
    EXPECT_EQ(fanout.FindTexts(*ibm, k62), nullptr);
    EXPECT_EQ(fanout.FindTexts(*ibm, k51), &older);

    // Another record of the symbol finds the same entry (the entry itself
    // drops the texts of the earlier record when it formats the new one).
    symbols.RemoveSymbol("IBM");
    sSymbolData* again = symbols.FindSymbol("IBM", true);
    EXPECT_EQ(fanout.FindTexts(*again, k51), &older);
}

// Prefetch reads what the slots found before only while it still holds:
// after the set, the text entry or the record it was found for is gone, a
// read through the slot would be of freed memory (which ASan reports).
TEST(Level1Fanout, PrefetchReadsNothingItsSlotsNoLongerHold)
{
    CSymbolMap symbols;
    CLevel1Fanout fanout;
    static constexpr std::string_view k62 = "6.2";
    sSymbolData* ibm = symbols.FindSymbol("IBM", true);
    sSymbolData* krnx = symbols.FindSymbol("KRNX", true);
    const auto fill = [&](const char* symbol, const sSymbolData& record) {
        fanout.AddWatcher(CLevel1Fanout::kPlain, Client(1), symbol, 0);
        fanout.AddWatcher(CLevel1Fanout::kPlain, Client(2), symbol, 0);
        fanout.Texts().Register(symbol, k62, Client(1));
        ASSERT_NE(fanout.FindWatchers(CLevel1Fanout::kPlain, record), nullptr);
        ASSERT_NE(fanout.FindTexts(record, k62), nullptr);
    };
    fill("IBM", *ibm);
    fill("KRNX", *krnx);
    const sSymbolData* both[] = {ibm, krnx};
    fanout.Prefetch(both, 2);

    // IBM's set and entry go: its slot still names them.
    fanout.RemoveWatcher(CLevel1Fanout::kPlain, Client(1), "IBM");
    fanout.RemoveWatcher(CLevel1Fanout::kPlain, Client(2), "IBM");
    fanout.Texts().Release("IBM", k62, Client(1));
    fanout.Prefetch(both, 2);
    // KRNX's record goes and a new symbol takes its number.
    symbols.RemoveSymbol("KRNX");
    fanout.EraseEntry(CLevel1Fanout::kPlain, "KRNX");
    fanout.Texts().Release("KRNX", k62, Client(1));
    sSymbolData* vtra = symbols.FindSymbol("VTRA", true);
    const sSymbolData* renumbered[] = {ibm, vtra};
    fanout.Prefetch(renumbered, 2);
    // A record numbered beyond every slot.
    const sSymbolData* beyond[] = {symbols.FindSymbol("ZZZ", true)};
    fanout.Prefetch(beyond, 1);

    // It changed nothing.
    EXPECT_EQ(fanout.FindWatchers(CLevel1Fanout::kPlain, *ibm), nullptr);
    EXPECT_EQ(fanout.FindWatchers(CLevel1Fanout::kPlain, *vtra), nullptr);
    EXPECT_EQ(fanout.FindTexts(*ibm, k62), nullptr);
}

TEST(Level1Fanout, LinesAreNumberedAndNeverZero)
{
    CLevel1Fanout fanout;
    EXPECT_FALSE(fanout.InLine());
    EXPECT_NE(fanout.CurrentLine(), 0u) << "a text entry never formatted holds line 0";
    const uint64_t first = fanout.BeginLine();
    EXPECT_TRUE(fanout.InLine());
    EXPECT_EQ(fanout.CurrentLine(), first);
    fanout.EndLine();
    EXPECT_FALSE(fanout.InLine());
    EXPECT_NE(fanout.CurrentLine(), first) << "work after a line belongs to none";
    EXPECT_GT(fanout.BeginLine(), first);
}

TEST(Level1Fanout, SelectionsAreNumberedByEveryPartAndNumbersAreNeverReused)
{
    CLevel1Fanout fanout;
    const std::vector<uint16_t> list = {0, 2, 3, 4};
    const uint64_t base = fanout.SelectionId("6.2", 'U', list, "\n");
    EXPECT_NE(base, 0u) << "0 stands for no selection";
    EXPECT_EQ(fanout.SelectionId("6.2", 'U', std::vector<uint16_t>(list), "\n"), base);

    // A selection that differs in any one part has a number of its own; the
    // lengths keep parts from running into each other.
    struct sCase {
        const char* what;
        std::string_view version;
        char letter;
        std::vector<uint16_t> list;
        std::string_view lineEnd;
    };
    const sCase cases[] = {
        {"version", "6.1", 'U', list, "\n"},
        {"letter", "6.2", 'P', list, "\n"},
        {"line end", "6.2", 'U', list, "\r\n"},
        {"order of the fields", "6.2", 'U', {0, 2, 4, 3}, "\n"},
        {"one field more", "6.2", 'U', {0, 2, 3, 4, 5}, "\n"},
        {"one field less", "6.2", 'U', {0, 2, 3}, "\n"},
        {"a field above 255", "6.2", 'U', {0, 2, 3, 260}, "\n"},
        {"version and line end shifted", "6.2\n", 'U', list, ""},
    };
    std::vector<uint64_t> seen = {base};
    for (const sCase& c : cases) {
        const uint64_t id = fanout.SelectionId(c.version, c.letter, c.list, c.lineEnd);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), id), 0) << c.what;
        EXPECT_EQ(fanout.SelectionId(c.version, c.letter, c.list, c.lineEnd), id) << c.what;
        seen.push_back(id);
    }

    // Past its limit the table starts again: the selections known before get
    // new numbers, none of them one given before.
    for (uint16_t extra = 0; fanout.SelectionId("6.2", 'U', list, "\n") == base; ++extra) {
        ASSERT_LT(extra, 2 * CLevel1Fanout::kMaxSelections);
        seen.push_back(fanout.SelectionId("6.2", 'U', {0, 2, extra}, "\n"));
    }
    const uint64_t renewed = fanout.SelectionId("6.2", 'U', list, "\n");
    EXPECT_EQ(std::count(seen.begin(), seen.end(), renewed), 0);
    EXPECT_EQ(fanout.SelectionId("6.2", 'U', list, "\n"), renewed);
}

TEST(SymbolLimitQueue, WatchesCountAgainstTheLimitUntilAnswered)
{
    CSymbolLimitQueue limits;
    EXPECT_FALSE(limits.AtLimit(1000000, "IBM")) << "no limit";
    limits.SetLimit(3);
    EXPECT_FALSE(limits.AtLimit(2, "IBM"));
    limits.MarkPending("IBM");
    EXPECT_EQ(limits.EffectiveCount(2), 3u);
    EXPECT_TRUE(limits.AtLimit(2, "KRNX"));
    EXPECT_FALSE(limits.AtLimit(2, "IBM")) << "a pending symbol is already counted";
    EXPECT_TRUE(limits.ClearPending("IBM"));
    EXPECT_FALSE(limits.ClearPending("IBM"));
    EXPECT_FALSE(limits.AtLimit(2, "KRNX"));
    limits.SetLimit(0);
    EXPECT_TRUE(limits.AtLimit(0, "KRNX"));

    limits.Enqueue("A");
    limits.Enqueue("B");
    limits.MarkPending("C");
    EXPECT_EQ(limits.Dequeue(), "A") << "first come, first retried";
    limits.Clear();
    EXPECT_TRUE(limits.Queued().empty());
    EXPECT_TRUE(limits.Pending().empty());
    EXPECT_EQ(limits.Limit(), 0) << "the limit stays";
}

} // namespace
