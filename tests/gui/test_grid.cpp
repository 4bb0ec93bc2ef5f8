// The grid view of a table model under Xvfb: row shading as drawn, the grid
// following a table that grows and shrinks, and the copy of every kind of
// selection made with real clicks, read back from the X clipboard as another
// program reads it.
#include "WxTestEnv.h"

#include "MainWindowFixture.h"  // saveWindowShot
#include "TableData.h"
#include "TestMode.h"
#include "XClipboard.h"
#include "orvaLogging.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/frame.h>
#include <wx/uiaction.h>

namespace {

using namespace orva;
using tq60test::settle;
using tq60test::yieldUntil;

// Both strings hold bytes above ASCII, so the copied text is checked beyond plain ASCII.
const std::string kTau = "Tau [\xCE\xA4]";
const std::string kZurich = "Z\xC3\xBCrich";

// Records the table messages it sends to the grid.
class WatchedTable : public TableData {
public:
    using TableData::TableData;
    // One recorded message: its id and its two integer parameters, compared field by field.
    struct Sent {
        int id, first, second;
        bool operator==(const Sent& o) const { return id == o.id && first == o.first && second == o.second; }
    };
    std::vector<Sent> sent;

protected:
    // Records each message before passing it on, so the grid still acts on every one.
    void sendTableMessage(wxGrid& grid, wxGridTableMessage& m) override {
        sent.push_back({m.GetId(), m.GetCommandInt(), m.GetCommandInt2()});
        TableData::sendTableMessage(grid, m);
    }
};

class TestFrame : public wxFrame, public TestMode {
public:
    // Test mode makes a box from gridToClipboard land in recordedBoxes.
    TestFrame() : wxFrame(nullptr, wxID_ANY, "Grid", wxPoint(40, 40), wxSize(500, 260)) { testing = true; }
};

// The cells at row 1, column 2 and row 2, column 0 are the non-ASCII ones.
Rows threeRows() {
    return {{std::string("a1"), std::string("b1"), std::string("c1")},
            {std::string("a2"), std::string("b2"), kZurich},
            {kTau, std::string("b3"), std::string("c3")}};
}

class Grid : public ::testing::Test {
protected:
    // rows is shared with the model, so tests can change the data behind the grid. SetTable with
    // true gives the grid ownership of the table, which goes with the frame in TearDown.
    void SetUp() override {
        rows = std::make_shared<Rows>(threeRows());
        model = std::make_shared<TableModel>(rows, std::vector<std::string>{}, std::vector<std::string>{"A", "B", "C"});
        table = new WatchedTable(model);
        frame = new TestFrame;
        grid = new wxGrid(frame, wxID_ANY);
        grid->SetTable(table, true);
        grid->EnableEditing(false);
        frame->Show();
        // Waits for the window on the X server, then settles, so clicks and screenshots meet a
        // drawn grid.
        ASSERT_TRUE(yieldUntil([this] { return frame->IsShownOnScreen(); }));
        settle(0.3);
    }
    void TearDown() override { tq60test::destroyNow(frame); }

    // Real clicks, through the X server, with a modifier key held when given.
    void clickAt(wxWindow* w, wxPoint clientPoint, int modifier = 0) {
        wxUIActionSimulator ui;
        ui.MouseMove(w->ClientToScreen(clientPoint));
        settle(0.05);
        // The modifier is held only around the click and released straight after.
        if (modifier) ui.KeyDown(modifier);
        ui.MouseClick();
        if (modifier) ui.KeyUp(modifier);
        settle(0.1);
    }
    void clickCell(int row, int col, int modifier = 0) {
        // CellToRect gives unscrolled coordinates; CalcScrolledPosition turns them into the grid
        // window's client position before the cell's centre is taken.
        const wxRect r = grid->CellToRect(row, col);
        clickAt(grid->GetGridWindow(), grid->CalcScrolledPosition(r.GetPosition()) + wxPoint(r.width / 2, r.height / 2),
                modifier);
    }
    void clickColLabel(int col, int modifier = 0) {
        const wxRect r = grid->CellToRect(0, col);
        // The x position comes from column col of row 0, and the y position is half the label
        // height.
        clickAt(grid->GetGridColLabelWindow(), wxPoint(r.x + r.width / 2, grid->GetColLabelSize() / 2), modifier);
    }
    void clickRowLabel(int row, int modifier = 0) {
        const wxRect r = grid->CellToRect(row, 0);
        clickAt(grid->GetGridRowLabelWindow(), wxPoint(grid->GetRowLabelSize() / 2, r.y + r.height / 2), modifier);
    }

