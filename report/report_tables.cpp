/*
 * Turns segment records, fluid data, check warnings and a route analysis into the text cells of
 * the report's tables. Numbers are taken from the records as stored and only formatted, apart from
 * the height difference, which can be derived from the two elevations, and the summary's totals.
 * segment_table_texts walks the segment list once and asks the two row builders for one row each
 * per segment, while the other functions each build their own block from their arguments. The
 * functions share no changing state, so they can be called in any order.
 */
#include "report/report_tables.h"

#include <fmt/format.h>

#include "core/error.h"
#include "core/numtext.h"
#include "hydraulics/segment.h"
#include "project/load_report.h"

namespace vantrel {

// The order must match the order of the push_back calls in input_row_cells, since a cell is tied
// to its heading by position alone. The widths add up to 493.
const std::array<ReportColumn, 9> INPUT_COLUMNS = {{
    {"i", 27},
    {"j", 27},
    {"z_i (m)", 47},
    {"z_j (m)", 47},
    {"Δh (m)", 47},
    {"L (m)", 52},
    {"D (mm)", 52},
    {"Q (L/s)", 52},
    {"Fittings", 142},
}};

// Tied by position to the cells of calculation_row_cells, so a column added or moved here needs
// the same change there. The widths add up to 515.
const std::array<ReportColumn, 11> CALCULATION_COLUMNS = {{
    {"i", 32},
    {"j", 32},
    {"v (m/s)", 44},
    {"Re", 48},
    {"f", 40},
    {"h_f (m)", 44},
    {"h_static (m)", 54},
    {"h_total (m)", 54},
    {"ΔP_fric (Pa)", 56},
    {"ΔP_static (Pa)", 56},
    {"ΔP_total (Pa)", 55},
}};

namespace {

// Rejects a list entry that is not an object before any field is looked up; the dumped value in
// the message shows which entry it was.
void require_record(const Record& seg) {
    if (!seg.is_object()) throw Error("not a segment record: " + seg.dump());
}

// A missing key gives an empty cell rather than an error, unlike the numeric fields, which fall
// back to 0.0.
std::string id_text(FieldCursor& fields, const char* key) {
    const Record* value = fields.find(key);
    return value ? value_text(*value) : std::string();
}

// The first of the keys present, read as a real; 0.0 when none is.
double real_or_zero(FieldCursor& fields, std::initializer_list<const char*> keys) {
    // Presence decides, not content: the first key found goes to to_real even if a later spelling
    // holds a better value.
    for (const char* key : keys)
        if (const Record* value = fields.find(key)) return to_real(*value, key);
    return 0.0;
}

}  // namespace

std::vector<std::string> input_row_cells(const FittingTables& tables, const Record& seg) {
    require_record(seg);
    FieldCursor fields(seg);
    std::vector<std::string> cells;
    cells.reserve(INPUT_COLUMNS.size());
    cells.push_back(id_text(fields, "i"));
    cells.push_back(id_text(fields, "j"));
    const double zi = real_or_zero(fields, {"z_i", "zi"});
    const double zj = real_or_zero(fields, {"z_j", "zj"});
    const Record* dh_value = fields.find("dh");
    // A stored dh wins over the elevations. When it is absent or null the difference is end minus
    // start, so z_i = 2 and z_j = 5 print 3.000, and a falling segment prints a negative value.
    const double dh = dh_value && !dh_value->is_null() ? to_real(*dh_value, "dh") : zj - zi;
    cells.push_back(fmt::format("{:.3f}", zi));
    cells.push_back(fmt::format("{:.3f}", zj));
    cells.push_back(fmt::format("{:.3f}", dh));
    cells.push_back(fmt::format("{:.3f}", real_or_zero(fields, {"L"})));
    cells.push_back(fmt::format("{:.1f}", real_or_zero(fields, {"Dmm"})));
    cells.push_back(fmt::format("{:.2f}", real_or_zero(fields, {"QLs"})));
    cells.push_back(_fitcodes(tables, seg));
    return cells;
}

std::vector<std::string> calculation_row_cells(const Record& seg) {
    require_record(seg);
    FieldCursor fields(seg);
    std::vector<std::string> cells;
    cells.reserve(CALCULATION_COLUMNS.size());
    // The inner braces take the decimals argument as the precision, so 0.02 with 4 decimals prints
    // 0.0200.
    auto fixed = [&](std::initializer_list<const char*> keys, int decimals) {
        cells.push_back(fmt::format("{:.{}f}", real_or_zero(fields, keys), decimals));
    };
    cells.push_back(id_text(fields, "i"));
    cells.push_back(id_text(fields, "j"));
    fixed({"V", "v"}, 3);
    fixed({"Re"}, 0);
    fixed({"f"}, 4);
    fixed({"h_f"}, 3);
    fixed({"h_static"}, 3);
    fixed({"h_total"}, 3);
    fixed({"DP_fric"}, 1);
    fixed({"DP_static"}, 1);
    fixed({"DP_total"}, 1);
    return cells;
}

std::vector<std::pair<std::string, std::string>> summary_rows(const Record& segments,
                                                              std::string_view residual_text) {
    // The residual text is parsed first and its value handed to segment_totals, which supplies
    // every figure below.
    const SegmentTotals t = segment_totals(segments, residual_pressure_bar(residual_text));
    // Shows one pressure in both units: 12345.6 becomes "12345.6  (12.346 kPa)".
    auto pa = [](double v) { return fmt::format("{:.1f}  ({:.3f} kPa)", v, v / 1000.0); };
    // The first pair is the heading row, not data.
    return {
        {"Summary Parameter", "Value"},
        {"ΣΔP_fric (Pa)", pa(t.DP_fric)},
        {"ΣΔP_static (Pa)", pa(t.DP_static)},
        {"ΣΔP_total (Losses) (Pa)", pa(t.DP_total)},
        {"Residual Pressure",
         fmt::format("{:.2f} bar ({:.2f} kPa)", t.P_res_bar, t.P_res_Pa / 1000.0)},
        {"Grand Total Required Pressure",
         fmt::format("{:.3f} bar ({:.2f} kPa)", t.grand_total_bar, t.grand_total_Pa / 1000.0)},
        {"Σh_f (m)", fmt::format("{:.3f}", t.h_f)},
        {"Σh_static (m)", fmt::format("{:.3f}", t.h_static)},
        {"Σh_total (m)", fmt::format("{:.3f}", t.h_total)},
    };
}

std::vector<std::pair<std::string, std::string>> fluid_block_rows(const ReportFluid& fluid) {
    const FluidTexts& t = fluid.texts;
    const std::string not_computed = "not computed";
    auto or_none = [](const std::string& text) {
        return text.empty() ? std::string("(none)") : text;
    };
    // The formatter runs only when props is set, so the lambdas below may use the triple without
    // checking it.
    auto prop = [&](auto format) { return fluid.props ? format(*fluid.props) : not_computed; };
    return {
        {"Fluid", or_none(t.fluid)},
        {"Pressure (kPa)", or_none(t.P_kPa)},
        {"Temperature (°C)", or_none(t.T_C)},
        {"Phase", fluid.phase.empty() ? not_computed : fluid.phase},
        {"ρ (kg/m³)", prop([](const PropertyTriple& p) { return fmt::format("{:.3f}", p.rho); })},
        // Four significant digits: air's 1.8e-05 Pa·s would read as 0.0000 in fixed notation.
        {"μ (Pa·s)", prop([](const PropertyTriple& p) { return fmt::format("{:.4g}", p.mu); })},
        {"Pipe material", or_none(t.material)},
        {"ε (mm)", prop([](const PropertyTriple& p) { return plain_text(p.epsmm); })},
        {"Residual pressure (bar)", plain_text(residual_pressure_bar(t.P_res_bar))},
        {"Fittings method", fluid.fittings_method},
    };
}

// An empty list gives no rows, and there is no heading row in the result.
std::vector<std::vector<std::string>> check_rows(const std::vector<CheckWarning>& checks) {
    std::vector<std::vector<std::string>> rows;
    for (const CheckWarning& w : checks) {
        std::string where = "route";
        // A warning not bound to a segment keeps "route". Segment indexes count from zero but
        // print from one, so index 4 reads as 5, followed by its end nodes.
        if (w.segment)
            where = std::to_string(*w.segment + 1) + " (" + value_text(w.i) + " -> " +
                    value_text(w.j) + ")";
        rows.push_back({where, w.code, w.message});
    }
    return rows;
}

// The excess is optional per node; a dash marks its absence so that it is not mistaken for a zero
// excess.
std::vector<std::vector<std::string>> route_node_rows(const RouteAnalysis& route) {
    std::vector<std::vector<std::string>> rows;
    for (const RouteNode& n : route.nodes)
        rows.push_back({std::to_string(n.id), fmt::format("{:.1f}", n.path_DP_Pa),
                        fmt::format("{:.3f}", n.pressure_bar),
                        n.excess_bar ? fmt::format("{:.3f}", *n.excess_bar) : std::string("—")});
    return rows;
}

std::string route_summary_text(const RouteAnalysis& route) {
    // Besides choosing the message, this guards the dereferences of required_source_Pa and
    // critical_node further down. The source is not tested here, hence its own "?" fallback.
    if (!route.is_tree || !route.required_source_Pa || !route.critical_node)
        return "The route is not analysed: " + route.problem;
    std::string path;
    // The arrow is added only once the path has text, so ids 1, 4, 7 give "1 → 4 → 7" with none at
    // either end.
    for (std::int64_t id : route.critical_path)
        path += (path.empty() ? "" : " → ") + std::to_string(id);
    // Held in pascals and divided for display: 250000 gives 2.500 bar and 250.00 kPa.
    const double pa = *route.required_source_Pa;
    return fmt::format(
        "Source node {}, critical path {} (to node {}): {:.3f} bar ({:.2f} kPa) "
        "required at the source.",
        route.source ? std::to_string(*route.source) : std::string("?"), path, *route.critical_node,
        pa / 100000.0, pa / 1000.0);
}

SegmentTableTexts segment_table_texts(const FittingTables& tables, const Record& segments) {
    // Null is accepted alongside an array; an object or a plain value is refused before the loop
    // could treat it as segments.
    if (!segments.is_null() && !segments.is_array()) throw Error("the segments are not a list");
    SegmentTableTexts texts;
    texts.input.reserve(segments.size());
    texts.calculations.reserve(segments.size());
    size_t index = 0;
    for (const Record& seg : segments) {
        // Both rows are built in the same pass, so equal positions in the two tables belong to the
        // same segment. One bad segment fails the whole call and no partial tables are returned;
        // the rethrown error puts the segment's name before the field's message.
        try {
            texts.input.push_back(input_row_cells(tables, seg));
            texts.calculations.push_back(calculation_row_cells(seg));
        } catch (const Error& e) {
            throw Error(segment_name(index, seg) + ": " + e.what());
        }
        ++index;
    }
    return texts;
}

}  // namespace vantrel
