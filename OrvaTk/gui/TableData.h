// The table behind a wxWidgets grid control: a wxGridTableBase over a
// TableModel, which it shares with the code that fills and writes the table;
// and the copy of a grid's selection to the clipboard.
#pragma once

#include "TableModel.h"

#include <wx/grid.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace orva {

class TableData : public wxGridTableBase {
public:
    // Throws std::invalid_argument for a null model.
    explicit TableData(std::shared_ptr<TableModel> model);
    ~TableData() override;

    const std::shared_ptr<TableModel>& model() const { return model_; }

    int GetNumberRows() override;
    int GetNumberCols() override;
    // Only a position outside the table is empty; a cell holding "" is not.
    bool IsEmptyCell(int row, int col) override;
    // The cell as the text writers write it (a date-time in its column's
    // number format); empty for positions outside the table.
    wxString GetValue(int row, int col) override;
    // Stores the text as a text cell, without range checks.
    void SetValue(int row, int col, const wxString& value) override;
    // Empty past the last column. A column of the table without a label (the
    // label list is shorter) is "Missing", logged once per column with a line
    // beginning "error::"; an empty label list gives no labels.
    wxString GetColLabelValue(int col) override;
    // Empty past the last row and for a table without row labels; "Missing"
    // for a row beyond the label list.
    wxString GetRowLabelValue(int row) override;
    // The even-row (grey 224, 224, 224) or odd-row (white) attribute, shared
    // by all cells (a "float" column's right-aligned, as numbers are read):
    // each call hands out one more reference.
    wxGridCellAttr* GetAttr(int row, int col, wxGridCellAttr::wxAttrKind kind) override;

    // Brings the grid in line with the table after rows or columns were added
    // or removed; nothing for a grid of the table's shape (UpdateValues then).
    void ResetView(wxGrid* grid);
    // Makes the grid fetch every shown value again.
    void UpdateValues(wxGrid* grid);

protected:
    // Hands a table message to the grid (tests watch the messages here).
    virtual void sendTableMessage(wxGrid& grid, wxGridTableMessage& message);

private:
    std::shared_ptr<TableModel> model_;
    wxGridCellAttr* evenAttr_;
    wxGridCellAttr* oddAttr_;
    wxGridCellAttr* evenRightAttr_;
    wxGridCellAttr* oddRightAttr_;
    std::map<std::string, std::string> datePatterns_;  // number format -> strftime pattern
    std::set<int> missingLogged_;
};

// The text of a grid's selection, UTF-8 kept as it is:
// - single cells (each selected alone): their values, one a line, in the
//   order they were selected;
// - whole columns: every row's values of those columns, tab-separated;
// - whole rows: each row's values, tab-separated;
// - any other selection: its first block, a line per row, tab-separated;
// - no selection: the value of the cell under the grid cursor.
// Lines are joined by line feeds, without one after the last. Nothing when
// nothing is selected and the cursor is on no cell.
std::optional<wxString> selectionText(wxGrid& grid);

// Copies selectionText to the clipboard as Unicode text, logged after "copy
// to clipboard:"; with nothing to copy, the information box "Copy" says
// "Nothing is selected to copy. Select the cells to copy first."
void gridToClipboard(wxGrid* grid);

}  // namespace orva
