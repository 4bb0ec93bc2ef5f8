// The grid adapter over a table model: what a grid control reads and writes.
#include "TableData.h"
#include "WxAssertFails.h"

#include "orvaLogging.h"

#include <gtest/gtest.h>

using namespace orva;

TEST(TableData, GridReadsAndEditsTheSharedModel) {
    auto rows =
        std::make_shared<Rows>(Rows{{std::string("a"), 1.5}, {std::string("b"), OrvaDateTime{2012, 3, 5, 15, 4, 5}}});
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

TEST(TableData, EmptyCellsLabelsAndShadedRows) {
    auto rows = std::make_shared<Rows>(Rows{{std::string("a"), std::string(""), std::string("c")},
                                            {std::string("d"), std::string("e"), std::string("f")},
                                            {std::string("g"), std::string("h"), std::string("i")}});
    auto model = std::make_shared<TableModel>(rows, std::vector<std::string>{"first", "second"},
                                              std::vector<std::string>{"A", "B"}, "Readings");
    TableData grid(model);

    // Only positions outside the table are empty; a cell holding "" is not.
    EXPECT_FALSE(grid.IsEmptyCell(0, 1));
    for (auto [r, c] : {std::pair{3, 0}, {0, 3}, {-1, 0}, {0, -1}})
        EXPECT_TRUE(grid.IsEmptyCell(r, c)) << r << "," << c;

    // Labels past the label lists are "Missing"; a missing column label is
    // logged once with a line beginning "error::".
    LogCapture log;
    EXPECT_EQ(grid.GetColLabelValue(1), "B");
    EXPECT_EQ(grid.GetColLabelValue(2), "Missing");
    EXPECT_EQ(grid.GetColLabelValue(2), "Missing");
    EXPECT_EQ(grid.GetColLabelValue(3), "");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].rfind("error::", 0), 0u) << log.lines()[0];
    EXPECT_EQ(grid.GetRowLabelValue(1), "second");
    EXPECT_EQ(grid.GetRowLabelValue(2), "Missing");
    EXPECT_EQ(grid.GetRowLabelValue(3), "");
    model->colLabels.clear();
    model->rowLabels.clear();
    EXPECT_EQ(grid.GetColLabelValue(0), "");
    EXPECT_EQ(grid.GetRowLabelValue(0), "");

    // Two shared attributes, grey for rows 0, 2, ... and white for 1, 3, ...;
    // each call is one more reference, which the grid gives back.
    wxGridCellAttr* first = grid.GetAttr(0, 0, wxGridCellAttr::Any);
    wxGridCellAttr* third = grid.GetAttr(2, 1, wxGridCellAttr::Cell);
    wxGridCellAttr* second = grid.GetAttr(1, 2, wxGridCellAttr::Row);
    EXPECT_EQ(first, third);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->GetBackgroundColour(), wxColour(224, 224, 224));
    EXPECT_EQ(second->GetBackgroundColour(), *wxWHITE);
    EXPECT_EQ(first->GetRefCount(), 3);  // the table's own and two handed out
    EXPECT_EQ(second->GetRefCount(), 2);
    for (wxGridCellAttr* a : {first, third, second}) a->DecRef();
    EXPECT_EQ(first->GetRefCount(), 1);
}

TEST(TableData, DatesShowInTheirColumnsFormatAsInTheFiles) {
    const OrvaDateTime t{2012, 3, 5, 15, 4, 5};
    auto rows = std::make_shared<Rows>(Rows{{t, t, t, std::string("4.30"), 0.5}});
    auto model = std::make_shared<TableModel>(rows);
    model->setCellStyle(0, "date", 190, "d mmm yyyy h:mm:ss AM/PM");
    model->setCellStyle(1, "date", 190, "d mmm yyyy h:mm:ss");
    model->setCellStyle(3, "float", 71, "0.0");
    TableData grid(model);
    EXPECT_EQ(grid.GetValue(0, 0), "05 Mar 2012 03:04:05 PM");
    EXPECT_EQ(grid.GetValue(0, 1), "05 Mar 2012 15:04:05");
    EXPECT_EQ(grid.GetValue(0, 2), "2012-03-05 15:04:05");  // no style
    EXPECT_EQ(grid.GetValue(0, 3), "4.30");                 // measured values as downloaded
    EXPECT_EQ(grid.GetValue(0, 4), "0.5");
}
