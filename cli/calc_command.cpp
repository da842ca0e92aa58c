#include <algorithm>
#include <iostream>
#include <optional>
#include <ostream>
#include <thread>

#include <fmt/format.h>

#include "cli/commands.h"
#include "core/error.h"
#include "core/file_io.h"
#include "core/numtext.h"
#include "hydraulics/fluid.h"
#include "project/fluid_frame.h"
#include "project/project_checks.h"
#include "project/project_file.h"
#include "project/project_model.h"
#include "project/project_route.h"
#include "project/segment_table.h"

namespace vantrel::cli {

namespace {

// Characters as a terminal counts them (code points; the headings hold no wide ones).
size_t display_width(const std::string& s) {
    return static_cast<size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string csv_cell(const std::string& s) {
    if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s)
        q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

void print_csv(const std::vector<std::vector<std::string>>& rows, std::ostream& out) {
    for (const auto& row : rows) {
        for (size_t c = 0; c < row.size(); ++c)
            out << (c ? "," : "") << csv_cell(row[c]);
        out << "\n";
    }
}

void print_table(const std::vector<std::vector<std::string>>& rows,
                 const std::array<std::string, 7>& totals,
                 const std::vector<std::string>& route_lines,
                 const std::vector<CheckWarning>& warnings, std::ostream& out) {
    std::vector<size_t> widths(SEGMENT_COLUMNS.size(), 0);
    for (const auto& row : rows)
        for (size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], display_width(row[c]));
    for (const auto& row : rows) {
        std::string line;
        for (size_t c = 0; c < row.size(); ++c) {
            const std::string pad(widths[c] - display_width(row[c]), ' ');
            const bool last = c + 1 == row.size();
            line += SEGMENT_COLUMNS[c].centred ? pad + row[c] : row[c] + (last ? "" : pad);
            if (!last) line += "  ";
        }
        out << line << "\n";
    }
    out << "\n";
    for (const auto& text : totals)
        out << text << "\n";
    for (const auto& text : route_lines)
        out << text << "\n";
    if (warnings.empty()) return;
    out << "\n" << warnings.size() << (warnings.size() == 1 ? " warning" : " warnings") << ":\n";
    for (const auto& w : warnings)
        out << warning_line(w) << "\n";
}

void write_totals(JsonWriter& out, const SegmentTotals& t) {
    out.begin_object();
    for (const auto& [key, value] :
         {std::pair{"DP_fric", t.DP_fric}, std::pair{"DP_static", t.DP_static},
          std::pair{"DP_total", t.DP_total}, std::pair{"h_f", t.h_f},
          std::pair{"h_static", t.h_static}, std::pair{"h_total", t.h_total},
          std::pair{"P_res_bar", t.P_res_bar}, std::pair{"P_res_Pa", t.P_res_Pa},
          std::pair{"grand_total_Pa", t.grand_total_Pa},
          std::pair{"grand_total_bar", t.grand_total_bar}}) {
        out.key(key);
        out.real(value);
    }
    out.end_object();
}

void optional_real(JsonWriter& out, const std::optional<double>& v) {
    if (v)
        out.real(*v);
    else
        out.null();
}

void write_route(JsonWriter& out, const RouteAnalysis& r) {
    out.begin_object();
    out.key("source");
    if (r.source)
        out.integer(*r.source);
    else
        out.null();
    out.key("is_tree");
    out.boolean(r.is_tree);
    out.key("problem");
    if (r.is_tree)
        out.null();
    else
        out.string(r.problem);
    out.key("nodes");
    out.begin_array();
    for (const RouteNode& n : r.nodes) {
        out.begin_object();
        out.key("id");
        out.integer(n.id);
        out.key("path_DP_Pa");
        out.real(n.path_DP_Pa);
        out.key("pressure_bar");
        out.real(n.pressure_bar);
        out.key("excess_bar");
        optional_real(out, n.excess_bar);
        out.end_object();
    }
    out.end_array();
    out.key("critical_node");
    if (r.critical_node)
        out.integer(*r.critical_node);
    else
        out.null();
    out.key("critical_path");
    out.begin_array();
    for (const std::int64_t id : r.critical_path)
        out.integer(id);
    out.end_array();
    out.key("required_source_Pa");
    optional_real(out, r.required_source_Pa);
    out.key("required_source_bar");
    optional_real(out, r.required_source_Pa ? std::optional<double>(*r.required_source_Pa / 1e5)
                                            : std::nullopt);
    out.key("system_curve");
    out.begin_array();
    for (const SystemCurvePoint& p : r.system_curve) {
        out.begin_object();
        out.key("flow_factor");
        out.real(p.flow_factor);
        out.key("required_source_Pa");
        out.real(p.required_source_Pa);
        out.end_object();
    }
    out.end_array();
    out.end_object();
}

// The lines after the totals: the pressure the source must give and the path that needs it.
std::vector<std::string> route_lines(const RouteAnalysis& r) {
    if (!r.is_tree) return {"Route not analysed: " + r.problem};
    std::string path;
    for (const std::int64_t id : r.critical_path)
        path += (path.empty() ? "" : " -> ") + std::to_string(id);
    return {fmt::format("Required at source: {:.3f} bar (critical path to node {})",
                        *r.required_source_Pa / 100000.0, *r.critical_node),
            "Critical path: " + path};
}

}  // namespace

FittingsMethod project_fittings_method(const Project& project) {
    return fittings_method_from_text(project.fittings_method && project.fittings_method->is_string()
                                         ? project.fittings_method->string()
                                         : std::string())
        .value_or(FittingsMethod::equivalent_length);
}

RouteAnalysis project_route(const Project& project, const FittingTables& tables,
                            bool with_system_curve) {
    const FluidTexts frame = apply_fluid_settings(FluidTexts{}, to_record(project.fluid_settings));
    return analyse_route_segments(project.segments, residual_pressure_bar(frame.P_res_bar),
                                  project.route_source ? &*project.route_source : nullptr,
                                  project.node_elevations, tables, with_system_curve,
                                  project_fittings_method(project));
}

void recalc_project(Project& project, const FittingTables& tables) {
    const FittingsMethod method = project_fittings_method(project);
    for (size_t k = 0; k < project.segments.size(); ++k) {
        SegmentRecord& seg = project.segments[k];
        try {
            recalc_segment(seg, project.node_elevations, tables, darcy_friction_factor, method);
        } catch (const Error& e) {
            throw Error(segment_label(k, seg) + ": " + e.what());
        }
    }
}

int run_calc(const std::vector<std::string>& args, std::ostream& out) {
    const ParsedArgs a = parse_args(args, {"--format", "--write"}, {"--refresh-fluid"});
    if (a.positional.size() != 1) throw UsageError{"calc needs exactly one project file"};
    const std::string format = a.option("--format") ? *a.option("--format") : "table";
    if (format != "table" && format != "csv" && format != "json")
        throw UsageError{"--format must be table, csv or json"};

    Project& project =
        keep_until_exit(read_project(read_file_bytes(path_from_arg(a.positional[0]))));
    FittingTables tables = FittingTables::builtin();
    tables.merge(to_record(project.codebook), to_record(project.table_nps));
    const FluidTexts frame = apply_fluid_settings(FluidTexts{}, to_record(project.fluid_settings));

    // The checks need CoolProp: the project's fluid (or, for some fluids, CoolProp's whole
    // library) is made ready while the segments are computed.
    std::jthread coolprop;
    if (format != "csv" || a.flag("--refresh-fluid"))
        coolprop = std::jthread([fluid = trimmed(frame.fluid)] {
            prepare_coolprop(fluid.empty() ? DEFAULT_FLUID : fluid);
        });

    if (a.flag("--refresh-fluid")) {
        const PropertyTriple p = _compute_fluid_props(frame);
        for (SegmentRecord& seg : project.segments) {
            seg.set_real(SegmentKey::rho, p.rho);
            seg.set_real(SegmentKey::mu, p.mu);
            seg.set_real(SegmentKey::epsmm, p.epsmm);
        }
    }
    recalc_project(project, tables);
    const SegmentTotals totals =
        segment_totals(project.segments, residual_pressure_bar(frame.P_res_bar));

    // Everything that does not need the fluid state is made before the checks, which wait for
    // CoolProp's load.
    const RouteAnalysis route =
        format == "csv" ? RouteAnalysis() : project_route(project, tables, format == "json");
    auto warnings = [&] {
        return project_checks(project.segments, frame, route_figures(route, project.segments));
    };
    // The load silences the standard output while CoolProp reports its switches there: nothing
    // is written before it ends, even when the checks need no fluid state.
    if (coolprop.joinable()) coolprop.join();

    if (format == "json") {
        JsonWriter json;
        json.begin_object();
        json.key("segments");
        json.begin_array();
        for (const SegmentRecord& s : project.segments) {
            json.begin_object();
            s.for_each([&](std::string_view key, const JsonValue& v) {
                json.key(key);
                json.value(v);
            });
            json.end_object();
        }
        json.end_array();
        json.key("totals");
        write_totals(json, totals);
        json.key("route");
        write_route(json, route);
        json.key("warnings");
        json.begin_array();
        for (const auto& w : warnings())
            json.value(from_record(warning_record(w)));
        json.end_array();
        json.end_object();
        json.text() += '\n';
        out << json.text();
    } else {
        std::vector<std::vector<std::string>> rows;
        rows.reserve(project.segments.size() + 1);
        rows.emplace_back();
        for (const auto& column : SEGMENT_COLUMNS)
            rows.back().push_back(column.heading);
        for (size_t k = 0; k < project.segments.size(); ++k) {
            try {
                rows.push_back(segment_cells(project.segments[k]));
            } catch (const Error& e) {
                throw Error(segment_label(k, project.segments[k]) + ": " + e.what());
            }
        }
        if (format == "csv")
            print_csv(rows, out);
        else
            print_table(rows, totals_row_texts(totals), route_lines(route), warnings(), out);
    }

    // The settings go back as stored: a field that does not read must not turn every other
    // one into a default.
    for (const std::string& field : unreadable_fluid_settings(to_record(project.fluid_settings)))
        std::cerr << "warning: the stored fluid setting \"" << field
                  << "\" does not read as a number; it is kept as stored\n";
    if (const std::string* target = a.option("--write")) {
        out.flush();  // the table first when the target is the standard output
        save_file_atomic(path_from_arg(*target), project_text(project, tables));
    }
    return 0;
}

}  // namespace vantrel::cli
