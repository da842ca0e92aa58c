// One key release in the pressure entry with many segments: two CoolProp calls, every segment
// recomputed, the table and the totals rebuilt. It runs at every key stroke, so it must stay
// well inside a frame (16 ms) for real projects.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTabWidget>
#include <QTest>

#include "app/main_app.h"
#include "app/route_view.h"
#include "bench/silent_dialogs.h"
#include "project/project_analysis.h"
#include "ui/validated_entry.h"

namespace {

using namespace vantrel;

// A route of `n` segments in a row, each with two fittings, recomputed and shown; the
// pressure entry has the focus.
ValidatedEntry* route_in_window(MainApp& app, int n) {
    app.show();
    const FittingTables& tables = app.document().tables();
    const Record fits =
        _expand_manual_short_codes(tables, _parse_short_codes(tables, "e90x2, gv"), "2");
    NodeElevations elevations;
    Record segments = Record::array();
    for (int k = 0; k < n; ++k) {
        elevations.set(k + 1, 0.1 * k);
        Record s = _compute_segment(k + 1, k + 2, 10.0 + k % 7, 50, 2.0, 998.2, 0.001, 0.0015, fits,
                                    "2", elevations, tables);
        s["fit_short_raw"] = "e90x2, gv";
        segments.push_back(std::move(s));
    }
    app.document().change(QStringLiteral(""),
                          {.segments = std::move(segments), .node_elevations = elevations});
    app._recalc_all_segments();
    QCoreApplication::processEvents();
    auto* pressure = app.findChild<ValidatedEntry*>("ent_P_kPa");
    pressure->setFocus();
    return pressure;
}

// A key that leaves the pressure as it is: the live update finds nothing changed.
void BM_PressureKeyRelease(benchmark::State& state) {
    MainApp app(std::make_shared<SilentDialogs>());
    const int n = static_cast<int>(state.range(0));
    ValidatedEntry* pressure = route_in_window(app, n);
    for (auto _ : state) {
        QTest::keyClick(pressure, Qt::Key_End);  // the release runs the live update
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
// Typing in the pressure entry: each key changes the pressure (a digit, then its deletion), so
// every segment changes, the key merges into the typing's undo step, and the table, the totals,
// the checks and the preview follow. One key per iteration.
void BM_PressureTyping(benchmark::State& state) {
    MainApp app(std::make_shared<SilentDialogs>());
    const int n = static_cast<int>(state.range(0));
    ValidatedEntry* pressure = route_in_window(app, n);
    QTest::keyClick(pressure, Qt::Key_End);
    QCoreApplication::processEvents();
    bool digit = true;
    for (auto _ : state) {
        QTest::keyClick(pressure, digit ? Qt::Key_5 : Qt::Key_Backspace);
        QCoreApplication::processEvents();
        digit = !digit;
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PressureTyping)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Typing in the residual pressure with the Route tab shown: each key changes the route, so the
// line under the totals and the checks are recomputed, and the tab once the typing pauses (here
// at every iteration, to measure it). Two keys per iteration: a digit and its deletion.
void BM_PressureKeyReleaseRouteShown(benchmark::State& state) {
    MainApp app(std::make_shared<SilentDialogs>());
    app.show();
    const FittingTables& tables = app.document().tables();
    const Record fits =
        _expand_manual_short_codes(tables, _parse_short_codes(tables, "e90x2, gv"), "2");
    NodeElevations elevations;
    Record segments = Record::array();
    for (int k = 0; k < 1000; ++k) {
        elevations.set(k + 1, 0.1 * k);
        segments.push_back(_compute_segment(k + 1, k + 2, 10.0 + k % 7, 50, 2.0, 998.2, 0.001,
                                            0.0015, fits, "2", elevations, tables));
    }
    app.document().change("", {.segments = std::move(segments), .node_elevations = elevations});
    app.findChild<QTabWidget*>("side_tabs")
        ->setCurrentWidget(app.findChild<vantrel::RouteView*>("route_view"));
    QCoreApplication::processEvents();
    app.findChild<vantrel::ValidatedEntry*>("ent_P_res_bar")->setFocus();
    QTest::keyClick(app.findChild<vantrel::ValidatedEntry*>("ent_P_res_bar"), Qt::Key_End);
    for (auto _ : state) {
        QTest::keyClick(app.findChild<vantrel::ValidatedEntry*>("ent_P_res_bar"), Qt::Key_5);
        QCoreApplication::processEvents();
        QTest::keyClick(app.findChild<vantrel::ValidatedEntry*>("ent_P_res_bar"),
                        Qt::Key_Backspace);
        QCoreApplication::processEvents();
        if (state.range(0)) app.findChild<vantrel::RouteView*>("route_view")->refresh();
    }
}
BENCHMARK(BM_PressureKeyReleaseRouteShown)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The live update's steps on their own, without painting: where the time of a key goes.
void BM_LiveUpdateSteps(benchmark::State& state) {
    MainApp app(std::make_shared<SilentDialogs>());
    const FittingTables& tables = app.document().tables();
    const NodeElevations elevations;
    Record segments = Record::array();
    for (int k = 0; k < 1000; ++k)
        segments.push_back(_compute_segment(k + 1, k + 2, 10.0, 50, 2.0, 998.2, 0.001, 0.0015,
                                            Record(), "2", elevations, tables));
    app.document().change("", {.segments = segments});
    const char* labels[] = {"fluid properties", "recompute 1000",   "table and totals",
                            "whole update",     "route and checks", "route view with curve"};
    RouteView route_view(app.document());
    FluidStateCache cache;
    state.SetLabel(labels[state.range(0)]);
    for (auto _ : state) {
        switch (state.range(0)) {
            case 0:
                app._compute_fluid_props();
                break;
            case 1:
                for (Record& s : segments)
                    _recalc_segment_inplace(s, elevations, tables);
                break;
            case 2:
                app._refresh_table();
                break;
            case 4:
                benchmark::DoNotOptimize(
                    analyse_project_state(app.document().state(), tables, cache));
                break;
            case 5:
                route_view.refresh();
                break;
            default:
                app._upd();
                break;
        }
    }
}
BENCHMARK(BM_LiveUpdateSteps)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_PressureKeyRelease)
    ->Arg(0)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("offscreen")).toUtf8());
    QApplication qapp(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
