#pragma once

#include "hydraulics/route.h"
#include "render/plot.h"

namespace vantrel {

// The critical path's profile: node elevations and the hydraulic grade line over the pipe
// length from the source, node ids marked. Fails with the route's problem when it is no tree.
Plot route_profile_plot(const RouteAnalysis& route);

// The required source pressure over the flow factor, with the total flow leaving the source
// along the top. Fails when the route is no tree or has no system curve.
Plot route_system_plot(const RouteAnalysis& route);

}  // namespace vantrel
