#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/record.h"
#include "hydraulics/checks.h"
#include "hydraulics/fittings.h"
#include "hydraulics/fluid.h"
#include "hydraulics/route.h"
#include "project/fluid_frame.h"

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

// What the "Fluid and Pipe" block states: the fluid frame's texts and what was computed from
// them. Values that could not be computed are printed as such, never left out.
struct ReportFluid {
    FluidTexts texts;                     // fluid, pressure, temperature, residual, material, eps
    std::optional<PropertyTriple> props;  // density, viscosity and roughness used
    std::string phase;                    // as the fluid-property library names it; may be empty
    std::string fittings_method = "Equivalent length by NPS";
};

// The rows of the "Fluid and Pipe" block, label and value, in the order they are printed.
std::vector<std::pair<std::string, std::string>> fluid_block_rows(const ReportFluid& fluid);

// The "Checks" table: segment ("1 (1 -> 2)" or "route"), code, message.
std::vector<std::vector<std::string>> check_rows(const std::vector<CheckWarning>& checks);

// The per-node table of a route that is a tree: node, path ΔP (Pa), pressure (bar), excess (bar).
std::vector<std::vector<std::string>> route_node_rows(const RouteAnalysis& route);

// "Source node 1, critical path 1 → 2 → 5 (to node 5): 1.234 bar (123.40 kPa) required at the
// source." or why the route is not analysed.
std::string route_summary_text(const RouteAnalysis& route);

// All rows of both segment tables, in order; a failure names the segment it came from.
struct SegmentTableTexts {
    std::vector<std::vector<std::string>> input, calculations;
};
SegmentTableTexts segment_table_texts(const FittingTables& tables, const Record& segments);

}  // namespace vantrel
