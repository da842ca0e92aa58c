#include "hydraulics/checks.h"

#include <cmath>

#include <fmt/format.h>

#include "core/error.h"
#include "hydraulics/fluid.h"

namespace vantrel {

const CheckLimits CHECK_LIMITS = {
    // Liquid lines: about 3 m/s is the usual upper design velocity for water in steel pipe
    // (ASHRAE Handbook Fundamentals, pipe sizing); above it erosion, noise and water hammer.
    3.0,
    // Below about 0.5 m/s solids settle and air is not carried out (self-cleansing velocity of
    // water mains, e.g. EN 805 practice).
    0.5,
    // Gas and vapour lines: about 25 m/s for noise (process piping practice; API RP 14E's
    // erosional velocity is higher).
    25.0,
    // Critical zone of the Moody diagram (Crane TP-410): laminar up to 2300 here, fully
    // turbulent correlations from 4000.
    2300.0,
    4000.0,
    // Crane TP-410, compressible flow: with a drop below 10 % of the inlet pressure the
    // incompressible equations hold with either density; up to 40 % with the mean density;
    // above 40 % they are not valid.
    0.10,
    0.40,
    // Standard atmosphere, 1.01325 bar.
    101325.0,
};

PhaseClass phase_class(std::string_view p) {
    if (p == "liquid" || p == "supercritical_liquid") return PhaseClass::liquid;
    if (p == "gas" || p == "supercritical_gas" || p == "supercritical") return PhaseClass::gas;
    if (p == "twophase") return PhaseClass::twophase;
    return PhaseClass::unknown;
}

std::string phase_label(std::string_view p) {
    if (p == "twophase") return "two-phase";
    if (p == "supercritical_gas") return "supercritical gas";
    if (p == "supercritical_liquid") return "supercritical liquid";
    return std::string(p);
}

FluidState fluid_state(const std::string& fluid, double T_K, double P_Pa) {
    FluidState s;
    s.phase = phase_si(T_K, P_Pa, fluid);
    s.P_Pa = P_Pa;
    if (phase_class(s.phase) == PhaseClass::liquid) {
        try {
            s.p_vap_Pa = saturation_pressure_Pa(T_K, fluid);
        } catch (const Error&) {
            // No saturation line at this temperature: nothing to cavitate.
        }
    }
    return s;
}

namespace {

CheckWarning segment_warning(std::size_t index, const CheckSegment& seg, std::string code,
                             std::string message) {
    return {index, seg.i, seg.j, std::move(code), std::move(message)};
}

void check_segment(std::size_t index, const CheckSegment& seg, PhaseClass phase,
                   std::vector<CheckWarning>& out) {
    const CheckLimits& lim = CHECK_LIMITS;
    if (seg.v) {
        const double v = std::fabs(*seg.v);
        if (phase == PhaseClass::liquid && v > lim.liquid_v_max)
            out.push_back(segment_warning(
                index, seg, "velocity_high",
                fmt::format("v = {:.2f} m/s is above {:.1f} m/s for a liquid: erosion, noise and "
                            "water hammer.",
                            v, lim.liquid_v_max)));
        if (phase == PhaseClass::liquid && v > 0.0 && v < lim.liquid_v_min)
            out.push_back(segment_warning(
                index, seg, "velocity_low",
                fmt::format("v = {:.2f} m/s is below {:.1f} m/s for a liquid: sediment settles "
                            "and air stays trapped.",
                            v, lim.liquid_v_min)));
        if (phase == PhaseClass::gas && v > lim.gas_v_max)
            out.push_back(segment_warning(
                index, seg, "velocity_high",
                fmt::format("v = {:.2f} m/s is above {:.0f} m/s for a gas or vapour: noise and "
                            "vibration.",
                            v, lim.gas_v_max)));
    }
    if (seg.Re) {
        const double Re = std::fabs(*seg.Re);
        if (Re >= lim.Re_transition_low && Re < lim.Re_transition_high)
            out.push_back(segment_warning(
                index, seg, "transitional",
                fmt::format("Re = {:.0f} lies in the transitional range {:.0f} to {:.0f}: the "
                            "friction factor is uncertain.",
                            Re, lim.Re_transition_low, lim.Re_transition_high)));
    }
}

CheckWarning route_warning(std::string code, std::string message) {
    return {std::nullopt, Record(), Record(), std::move(code), std::move(message)};
}

void check_compressible(const std::vector<CheckSegment>& segments, const FluidState& fluid,
                        const RouteFigures& route, std::vector<CheckWarning>& out) {
    double dp = 0.0;
    if (route.DP_fric_path_Pa) {
        dp = *route.DP_fric_path_Pa;
    } else {
        for (const CheckSegment& seg : segments)
            if (seg.DP_fric) dp += *seg.DP_fric;
    }
    if (!(fluid.P_Pa > 0.0)) return;
    const double ratio = std::fabs(dp) / fluid.P_Pa;
    const char* where = route.DP_fric_path_Pa ? "along the critical path" : "over the route";
    const std::string head = fmt::format(
        "The friction pressure drop {} ({:.1f} kPa) is {:.0f} % of the fluid pressure "
        "{:.1f} kPa: the constant-density method ",
        where, std::fabs(dp) / 1000.0, ratio * 100.0, fluid.P_Pa / 1000.0);
    if (ratio > CHECK_LIMITS.compressible_invalid)
        out.push_back(route_warning("compressible",
                                    head + fmt::format("is not valid above {:.0f} %.",
                                                       CHECK_LIMITS.compressible_invalid * 100.0)));
    else if (ratio > CHECK_LIMITS.compressible_warn)
        out.push_back(route_warning("compressible",
                                    head + fmt::format("loses accuracy above {:.0f} %.",
                                                       CHECK_LIMITS.compressible_warn * 100.0)));
}

void check_vapour_pressure(const std::vector<CheckSegment>& segments, const FluidState& fluid,
                           double P_res_bar, const RouteFigures& route,
                           std::vector<CheckWarning>& out) {
    if (!fluid.p_vap_Pa) return;
    const double p_vap = *fluid.p_vap_Pa;
    // The place's name is made only for a warning: a route has thousands of nodes.
    auto check = [&](const auto& where, double P_gauge_Pa, std::optional<std::size_t> segment) {
        const double P_abs = P_gauge_Pa + CHECK_LIMITS.atmosphere_Pa;
        if (!(P_abs < p_vap)) return;
        std::string message = fmt::format(
            "{}: {:.2f} kPa absolute (the residual pressure taken as gauge, plus 1.01325 bar) is "
            "below the vapour pressure {:.2f} kPa: cavitation or flashing risk.",
            where(), P_abs / 1000.0, p_vap / 1000.0);
        if (segment && *segment < segments.size())
            out.push_back(segment_warning(*segment, segments[*segment], "vapour_pressure",
                                          std::move(message)));
        else
            out.push_back(route_warning("vapour_pressure", std::move(message)));
    };
    if (route.node_pressures) {
        for (const NodePressure& n : *route.node_pressures)
            check([&] { return "Node " + value_text(n.node); }, n.P_gauge_Pa, n.segment);
    } else {
        check([] { return std::string("The route's end"); }, P_res_bar * 100000.0, std::nullopt);
    }
}

}  // namespace

std::vector<CheckWarning> run_checks(const std::vector<CheckSegment>& segs, const FluidState& fluid,
                                     double P_res_bar, const RouteFigures& route) {
    std::vector<CheckWarning> out;
    const PhaseClass phase = phase_class(fluid.phase);
    for (std::size_t k = 0; k < segs.size(); ++k)
        check_segment(k, segs[k], phase, out);
    if (phase == PhaseClass::twophase)
        out.push_back(route_warning("twophase",
                                    "The fluid state lies on the saturation line (two-phase): "
                                    "the single-phase computation does not hold."));
    if (phase == PhaseClass::gas) check_compressible(segs, fluid, route, out);
    if (phase == PhaseClass::liquid) check_vapour_pressure(segs, fluid, P_res_bar, route, out);
    return out;
}

std::vector<CheckWarning> run_checks(const Record& segments, const FluidState& fluid,
                                     double P_res_bar, const RouteFigures& route) {
    // An entry that is not a record keeps its place (warnings name segments by index) and has
    // nothing to check.
    std::vector<CheckSegment> segs;
    if (segments.is_array()) {
        segs.resize(segments.size());
        for (std::size_t k = 0; k < segments.size(); ++k) {
            const Record& seg = segments[k];
            if (!seg.is_object()) continue;
            CheckSegment& c = segs[k];
            FieldCursor fields(seg);  // the keys come in the order they are read
            auto id = [&](const char* key) {
                const Record* value = fields.find(key);
                return value ? *value : Record();
            };
            auto number = [&](const char* key) -> std::optional<double> {
                const Record* value = fields.find(key);
                if (!value || !value->is_number()) return std::nullopt;
                return value->get<double>();
            };
            c.i = id("i");
            c.j = id("j");
            c.v = number("v");
            c.Re = number("Re");
            c.DP_fric = number("DP_fric");
        }
    }
    std::vector<CheckWarning> out = run_checks(segs, fluid, P_res_bar, route);
    return out;
}

}  // namespace vantrel
