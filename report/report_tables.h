#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hydraulics/fittings.h"
#include "core/record.h"

namespace vantrel {

struct ReportColumn {
    const char* heading;
    double width_pt;
};

extern const std::array<ReportColumn, 9> INPUT_COLUMNS;
extern const std::array<ReportColumn, 11> CALCULATION_COLUMNS;

// The cell texts of one segment's row, from the record as held (nothing recomputed); absent
// fields count as 0.0. Fail when a field holds something that is not a number.
std::vector<std::string> input_row_cells(const FittingTables& tables, const Record& seg);
std::vector<std::string> calculation_row_cells(const Record& seg);

// The nine rows of the summary, header first: sums over the records plus the residual pressure
// read from the entry's text (empty or not a number: 0.0).
std::vector<std::pair<std::string, std::string>> summary_rows(const Record& segments,
                                                              std::string_view residual_text);

// All rows of both segment tables, in order; a failure names the segment it came from.
struct SegmentTableTexts {
    std::vector<std::vector<std::string>> input, calculations;
};
SegmentTableTexts segment_table_texts(const FittingTables& tables, const Record& segments);

}  // namespace vantrel
