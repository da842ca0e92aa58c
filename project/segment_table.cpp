/*
 * Turns a segment's record into the texts of its table row and sums rows into the totals line. A
 * record is first read into a SegmentRowValues, which keeps its numbers unformatted; the cells are
 * made from that later, either as separate strings or appended to one shared buffer. Both ways
 * format numbers through append_number_cell, so they give the same digits. The totals add the
 * unformatted numbers, so the rounding of the cells does not reach them.
 */
#include "project/segment_table.h"


#include <fmt/format.h>

#include "core/error.h"
#include "core/numtext.h"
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

// The order is relied on by position: row.numbers follows it, segment_row_totals indexes into it,
// and the cells must line up with SEGMENT_COLUMNS, where entry n here is column n + 2.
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

void append_number_cell(std::string& text, double value, const NumberColumn& column) {
    append_fixed(text, value, column.decimals);
}

std::string number_cell_text(double value, const NumberColumn& column) {
    std::string text;
    append_number_cell(text, value, column);
    return text;
}

// Typed text wins even when fitting records exist; a record without "manual_fittings" hands the
// rebuild a default Record.
std::string fittings_cell_text(const Record& seg) {
    const std::string typed = text_field(seg, "fit_short_raw");
    if (!typed.empty()) return typed;
    const auto it = seg.find("manual_fittings");
    return _rebuild_short_from_records(it == seg.end() ? Record() : *it);
}

SegmentRowValues segment_row_values(const Record& seg) {
    FieldCursor fields(seg);
    auto id = [&](const char* key) {
        const Record* value = fields.find(key);
        if (!value) throw Error("missing field \"" + std::string(key) + "\"");
        return value_text(*value);
    };
    SegmentRowValues row;
    row.i = id("i");
    row.j = id("j");
    for (size_t c = 0; c < SEGMENT_NUMBER_COLUMNS.size(); ++c)
        row.numbers[c] = fields.real(SEGMENT_NUMBER_COLUMNS[c].key);
    row.fittings = fittings_cell_text(seg);
    return row;
}

std::vector<std::string> segment_row_cells(const SegmentRowValues& row) {
    std::vector<std::string> cells;
    cells.reserve(16);
    cells.push_back(row.i);
    cells.push_back(row.j);
    for (size_t c = 0; c < SEGMENT_NUMBER_COLUMNS.size(); ++c)
        cells.push_back(number_cell_text(row.numbers[c], SEGMENT_NUMBER_COLUMNS[c]));
    cells.push_back(row.fittings);
    return cells;
}

void append_row_cells(const SegmentRowValues& row, std::string& text,
                      std::array<std::uint32_t, 16>& ends) {
    // Counts the cells finished so far, so it is also the index of the next entry in `ends`.
    size_t c = 0;
    // Offsets count from the start of `text`, including whatever it held before the call: a cell
    // begins where the previous one ends, and the first at the size `text` had on entry.
    auto end_cell = [&] { ends[c++] = static_cast<std::uint32_t>(text.size()); };
    text += row.i;
    end_cell();
    text += row.j;
    end_cell();
    for (const NumberColumn& column : SEGMENT_NUMBER_COLUMNS) {
        // Two id cells are already closed, so c is 2 at the first number and c - 2 gives index 0.
        append_number_cell(text, row.numbers[c - 2], column);
        end_cell();
    }
    text += row.fittings;
    end_cell();
}

std::vector<std::string> segment_row_cells(const Record& seg) {
    return segment_row_cells(segment_row_values(seg));
}

// The enum starts at 7 because seven columns, z_i to v, come before h_f; reordering
// SEGMENT_NUMBER_COLUMNS without changing it would sum the wrong fields.
SegmentTotals segment_row_totals(const std::vector<SegmentRowValues>& rows, double P_res_bar) {
    // The columns of the summed fields; the sums run in the order segment_totals adds them.
    enum : size_t { h_f = 7, h_static, h_total, DP_fric, DP_static, DP_total };
    SegmentTotals t;
    for (const SegmentRowValues& r : rows) {
        t.h_f += r.numbers[h_f];
        t.h_static += r.numbers[h_static];
        t.h_total += r.numbers[h_total];
        t.DP_fric += r.numbers[DP_fric];
        t.DP_static += r.numbers[DP_static];
        t.DP_total += r.numbers[DP_total];
    }
    t.P_res_bar = P_res_bar;
    t.P_res_Pa = P_res_bar * 100000.0;
    // Added in Pa, then converted: 2 bar is 200000 Pa, and with a DP_total of 50000 Pa the grand
    // total is 250000 Pa, or 2.5 bar.
    t.grand_total_Pa = t.DP_total + t.P_res_Pa;
    t.grand_total_bar = t.grand_total_Pa / 100000.0;
    return t;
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
