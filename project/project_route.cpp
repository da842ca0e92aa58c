#include "project/project_route.h"

#include <unordered_map>

#include "project/fluid_frame.h"

namespace vantrel {

double residual_pressure_of(const Record& fluid_settings) {
    return residual_pressure_bar(apply_fluid_settings(FluidTexts{}, fluid_settings).P_res_bar);
}

RouteAnalysis analyse_project_route(const ProjectModel& model, const FittingTables& tables,
                                    bool with_system_curve) {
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
    RouteFigures figures;
    if (!route.is_tree || !segments.is_array() || route.walk.steps.size() != segments.size())
        return figures;
    // Position of each node in route.nodes -> the step that reaches it.
    std::vector<const RouteWalk::Step*> in_step(route.nodes.size(), nullptr);
    for (const RouteWalk::Step& s : route.walk.steps)
        in_step[s.to] = &s;
    std::unordered_map<std::int64_t, size_t> position;
    for (size_t n = 0; n < route.nodes.size(); ++n)
        position.emplace(route.nodes[n].id, n);

    double dp = 0.0;
    for (const std::int64_t id : route.critical_path) {
        const RouteWalk::Step* step = in_step[position.at(id)];
        if (!step) continue;
        const Record& seg = segments[step->segment];
        const auto it = seg.find("DP_fric");
        const double fric = it != seg.end() && it->is_number() ? it->get<double>() : 0.0;
        dp += step->reversed ? -fric : fric;
    }
    figures.DP_fric_path_Pa = dp;

    std::vector<NodePressure> pressures;
    pressures.reserve(route.nodes.size());
    for (size_t n = 0; n < route.nodes.size(); ++n) {
        const RouteWalk::Step* step = in_step[n];
        const std::size_t segment = step ? step->segment : route.walk.steps.front().segment;
        pressures.push_back(
            {Record(route.nodes[n].id), route.nodes[n].pressure_bar * 100000.0, segment});
    }
    figures.node_pressures = std::move(pressures);
    return figures;
}

}  // namespace vantrel