    // Copies as the user's Copy command does and reads the X clipboard back.
    std::optional<std::string> copied() {
        // Cleared first, so text left by an earlier case cannot pass as this copy.
        wxTheClipboard->Clear();
        gridToClipboard(grid);
        return tq60test::readClipboard();
    }

    std::shared_ptr<Rows> rows;
    std::shared_ptr<TableModel> model;
    WatchedTable* table = nullptr;
    TestFrame* frame = nullptr;
    wxGrid* grid = nullptr;
    LogCapture log;
};

TEST_F(Grid, RowsAreShadedGreyAndWhiteAsDrawn) {
    // The cursor goes to column 2, away from the column-1 cells sampled below.
    grid->SetGridCursor(2, 2);
    grid->Refresh();
    settle(0.3);
    wxWindow* cells = grid->GetGridWindow();
    ASSERT_TRUE(tq60test::saveWindowShot(cells, "grid_rows.png"));
    const wxImage shot("grid_rows.png", wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(shot.IsOk());
    auto colourAt = [&](int row) {
        const wxRect r = grid->CellToRect(row, 1);
        // Four pixels in from the cell's right edge, at mid height, where no text is drawn.
        const int x = r.GetRight() - 4, y = r.y + r.height / 2;  // beside the text
        return std::to_string(shot.GetRed(x, y)) + "," + std::to_string(shot.GetGreen(x, y)) + "," +
               std::to_string(shot.GetBlue(x, y));
    };
    // Rows 0 and 2 are shaded 224 grey, and row 1 is white.
    EXPECT_EQ(colourAt(0), "224,224,224");
    EXPECT_EQ(colourAt(1), "255,255,255");
    EXPECT_EQ(colourAt(2), "224,224,224");
}

TEST_F(Grid, ResetViewFollowsTheTable) {
    using Sent = WatchedTable::Sent;
    const int unused = -1;   // a parameter the message does not carry
    table->ResetView(grid);  // the table's own shape: nothing is sent
    EXPECT_TRUE(table->sent.empty());

    rows->push_back({std::string("a4"), std::string("b4"), std::string("c4")});
    rows->push_back({std::string("a5"), std::string("b5"), std::string("c5")});
    table->ResetView(grid);
    // Two rows grew, so ROWS_APPENDED carries the count 2, followed by a request to refetch
    // values.
    EXPECT_EQ(table->sent, (std::vector<Sent>{{wxGRIDTABLE_NOTIFY_ROWS_APPENDED, 2, unused},
                                              {wxGRIDTABLE_REQUEST_VIEW_GET_VALUES, unused, unused}}));
    EXPECT_EQ(grid->GetNumberRows(), 5);
    EXPECT_EQ(grid->GetCellValue(4, 2), "c5");

    table->sent.clear();
    rows->resize(3);
    table->ResetView(grid);
    // From 5 rows down to 3: the message carries position 3 and count 2.
    EXPECT_EQ(table->sent, (std::vector<Sent>{{wxGRIDTABLE_NOTIFY_ROWS_DELETED, 3, 2},
                                              {wxGRIDTABLE_REQUEST_VIEW_GET_VALUES, unused, unused}}));
    EXPECT_EQ(grid->GetNumberRows(), 3);

    // A changed value of an unchanged shape is fetched by UpdateValues.
    table->sent.clear();
    rows->set(0, 0, Cell("new"));
    table->ResetView(grid);
    // The shape is unchanged, so ResetView sends nothing; only UpdateValues makes the grid
    // refetch.
    EXPECT_TRUE(table->sent.empty());
    table->UpdateValues(grid);
    EXPECT_EQ(table->sent, (std::vector<Sent>{{wxGRIDTABLE_REQUEST_VIEW_GET_VALUES, unused, unused}}));
    EXPECT_EQ(grid->GetCellValue(0, 0), "new");

    // Columns too: a fourth column, then two.
    table->sent.clear();
    model->updateTable(
        std::make_shared<Rows>(Rows{{std::string("w"), std::string("x"), std::string("y"), std::string("z")}}),
        {"A", "B", "C", "D"});
    table->ResetView(grid);
    // The new table is 1 row by 4 columns: 2 rows are deleted from position 1, then 1 column is
    // appended.
    EXPECT_EQ(table->sent, (std::vector<Sent>{{wxGRIDTABLE_NOTIFY_ROWS_DELETED, 1, 2},
                                              {wxGRIDTABLE_NOTIFY_COLS_APPENDED, 1, unused},
                                              {wxGRIDTABLE_REQUEST_VIEW_GET_VALUES, unused, unused}}));
    EXPECT_EQ(grid->GetNumberCols(), 4);
    EXPECT_EQ(grid->GetColLabelValue(3), "D");
}

TEST_F(Grid, EachKindOfSelectionIsCopiedAsUnicodeText) {
    struct Case {
        const char* what;
        std::function<void()> select;
        std::string text;
    };
    // Shift extends a block from the cursor, and Control adds to the selection. Whole columns and
    // rows copy in table order, even though C and row 2 were clicked first.
    const std::vector<Case> cases{
        {"a block of 2 rows by 3 columns",
         [&] {
             clickCell(0, 0);
             clickCell(1, 2, WXK_SHIFT);
         },
         "a1\tb1\tc1\na2\tb2\t" + kZurich},
        {"cells selected one by one",
         [&] {
             clickCell(1, 2, WXK_CONTROL);
             clickCell(2, 0, WXK_CONTROL);
         },
         kZurich + "\n" + kTau},
        {"whole columns",
         [&] {
             clickColLabel(2);
             clickColLabel(0, WXK_CONTROL);
         },
         "a1\tc1\na2\t" + kZurich + "\n" + kTau + "\tc3"},
        {"whole rows",
         [&] {
             clickRowLabel(2);
             clickRowLabel(0, WXK_CONTROL);
         },
         "a1\tb1\tc1\n" + kTau + "\tb3\tc3"},
        {"no selection, the cursor on the first cell", [&] { clickCell(0, 0); }, "a1"},
        {"no selection, the cursor elsewhere", [&] { clickCell(1, 2); }, kZurich},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        grid->ClearSelection();
        settle(0.6);  // no double click with the last case's click
        c.select();
        // Cleared after selecting, so only the copy's own log line is searched.
        log.clear();
        EXPECT_EQ(copied(), c.text);
        EXPECT_TRUE(log.contains("copy to clipboard: " + c.text));
    }
    // No case raised a box: every selection, even a lone cursor, had something to copy.
    EXPECT_TRUE(frame->recordedBoxes.empty());
}

TEST_F(Grid, NothingToCopyInAnEmptyGrid) {
    // With no rows there is no cell to copy, so the copy is refused with a box and nothing is
    // logged.
    rows->clear();
    table->ResetView(grid);
    ASSERT_EQ(grid->GetNumberRows(), 0);
    gridToClipboard(grid);
    ASSERT_EQ(frame->recordedBoxes.size(), 1u);
    EXPECT_EQ(frame->recordedBoxes[0].title, "Copy");
    EXPECT_EQ(frame->recordedBoxes[0].message, "Nothing is selected to copy. Select the cells to copy first.");
    EXPECT_FALSE(log.contains("copy to clipboard:"));
}

}  // namespace
