/*
 * Feeds a project's segments to the route analysis and turns the result into friction drops, node
 * pressures and the system curve. Typed segments go through route_segment_of and
 * route_input_from_segments into analyse_read_route; for a tree, system_curve_drops and
 * route_system_curve follow when the curve is asked for. The route_figures overloads share
 * figures_of and differ in how they look up a segment's DP_fric. A route refers to segments by
 * position, so the same list in the same order must be passed to every one of these steps.
 */
#include "project/project_route.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <mutex>
#include <unordered_map>

#include "core/error.h"
#include "core/parallel.h"

#include "project/fluid_frame.h"

namespace vantrel {

namespace {

// As the records quote a value in the route's messages.
std::string shown(const JsonValue& value) {
    std::string text = to_record(value).dump();
    // 40 characters stay whole; 41 become the first 37 and three dots, so the quoted text never
    // exceeds 40.
    if (text.size() > 40) text = text.substr(0, 37) + "...";
    return text;
}

// Whole numbers read as node ids, as they do for the elevations; anything else does not.
std::optional<std::int64_t> read_node_id(const JsonValue& v) {
    const auto& s = v.storage();
    if (const auto* i = std::get_if<std::int64_t>(&s)) return *i;
    if (const auto* u = std::get_if<std::uint64_t>(&s)) {
        // The largest signed value, 9223372036854775807, still reads; one more would not fit the
        // id type and gives nothing.
        if (*u > std::uint64_t{INT64_MAX}) return std::nullopt;
        return static_cast<std::int64_t>(*u);
    }
    if (const auto* d = std::get_if<double>(&s)) {
        // 3.0 reads as node 3 and 3.5 as nothing. The bound lies just under 2^63 (about 9.223e18),
        // so the cast below cannot overflow, which would be undefined.
        if (!std::isfinite(*d) || *d != std::trunc(*d) || std::fabs(*d) >= 9.2e18)
            return std::nullopt;
        return static_cast<std::int64_t>(*d);
    }
    return std::nullopt;  // beyond 64 bits, or not a number
}

// Reads one end of a segment or throws, with separate messages for a missing key and an unreadable
// id. The index counts from 0 but the message from 1: index 4 is reported as "segment 5".
std::int64_t segment_node(const SegmentRecord& seg, size_t index, SegmentKey key,
                          const char* which) {
    // The message is made only for a failure: this runs for every segment of every analysis.
    auto where = [&] {
        return "segment " + std::to_string(index + 1) + ": the " + which + " node";
    };
    if (!seg.has(key)) throw Error(where() + " is missing");
    const auto id = read_node_id(seg.held(key));
    if (!id)
        throw Error(where() + " id " + shown(seg.held(key)) + " does not read as a node number");
    return *id;
}

// The positions in route.nodes, each with the step that reaches it (none for the source).
std::vector<const RouteWalk::Step*> steps_into(const RouteAnalysis& route) {
    // Indexed by a node's position in route.nodes, not by its id. The pointers lead into
    // route.walk.steps, so the result is good only while the route lives unchanged.
    std::vector<const RouteWalk::Step*> in_step(route.nodes.size(), nullptr);
    for (const RouteWalk::Step& s : route.walk.steps)
        in_step[s.to] = &s;
    return in_step;
}

// Callers pass only a route that is a tree with one step per segment. fric_of takes a segment's
// position and is asked only for segments on the critical path.
template <class FricOf>
RouteFigures figures_of(const RouteAnalysis& route, FricOf&& fric_of) {
    RouteFigures figures;
    const std::vector<const RouteWalk::Step*> in_step = steps_into(route);
    // The critical path lists node ids while the steps are kept by position, so this maps one to
    // the other.
    std::unordered_map<std::int64_t, size_t> position;
    position.reserve(route.nodes.size());
    for (size_t n = 0; n < route.nodes.size(); ++n)
        position.emplace(route.nodes[n].id, n);

    // A step walked against its segment's own direction counts negatively: drops of 500 forward
    // and 300 reversed give 200. The source has no step into it and adds nothing.
    double dp = 0.0;
    for (const std::int64_t id : route.critical_path) {
        const RouteWalk::Step* step = in_step[position.at(id)];
        if (!step) continue;
        const double fric = fric_of(step->segment);
        dp += step->reversed ? -fric : fric;
    }
    figures.DP_fric_path_Pa = dp;

    std::vector<NodePressure> pressures;
    pressures.reserve(route.nodes.size());
    for (size_t n = 0; n < route.nodes.size(); ++n) {
        const RouteWalk::Step* step = in_step[n];
        // The source is reached by no segment, so it is named with the segment of the walk's first
        // step.
        const std::size_t segment = step ? step->segment : route.walk.steps.front().segment;
        pressures.push_back(
            {Record(route.nodes[n].id), route.nodes[n].pressure_bar * 100000.0, segment});
    }
    figures.node_pressures = std::move(pressures);
    return figures;
}

}  // namespace

// The settings are laid over a default set of fluid texts, so a member they lack takes its
// default.
double residual_pressure_of(const Record& fluid_settings) {
    return residual_pressure_bar(apply_fluid_settings(FluidTexts{}, fluid_settings).P_res_bar);
}

RouteAnalysis analyse_project_route(const ProjectModel& model, const FittingTables& tables,
                                    bool with_system_curve) {
    // A method that is not text is looked up as empty text, and whatever the lookup does not
    // recognise becomes equivalent_length instead of an error.
    const FittingsMethod method =
        fittings_method_from_text(model.fittings_method.is_string()
                                      ? model.fittings_method.get<std::string>()
                                      : std::string())
            .value_or(FittingsMethod::equivalent_length);
    return analyse_route_records(model.segments, residual_pressure_of(model.fluid_settings),
                                 model.route_source, model.node_elevations, tables,
                                 with_system_curve, method);
}

RouteFigures route_figures(const RouteAnalysis& route, const Record& segments) {
    // Steps index into the segments, so a list of another length gives empty figures. Only the
    // count is compared: the caller must pass the segments the route was analysed from.
    if (!route.is_tree || !segments.is_array() || route.walk.steps.size() != segments.size())
        return {};
    return figures_of(route, [&](size_t k) {
        const Record& seg = segments[k];
        const auto it = seg.find("DP_fric");
        // A missing or non-numeric DP_fric counts as no drop, so the figures are still made.
        return it != seg.end() && it->is_number() ? it->get<double>() : 0.0;
    });
}

RouteFigures route_figures(const RouteAnalysis& route, const std::vector<SegmentRecord>& segments) {
    if (!route.is_tree || route.walk.steps.size() != segments.size()) return {};
    return figures_of(route, [&](size_t k) {
        const JsonValue v = segments[k].value(SegmentKey::DP_fric);
        if (const auto* d = std::get_if<double>(&v.storage())) return *d;  // a computed one
        // Other numbers are converted through a record, so that they come out as in the overload
        // for records.
        return v.is_number() ? to_record(v).get<double>() : 0.0;
    });
}

std::optional<std::int64_t> route_source_node(const JsonValue* route_source) {
    // No pointer and a null value both mean that no source was chosen; a value that is present but
    // unreadable throws instead of being ignored.
    if (!route_source || route_source->is_null()) return std::nullopt;
    const std::optional<std::int64_t> source = read_node_id(*route_source);
    if (!source)
        throw Error("the source node " + shown(*route_source) + " does not read as a node number");
    return source;
}

RouteSegment route_segment_of(const SegmentRecord& seg, size_t index) {
    RouteSegment s;
    // Both nodes are read before the figures, so a bad node is reported ahead of a bad number in
    // the same segment.
    s.i = segment_node(seg, index, SegmentKey::i, "start");
    s.j = segment_node(seg, index, SegmentKey::j, "end");
    // Errors from the record do not say which segment they concern, so its number, from 1, is put
    // in front.
    auto field = [&](SegmentKey key) {
        try {
            return seg.real_or_zero(key);
        } catch (const Error& e) {
            throw Error("segment " + std::to_string(index + 1) + ": " + e.what());
        }
    };
    // In the records' own key order, so that the first failing field is the one named.
    s.z_i = field(SegmentKey::z_i);
    s.z_j = field(SegmentKey::z_j);
    s.L = field(SegmentKey::L);
    s.QLs = field(SegmentKey::QLs);
    s.rho = field(SegmentKey::rho);
    s.DP_total = field(SegmentKey::DP_total);
    return s;
}

RouteFigures route_figures(const RouteAnalysis& route, const std::vector<CheckSegment>& segments) {
    if (!route.is_tree || route.walk.steps.size() != segments.size()) return {};
    // A segment without a DP_fric counts as 0.0, as in the other overloads.
    return figures_of(route, [&](size_t k) { return segments[k].DP_fric.value_or(0.0); });
}

RouteInput route_input_from_segments(const std::vector<SegmentRecord>& segments, double P_res_bar,
                                     const JsonValue* route_source) {
    RouteInput in;
    in.P_res_bar = P_res_bar;
    // Read before the segments, so an unreadable source is reported ahead of any bad segment.
    in.source = route_source_node(route_source);
    in.segments.reserve(segments.size());
    for (size_t k = 0; k < segments.size(); ++k)
        in.segments.push_back(route_segment_of(segments[k], k));
    return in;
}

RouteAnalysis analyse_route_segments(const std::vector<SegmentRecord>& segments, double P_res_bar,
                                     const JsonValue* route_source,
                                     const NodeElevations& elevations, const FittingTables& tables,
                                     bool with_system_curve, FittingsMethod method) {
    // Reading is handed over as a callable, so that what it throws is raised inside
    // analyse_read_route and not before the call.
    RouteAnalysis r = analyse_read_route(
        [&] { return route_input_from_segments(segments, P_res_bar, route_source); }, P_res_bar);
    if (!with_system_curve || !r.is_tree) return r;
    r.system_curve = route_system_curve(r, segments, elevations, tables, method);
    return r;
}

SystemCurveDrops system_curve_drops(const std::vector<SegmentRecord>& segments,
                                    const NodeElevations& elevations, const FittingTables& tables,
                                    FittingsMethod method) {
    SystemCurveDrops drops;
    // The table holds one row of n drops per factor: with n = 100, the third factor (f = 2) and
    // segment k = 7 share place 207.
    const size_t n = drops.segment_count = segments.size();
    const std::vector<double> factors = system_curve_factors();
    const FrictionRoutine friction = darcy_friction_factor;
    // Every segment at every flow factor on several threads, each segment read once for all
    // sixteen. Failures are rare: they are kept aside for the curve to report in its own order.
    drops.dp.resize(factors.size() * n);
    std::mutex failed_lock;
    try {
        // The table has its full size before the threads start and each place is written by one
        // thread, so dp needs no lock.
        parallel_for(n, 256, [&](size_t begin, size_t end) {
            for (size_t k = begin; k < end; ++k) {
                // This read and the one below stand outside the inner try: a failure here belongs
                // to no single factor, so it leaves the loop and ends up in drops.unread.
                const double design_flow = segments[k].real(SegmentKey::QLs);
                const SegmentAtFlows segment(segments[k], elevations, tables, method);
                for (size_t f = 0; f < factors.size(); ++f) {
                    try {
                        drops.dp[f * n + k] =
                            segment.at(design_flow * factors[f], friction).DP_total;
                    } catch (...) {
                        // Threads share the map, so inserting needs the lock. The failed place in
                        // dp keeps the 0.0 from resize, which is why failed must be consulted
                        // before dp.
                        const std::lock_guard<std::mutex> lock(failed_lock);
                        drops.failed.emplace(f * n + k, std::current_exception());
                    }
                }
            }
        });
    } catch (...) {
        drops.unread = std::current_exception();  // the first design flow that does not read
    }
    return drops;
}

std::vector<SystemCurvePoint> route_system_curve(const RouteAnalysis& design,
                                                 const SystemCurveDrops& drops) {
    // A segment that could not be read spoils every factor, so this comes before any single
    // failure.
    if (drops.unread) std::rethrow_exception(drops.unread);
    if (drops.failed.empty()) return system_curve_of_drops(design, drops.dp);
    const std::vector<double> factors = system_curve_factors();
    const size_t n = drops.segment_count;
    return route_system_curve(design, n, [&](size_t k, double factor) {
        // The factor is found by exact equality, so it must be one that system_curve_factors
        // gives; another would make f point past the last row.
        const size_t f = static_cast<size_t>(std::find(factors.begin(), factors.end(), factor) -
                                             factors.begin());
        const auto it = drops.failed.find(f * n + k);
        // A kept failure is thrown only when the curve asks for its place, so the curve's order,
        // not the threads' timing, decides which one is reported.
        if (it != drops.failed.end()) std::rethrow_exception(it->second);
        return drops.dp[f * n + k];
    });
}

std::vector<SystemCurvePoint> route_system_curve(const RouteAnalysis& design,
                                                 const std::vector<SegmentRecord>& segments,
                                                 const NodeElevations& elevations,
                                                 const FittingTables& tables,
                                                 FittingsMethod method) {
    // All drops are made before the curve starts, and their failures come out of the overload
    // above.
    return route_system_curve(design, system_curve_drops(segments, elevations, tables, method));
}

}  // namespace vantrel
