/*
 * Feeds a wxGrid from a shared TableModel and copies a grid's selection to the clipboard.
 * TableData reads the model on every query from the grid, so the grid shows the model's current
 * contents. After the model changes shape, ResetView sends the grid the row and column messages
 * that make its size match, then has it fetch its values again. The four reference-counted cell
 * attributes are made once in the constructor, handed to every cell and released in the
 * destructor. selectionText reads back the values the grid displays, and gridToClipboard puts that
 * text on the clipboard.
 */
#include "TableData.h"

#include "SimpleMessage.h"
#include "orvaLogging.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include <stdexcept>
#include <vector>

namespace orva {

TableData::TableData(std::shared_ptr<TableModel> model)
    : model_(std::move(model)), evenAttr_(new wxGridCellAttr), oddAttr_(new wxGridCellAttr) {
    // A constructor that throws runs no destructor, so the two attributes already made are
    // released here before the throw; the right-aligned ones do not exist yet.
    if (!model_) {
        evenAttr_->DecRef();
        oddAttr_->DecRef();
        throw std::invalid_argument("TableData needs a table model");
    }
    evenAttr_->SetBackgroundColour(wxColour(224, 224, 224));
    oddAttr_->SetBackgroundColour(*wxWHITE);
    // The right-aligned attributes are clones, so they must be made after the colours are set to
    // keep the grey or white background.
    evenRightAttr_ = evenAttr_->Clone();
    oddRightAttr_ = oddAttr_->Clone();
    evenRightAttr_->SetAlignment(wxALIGN_RIGHT, wxALIGN_CENTRE);
    oddRightAttr_->SetAlignment(wxALIGN_RIGHT, wxALIGN_CENTRE);
}

TableData::~TableData() {
    evenAttr_->DecRef();
    oddAttr_->DecRef();
    evenRightAttr_->DecRef();
    oddRightAttr_->DecRef();
}

int TableData::GetNumberRows() { return model_->GetNumberRows(); }
int TableData::GetNumberCols() { return model_->GetNumberCols(); }

bool TableData::IsEmptyCell(int row, int col) {
    return row < 0 || col < 0 || row >= GetNumberRows() || col >= GetNumberCols();
}

wxString TableData::GetValue(int row, int col) {
    auto cell = model_->GetValue(row, col);
    if (!cell) return wxString();
    if (cell->isText()) {
        const std::string_view text = cell->text();
        return wxString::FromUTF8(text.data(), text.size());
    }
    // As the text writers do: a date-time through its column's number format.
    const auto style = cell->isDateTime() ? model_->cellStyles.find(col) : model_->cellStyles.end();
    if (style == model_->cellStyles.end()) return wxString::FromUTF8(cellText(*cell));
    // Each distinct number format is turned into a strftime pattern once and kept in
    // datePatterns_, since the grid asks for values at every repaint.
    auto pattern = datePatterns_.find(style->second.numFormat);
    if (pattern == datePatterns_.end())
        pattern = datePatterns_.emplace(style->second.numFormat, excelToStrftime(style->second.numFormat)).first;
    return wxString::FromUTF8(formatPosix(cell->dateTime(), pattern->second));
}

void TableData::SetValue(int row, int col, const wxString& value) {
    // The model receives a text cell even where the column held numbers or date-times.
    model_->SetValue(row, col, Cell(std::string(value.utf8_str())));
}

wxString TableData::GetColLabelValue(int col) {
    const auto& labels = model_->colLabels;
    // Example: with 3 labels and 5 columns, columns 0 to 2 show their labels, 3 and 4 show
    // "Missing" and are each logged once, and -1 or 5 give an empty label.
    if (col < 0 || col >= GetNumberCols() || labels.empty()) return wxString();
    if (col < static_cast<int>(labels.size())) return wxString::FromUTF8(labels[col]);
    // The grid asks at every repaint: one line per column is enough.
    if (missingLogged_.insert(col).second)
        logLine(strprintf("error:: column %d of table \"%s\" has no label (%zu labels for %d columns)", col,
                          model_->title.c_str(), labels.size(), GetNumberCols()));
    return "Missing";
}

wxString TableData::GetRowLabelValue(int row) {
    // A label from rowLabel wins; without one, a row outside the table or a table without row
    // labels gives an empty label and any other row "Missing".
    if (const std::optional<std::string> label = model_->rowLabel(row)) return wxString::FromUTF8(*label);
    if (row < 0 || row >= GetNumberRows() || model_->rowLabels.empty()) return wxString();
    return "Missing";
}

wxGridCellAttr* TableData::GetAttr(int row, int col, wxGridCellAttr::wxAttrKind /*kind*/) {
    const auto type = model_->cellTypes.find(col);
    // A column is right-aligned only when its type is exactly "float"; a column without an entry
    // in cellTypes keeps the grid's default alignment.
    const bool right = type != model_->cellTypes.end() && type->second == "float";
    // Row 0 is grey and row 1 white; the column only picks the aligned or plain variant.
    wxGridCellAttr* attr = row % 2 == 0 ? (right ? evenRightAttr_ : evenAttr_) : (right ? oddRightAttr_ : oddAttr_);
    attr->IncRef();  // the grid releases it after use
    return attr;
}

void TableData::sendTableMessage(wxGrid& grid, wxGridTableMessage& message) { grid.ProcessTableMessage(message); }

void TableData::ResetView(wxGrid* grid) {
    const int rows = GetNumberRows(), cols = GetNumberCols();
    if (grid->GetNumberRows() == rows && grid->GetNumberCols() == cols) return;
    // Batching keeps the grid from repainting between the row and column messages.
    grid->BeginBatch();
    struct Change {
        int current, wanted, deleted, appended;
    };
    // Shrinking deletes the surplus from position `wanted` on, growing appends the difference: a
    // grid with 10 rows over a table of 7 gets ROWS_DELETED at position 7 for 3 rows.
    for (const Change& c :
         {Change{grid->GetNumberRows(), rows, wxGRIDTABLE_NOTIFY_ROWS_DELETED, wxGRIDTABLE_NOTIFY_ROWS_APPENDED},
          Change{grid->GetNumberCols(), cols, wxGRIDTABLE_NOTIFY_COLS_DELETED, wxGRIDTABLE_NOTIFY_COLS_APPENDED}}) {
        if (c.wanted < c.current) {
            wxGridTableMessage msg(this, c.deleted, c.wanted, c.current - c.wanted);
            sendTableMessage(*grid, msg);
        } else if (c.wanted > c.current) {
            wxGridTableMessage msg(this, c.appended, c.wanted - c.current);
            sendTableMessage(*grid, msg);
        }
    }
    // The refetch inside the batch makes the cells that stayed show the model's current values.
    UpdateValues(grid);
    grid->EndBatch();
    // A resize by one pixel and back makes the grid lay out its scroll bars again.
    const wxSize size = grid->GetSize();
    grid->SetSize(size.x + 1, size.y);
    grid->SetSize(size);
    grid->ForceRefresh();
}

void TableData::UpdateValues(wxGrid* grid) {
    wxGridTableMessage msg(this, wxGRIDTABLE_REQUEST_VIEW_GET_VALUES);
    sendTableMessage(*grid, msg);
}

// ------------------------------------------------------------- clipboard

std::optional<wxString> selectionText(wxGrid& grid) {
    const int rows = grid.GetNumberRows(), cols = grid.GetNumberCols();
    std::vector<wxGridBlockCoords> blocks;
    for (const wxGridBlockCoords& b : grid.GetSelectedBlocks()) blocks.push_back(b);
    auto join = [](const std::vector<wxString>& parts, const wxString& sep) {
        wxString out;
        for (size_t i = 0; i < parts.size(); ++i) out << (i ? sep : wxString()) << parts[i];
        return out;
    };
    auto rowText = [&](int r, const std::vector<int>& columns) {
        std::vector<wxString> values;
        for (int c : columns) values.push_back(grid.GetCellValue(r, c));
        return join(values, "\t");
    };
    auto range = [](int first, int last) {
        std::vector<int> v;
        for (int i = first; i <= last; ++i) v.push_back(i);
        return v;
    };

    // Without a selection the cursor cell is used; a cursor outside the table means nothing to
    // copy, which makes gridToClipboard show its box.
    if (blocks.empty()) {
        const int r = grid.GetGridCursorRow(), c = grid.GetGridCursorCol();
        if (r < 0 || c < 0 || r >= rows || c >= cols) return std::nullopt;
        return grid.GetCellValue(r, c);
    }
    auto all = [&](auto test) {
        for (const auto& b : blocks) {
            if (!test(b)) return false;
        }
        return true;
    };
    // A block reaching outside the table gives empty text rather than nothing, so gridToClipboard
    // copies an empty string instead of showing its box.
    if (!all([&](const wxGridBlockCoords& b) {
            return b.GetTopRow() >= 0 && b.GetLeftCol() >= 0 && b.GetBottomRow() < rows && b.GetRightCol() < cols;
        })) {
        logLine("Error!  Something is selected, but we can't determine what!");
        return wxString();
    }
    std::vector<wxString> lines;
    // The grid keeps every selection as blocks: a cell selected alone is a
    // block of one cell, a whole row or column a block across the grid.
    if (all([](const wxGridBlockCoords& b) {
            return b.GetTopRow() == b.GetBottomRow() && b.GetLeftCol() == b.GetRightCol();
        })) {
        for (const auto& b : blocks) lines.push_back(grid.GetCellValue(b.GetTopRow(), b.GetLeftCol()));
    } else if (all([&](const wxGridBlockCoords& b) { return b.GetTopRow() == 0 && b.GetBottomRow() == rows - 1; })) {
        const wxArrayInt selected = grid.GetSelectedCols();
        const std::vector<int> columns(selected.begin(), selected.end());
        for (int r = 0; r < rows; ++r) lines.push_back(rowText(r, columns));
    } else if (all([&](const wxGridBlockCoords& b) { return b.GetLeftCol() == 0 && b.GetRightCol() == cols - 1; })) {
        for (int r : grid.GetSelectedRows()) lines.push_back(rowText(r, range(0, cols - 1)));
    } else {
        // For a mixed selection only the first block is copied.
        const wxGridBlockCoords& b = blocks.front();
        for (int r = b.GetTopRow(); r <= b.GetBottomRow(); ++r)
            lines.push_back(rowText(r, range(b.GetLeftCol(), b.GetRightCol())));
    }
    return join(lines, "\n");
}

void gridToClipboard(wxGrid* grid) {
    const std::optional<wxString> text = selectionText(*grid);
    if (!text) {
        showinfo("Copy", "Nothing is selected to copy. Select the cells to copy first.", wxGetTopLevelParent(grid));
        return;
    }
    // The text is logged before the clipboard is opened; a failed open is only logged, with no
    // box.
    logLine("copy to clipboard: " + std::string(text->utf8_str()));
    if (!wxTheClipboard->Open()) {
        logLine("error:: the clipboard could not be opened");
        return;
    }
    // The clipboard takes ownership of the data object, so it is not deleted here.
    wxTheClipboard->SetData(new wxTextDataObject(*text));
    wxTheClipboard->Close();
    // Keeps the text available after the program ends (where the desktop can).
    wxTheClipboard->Flush();
}

}  // namespace orva
