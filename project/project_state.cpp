#include "project/project_state.h"

#include <utility>

#include "core/error.h"
#include "project/json_reader.h"
#include "project/json_writer.h"
#include "project/project_model.h"

namespace vantrel {

ProjectState project_state_from_file(const LoadedProject& file, const FluidTexts& frame,
                                     FittingTables& tables) {
    ProjectState state;
    state.project_name = file.project_name;
    state.drawing_state = CompactDrawing::from_record(file.drawing_state);
    state.segments = file.segments;
    state.node_elevations = file.node_elevations;
    state.fluid = apply_fluid_settings(frame, file.fluid_settings);
    state.route_source = file.route_source;
    state.fittings_method = file.fittings_method;
    tables.merge(file.codebook, file.table_nps);
    return state;
}

namespace {

ProjectModel model_of(const ProjectState& state, bool with_drawing) {
    ProjectModel model;
    model.project_name = state.project_name;
    if (with_drawing) model.drawing_state = state.drawing_state.to_record();
    model.segments = state.segments;
    model.node_elevations = state.node_elevations;
    model.fluid_settings = _get_fluid_settings(state.fluid);
    model.route_source = state.route_source;
    model.fittings_method = state.fittings_method;
    return model;
}

}  // namespace

ProjectModel project_model(const ProjectState& state) {
    return model_of(state, true);
}

CompactDrawing take_drawing_state(Project& project) {
    JsonValue parsed = std::move(project.drawing_state);
    project.drawing_state = JsonValue();
    return CompactDrawing::from_json(parsed);
}

namespace {

// The drawing's items go into the compact form as the reader meets them, so that a drawing of
// millions of items is never held as a tree of values.
class CompactItems : public ItemSink {
  public:
    void restart() override { builder = CompactDrawingBuilder(); }
    void take(JsonValue item) override { builder.add(item); }
    CompactDrawingBuilder builder;
};

}  // namespace

ProjectState read_project_state(std::string_view text, const FluidTexts& frame,
                                FittingTables& tables) {
    CompactItems items;
    ReadOptions options;
    options.drawing_items = &items;
    Project typed = read_project(text, options);
    return project_state_from_read(std::move(typed), items.builder, frame, tables);
}

ProjectState project_state_from_read(Project typed, CompactDrawingBuilder& items,
                                     const FluidTexts& frame, FittingTables& tables) {
    // The tree holds the state with an empty list where the items were (or the whole state
    // when it has no list of items): the frame the items go back into.
    CompactDrawing drawing;
    if (!typed.drawing_state.is_null()) {
        items.set_frame(typed.drawing_state);
        drawing = items.finish();
    }
    typed.drawing_state = JsonValue();
    // The segments stay typed: only the other members go through records.
    std::vector<SegmentRecord> segments = std::move(typed.segments);
    typed.segments.clear();
    ProjectState state = project_state_from_file(loaded_project(std::move(typed)), frame, tables);
    state.drawing_state = std::move(drawing);
    state.segments = SegmentList(std::move(segments));
    return state;
}

std::string project_file_text(const ProjectState& state, const FittingTables& tables) {
    // The drawing goes out from its compact form, never as records.
    const Record project = build_project_record(model_of(state, false), tables);
    return write_project_text(project, [&](JsonWriter& out) { state.drawing_state.write(out); });
}

NodeCenters add_node_elevations(ProjectState& state) {
    NodeCenters nodes;
    if (!state.drawing_state.has_drawing()) return nodes;
    if (!state.drawing_state.items_readable()) throw Error("the drawing's \"items\" is not a list");
    for (const auto& [id, centre] : node_circles(state.drawing_state, true)) {
        nodes[id] = centre;
        if (!state.node_elevations.find(id)) state.node_elevations.set(id, 0.0);
    }
    return nodes;
}

SegmentTotals project_totals(const ProjectState& state) {
    const double P_res_bar = residual_pressure_bar(state.fluid.P_res_bar);
    if (const auto* typed = state.segments.typed()) return segment_totals(*typed, P_res_bar);
    return segment_totals(state.segments.records(), P_res_bar);
}

}  // namespace vantrel
