#pragma once

#include <string>
#include <vector>

#include "core/record.h"
#include "hydraulics/fittings.h"
#include "hydraulics/segment.h"

namespace vantrel {

// "segment 2 (3 -> 10)": the number counts from 1, the nodes as stored ("?" when absent).
std::string segment_name(size_t index, const Record& seg);

// Why a stored segment cannot be recomputed or shown in the table; empty when it can.
std::string segment_problem(const Record& seg, const NodeElevations& elevations,
                            const FittingTables& tables);

// The lines of the load's report, one for each record that is kept as it is but cannot be
// computed or drawn: "segment 2 (3 -> 10): missing field "z_i"", then the drawing's lines as
// its reader names them ("drawing item 7: ..."). Empty for a sound project.
std::vector<std::string> load_report_lines(const Record& segments,
                                           const std::vector<std::string>& drawing_problems,
                                           const NodeElevations& elevations,
                                           const FittingTables& tables);

}  // namespace vantrel
