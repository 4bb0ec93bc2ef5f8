// The grid adapter over a table model: what a grid control reads and writes.
#include "TableData.h"

#include <gtest/gtest.h>

using namespace orva;

TEST(TableData, GridReadsAndEditsTheSharedModel) {
    auto rows = std::make_shared<Rows>(
        Rows{{std::string("a"), 1.5}, {std::string("b"), OrvaDateTime{2012, 3, 5, 15, 4, 5}}});
    auto model = std::make_shared<TableModel>(rows, std::vector<std::string>{},
                                              std::vector<std::string>{"Name", "Tau [\xCE\xA4]"});
    TableData grid(model);
    EXPECT_EQ(grid.GetNumberRows(), 2);
    EXPECT_EQ(grid.GetNumberCols(), 2);
    EXPECT_EQ(grid.GetValue(0, 0), "a");
    EXPECT_EQ(grid.GetValue(0, 1), "1.5");
    EXPECT_EQ(grid.GetValue(1, 1), "2012-03-05 15:04:05");
    EXPECT_EQ(grid.GetValue(2, 0), "");
    EXPECT_EQ(grid.GetValue(0, 2), "");
    EXPECT_EQ(grid.GetColLabelValue(1), wxString::FromUTF8("Tau [\xCE\xA4]"));
    EXPECT_EQ(grid.GetColLabelValue(2), "");
    EXPECT_EQ(grid.GetRowLabelValue(1), "row2");
    EXPECT_EQ(grid.GetRowLabelValue(-1), "");

    // An edit in the grid is a text cell of the model and of the caller's rows.
    grid.SetValue(1, 0, wxString::FromUTF8("\xCE\xA7"));
    EXPECT_EQ((*rows)[1][0].text(), "\xCE\xA7");
    EXPECT_EQ(model->GetValue(1, 0)->text(), "\xCE\xA7");

    // Changes of the model show in the grid.
    model->updateTable(std::make_shared<Rows>(Rows{{std::string("x")}}), {"Only"});
    EXPECT_EQ(grid.GetNumberRows(), 1);
    EXPECT_EQ(grid.GetNumberCols(), 1);
    EXPECT_EQ(grid.GetColLabelValue(0), "Only");
    EXPECT_EQ(grid.model(), model);

    EXPECT_THROW(TableData(nullptr), std::invalid_argument);
}
