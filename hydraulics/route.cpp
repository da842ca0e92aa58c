/*
 * Works out the pressure a source must supply to a branched pipe route, and the pressure left at
 * each node. analyse_route turns the segments into a directed graph, finds the source and walks
 * the tree outwards; a route that is no tree fed from one source ends with a text in problem
 * instead of results. The walk's steps are stored parent before child, so path sums need one pass,
 * and the system curve functions reuse them with other pressure drops. Records are read by
 * route_input_from_records, whose errors analyse_read_route also turns into a problem text.
 */
#include "hydraulics/route.h"

#include <cmath>
#include <functional>
#include <limits>
#include <unordered_map>

#include "core/error.h"
#include "core/numtext.h"
#include "core/parallel.h"

namespace vantrel {

namespace {

constexpr double kGravity = 9.80665;
// Marks "no segment" and "no position". Segment indices and positions up to the segment count stay
// below it because analyse_route refuses kNone - 1 or more segments.
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

std::string id_text(std::int64_t id) {
    return std::to_string(id);
}

std::string segment_text(size_t index, const RouteSegment& s) {
    return "segment " + std::to_string(index + 1) + " (" + id_text(s.i) + " -> " + id_text(s.j) +
           ")";
}

// The segments as directed edges between dense node numbers, in order of first appearance.
struct Graph {
    std::vector<std::int64_t> ids;                   // dense number -> node id
    std::vector<std::uint32_t> from, to;             // per segment, in the flow's direction
    std::vector<std::uint32_t> incoming;             // per node: its incoming segment, or kNone
    // Node n's outgoing segments are out_list[out_begin[n]] up to, but not including,
    // out_list[out_begin[n + 1]]. With from = {0, 0, 1} and four nodes, out_begin is {0, 2, 3, 3,
    // 3}: node 0 has two segments, node 1 has one and the others none.
    std::vector<std::uint32_t> out_begin, out_list;  // outgoing segments, in segment order
};

// Builds the graph, or gives the first reason why the route is no tree of single-feed nodes.
std::string build_graph(const std::vector<RouteSegment>& segs, Graph& g) {
    std::unordered_map<std::int64_t, std::uint32_t> dense;
    dense.reserve(segs.size() * 2);
    auto node = [&](std::int64_t id) {
        const auto [it, added] = dense.try_emplace(id, static_cast<std::uint32_t>(g.ids.size()));
        if (added) {
            g.ids.push_back(id);
            g.incoming.push_back(kNone);
        }
        return it->second;
    };
    g.from.resize(segs.size());
    g.to.resize(segs.size());
    for (size_t k = 0; k < segs.size(); ++k) {
        const RouteSegment& s = segs[k];
        if (s.i == s.j)
            return segment_text(k, s) + " runs from node " + id_text(s.i) +
                   " to itself: looped routes are not analysed";
        // A negative flow runs from j to i, so the edge is turned round. Zero flow keeps the
        // direction i -> j.
        const bool reversed = s.QLs < 0.0;
        const std::uint32_t a = node(reversed ? s.j : s.i);
        const std::uint32_t b = node(reversed ? s.i : s.j);
        g.from[k] = a;
        g.to[k] = b;
        // Parallel segments with flow in the same direction end here too, as both feed the same
        // node.
        if (g.incoming[b] != kNone)
            return "node " + id_text(g.ids[b]) +
                   " has two incoming segments: looped routes are not analysed";
        g.incoming[b] = static_cast<std::uint32_t>(k);
    }
    // Counts are stored one place to the right, so the running sum turns them into start offsets.
    // fill then holds each node's next free place, and taking the segments in index order keeps
    // them in that order within a node.
    g.out_begin.assign(g.ids.size() + 1, 0);
    for (const std::uint32_t a : g.from)
        ++g.out_begin[a + 1];
    for (size_t n = 0; n < g.ids.size(); ++n)
        g.out_begin[n + 1] += g.out_begin[n];
    g.out_list.resize(segs.size());
    std::vector<std::uint32_t> fill(g.out_begin.begin(), g.out_begin.end() - 1);
    for (size_t k = 0; k < segs.size(); ++k)
        g.out_list[fill[g.from[k]]++] = static_cast<std::uint32_t>(k);
    return {};
}

// Every node has its one incoming segment: following them backwards must come round.
std::string loop_text(const Graph& g) {
    std::vector<bool> seen(g.ids.size(), false);
    std::uint32_t n = 0;
    // Node 0 may only hang off the loop, but going upstream must end in it, and the first node met
    // twice lies on it. This needs an incoming segment at every node, which find_source has
    // established before the call.
    while (!seen[n]) {
        seen[n] = true;
        n = g.from[g.incoming[n]];
    }
    return "node " + id_text(g.ids[n]) + " lies on a loop: looped routes are not analysed";
}

std::string several_sources_text(const Graph& g, const std::vector<std::uint32_t>& sources) {
    std::string text = "several sources: nodes " + id_text(g.ids[sources[0]]) + " and " +
                       id_text(g.ids[sources[1]]);
    if (sources.size() > 2) text += " (and " + std::to_string(sources.size() - 2) + " more)";
    return text + " have outgoing segments but no incoming one; choose the source node";
}

// The source node, or the reason why there is none.
std::string find_source(const RouteInput& input, const Graph& g, std::uint32_t& source) {
    // A chosen source is accepted even if a segment feeds it. walk_tree then refuses the route,
    // either because the source is reached again or because the segments upstream of it are not
    // reached.
    if (input.source) {
        for (std::uint32_t n = 0; n < g.ids.size(); ++n) {
            if (g.ids[n] == *input.source) {
                source = n;
                return {};
            }
        }
        return "the source node " + id_text(*input.source) + " is not a node of any segment";
    }
    std::vector<std::uint32_t> sources;
    for (std::uint32_t n = 0; n < g.ids.size(); ++n)
        if (g.incoming[n] == kNone) sources.push_back(n);  // every node has a segment
    // With no unfed node, each node has a feeder and a loop must exist. A single source does not
    // rule out a separate loop; walk_tree finds that one as unreachable segments.
    if (sources.empty()) return loop_text(g);
    if (sources.size() > 1) return several_sources_text(g, sources);
    source = sources[0];
    return {};
}

// Breadth-first from the source; each node is reached through its one incoming segment.
std::string walk_tree(const RouteInput& input, const Graph& g, std::uint32_t source,
                      RouteAnalysis& r) {
    const auto& segs = input.segments;
    // Node positions in the result: the source first, then each segment's end node.
    std::vector<std::uint32_t> position(g.ids.size(), kNone);
    position[source] = 0;
    // Since a node has at most one incoming segment, no two segments claim the same node, and
    // segment k's end node gets position k + 1. fill_results relies on this numbering for the node
    // ids.
    for (size_t k = 0; k < segs.size(); ++k)
        if (g.to[k] != source) position[g.to[k]] = static_cast<std::uint32_t>(k + 1);

    std::vector<bool> reached(segs.size(), false);
    std::vector<std::uint32_t> queue{source};
    r.walk.steps.reserve(segs.size());
    // The queue grows while it is read. A node is added only through its one incoming segment, so
    // none is queued twice, and returning to the source stops the walk. Each step therefore comes
    // after the step that reached its start node.
    for (size_t head = 0; head < queue.size(); ++head) {
        const std::uint32_t u = queue[head];
        for (std::uint32_t e = g.out_begin[u]; e < g.out_begin[u + 1]; ++e) {
            const std::uint32_t k = g.out_list[e];
            const std::uint32_t v = g.to[k];
            if (v == source)
                return "node " + id_text(g.ids[source]) + " is reached again from node " +
                       id_text(g.ids[u]) + ": looped routes are not analysed";
            reached[k] = true;
            r.walk.steps.push_back({k, position[u], position[v], segs[k].QLs < 0.0});
            queue.push_back(v);
        }
    }
    for (size_t k = 0; k < segs.size(); ++k)
        if (!reached[k])
            return segment_text(k, segs[k]) + " cannot be reached from the source node " +
                   id_text(g.ids[source]) + ": separate routes are not analysed";
    return {};
}

// The pressure drop of a segment in the direction of its flow.
double step_dp(const RouteWalk::Step& step, double DP_total) {
    // DP_total is taken from i to j. A reversed segment with DP_total = -2000 Pa therefore loses
    // 2000 Pa along its flow.
    return step.reversed ? -DP_total : DP_total;
}

// Path sums over the walk; the required pressure and the critical node's position.
std::pair<double, size_t> evaluate(const RouteWalk& walk, size_t node_count,
                                   const std::vector<bool>& terminal, const double* dp,
                                   double P_res_Pa, std::vector<double>& path) {
    path.assign(node_count, 0.0);
    for (const RouteWalk::Step& s : walk.steps)
        path[s.to] = path[s.from] + step_dp(s, dp[s.segment]);
    // The terminal with the largest path sum decides; on a tie the first position wins. With sums
    // of 30000 and 45000 Pa and P_res_Pa = 100000, the source needs 145000 Pa. node_count means
    // "none yet", and a terminal must exist, as it does in any tree.
    size_t critical = node_count;
    for (size_t n = 0; n < node_count; ++n)
        if (terminal[n] && (critical == node_count || path[n] > path[critical])) critical = n;
    return {path[critical] + P_res_Pa, critical};
}

std::vector<bool> terminals_of(const RouteWalk& walk, size_t node_count) {
    // A position that no step starts from is an end of the route. This holds only for a complete
    // walk, since an unreached position would also count as an end.
    std::vector<bool> terminal(node_count, true);
    for (const RouteWalk::Step& s : walk.steps)
        terminal[s.from] = false;
    return terminal;
}

void fill_results(const RouteInput& input, RouteAnalysis& r) {
    const auto& segs = input.segments;
    // A tree has one node more than it has segments. The pointers below refer into r.walk.steps,
    // which must not change while they are used.
    const size_t n_nodes = segs.size() + 1;
    // Per node position: its incoming step (none for the source).
    std::vector<const RouteWalk::Step*> in_step(n_nodes, nullptr);
    for (const RouteWalk::Step& s : r.walk.steps)
        in_step[s.to] = &s;

    std::vector<double> dp(segs.size());
    for (size_t k = 0; k < segs.size(); ++k)
        dp[k] = segs[k].DP_total;
    const std::vector<bool> terminal = terminals_of(r.walk, n_nodes);
    std::vector<double> path;
    const auto [required, critical] =
        evaluate(r.walk, n_nodes, terminal, dp.data(), r.P_res_Pa, path);
    r.required_source_Pa = required;

    r.nodes.resize(n_nodes);
    r.nodes[0].id = *r.source;
    // Must give the end node in the flow's direction, as build_graph does, or ids and positions
    // would no longer match.
    for (size_t k = 0; k < segs.size(); ++k)
        r.nodes[k + 1].id = segs[k].QLs < 0.0 ? segs[k].i : segs[k].j;
    for (size_t n = 0; n < n_nodes; ++n) {
        RouteNode& node = r.nodes[n];
        node.path_DP_Pa = path[n];
        // If 145000 Pa is required and a node's path sum is 30000 Pa, it has 1.15 bar; as a
        // terminal with P_res_bar = 1 it has 0.15 bar to spare.
        node.pressure_bar = (required - path[n]) / 100000.0;
        if (terminal[n]) node.excess_bar = node.pressure_bar - input.P_res_bar;
    }
    r.critical_node = r.nodes[critical].id;

    // The critical path, walked back from its end.
    std::vector<size_t> chain;
    // The source has no incoming step, which ends the walk back. The chain holds at least two
    // nodes, because a terminal is never the source, so the lookup of the source's next node below
    // is valid.
    for (size_t n = critical;; n = in_step[n]->from) {
        chain.push_back(n);
        if (!in_step[n]) break;
    }
    r.critical_path.reserve(chain.size());
    r.profile.reserve(chain.size());
    double x = 0.0;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const size_t n = *it;
        const RouteWalk::Step* in = in_step[n];
        // The source takes its elevation and density from the path's first segment.
        const RouteWalk::Step* seg_step = in ? in : in_step[*std::next(it)];
        const RouteSegment& s = segs[seg_step->segment];
        const bool at_end = in != nullptr;
        // A node that ends its step lies at j, or at i when the step is reversed; for the source
        // it is the other way round.
        const double z = (at_end != seg_step->reversed) ? s.z_j : s.z_i;
        if (in) x += s.L;
        const double p_Pa = r.nodes[n].pressure_bar * 100000.0;
        // At 2 bar, 1000 kg/m³ and z = 10 m the head is 10 + 200000 / 9806.65, about 30.39 m.
        // Without a positive density it is NaN rather than a division by zero.
        const double hgl =
            s.rho > 0.0 ? z + p_Pa / (s.rho * kGravity) : std::numeric_limits<double>::quiet_NaN();
        r.critical_path.push_back(r.nodes[n].id);
        r.profile.push_back({r.nodes[n].id, x, z, hgl});
    }
}

std::string shown(const Record& value) {
    std::string text = value.dump();
    if (text.size() > 40) text = text.substr(0, 37) + "...";
    return text;
}

// Whole numbers read as node ids, as they do for the elevations; anything else does not.
std::optional<std::int64_t> read_node_id(const Record& v) {
    if (v.is_number_integer()) {
        // A larger unsigned value does not fit the signed id type and would become a different
        // node number.
        if (v.is_number_unsigned() && v.get<std::uint64_t>() > std::uint64_t{INT64_MAX})
            return std::nullopt;
        return v.get<std::int64_t>();
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // 3.0 reads as node 3 and 3.5 as none. The limit lies just under 2^63, about 9.223e18, so
        // the cast stays in range.
        if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) >= 9.2e18) return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

std::int64_t segment_node(const Record& seg, size_t index, const char* key, const char* which) {
    const std::string where = "segment " + std::to_string(index + 1) + ": the " + which + " node";
    const auto it = seg.find(key);
    if (it == seg.end()) throw Error(where + " is missing");
    const auto id = read_node_id(*it);
    if (!id) throw Error(where + " id " + shown(*it) + " does not read as a node number");
    return *id;
}

}  // namespace

