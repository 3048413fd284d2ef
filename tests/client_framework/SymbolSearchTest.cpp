// The symbol search request, its result rows and the symbol box history,
// without windows.
#include "client_framework/PriceText.h"
#include "client_framework/SymbolSearch.h"

#include <gtest/gtest.h>

namespace {

using namespace tw;

TEST(SymbolSearchRequest, FieldsFiltersAndCleanedTexts)
{
    struct sCase {
        int type;
        std::string text;
        std::string markets;
        std::string types;
        std::string line;
    };
    // Type 1 searches descriptions (d); the others here, even the unknown 5, search symbols (s).
    // Markets are sent after an e and security types after a t; without either, both fields stay
    // empty but keep their commas. In the filters a comma becomes a blank, so "7,11;\r\nS" is sent
    // as "7 11", and ",;" counts as no markets, which lets the types through.
    const std::vector<sCase> cases = {
        {0, "IBM", "", "", "SBF,s,IBM,,,LSearch\r\n"},
        {1, "apple", "7 11", "", "SBF,d,apple,e,7 11,LSearch\r\n"},
        {1, "apple", "7 11", "3", "SBF,d,apple,e,7 11,LSearch\r\n"}, // both: only the markets
        {0, "ms", "", "1 2", "SBF,s,ms,t,1 2,LSearch\r\n"},
        {5, "ms", "", "", "SBF,s,ms,,,LSearch\r\n"},
        // What would split the request or start another is dropped.
        {0, "IB,M;\r\nS,STATS", "", "", "SBF,s,IBMSSTATS,,,LSearch\r\n"},
        {0, std::string("A\0B\x7f\tC", 6), "", "", "SBF,s,ABC,,,LSearch\r\n"},
        {0, "x", "7,11;\r\nS", "", "SBF,s,x,e,7 11,LSearch\r\n"},
        {0, "x", ",;", "5", "SBF,s,x,t,5,LSearch\r\n"},
        // Nothing to search: nothing is sent.
        {0, "", "7", "", ""},
        {0, ",;\r\n", "", "", ""},
    };
    for (const sCase& c : cases) {
        EXPECT_EQ(BuildSymbolSearchRequest(c.type, c.text, c.markets, c.types), c.line) << c.text;
    }
}

TEST(SymbolSearchResults, RowsAndThePlaceholderOfAnEmptyReply)
{
    // AddLine returns true only when it added a row, so a line that is too short and an end marker
    // after real rows both give false.
    CSymbolSearchResults results;
    EXPECT_TRUE(results.AddLine("LSearch,S,IBM,7,1,INTERNATIONAL BUSINESS MACHINES"));
    EXPECT_TRUE(results.AddLine("LSearch,S,IBMX,11,1,IBM, CALL, 2026,"));
    EXPECT_FALSE(results.AddLine("LSearch,S,short,7"));
    EXPECT_FALSE(results.AddLine("LSearch,!ENDMSG!,")); // rows there: no placeholder
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].symbol, "IBM");
    EXPECT_EQ(results[0].listedMarketId, "7");
    EXPECT_EQ(results[0].securityTypeId, "1");
    EXPECT_EQ(results[0].description, "INTERNATIONAL BUSINESS MACHINES");
    EXPECT_EQ(results[1].description, "IBM"); // cut at its first comma
    EXPECT_FALSE(results[0].placeholder);

    // The placeholder needs an empty list. Once it is there it counts as a row itself, so a second
    // end marker adds nothing.
    results.Clear();
    EXPECT_TRUE(results.AddLine("LSearch,!ENDMSG!,"));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].symbol, kNoResultsFound);
    EXPECT_TRUE(results[0].placeholder);
    EXPECT_FALSE(results.AddLine("LSearch,!ENDMSG!,"));
}

TEST(SymbolHistory, TwentyNewestFirstWithoutDuplicates)
{
    std::vector<std::string> items = ParseSymbolHistory("IBM,,MSFT,");
    EXPECT_EQ(items, (std::vector<std::string>{"IBM", "", "MSFT"}));
    items.clear();
    for (int i = 1; i <= 21; ++i) {
        AddSymbolToHistoryList(items, "S" + std::to_string(i));
    }
    ASSERT_EQ(items.size(), kSymbolHistoryMax);
    EXPECT_EQ(items.front(), "S21");
    EXPECT_EQ(items.back(), "S2"); // the oldest went out
    // S10 is already in the full list, so it moves to the front and nothing is pushed out.
    AddSymbolToHistoryList(items, "S10");
    EXPECT_EQ(items.front(), "S10");
    EXPECT_EQ(std::count(items.begin(), items.end(), "S10"), 1);
    EXPECT_EQ(items.size(), kSymbolHistoryMax);
    // Empty entries at the end are left out of the joined text.
    EXPECT_EQ(JoinSymbolHistory({"A", "B", "", ""}), "A,B");
    EXPECT_EQ(JoinSymbolHistory({}), "");

    EXPECT_EQ(NormalizeEnteredSymbol("  ibm "), "IBM");
    EXPECT_EQ(NormalizeEnteredSymbol("   "), "");
    // An overlong entry is cut to the limit, not refused.
    EXPECT_EQ(NormalizeEnteredSymbol(std::string(200, 'a')).size(), kEnteredSymbolMax);
}

} // namespace

namespace {

TEST(SplitByComma, OtherSeparatorsFollowTheSameRule)
{
    // The vector is used again without being cleared, so each call must replace the old pieces.
    // Two blanks in a row give an empty piece, and a separator at the end gives none.
    std::vector<std::string> parts;
    tw::SplitByComma("a b  c ", parts, ' ');
    EXPECT_EQ(parts, (std::vector<std::string>{"a", "b", "", "c"}));
    tw::SplitByComma("one\ntwo\n", parts, '\n');
    EXPECT_EQ(parts, (std::vector<std::string>{"one", "two"}));
    tw::SplitByComma("x,y", parts);
    EXPECT_EQ(parts, (std::vector<std::string>{"x", "y"}));
}

} // namespace
