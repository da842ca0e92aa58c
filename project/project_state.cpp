#include "project/project_state.h"

namespace vantrel {

ProjectState project_state_from_file(const LoadedProject& file, const FluidTexts& frame,
                                     FittingTables& tables) {
    ProjectState state;
    state.project_name = file.project_name;
    state.drawing_state = file.drawing_state;
    state.segments = file.segments;
    state.node_elevations = file.node_elevations;
    state.fluid = apply_fluid_settings(frame, file.fluid_settings);
    state.route_source = file.route_source;
    state.fittings_method = file.fittings_method;
    tables.merge(file.codebook, file.table_nps);
    return state;
}

ProjectModel project_model(const ProjectState& state) {
    ProjectModel model;
    model.project_name = state.project_name;
    model.drawing_state = state.drawing_state;
    model.segments = state.segments;
    model.node_elevations = state.node_elevations;
    model.fluid_settings = _get_fluid_settings(state.fluid);
    model.route_source = state.route_source;
    model.fittings_method = state.fittings_method;
    return model;
}

std::string project_file_text(const ProjectState& state, const FittingTables& tables) {
    return write_project_text(build_project_record(project_model(state), tables));
}

NodeCenters add_node_elevations(ProjectState& state) {
    NodeCenters nodes;
    if (!has_drawing(state.drawing_state)) return nodes;
    for (const auto& [id, centre] : node_circles(drawing_items(state.drawing_state), true)) {
        nodes[id] = centre;
        if (!state.node_elevations.find(id)) state.node_elevations.set(id, 0.0);
    }
    return nodes;
}

SegmentTotals project_totals(const ProjectState& state) {
    return segment_totals(state.segments, residual_pressure_bar(state.fluid.P_res_bar));
}

}  // namespace vantrel
