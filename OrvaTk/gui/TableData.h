// The table behind a wxWidgets grid control: a wxGridTableBase over a
// TableModel, which it shares with the code that fills and writes the table.
#pragma once

#include "TableManager.h"

#include <wx/grid.h>

#include <memory>

namespace orva {

class TableData : public wxGridTableBase {
public:
    // Throws std::invalid_argument for a null model.
    explicit TableData(std::shared_ptr<TableModel> model);

    const std::shared_ptr<TableModel>& model() const { return model_; }

    int GetNumberRows() override;
    int GetNumberCols() override;
    // Display text of a cell (cellText); empty for positions outside the table.
    wxString GetValue(int row, int col) override;
    // Stores the text as a text cell, without range checks.
    void SetValue(int row, int col, const wxString& value) override;
    // The label, or empty text past the label list.
    wxString GetColLabelValue(int col) override;
    wxString GetRowLabelValue(int row) override;

private:
    std::shared_ptr<TableModel> model_;
};

}  // namespace orva
