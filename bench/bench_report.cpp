// The PDF report of N segments, composed, paginated and written to disk. A report of thousands
// of rows must stay a matter of seconds and grow linearly with the rows.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTemporaryDir>

#include "hydraulics/fittings.h"
#include "hydraulics/segment.h"
#include "report/pdf_report.h"

namespace {

using namespace vantrel;

ReportInput report_of(int n) {
    ReportInput in;
    NodeElevations elevations;
    const Record fits =
        _expand_manual_short_codes(in.tables, _parse_short_codes(in.tables, "e90x2, gv"), "2");
    for (int k = 0; k < n; ++k) {
        elevations.set(k + 1, 0.1 * k);
        elevations.set(k + 2, 0.1 * k + 0.4);
        Record s = _compute_segment(k + 1, k + 2, 10.0 + k % 7, 50, 2.0, 998.2, 0.001, 0.0015, fits,
                                    "2", elevations, in.tables);
        // Every tenth segment has a long fittings text that wraps over several lines.
        s["fit_short_raw"] =
            k % 10 == 3 ? "e90x2, gv, t, e45x3, gv, bv, e90x4, cv, tr, gvx2" : "e90x2, gv";
        in.segments.push_back(std::move(s));
    }
    in.residual_pressure_text = "1.5";
    in.project_name = "Benchmark";
    in.drawing_state =
        Record{{"items", {{{"type", "line"}, {"coords", {0, 0, 1500, 600}}, {"width", 2.0}}}}};
    return in;
}

void BM_PdfReport(benchmark::State& state) {
    const ReportInput in = report_of(static_cast<int>(state.range(0)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    for (auto _ : state)
        write_pdf_report(path, in);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PdfReport)->Arg(500)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    QGuiApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
