#include "dxf/project.h"

#include "core/file_io.h"
#include "project/project_model.h"

namespace vantrel::dxf {

namespace {

// The model's members as the typed project the writer takes; the drawing comes separately.
Project typed_project(const ProjectModel& model) {
    Project p;
    p.project_name = model.project_name;
    for (const Record& s : model.segments)
        p.segments.push_back(segment_from_value(from_record(s)));
    p.node_elevations = model.node_elevations;
    p.fluid_settings = from_record(model.fluid_settings);
    if (!model.route_source.is_null()) p.route_source = from_record(model.route_source);
    if (!model.fittings_method.is_null()) p.fittings_method = from_record(model.fittings_method);
    return p;
}

// The items as dxf_drawing_state lays them out, one piece at a time.
void write_drawing(const std::vector<DxfPiece>& pieces, const CanvasMap& map, JsonWriter& out) {
    out.begin_object();
    out.key("items");
    out.begin_array();
    for (const DxfPiece& piece : pieces) {
        const Point a = map.map_pt(piece.a), b = map.map_pt(piece.b);
        out.begin_object();
        out.key("type");
        out.string("line");
        out.key("coords");
        out.begin_array();
        for (const double c : {a.x, a.y, b.x, b.y})
            out.real(c);
        out.end_array();
        out.key("fill");
        out.string("#111");
        out.key("width");
        out.integer(2);
        out.key("capstyle");
        out.string("round");
        out.key("tags");
        out.begin_array();
        out.string("imported");
        out.string("edge");
        out.end_array();
        out.end_object();
    }
    out.end_array();
    out.end_object();
}

void write_import(JsonWriter& out, const std::vector<DxfPiece>& pieces,
                  std::pair<int, int> canvas_size, const ProjectModel& model,
                  const FittingTables& tables) {
    if (pieces.empty()) throw Error(kDxfNothingToImport);
    const CanvasMap map = canvas_map(pieces, canvas_size);
    write_project(out, typed_project(model), tables,
                  [&](JsonWriter& w) { write_drawing(pieces, map, w); });
}

}  // namespace

std::string dxf_project_text(const std::vector<DxfPiece>& pieces, std::pair<int, int> canvas_size,
                             const ProjectModel& model, const FittingTables& tables) {
    JsonWriter out;
    write_import(out, pieces, canvas_size, model, tables);
    return std::move(out.text());
}

void save_dxf_project(const std::string& path, const std::vector<DxfPiece>& pieces,
                      std::pair<int, int> canvas_size, const ProjectModel& model,
                      const FittingTables& tables) {
    if (pieces.empty()) throw Error(kDxfNothingToImport);
    AtomicFile file(path_from_arg(path));
    JsonWriter out([&](std::string_view chunk) { file.write(chunk); });
    write_import(out, pieces, canvas_size, model, tables);
    file.commit();
}

}  // namespace vantrel::dxf
