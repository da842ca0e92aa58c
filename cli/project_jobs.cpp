// What calc and plot share: the project's segments recomputed and its route analysed.
#include "cli/commands.h"
#include "core/error.h"
#include "core/parallel.h"
#include "project/fluid_frame.h"
#include "project/project_route.h"

namespace vantrel::cli {

namespace {

// A missing or non-string method is passed on as empty text, and whatever
// fittings_method_from_text does not recognise becomes equivalent_length.
FittingsMethod project_fittings_method(const Project& project) {
    return fittings_method_from_text(project.fittings_method && project.fittings_method->is_string()
                                         ? project.fittings_method->string()
                                         : std::string())
        .value_or(FittingsMethod::equivalent_length);
}

}  // namespace

// The fluid settings, laid over the default texts, are needed only for the residual pressure. The
// segments are handed over as they stand, which is why run_plot calls recalc_project first.
RouteAnalysis project_route(const Project& project, const FittingTables& tables,
                            bool with_system_curve) {
    const FluidTexts frame = apply_fluid_settings(FluidTexts{}, to_record(project.fluid_settings));
    return analyse_route_segments(project.segments, residual_pressure_bar(frame.P_res_bar),
                                  project.route_source ? &*project.route_source : nullptr,
                                  project.node_elevations, tables, with_system_curve,
                                  project_fittings_method(project));
}

// The rows get their full length at once, so that take can fill different slots from several
// threads without a reallocation.
RouteRows::RouteRows(const Project& project) : project_(project), rows_(project.segments.size()) {}

// Reads segment k into its own slot. An Error is kept instead of thrown, and only the one with the
// lowest index survives, so the report does not depend on thread timing: if segment 7 fails and
// then segment 3, 3 replaces 7, and a later failure of 5 is ignored.
void RouteRows::take(size_t k) {
    try {
        rows_[k] = route_segment_of(project_.segments[k], k);
    } catch (const Error&) {
        const std::lock_guard<std::mutex> hold(lock_);
        if (k < failed_) {
            failed_ = k;
            failure_ = std::current_exception();
        }
    }
}

// Call this once, after every take has returned: it reads failure_ without the lock and moves the
// rows out, leaving nothing for a second call.
RouteAnalysis RouteRows::analyse() {
    const FluidTexts frame = apply_fluid_settings(FluidTexts{}, to_record(project_.fluid_settings));
    const double P_res_bar = residual_pressure_bar(frame.P_res_bar);
    // As route_input_from_segments reads them: the source, then the segments in order.
    return analyse_read_route(
        [&] {
            RouteInput in;
            in.P_res_bar = P_res_bar;
            in.source =
                route_source_node(project_.route_source ? &*project_.route_source : nullptr);
            if (failure_) std::rethrow_exception(failure_);
            in.segments = std::move(rows_);
            return in;
        },
        P_res_bar);
}

// Takes the fittings method from the same helper as recalc_project, so that the curve and the
// segments rest on one method.
SystemCurveDrops project_curve_drops(const Project& project, const FittingTables& tables) {
    return system_curve_drops(project.segments, project.node_elevations, tables,
                              project_fittings_method(project));
}

// The callback may be empty. Otherwise it runs for segment k on the thread that has just computed
// it, so it must bear calls for different k at the same time. When a segment fails, its callback
// is not run and others may already hold new results: the project is then only partly recomputed.
void recalc_project(Project& project, const FittingTables& tables,
                    const std::function<void(size_t)>& then) {
    const FittingsMethod method = project_fittings_method(project);
    // A segment is computed from its own inputs and the shared tables, which nothing changes
    // meanwhile: the segments are independent. The first failing one in order is reported.
    parallel_for(project.segments.size(), 256, [&](size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k) {
            SegmentRecord& seg = project.segments[k];
            try {
                recalc_segment(seg, project.node_elevations, tables, darcy_friction_factor, method);
            } catch (const Error& e) {
                // Only an Error gains the segment's label; other exceptions, such as running out
                // of memory, pass through unchanged.
                throw Error(segment_label(k, seg) + ": " + e.what());
            }
            if (then) then(k);
        }
    });
}

}  // namespace vantrel::cli
