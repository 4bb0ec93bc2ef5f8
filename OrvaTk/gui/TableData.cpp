#include "TableData.h"

#include <stdexcept>

namespace orva {
namespace {
wxString labelAt(const std::vector<std::string>& labels, int i) {
    return i >= 0 && i < int(labels.size()) ? wxString::FromUTF8(labels[i]) : wxString();
}
}  // namespace

TableData::TableData(std::shared_ptr<TableModel> model) : model_(std::move(model)) {
    if (!model_) throw std::invalid_argument("TableData needs a table model");
}

int TableData::GetNumberRows() { return model_->GetNumberRows(); }
int TableData::GetNumberCols() { return model_->GetNumberCols(); }

wxString TableData::GetValue(int row, int col) {
    auto cell = model_->GetValue(row, col);
    return cell ? wxString::FromUTF8(cellText(*cell)) : wxString();
}

void TableData::SetValue(int row, int col, const wxString& value) {
    model_->SetValue(row, col, Cell(std::string(value.utf8_str())));
}

wxString TableData::GetColLabelValue(int col) { return labelAt(model_->colLabels, col); }
wxString TableData::GetRowLabelValue(int row) { return labelAt(model_->rowLabels, row); }

}  // namespace orva