RouteAnalysis analyse_route(const RouteInput& input) {
    RouteAnalysis r;
    r.P_res_Pa = input.P_res_bar * 100000.0;
    if (input.segments.size() >= kNone - 1) {
        r.problem = "the route has too many segments to analyse";
        return r;
    }
    if (input.segments.empty()) {
        r.problem = "there are no segments";
        return r;
    }
    Graph g;
    r.problem = build_graph(input.segments, g);
    if (!r.problem.empty()) return r;
    std::uint32_t source = 0;
    r.problem = find_source(input, g, source);
    if (!r.problem.empty()) return r;
    // Set before the walk, so a route refused there still names its source; only the partial steps
    // are cleared.
    r.source = g.ids[source];
    r.problem = walk_tree(input, g, source, r);
    if (!r.problem.empty()) {
        r.walk.steps.clear();
        return r;
    }
    r.is_tree = true;
    fill_results(input, r);
    // Flows leaving the source against their segment's direction are negative, so magnitudes are
    // added: 3 and -2 L/s give 5 L/s.
    for (std::uint32_t e = g.out_begin[source]; e < g.out_begin[source + 1]; ++e)
        r.source_flow_Ls += std::fabs(input.segments[g.out_list[e]].QLs);
    return r;
}

RouteInput route_input_from_records(const Record& segments, double P_res_bar,
                                    const Record& route_source) {
    RouteInput in;
    in.P_res_bar = P_res_bar;
    if (!route_source.is_null()) {
        in.source = read_node_id(route_source);
        if (!in.source)
            throw Error("the source node " + shown(route_source) +
                        " does not read as a node number");
    }
    // Anything but an array leaves the segments empty, which analyse_route reports as a route
    // without segments.
    if (!segments.is_array()) return in;
    in.segments.reserve(segments.size());
    for (size_t k = 0; k < segments.size(); ++k) {
        const Record& seg = segments[k];
        if (!seg.is_object()) throw Error("segment " + std::to_string(k + 1) + " is not a record");
        RouteSegment s;
        s.i = segment_node(seg, k, "i", "start");
        s.j = segment_node(seg, k, "j", "end");
        FieldCursor fields(seg);
        auto field = [&](const char* key) {
            // An absent field counts as 0, while a present one that does not convert fails with
            // the segment's number.
            const Record* v = fields.find(key);
            try {
                return v ? to_real(*v, key) : 0.0;
            } catch (const Error& e) {
                throw Error("segment " + std::to_string(k + 1) + ": " + e.what());
            }
        };
        // Read in the records' own key order, so the cursor finds each at the next place.
        s.z_i = field("z_i");
        s.z_j = field("z_j");
        s.L = field("L");
        s.QLs = field("QLs");
        s.rho = field("rho");
        s.DP_total = field("DP_total");
        in.segments.push_back(s);
    }
    return in;
}

