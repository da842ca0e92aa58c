// Recomputation of many segments (the live update's inner loop), the project writer and reader.
#include <benchmark/benchmark.h>

#include "hydraulics/segment.h"
#include "project/project_file.h"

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

}  // namespace

BENCHMARK_MAIN();
