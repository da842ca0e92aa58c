#include "project/project_route.h"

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

}  // namespace vantrel