std::vector<double> system_curve_factors() {
    std::vector<double> factors;
    // Sixteen factors from 0.0 to 1.5. Dividing k afresh each time avoids accumulated rounding, so
    // k = 10 gives exactly 1.0.
    for (int k = 0; k <= 15; ++k)
        factors.push_back(k / 10.0);
    return factors;
}

std::vector<SystemCurvePoint> route_system_curve(
    const RouteAnalysis& design, size_t segment_count,
    const std::function<double(size_t segment, double factor)>& DP_total_at) {
    const size_t n = segment_count;
    if (!design.is_tree || design.walk.steps.size() != n)
        throw Error("The system curve needs a route that is a tree.");
    const std::vector<bool> terminal = terminals_of(design.walk, n + 1);
    std::vector<double> dp(n), path;
    std::vector<SystemCurvePoint> curve;
    // The design walk serves every factor, because no factor is negative and so none turns a flow
    // round. At factor 0 the drops are still summed in the design direction.
    for (const double factor : system_curve_factors()) {
        for (size_t k = 0; k < n; ++k) {
            try {
                dp[k] = DP_total_at(k, factor);
            } catch (const Error& e) {
                throw Error("System curve at flow factor " + plain_text(factor) + ": segment " +
                            std::to_string(k + 1) + ": " + e.what());
            }
        }
        const double required =
            evaluate(design.walk, n + 1, terminal, dp.data(), design.P_res_Pa, path).first;
        curve.push_back({factor, required});
    }
    return curve;
}

