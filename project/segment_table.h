#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/record.h"
#include "hydraulics/segment.h"

namespace vantrel {

struct SegmentColumn {
    const char* heading;  // also the column's identifier
    int width_px;
    bool centred;  // otherwise left-aligned
};

extern const std::array<SegmentColumn, 16> SEGMENT_COLUMNS;

// The columns between the nodes and the fittings: the key each shows and its decimals.
struct NumberColumn {
    const char* key;
    int decimals;
};
extern const std::array<NumberColumn, 13> SEGMENT_NUMBER_COLUMNS;

// A number cell's text.
std::string number_cell_text(double value, const NumberColumn& column);
// The same appended to `text`.
void append_number_cell(std::string& text, double value, const NumberColumn& column);

// The Fittings cell: the typed text, else the text rebuilt from the fitting records.
std::string fittings_cell_text(const Record& seg);

// What a segment's row shows, read from its record but not yet formatted: a table of thousands
// of rows formats only the rows it draws.
struct SegmentRowValues {
    std::string i, j;                  // the node ids' texts
    std::array<double, 13> numbers{};  // in the order of SEGMENT_NUMBER_COLUMNS
    std::string fittings;
};
// Fails when the record lacks a field a cell needs.
SegmentRowValues segment_row_values(const Record& seg);
// The sixteen cell texts of the row.
std::vector<std::string> segment_row_cells(const SegmentRowValues& row);
// The same appended to `text` one after the other, where each ends put in `ends`: the cells of
// thousands of rows without a string each.
void append_row_cells(const SegmentRowValues& row, std::string& text,
                      std::array<std::uint32_t, 16>& ends);

// The sixteen cell texts of a segment's row; fails when the record lacks a field a cell needs.
std::vector<std::string> segment_row_cells(const Record& seg);

// The totals of the rows, as segment_totals gives them for their records.
SegmentTotals segment_row_totals(const std::vector<SegmentRowValues>& rows, double P_res_bar);

// The seven texts of the totals row, left to right.
std::array<std::string, 7> totals_row_texts(const SegmentTotals& totals);

}  // namespace vantrel
