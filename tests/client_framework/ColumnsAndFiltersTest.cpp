// The column chooser's list moves and the filter dialog's conditions,
// without windows.
#include "client_framework/ColumnLists.h"
#include "client_framework/FilterConditions.h"

#include <gtest/gtest.h>

namespace {

using namespace tw;

ColumnList List(std::initializer_list<std::pair<const char*, bool>> entries)
{
    ColumnList list;
    for (const auto& [name, selected] : entries) {
        list.push_back({name, selected});
    }
    return list;
}

TEST(ColumnLists, OpeningAddRemoveUpAndDown)
{
    ColumnList available;
    ColumnList displayed;
    InitColumnLists({"Time", "Price", "Size", "Exchange"}, {"size", "Time"}, available, displayed);
    EXPECT_EQ(ColumnNames(available), (std::vector<std::string>{"Price", "Exchange"}));
    EXPECT_EQ(ColumnNames(displayed), (std::vector<std::string>{"size", "Time"}));

    available[1].selected = true;
    displayed[0].selected = true;
    AddSelectedColumns(available, displayed);
    EXPECT_EQ(ColumnNames(available), (std::vector<std::string>{"Price"}));
    EXPECT_EQ(ColumnNames(displayed), (std::vector<std::string>{"size", "Time", "Exchange"}));
    EXPECT_FALSE(displayed[0].selected);
    EXPECT_TRUE(displayed[2].selected); // the last entry is selected

    RemoveSelectedColumns(available, displayed);
    EXPECT_EQ(ColumnNames(available), (std::vector<std::string>{"Price", "Exchange"}));

    // Up with the first and third selected: only the first moves, to the end.
    ColumnList order = List({{"A", true}, {"B", false}, {"C", true}, {"D", false}});
    MoveSelectedColumnsUp(order);
    EXPECT_EQ(ColumnNames(order), (std::vector<std::string>{"B", "C", "D", "A"}));
    EXPECT_TRUE(order[3].selected);
    // Up with two inner entries: each goes up one.
    order = List({{"A", false}, {"B", true}, {"C", true}, {"D", false}});
    MoveSelectedColumnsUp(order);
    EXPECT_EQ(ColumnNames(order), (std::vector<std::string>{"B", "C", "A", "D"}));
    // Down with the second-to-last: it changes place with the last.
    order = List({{"A", false}, {"B", false}, {"C", true}, {"D", false}});
    MoveSelectedColumnsDown(order);
    EXPECT_EQ(ColumnNames(order), (std::vector<std::string>{"A", "B", "D", "C"}));
    EXPECT_TRUE(order[3].selected);
    // Down with the last: it goes to the top.
    MoveSelectedColumnsDown(order);
    EXPECT_EQ(ColumnNames(order), (std::vector<std::string>{"C", "A", "B", "D"}));
}

TEST(FilterConditions, RowsPackInOrderAndKeepTheArraysInStep)
{
    std::array<sFilterRow, kFilterRows> rows;
    rows[0] = {"Last", 1, "100"};
    rows[2] = {"Bid", kFilterBlank, ""};
    sFilterConditions conditions;
    EXPECT_EQ(CollectFilterConditions(rows, conditions), -1);
    EXPECT_EQ(conditions.columns, (std::vector<std::string>{"Last", "Bid"}));
    EXPECT_EQ(conditions.operators, (std::vector<int>{1, kFilterBlank}));
    EXPECT_EQ(conditions.values, (std::vector<std::string>{"100", "BLANK"}));
    // Rows 1 and 3 come back as rows 1 and 2.
    const auto reopened = FilterRowsFromConditions(conditions);
    EXPECT_EQ(reopened[0].column, "Last");
    EXPECT_EQ(reopened[1].column, "Bid");
    EXPECT_EQ(reopened[1].value, "BLANK");
    EXPECT_TRUE(reopened[2].column.empty());

    // ">" without a value: that row is reported.
    rows[3] = {"Ask", 1, ""};
    EXPECT_EQ(CollectFilterConditions(rows, conditions), 3);
    // A cleared operator is taken as "=", so the arrays stay in step.
    rows[3] = {"Ask", -1, "5"};
    EXPECT_EQ(CollectFilterConditions(rows, conditions), -1);
    EXPECT_EQ(conditions.operators.back(), 0);
    EXPECT_EQ(conditions.columns.size(), conditions.values.size());
    EXPECT_EQ(conditions.columns.size(), conditions.operators.size());

    // Saved arrays out of step (from an older caller) do not overrun.
    sFilterConditions uneven{{"A", "B"}, {2}, {}, 0};
    const auto restored = FilterRowsFromConditions(uneven);
    EXPECT_EQ(restored[1].op, 0);
    EXPECT_EQ(restored[1].value, "");
}

} // namespace
