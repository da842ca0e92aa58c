/*
 * Finds unusable segments by running the real recomputation and table formatting on each one and
 * turning an exception into the reason, so that what counts as a problem is decided by those two
 * steps and not by rules kept here.
 */
#include "project/load_report.h"

#include "project/segment_table.h"

namespace vantrel {

std::string segment_name(size_t index, const Record& seg) {
    std::string name = "segment " + std::to_string(index + 1);
    // There are no members to look up here, so index 1 gives plain "segment 2".
    if (!seg.is_object()) return name;
    auto id = [&](const char* key) {
        const auto it = seg.find(key);
        return it == seg.end() ? std::string("?") : value_text(*it);
    };
    return name + " (" + id("i") + " -> " + id("j") + ")";
}

std::string segment_problem(const Record& seg, const NodeElevations& elevations,
                            const FittingTables& tables) {
    try {
        // The recomputation writes into its argument, so it runs on a copy and the stored segment
        // stays as it was loaded.
        Record copy = seg;
        _recalc_segment_inplace(copy, elevations, tables);
        // The cells are thrown away; what matters is whether making them throws.
        segment_row_cells(copy);
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

std::vector<std::string> load_report_lines(const Record& segments,
                                           const std::vector<std::string>& drawing_problems,
                                           const NodeElevations& elevations,
                                           const FittingTables& tables) {
    std::vector<std::string> lines;
    if (segments.is_array()) {
        for (size_t k = 0; k < segments.size(); ++k) {
            const std::string why = segment_problem(segments[k], elevations, tables);
            if (!why.empty()) lines.push_back(segment_name(k, segments[k]) + ": " + why);
        }
    }
    // The drawing items that cannot be drawn are named after the segments.
    lines.insert(lines.end(), drawing_problems.begin(), drawing_problems.end());
    return lines;
}

}  // namespace vantrel
