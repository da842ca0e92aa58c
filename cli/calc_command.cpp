#include <algorithm>
#include <cstring>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "cli/commands.h"
#include "cli/coolprop_loader.h"
#include "core/error.h"
#include "core/file_io.h"
#include "core/mapped_file.h"
#include "core/numtext.h"
#include "core/parallel.h"
#include "hydraulics/fluid.h"
#include "project/fluid_frame.h"
#include "project/project_checks.h"
#include "project/project_file.h"
#include "project/project_model.h"
#include "project/project_route.h"
#include "project/segment_json.h"
#include "project/segment_table.h"
#include "project/settings_near_end.h"

namespace vantrel::cli {

namespace {

// Characters as a terminal counts them (code points; the headings hold no wide ones).
size_t display_width(std::string_view s) {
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

void append_all(std::string& text, const std::vector<std::string>& parts) {
    size_t size = text.size();
    for (const std::string& p : parts)
        size += p.size();
    text.reserve(size);
    for (const std::string& p : parts)
        text += p;
}

constexpr size_t kColumns = SEGMENT_COLUMNS.size();

// The table's cells of a run of rows in one text, with where each cell ends and each column's
// widest cell: thousands of rows without a string per cell.
struct CellBlock {
    std::string text;
    std::vector<std::uint32_t> ends;  // kColumns a row
    std::array<size_t, kColumns> widths{};
    std::array<size_t, kColumns> display_sums{};  // of each column's cells: the padding's size

    size_t rows() const { return ends.size() / kColumns; }
    std::string_view cell(size_t row, size_t column) const {
        const size_t at = row * kColumns + column;
        const size_t begin = at ? ends[at - 1] : 0;
        return std::string_view(text).substr(begin, ends[at] - begin);
    }
    void add(std::string_view cell, size_t column) {
        text += cell;
        ends.push_back(static_cast<std::uint32_t>(text.size()));
        counted(column, display_width(cell));
    }
    void counted(size_t column, size_t width) {
        widths[column] = std::max(widths[column], width);
        display_sums[column] += width;
    }
    // The segment's row, its cells formatted straight into the text.
    void add_row(const SegmentRecord& segment) {
        const size_t begin = text.size();
        std::array<std::uint32_t, kColumns> cell_ends{};
        append_row_cells(segment_row_values(segment), text, cell_ends);
        size_t from = begin;
        for (size_t c = 0; c < kColumns; ++c) {
            ends.push_back(cell_ends[c]);
            counted(c, display_width(std::string_view(text).substr(from, cell_ends[c] - from)));
            from = cell_ends[c];
        }
    }
};

// The headings' row, then every segment's, in blocks made on several threads.
std::vector<CellBlock> table_cells(const std::vector<SegmentRecord>& segments) {
    const size_t n = segments.size() + 1;
    const size_t blocks = std::max<size_t>(1, std::min(n / 256, parallel_width() * 4));
    std::vector<CellBlock> out(blocks);
    parallel_for(blocks, 1, [&](size_t first, size_t last) {
        for (size_t b = first; b < last; ++b) {
            CellBlock& block = out[b];
            const size_t begin = n * b / blocks, end = n * (b + 1) / blocks;
            block.ends.reserve((end - begin) * kColumns);
            block.text.reserve((end - begin) * 96);  // a little more than a row of numbers
            for (size_t r = begin; r < end; ++r) {
                if (r == 0) {
                    for (size_t c = 0; c < kColumns; ++c)
                        block.add(SEGMENT_COLUMNS[c].heading, c);
                    continue;
                }
                const size_t k = r - 1;
                try {
                    block.add_row(segments[k]);
                } catch (const Error& e) {
                    throw Error(segment_label(k, segments[k]) + ": " + e.what());
                }
            }
        }
    });
    return out;
}

// Each block's lines made by line(block, row, out) on several threads, appended in order.
void append_lines(const std::vector<CellBlock>& blocks, std::string& text,
                  const std::function<void(const CellBlock&, size_t, std::string&)>& line) {
    std::vector<std::string> parts(blocks.size());
    parallel_for(blocks.size(), 1, [&](size_t first, size_t last) {
        for (size_t b = first; b < last; ++b) {
            parts[b].reserve(blocks[b].text.size() * 2);
            for (size_t r = 0; r < blocks[b].rows(); ++r)
                line(blocks[b], r, parts[b]);
        }
    });
    append_all(text, parts);
}

void print_csv(const std::vector<CellBlock>& blocks, std::string& text) {
    append_lines(blocks, text, [](const CellBlock& block, size_t r, std::string& out) {
        for (size_t c = 0; c < kColumns; ++c) {
            if (c) out += ',';
            const std::string_view cell = block.cell(r, c);
            if (cell.find_first_of(",\"\n\r") == std::string_view::npos)
                out += cell;
            else
                out += csv_cell(std::string(cell));
        }
        out += '\n';
    });
}

// Whether the column's cells are padded to its width: all but a last, left-aligned one.
constexpr bool padded(size_t column) {
    return SEGMENT_COLUMNS[column].centred || column + 1 < kColumns;
}

// The table's rows, each block's lines written by a thread of its own straight into its part of
// one buffer: the part's size is known from the block's cells and the widths. The buffer is
// never zeroed first, which took a fault a page on one thread.
std::string_view table_rows(const std::vector<CellBlock>& blocks,
                            const std::array<size_t, kColumns>& widths) {
    std::vector<size_t> at(blocks.size() + 1, 0);
    for (size_t b = 0; b < blocks.size(); ++b) {
        const CellBlock& block = blocks[b];
        size_t size = block.text.size() + block.rows() * (2 * (kColumns - 1) + 1);
        for (size_t c = 0; c < kColumns; ++c)
            if (padded(c)) size += block.rows() * widths[c] - block.display_sums[c];
        at[b + 1] = at[b] + size;
    }
    char* const text = keep_until_exit(std::make_unique_for_overwrite<char[]>(at.back())).get();
    parallel_for(blocks.size(), 1, [&](size_t first, size_t last) {
        for (size_t b = first; b < last; ++b) {
            const CellBlock& block = blocks[b];
            char* out = text + at[b];
            auto put = [&out](std::string_view s) {
                std::memcpy(out, s.data(), s.size());
                out += s.size();
            };
            auto pad = [&out](size_t n) {
                std::memset(out, ' ', n);
                out += n;
            };
            for (size_t r = 0; r < block.rows(); ++r) {
                for (size_t c = 0; c < kColumns; ++c) {
                    const std::string_view cell = block.cell(r, c);
                    const size_t spaces = padded(c) ? widths[c] - display_width(cell) : 0;
                    if (SEGMENT_COLUMNS[c].centred) pad(spaces);
                    put(cell);
                    if (!SEGMENT_COLUMNS[c].centred) pad(spaces);
                    if (c + 1 < kColumns) put("  ");
                }
                *out++ = '\n';
            }
        }
    });
    return {text, at.back()};
}

// The rows, then in `text` the lines after them.
std::string_view print_table(const std::vector<CellBlock>& blocks,
                             const std::array<std::string, 7>& totals,
                             const std::vector<std::string>& route_lines, std::string& text) {
    std::array<size_t, kColumns> widths{};
    for (const CellBlock& block : blocks)
        for (size_t c = 0; c < kColumns; ++c)
            widths[c] = std::max(widths[c], block.widths[c]);
    const std::string_view rows = table_rows(blocks, widths);
    text += '\n';
    for (const auto& line : totals) {
        text += line;
        text += '\n';
    }
    for (const auto& line : route_lines) {
        text += line;
        text += '\n';
    }
    return rows;
}

void print_warnings(const std::vector<CheckWarning>& warnings, std::string& text) {
    if (warnings.empty()) return;
    text += '\n' + std::to_string(warnings.size()) +
            (warnings.size() == 1 ? " warning" : " warnings") + ":\n";
    for (const auto& w : warnings)
        text += warning_line(w) + '\n';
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

void optional_integer(JsonWriter& out, const std::optional<std::int64_t>& v) {
    if (v)
        out.integer(*v);
    else
        out.null();
}

// json's output as pieces written one after another: the writer's text so far, then the entries
// of its open list as the blocks made on several threads (entry_blocks), as they stand.
void entries_apart(JsonWriter& json, std::vector<std::string> blocks,
                   std::vector<std::string>& pieces) {
    pieces.push_back(std::exchange(json.text(), {}));
    json.entries_kept_apart(!blocks.empty());
    for (std::string& block : blocks)
        pieces.push_back(std::move(block));
}

void write_route(JsonWriter& out, const RouteAnalysis& r,
                 const std::vector<SystemCurvePoint>& system_curve,
                 std::vector<std::string>& pieces) {
    out.begin_object();
    out.key("source");
    optional_integer(out, r.source);
    out.key("is_tree");
    out.boolean(r.is_tree);
    out.key("problem");
    if (r.is_tree)
        out.null();
    else
        out.string(r.problem);
    out.key("nodes");
    out.begin_array();
    // A node per segment: blocks on several threads, as the segments.
    entries_apart(out,
                  entry_blocks(out.depth(), r.nodes.size(), 1024,
                               [&](JsonWriter& block, size_t k) {
                                   const RouteNode& n = r.nodes[k];
                                   block.begin_object();
                                   block.key("id");
                                   block.integer(n.id);
                                   block.key("path_DP_Pa");
                                   block.real(n.path_DP_Pa);
                                   block.key("pressure_bar");
                                   block.real(n.pressure_bar);
                                   block.key("excess_bar");
                                   optional_real(block, n.excess_bar);
                                   block.end_object();
                               }),
                  pieces);
    out.end_array();
    out.key("critical_node");
    optional_integer(out, r.critical_node);
    out.key("critical_path");
    out.begin_array();
    entries_apart(
        out,
        entry_blocks(out.depth(), r.critical_path.size(), 4096,
                     [&](JsonWriter& block, size_t k) { block.integer(r.critical_path[k]); }),
        pieces);
    out.end_array();
    out.key("required_source_Pa");
    optional_real(out, r.required_source_Pa);
    out.key("required_source_bar");
    optional_real(out, r.required_source_Pa ? std::optional<double>(*r.required_source_Pa / 1e5)
                                            : std::nullopt);
    out.key("system_curve");
    out.begin_array();
    for (const SystemCurvePoint& p : system_curve) {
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

// As warning_record gives it, without the record.
void write_warning(JsonWriter& out, const CheckWarning& w) {
    out.begin_object();
    out.key("segment");
    if (w.segment)
        out.unsigned_integer(*w.segment);
    else
        out.null();
    out.key("i");
    out.value(w.i);
    out.key("j");
    out.value(w.j);
    out.key("code");
    out.string(w.code);
    out.key("message");
    out.string(w.message);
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

int run_calc(const std::vector<std::string>& args, std::ostream& out) {
    const ParsedArgs a = parse_args(args, {"--format", "--write"}, {"--refresh-fluid"});
    if (a.positional.size() != 1) throw UsageError{"calc needs exactly one project file"};
    const std::string format = a.option("--format") ? *a.option("--format") : "table";
    if (format != "table" && format != "csv" && format != "json")
        throw UsageError{"--format must be table, csv or json"};

    // Read straight from the file's buffer; the drawing is needed only to write the project.
    const MappedFile& file = keep_until_exit(MappedFile(path_from_arg(a.positional[0])));
    const std::string_view bytes = file.bytes();

    // The checks need CoolProp: its library is loaded (its static data built) while the file
    // is read, then the project's fluid (or, for some fluids, CoolProp's whole library) is made
    // ready and its state evaluated. The fluid the file's tail names is taken on trust for
    // that until the read gives the real settings: a wrong guess costs time, never a result.
    const bool checks = format != "csv";
    FluidStateResult fluid_state;  // before the thread, which writes it until it is joined
    std::jthread coolprop;
    std::promise<FluidTexts> fluid_frame;  // after the thread: broken first on a failure
    std::future<FluidTexts> fluid_for_thread = fluid_frame.get_future();
    if (checks || a.flag("--refresh-fluid"))
        coolprop = std::jthread(
            [&fluid_state, checks, bytes, frame = std::move(fluid_for_thread)]() mutable {
                std::optional<FluidTexts> guess;
                if (const std::optional<JsonValue> settings = fluid_settings_near_end(bytes))
                    guess = apply_fluid_settings(FluidTexts{}, to_record(*settings));
                load_coolprop_module();
                auto ready = [checks](const FluidTexts& fluid) {
                    const std::string name = trimmed(fluid.fluid);
                    prepare_coolprop(name.empty() ? DEFAULT_FLUID : name);
                    return checks ? evaluate_fluid_state(fluid) : FluidStateResult{};
                };
                FluidStateResult guessed;
                if (guess) guessed = ready(*guess);
                try {
                    const FluidTexts fluid = frame.get();
                    fluid_state = guess && *guess == fluid ? std::move(guessed) : ready(fluid);
                } catch (const std::future_error&) {
                    // The file did not read: nothing to compute.
                }
            });

    ReadOptions reading;
    reading.spare = MappedFile::kMappedSpare;
    if (!a.option("--write")) reading.drawing = DrawingReading::skip;
    Project& project = keep_until_exit(read_project(bytes, reading));
    FittingTables tables = FittingTables::builtin();
    tables.merge(to_record(project.codebook), to_record(project.table_nps));
    const FluidTexts frame = apply_fluid_settings(FluidTexts{}, to_record(project.fluid_settings));

    fluid_frame.set_value(frame);

    if (a.flag("--refresh-fluid")) {
        const PropertyTriple p = _compute_fluid_props(frame);
        for (SegmentRecord& seg : project.segments) {
            seg.set_real(SegmentKey::rho, p.rho);
            seg.set_real(SegmentKey::mu, p.mu);
            seg.set_real(SegmentKey::epsmm, p.epsmm);
        }
    }
    // Everything that does not need the fluid state is made before the checks, which wait for
    // CoolProp's load. The route (no use of the thread pool) is analysed beside the table's
    // cells, or beside the drops of json's system curve, which take the pool. Its thread is
    // started before the segments are recomputed, which it waits for: a thread started on a
    // busy machine can take milliseconds to run.
    const double P_res_bar = residual_pressure_bar(frame.P_res_bar);
    // For the table, which waits for the route right after its cells, what the route reads of
    // each segment is taken right after the segment's recalculation, on the thread that made
    // it: read again later on the route's thread, every record is a cache miss (3-4 ms of
    // 10 000 segments). json's route is done while the pool computes the system curve.
    std::optional<RouteRows> rows;
    if (format == "table") rows.emplace(project);
    RouteAnalysis route;
    std::shared_future<void> routed;
    std::promise<void> recalculated;  // after routed: broken first when the recalculation fails
    if (checks)
        routed = std::async(std::launch::async, [&, ready = recalculated.get_future()]() mutable {
                     try {
                         ready.get();
                     } catch (const std::future_error&) {
                         return;  // the recalculation failed; its error is the one reported
                     }
                     route = rows ? rows->analyse() : project_route(project, tables, false);
                 }).share();
    // What the checks read of each segment is taken likewise, on the threads of the
    // recalculation: read later on the checks' one thread, it took 2-3 ms of 10 000 segments.
    std::vector<CheckSegment> checked(checks ? project.segments.size() : 0);
    if (checks)
        recalc_project(project, tables, [&](size_t k) {
            if (rows) rows->take(k);
            checked[k] = check_segment_of(project.segments[k]);
        });
    else
        recalc_project(project, tables);
    recalculated.set_value();
    // The checks run beside the output's making, once the fluid's state is known.
    std::future<std::vector<CheckWarning>> warnings;
    if (checks)
        warnings = std::async(std::launch::async, [&, routed] {
            // What the checks read of the route is made while CoolProp may still be at work.
            if (routed.valid()) routed.get();
            const RouteFigures figures = route_figures(route, checked);
            coolprop.join();
            return project_checks(checked, fluid_state, P_res_bar, figures);
        });

    // The totals beside the route, which takes longer.
    const SegmentTotals totals = segment_totals(project.segments, P_res_bar);

    // The output is made while CoolProp loads, all but the warnings, and written at once: json's
    // segments as the blocks made on several threads, then the rest of the text.
    std::vector<std::string>& pieces = keep_until_exit(std::vector<std::string>());
    std::string& text = keep_until_exit(std::string());
    std::string_view rows_text;  // the table's rows, before `text`
    JsonWriter json;
    if (format == "json") {
        // The curve before the segments' text, so that its failure is the one reported.
        const SystemCurveDrops drops = project_curve_drops(project, tables);
        routed.get();
        const std::vector<SystemCurvePoint> curve =
            route.is_tree ? route_system_curve(route, drops) : std::vector<SystemCurvePoint>();
        json.begin_object();
        json.key("segments");
        json.begin_array();
        entries_apart(json, segment_entry_blocks(json.depth(), project.segments), pieces);
        json.end_array();
        json.key("totals");
        write_totals(json, totals);
        json.key("route");
        write_route(json, route, curve, pieces);
        json.key("warnings");
    } else {
        const std::vector<CellBlock>& blocks = keep_until_exit(table_cells(project.segments));
        if (format == "csv") {
            print_csv(blocks, text);
        } else {
            routed.get();
            rows_text = print_table(blocks, totals_row_texts(totals), route_lines(route), text);
        }
    }
    // The load silences the standard output while CoolProp reports its switches there: nothing
    // is written before it ends, even when the checks need no fluid state.
    if (checks) {
        const std::vector<CheckWarning> found = warnings.get();
        if (format == "json") {
            json.begin_array();
            for (const auto& w : found)
                write_warning(json, w);
            json.end_array();
            json.end_object();
            text = std::move(json.text());
            text += '\n';
        } else {
            print_warnings(found, text);
        }
    } else if (coolprop.joinable()) {
        coolprop.join();
    }
    for (const std::string& piece : pieces)
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    out.write(rows_text.data(), static_cast<std::streamsize>(rows_text.size()));
    out.write(text.data(), static_cast<std::streamsize>(text.size()));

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