std::vector<SystemCurvePoint> system_curve_of_drops(const RouteAnalysis& design,
                                                    const std::vector<double>& dp) {
    const std::vector<double> factors = system_curve_factors();
    const size_t n = design.walk.steps.size();
    // The drops lie factor by factor, n to each: with three segments, those for factor 1.0 (f =
    // 10) start at index 30.
    if (!design.is_tree || dp.size() != factors.size() * n)
        throw Error("The system curve needs a route that is a tree.");
    const std::vector<bool> terminal = terminals_of(design.walk, n + 1);
    // Each point is a walk over the whole route of its own: the sixteen at once.
    std::vector<SystemCurvePoint> curve(factors.size());
    // Each range has its own path buffer and writes only its own curve entries; the walk,
    // terminals and drops are only read.
    parallel_for(factors.size(), 1, [&](size_t first, size_t last) {
        std::vector<double> path;
        for (size_t f = first; f < last; ++f)
            curve[f] = {factors[f], evaluate(design.walk, n + 1, terminal, dp.data() + f * n,
                                             design.P_res_Pa, path)
                                        .first};
    });
    return curve;
}

std::vector<SystemCurvePoint> route_system_curve(const RouteAnalysis& design,
                                                 const Record& segments,
                                                 const NodeElevations& elevations,
                                                 const FittingTables& tables, FittingsMethod method,
                                                 const FrictionRoutine& friction) {
    const size_t n = segments.is_array() ? segments.size() : 0;
    if (!design.is_tree || design.walk.steps.size() != n)
        throw Error("The system curve needs a route that is a tree.");
    // The recalculation overwrites its record, so it works on copies. The design flows are kept
    // apart so that each factor scales the original flow, not the one left by the factor before.
    std::vector<Record> scaled(segments.begin(), segments.end());
    std::vector<double> design_flow(n);
    for (size_t k = 0; k < n; ++k)
        design_flow[k] = real_field(segments[k], "QLs");
    return route_system_curve(design, n, [&](size_t k, double factor) {
        Record& s = scaled[k];
        s["QLs"] = design_flow[k] * factor;
        _recalc_segment_inplace(s, elevations, tables, friction, method);
        return s["DP_total"].get<double>();
    });
}

RouteAnalysis analyse_read_route(const std::function<RouteInput()>& read, double P_res_bar) {
    RouteInput input;
    // Only the reading is guarded. P_res_bar comes separately because a failed read leaves no
    // input to take it from.
    try {
        input = read();
    } catch (const Error& e) {
        RouteAnalysis r;
        r.P_res_Pa = P_res_bar * 100000.0;
        r.problem = e.what();
        return r;
    }
    return analyse_route(input);
}

RouteAnalysis analyse_route_records(const Record& segments, double P_res_bar,
                                    const Record& route_source, const NodeElevations& elevations,
                                    const FittingTables& tables, bool with_system_curve,
                                    FittingsMethod method) {
    RouteAnalysis r = analyse_read_route(
        [&] { return route_input_from_records(segments, P_res_bar, route_source); }, P_res_bar);
    // Recalculates each segment for every factor, hence the switch. Unlike a read failure, an
    // error here reaches the caller.
    if (with_system_curve && r.is_tree)
        r.system_curve = route_system_curve(r, segments, elevations, tables, method);
    return r;
}

}  // namespace vantrel
