#pragma once

#include <exception>
#include <map>
#include <optional>
#include <vector>

#include "hydraulics/checks.h"
#include "hydraulics/route.h"
#include "project/project_file.h"
#include "project/segment_record.h"

namespace vantrel {

// The residual pressure in bar that a project's fluid settings give, read as the totals read it.
double residual_pressure_of(const Record& fluid_settings);

// The route analysis of a project whose segments are recomputed, with the residual pressure of
// its fluid settings and its chosen source; the system curve only when asked for.
RouteAnalysis analyse_project_route(const ProjectModel& model, const FittingTables& tables,
                                    bool with_system_curve);

// The figures the checks take from a route that is a tree: the friction drop along the critical
// path (each segment in its flow's direction) and every node's pressure, each node named with
// the segment that reaches it (the source with its first outgoing one). Empty when no tree.
RouteFigures route_figures(const RouteAnalysis& route, const Record& segments);

// The same three for typed segments, with the same readings and messages as for records.
RouteInput route_input_from_segments(const std::vector<SegmentRecord>& segments, double P_res_bar,
                                     const JsonValue* route_source);
// Its two parts, for a caller that reads the segments elsewhere: the source node (none when
// unset), and segment `index`'s entry; each throws what route_input_from_segments throws.
std::optional<std::int64_t> route_source_node(const JsonValue* route_source);
RouteSegment route_segment_of(const SegmentRecord& segment, size_t index);
RouteAnalysis analyse_route_segments(const std::vector<SegmentRecord>& segments, double P_res_bar,
                                     const JsonValue* route_source,
                                     const NodeElevations& elevations, const FittingTables& tables,
                                     bool with_system_curve,
                                     FittingsMethod method = FittingsMethod::equivalent_length);
RouteFigures route_figures(const RouteAnalysis& route, const std::vector<SegmentRecord>& segments);
// The same from what the checks read of the segments (check_segments).
RouteFigures route_figures(const RouteAnalysis& route, const std::vector<CheckSegment>& segments);
// Every segment's pressure drop at each flow factor of the system curve, made before the route is
// known (beside its analysis, say). Failures are kept for the curve to report.
struct SystemCurveDrops {
    size_t segment_count = 0;
    std::vector<double> dp;                       // at the f-th factor: dp[f * segment_count + k]
    std::map<size_t, std::exception_ptr> failed;  // by the same place
    std::exception_ptr unread;                    // the first design flow that does not read
};
SystemCurveDrops system_curve_drops(const std::vector<SegmentRecord>& segments,
                                    const NodeElevations& elevations, const FittingTables& tables,
                                    FittingsMethod method);
// The system curve of a route analysed from the segments the drops were made from, with the
// same results and failures as from the segments themselves.
std::vector<SystemCurvePoint> route_system_curve(const RouteAnalysis& design,
                                                 const SystemCurveDrops& drops);
// The system curve of a route analysed from these segments (see the records' one).
std::vector<SystemCurvePoint> route_system_curve(const RouteAnalysis& design,
                                                 const std::vector<SegmentRecord>& segments,
                                                 const NodeElevations& elevations,
                                                 const FittingTables& tables,
                                                 FittingsMethod method);

}  // namespace vantrel
