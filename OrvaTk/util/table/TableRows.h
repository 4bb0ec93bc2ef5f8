// The rows of a TableModel, kept compactly: each row's cells are encoded one
// after the other in a few large blocks, and become Cells only when they are
// asked for. A row of 23 short cells takes about 120 bytes instead of the
// 400 of separate Cells in a vector of its own, so a million records take
// little more than the size of their record lines.
#pragma once

#include "TableCell.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace orva {

// One row's cells, as they are built and handed to Rows.
using Row = std::vector<Cell>;

// A stored row, valid until the Rows it comes from changes or goes. Its
// cells are made on demand: reading them one after the other with the
// iterator is cheaper than by position.
class RowRef {
public:
    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Cell;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Cell;

        Cell operator*() const;
        iterator& operator++();
        iterator operator++(int) {
            iterator was = *this;
            ++*this;
            return was;
        }
        bool operator==(const iterator& o) const { return index_ == o.index_; }
        bool operator!=(const iterator& o) const { return index_ != o.index_; }

    private:
        friend class RowRef;
        iterator(const unsigned char* at, std::size_t index) : at_(at), index_(index) {}
        const unsigned char* at_;
        std::size_t index_;
    };

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // The cell at `col`; an empty cell past the end.
    Cell operator[](std::size_t col) const;
    iterator begin() const { return iterator(cells_, 0); }
    iterator end() const { return iterator(nullptr, size_); }
    // Every cell, or the first `count` of them.
    Row cells(std::size_t count = SIZE_MAX) const;

private:
    friend class Rows;
    RowRef(const unsigned char* cells, std::size_t size) : cells_(cells), size_(size) {}
    const unsigned char* cells_;
    std::size_t size_;
};

class Rows {
public:
    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = RowRef;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = RowRef;

        RowRef operator*() const { return (*rows_)[index_]; }
        iterator& operator++() {
            ++index_;
            return *this;
        }
        bool operator==(const iterator& o) const { return index_ == o.index_; }
        bool operator!=(const iterator& o) const { return index_ != o.index_; }

    private:
        friend class Rows;
        iterator(const Rows* rows, std::size_t index) : rows_(rows), index_(index) {}
        const Rows* rows_;
        std::size_t index_;
    };

    Rows() = default;
    Rows(std::initializer_list<Row> rows);
    Rows(std::size_t count, const Row& row);

    std::size_t size() const { return where_.size(); }
    bool empty() const { return where_.empty(); }
    // Row `i`, which must be below size().
    RowRef operator[](std::size_t i) const;
    RowRef front() const { return (*this)[0]; }
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, size()); }

    void push_back(const Row& row);
    // Room for `rows` rows' places (their cells take blocks as they come).
    void reserve(std::size_t rows) { where_.reserve(rows); }
    void shrink_to_fit();
    // The first `rows` rows, and empty rows after them up to `rows`.
    void resize(std::size_t rows);
    void clear();
    // Replaces cell `col` of row `row`; a shorter row grows with empty
    // cells to hold it. Throws std::out_of_range for a row past the end.
    void set(std::size_t row, std::size_t col, const Cell& cell);

private:
    struct Where {
        std::uint32_t block;
        std::uint32_t offset;
    };
    std::vector<std::vector<unsigned char>> blocks_;
    std::vector<Where> where_;
};

}  // namespace orva
