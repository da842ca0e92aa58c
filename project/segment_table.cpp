#include "project/segment_table.h"

#include <fmt/format.h>

#include "core/error.h"
#include "hydraulics/fittings.h"

namespace vantrel {

const std::array<SegmentColumn, 16> SEGMENT_COLUMNS = {{
    {"i", 50, true},
    {"j", 50, true},
    {"z_i(m)", 50, true},
    {"z_j(m)", 50, true},
    {"Δh(m)", 50, true},
    {"L(m)", 50, true},
    {"D(mm)", 50, true},
    {"Q(L/s)", 55, true},
    {"v(m/s)", 55, true},
    {"h_f(m)", 60, true},
    {"h_static(m)", 70, true},
    {"h_total(m)", 70, true},
    {"ΔP_fric(Pa)", 90, true},
    {"ΔP_static(Pa)", 95, true},
    {"ΔP_total(Pa)", 95, true},
    {"Fittings", 140, false},
}};

const std::array<NumberColumn, 13> SEGMENT_NUMBER_COLUMNS = {{
    {"z_i", 3},
    {"z_j", 3},
    {"dh", 3},
    {"L", 3},
    {"Dmm", 1},
    {"QLs", 2},
    {"v", 3},
    {"h_f", 3},
    {"h_static", 3},
    {"h_total", 3},
    {"DP_fric", 1},
    {"DP_static", 1},
    {"DP_total", 1},
}};

std::string number_cell_text(double value, const NumberColumn& column) {
    return fmt::format("{:.{}f}", value, column.decimals);
}

std::string fittings_cell_text(const Record& seg) {
    const std::string typed = text_field(seg, "fit_short_raw");
    if (!typed.empty()) return typed;
    const auto it = seg.find("manual_fittings");
    return _rebuild_short_from_records(it == seg.end() ? Record() : *it);
}

std::vector<std::string> segment_row_cells(const Record& seg) {
    FieldCursor fields(seg);
    auto id = [&](const char* key) {
        const Record* value = fields.find(key);
        if (!value) throw Error("missing field \"" + std::string(key) + "\"");
        return value_text(*value);
    };
    std::vector<std::string> cells;
    cells.reserve(16);
    cells.push_back(id("i"));
    cells.push_back(id("j"));
    for (const NumberColumn& column : SEGMENT_NUMBER_COLUMNS)
        cells.push_back(number_cell_text(fields.real(column.key), column));
    cells.push_back(fittings_cell_text(seg));
    return cells;
}

std::array<std::string, 7> totals_row_texts(const SegmentTotals& t) {
    return {
        fmt::format("ΣΔP_fric: {:.1f} Pa ({:.3f} kPa)", t.DP_fric, t.DP_fric / 1000.0),
        fmt::format("ΣΔP_static: {:.1f} Pa ({:.3f} kPa)", t.DP_static, t.DP_static / 1000.0),
        fmt::format("ΣΔP_total: {:.1f} Pa ({:.3f} kPa)", t.DP_total, t.DP_total / 1000.0),
        fmt::format("Grand Total P: {:.3f} bar ({:.2f} kPa)", t.grand_total_bar,
                    t.grand_total_Pa / 1000.0),
        fmt::format("Σh_f: {:.3f} m", t.h_f),
        fmt::format("Σh_static: {:.3f} m", t.h_static),
        fmt::format("Σh_total: {:.3f} m", t.h_total),
    };
}

}  // namespace vantrel
