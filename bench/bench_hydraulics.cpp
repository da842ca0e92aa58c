// Recomputation of many segments (the live update's inner loop), the project writer and reader.
#include <benchmark/benchmark.h>

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <simdjson.h>

#include "hydraulics/route.h"
#include "hydraulics/segment.h"
#include "project/json_reader.h"
#include "project/project_file.h"
#include "project/project_model.h"
#include "project/project_route.h"
#include "project/segment_json.h"

namespace {

using namespace vantrel;

Record many_segments(const FittingTables& tables, int n) {
    NodeElevations elev;
    Record segs = Record::array();
    const Record fits =
        _expand_manual_short_codes(tables, _parse_short_codes(tables, "e90x2, gv, ts"), "2");
    for (int k = 0; k < n; ++k) {
        Record s = _compute_segment(k + 1, k + 2, 10.0 + k % 7, 50, 2.0 + k % 3, 998.2, 0.001,
                                    0.045, fits, "2", elev, tables);
        s["fit_short_raw"] = "e90x2, gv, ts";
        segs.push_back(std::move(s));
    }
    return segs;
}

void BM_RecalcAll(benchmark::State& state) {
    const auto tables = FittingTables::builtin();
    Record segs = many_segments(tables, static_cast<int>(state.range(0)));
    NodeElevations elev;
    for (int k = 1; k <= state.range(0) + 1; ++k)
        elev.set(k, 0.1 * k);
    for (auto _ : state) {
        for (Record& s : segs)
            _recalc_segment_inplace(s, elev, tables);
        benchmark::DoNotOptimize(segs);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RecalcAll)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The route analysis alone (no system curve) of 10 000 segments: a chain (arg 0) or a fan of
// 10 000 branches from one header (arg 1).
void BM_RouteAnalysis(benchmark::State& state) {
    RouteInput in;
    for (std::int64_t k = 0; k < 10000; ++k) {
        RouteSegment s;
        s.i = state.range(0) ? 1 : k + 1;
        s.j = k + 2;
        s.DP_total = 100.0 + static_cast<double>(k % 13);
        s.QLs = 1.0;
        s.L = 10.0;
        s.rho = 998.2;
        in.segments.push_back(s);
    }
    for (auto _ : state) {
        RouteAnalysis r = analyse_route(in);
        if (!r.is_tree) state.SkipWithError(r.problem.c_str());
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_RouteAnalysis)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_WriteAndReadProject(benchmark::State& state) {
    const auto tables = FittingTables::builtin();
    ProjectModel model;
    model.drawing_state = Record{{"items", Record::array()}};
    model.segments = many_segments(tables, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const std::string text = write_project_text(build_project_record(model, tables));
        benchmark::DoNotOptimize(read_project_text(text));
    }
}
BENCHMARK(BM_WriteAndReadProject)->Arg(10000)->Unit(benchmark::kMillisecond);

// The typed model: the CLI's load and save.
void BM_WriteAndReadTypedProject(benchmark::State& state) {
    const auto tables = FittingTables::builtin();
    ProjectModel model;
    model.drawing_state = Record{{"items", Record::array()}};
    model.segments = many_segments(tables, static_cast<int>(state.range(0)));
    const Project p = read_project(write_project_text(build_project_record(model, tables)));
    for (auto _ : state) {
        const std::string text = project_text(p, tables);
        benchmark::DoNotOptimize(read_project(text));
    }
}
BENCHMARK(BM_WriteAndReadTypedProject)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reader candidates on the same 10 000-segment text (4.4 MB).
const std::string& project_10k() {
    static const std::string text = [] {
        const auto tables = FittingTables::builtin();
        ProjectModel model;
        model.drawing_state = Record{{"items", Record::array()}};
        model.segments = many_segments(tables, 10000);
        return write_project_text(build_project_record(model, tables));
    }();
    return text;
}

void BM_Parse_NlohmannOrderedTree(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Record::parse(project_10k()));
}
BENCHMARK(BM_Parse_NlohmannOrderedTree)->Unit(benchmark::kMillisecond);

void BM_Parse_NlohmannSaxNoop(benchmark::State& state) {
    for (auto _ : state) {
        struct Sax : nlohmann::json_sax<nlohmann::json> {
            bool null() override { return true; }
            bool boolean(bool) override { return true; }
            bool number_integer(number_integer_t) override { return true; }
            bool number_unsigned(number_unsigned_t) override { return true; }
            bool number_float(number_float_t, const string_t&) override { return true; }
            bool string(string_t&) override { return true; }
            bool binary(binary_t&) override { return true; }
            bool start_object(std::size_t) override { return true; }
            bool key(string_t&) override { return true; }
            bool end_object() override { return true; }
            bool start_array(std::size_t) override { return true; }
            bool end_array() override { return true; }
            bool parse_error(std::size_t, const std::string&,
                             const nlohmann::detail::exception&) override {
                return false;
            }
        } sax;
        benchmark::DoNotOptimize(nlohmann::json::sax_parse(project_10k(), &sax));
    }
}
BENCHMARK(BM_Parse_NlohmannSaxNoop)->Unit(benchmark::kMillisecond);

void BM_Parse_RapidJsonSaxNoop(benchmark::State& state) {
    struct Noop : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Noop> {};
    for (auto _ : state) {
        Noop h;
        rapidjson::Reader reader;
        rapidjson::MemoryStream ms(project_10k().data(), project_10k().size());
        benchmark::DoNotOptimize(
            reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag |
                         rapidjson::kParseNumbersAsStringsFlag>(ms, h));
    }
}
BENCHMARK(BM_Parse_RapidJsonSaxNoop)->Unit(benchmark::kMillisecond);

void BM_Parse_SimdjsonDom(benchmark::State& state) {
    simdjson::dom::parser parser;
    const simdjson::padded_string padded(project_10k());
    for (auto _ : state) {
        simdjson::dom::element doc;
        benchmark::DoNotOptimize(parser.parse(padded).get(doc));
    }
}
BENCHMARK(BM_Parse_SimdjsonDom)->Unit(benchmark::kMillisecond);

// RapidJSON's iterative SAX reader building our exact values (fast_float for the reals): the
// streaming road, taken for texts simdjson refuses or that are too large to index.
void BM_Parse_OursToValues(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(parse_json(project_10k()));
}
BENCHMARK(BM_Parse_OursToValues)->Unit(benchmark::kMillisecond);

// The chosen one: simdjson's index of the whole text, the typed segments made from it on
// several threads (wall time is what counts).
void BM_Parse_OursToTypedProject(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(read_project(project_10k()));
}
BENCHMARK(BM_Parse_OursToTypedProject)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Parse_OursStreamingToTypedProject(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(read_project_streaming(project_10k(), ReadOptions()));
}
BENCHMARK(BM_Parse_OursStreamingToTypedProject)->Unit(benchmark::kMillisecond);

// The 10 000 typed segments' text as calc --format json and the project writer make it, on
// several threads: one text (arg 0), or the blocks as made, written one after another (arg 1);
// on this thread alone (arg 2).
void BM_SegmentsText(benchmark::State& state) {
    const Project p = read_project(project_10k());
    for (auto _ : state) {
        JsonWriter out;
        out.begin_object();
        out.key("segments");
        out.begin_array();
        if (state.range(0) == 2) {
            for (const SegmentRecord& s : p.segments)
                write_segment(out, s);
        } else if (state.range(0) == 1) {
            benchmark::DoNotOptimize(segment_entry_blocks(out.depth(), p.segments));
        } else {
            write_segments(out, p.segments);
        }
        out.end_array();
        benchmark::DoNotOptimize(out.text());
    }
}
BENCHMARK(BM_SegmentsText)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The system curve's drops of the 10 000 recomputed segments: 16 flow factors each, on several
// threads (wall time is what counts).
void BM_SystemCurveDrops(benchmark::State& state) {
    const Project p = read_project(project_10k());
    const FittingTables tables = FittingTables::builtin();
    for (auto _ : state)
        benchmark::DoNotOptimize(system_curve_drops(p.segments, p.node_elevations, tables,
                                                    FittingsMethod::equivalent_length));
}
BENCHMARK(BM_SystemCurveDrops)->Unit(benchmark::kMillisecond)->UseRealTime();

// The route analysis of the same segments with its system curve, as calc --format json and the
// system plot take it.
void BM_RouteWithSystemCurve(benchmark::State& state) {
    const Project p = read_project(project_10k());
    const FittingTables tables = FittingTables::builtin();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            analyse_route_segments(p.segments, 1.0, nullptr, p.node_elevations, tables, true));
}
BENCHMARK(BM_RouteWithSystemCurve)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
