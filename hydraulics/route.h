#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/record.h"
#include "hydraulics/fittings.h"
#include "hydraulics/friction.h"
#include "hydraulics/segment.h"

namespace vantrel {

// What the route analysis needs of one segment, whatever holds the segment records.
struct RouteSegment {
    std::int64_t i = 0, j = 0;  // node ids as stored: the segment runs i -> j unless QLs < 0
    double DP_total = 0.0;      // Pa, from i to j
    double QLs = 0.0;           // L/s
    double L = 0.0;             // m
    double z_i = 0.0, z_j = 0.0;
    double rho = 0.0;  // kg/m³, for the hydraulic grade line
};

struct RouteInput {
    std::vector<RouteSegment> segments;  // in the table's order
    double P_res_bar = 0.0;
    std::optional<std::int64_t> source;  // the user's choice; none: found from the segments
};

struct RouteNode {
    std::int64_t id = 0;
    double path_DP_Pa = 0.0;  // sum of the pressure drops from the source to this node
    double pressure_bar = 0.0;
    std::optional<double> excess_bar;  // terminals only: what a balancing valve must throttle
};

// One node of the critical path in the pressure profile.
struct ProfilePoint {
    std::int64_t id = 0;
    double x_m = 0.0;    // pipe length from the source
    double z_m = 0.0;    // elevation
    double hgl_m = 0.0;  // hydraulic grade line z + p / (rho g); NaN without a density
};

struct SystemCurvePoint {
    double flow_factor = 0.0;
    double required_source_Pa = 0.0;
};

// The order in which the analysis summed the pressure drops, kept so that other pressure drops
// over the same route (the system curve) are summed in the same way.
struct RouteWalk {
    struct Step {
        std::uint32_t segment;   // index into the input's segments
        std::uint32_t from, to;  // positions in RouteAnalysis::nodes
        bool reversed;           // negative flow: runs j -> i
    };
    std::vector<Step> steps;  // each after the step that reaches its start
};

struct RouteAnalysis {
    std::optional<std::int64_t> source;  // known also when the route is not a tree
    bool is_tree = false;
    std::string problem;           // why the route is not analysed; empty for a tree
    std::vector<RouteNode> nodes;  // the source, then each segment's end node in segment order
    std::optional<std::int64_t> critical_node;
    std::vector<std::int64_t> critical_path;  // node ids from the source to the critical node
    std::optional<double> required_source_Pa;
    double P_res_Pa = 0.0;
    double source_flow_Ls = 0.0;  // the design flow of the segments leaving the source
    std::vector<ProfilePoint> profile;
    std::vector<SystemCurvePoint> system_curve;  // empty unless asked for
    RouteWalk walk;
};

// The tree check and the pressures. A route that is not a tree gets `problem` and nothing else;
// nothing is guessed. Iterative throughout: chains and fans of any length.
RouteAnalysis analyse_route(const RouteInput& input);

// The analysis of the input that `read` gives; when reading fails, a route that is not a tree
// with the failure's message as its problem.
RouteAnalysis analyse_read_route(const std::function<RouteInput()>& read, double P_res_bar);

// The route input from stored segment records, read as the totals read them (an absent
// pressure drop counts as 0.0). `route_source` is the project's choice, null when none. Fails
// with a message naming the segment when a node id does not read as a node number.
RouteInput route_input_from_records(const Record& segments, double P_res_bar,
                                    const Record& route_source);

// The flow factors of the system curve: k / 10 for k = 0 ... 15.
std::vector<double> system_curve_factors();

// The required source pressure at each flow factor, every segment recomputed through the
// segment computation with its flow scaled (fittings, fluid and elevations as stored). The
// route's shape and flow directions stay those of `design`, which must be a tree analysed from
// these records. Fails with the segment computation's message, naming factor and segment.
std::vector<SystemCurvePoint> route_system_curve(
    const RouteAnalysis& design, const Record& segments, const NodeElevations& elevations,
    const FittingTables& tables, FittingsMethod method = FittingsMethod::equivalent_length,
    const FrictionRoutine& friction = darcy_friction_factor);

// The same for any holder of segments: `DP_total_at` gives a segment's pressure drop with its
// flow scaled by the factor; its failure is named with factor and segment.
std::vector<SystemCurvePoint> route_system_curve(
    const RouteAnalysis& design, size_t segment_count,
    const std::function<double(size_t segment, double factor)>& DP_total_at);

// The same from every segment's pressure drop at each flow factor, those at the f-th factor of
// system_curve_factors() from dp[f * segment_count]; the points are summed on several threads.
std::vector<SystemCurvePoint> system_curve_of_drops(const RouteAnalysis& design,
                                                    const std::vector<double>& dp);

// The whole analysis of recomputed segment records, as the views show it; the system curve only
// when asked for (it recomputes every segment sixteen times). A record that does not read gives
// a route that is not a tree, with the reason; a failed system curve fails the call.
RouteAnalysis analyse_route_records(const Record& segments, double P_res_bar,
                                    const Record& route_source, const NodeElevations& elevations,
                                    const FittingTables& tables, bool with_system_curve,
                                    FittingsMethod method = FittingsMethod::equivalent_length);

}  // namespace vantrel
