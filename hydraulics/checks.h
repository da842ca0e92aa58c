#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/record.h"

namespace vantrel {

// Limits of the engineering checks, with their sources (checks.cpp).
struct CheckLimits {
    double liquid_v_max;          // m/s
    double liquid_v_min;          // m/s
    double gas_v_max;             // m/s
    double Re_transition_low;     // from here ...
    double Re_transition_high;    // ... to below here the flow is transitional
    double compressible_warn;     // friction drop / fluid pressure above which accuracy suffers
    double compressible_invalid;  // ... and above which the method is not valid
    double atmosphere_Pa;         // added to a gauge pressure to make it absolute
};
extern const CheckLimits CHECK_LIMITS;

enum class PhaseClass { liquid, gas, twophase, unknown };

// CoolProp's phase text -> how the checks treat it.
PhaseClass phase_class(std::string_view coolprop_phase);

// The phase as the properties label names it: "liquid", "gas", "supercritical", "two-phase".
std::string phase_label(std::string_view coolprop_phase);

// What the checks need to know of the fluid at the project's state.
struct FluidState {
    std::string phase;               // CoolProp's phase text
    double P_Pa = 0.0;               // fluid pressure, absolute
    std::optional<double> p_vap_Pa;  // vapour pressure at T (Q = 0), for liquids
};

// The state from CoolProp; fails with CoolProp's message when the phase cannot be told. A vapour
// pressure CoolProp cannot give (above the critical temperature) is left out.
FluidState fluid_state(const std::string& fluid, double T_K, double P_Pa);

// Figures of the route analysis; each is optional.
struct NodePressure {
    Record node;                         // node id
    double P_gauge_Pa = 0.0;             // residual pressure taken as gauge
    std::optional<std::size_t> segment;  // a segment that touches the node, for the warning
};
struct RouteFigures {
    std::optional<double> DP_fric_path_Pa;  // friction drop along the critical path
    std::optional<std::vector<NodePressure>> node_pressures;
};

struct CheckWarning {
    std::optional<std::size_t> segment;  // index from 0; none for the route as a whole
    Record i, j;                         // the segment's nodes, null without a segment
    std::string code;
    std::string message;
};

// What the checks read of one segment: its nodes as stored and the figures that are numbers.
struct CheckSegment {
    Record i, j;  // null when absent
    std::optional<double> v, Re, DP_fric;
};

// Every warning for the computed segments, in segment order, then the route's. Without a path the
// friction drop is the sum over all segments; without node pressures the one pressure known is
// the residual pressure at the route's end.
std::vector<CheckWarning> run_checks(const std::vector<CheckSegment>& segments,
                                     const FluidState& fluid, double P_res_bar,
                                     const RouteFigures& route = {});

// The same for segment records; entries that are not records are passed over.
std::vector<CheckWarning> run_checks(const Record& segments, const FluidState& fluid,
                                     double P_res_bar, const RouteFigures& route = {});

}  // namespace vantrel
