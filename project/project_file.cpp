/*
 * Assembles the project record, writes it as JSON text, and turns a parsed project back into
 * records. Both writers walk the record with refuse_unwritable before the first byte is produced,
 * so a refusal leaves no partial text. In the other direction read_project parses the text into a
 * typed Project, and loaded_project moves or converts its members one by one.
 */
#include "project/project_file.h"

#include <cmath>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/numtext.h"
#include "project/json_writer.h"
#include "project/load_report.h"
#include "project/project_model.h"

namespace vantrel {

Record build_project_record(const ProjectModel& model, const FittingTables& tables) {
    Record elevations = Record::object();
    // JSON keys are texts, so node 3 at 12.5 is stored as "3": 12.5.
    for (const auto& [node, z] : model.node_elevations.entries())
        elevations[std::to_string(node)] = z;
    Record project = Record::object();
    project["project_name"] = model.project_name;
    project["drawing_state"] = model.drawing_state;
    project["segments"] = model.segments;
    project["node_elevations"] = std::move(elevations);
    project["codebook"] = tables.codebook;
    project["table_nps"] = tables.equiv_table_ft;
    project["fluid_settings"] = model.fluid_settings;
    if (!model.route_source.is_null()) project["route_source"] = model.route_source;
    // Null and FITTINGS_METHOD_LE both leave the member out, so the two give the same file.
    if (!model.fittings_method.is_null() && model.fittings_method != FITTINGS_METHOD_LE)
        project["fittings_method"] = model.fittings_method;
    return project;
}

namespace {

// What no file can hold, found before anything is written: containers nested deeper than the
// reader takes, and numbers that are not finite, named where they stand (a segment's field as
// the user knows the segment). An explicit stack of the containers being walked, so a deep
// value cannot overflow the call stack and nothing is copied.
void refuse_unwritable(const Record& project) {
    // The iterator and index advance together: the iterator has a key only in an object, so the
    // index supplies the position in an array.
    struct Frame {
        const Record* container;
        Record::const_iterator it;
        size_t index = 0;
    };
    std::vector<Frame> path;
    auto step_text = [](const Frame& f) {
        return f.container->is_object() ? "\"" + f.it.key() + "\"" : std::to_string(f.index + 1);
    };
    auto refuse = [&]() {
        // With three frames or more, path[0] stands at "segments", path[1] at the segment and
        // path[2] at its field. A bad number nested deeper is still reported under that field.
        // Elsewhere the whole path is joined, as in "node_elevations" > "3".
        if (path.size() >= 3 && path[0].it.key() == "segments") {
            const Frame& seg = path[1];
            throw Error(segment_name(seg.index, *seg.it) + ": field " + step_text(path[2]) +
                        " is not a finite number and cannot be written.");
        }
        std::string where;
        for (const Frame& f : path)
            where += (where.empty() ? "" : " > ") + step_text(f);
        throw Error("Cannot write a number that is not finite (" + where + ").");
    };
    if (!project.is_structured()) return;
    path.push_back({&project, project.cbegin()});
    while (!path.empty()) {
        Frame& f = path.back();
        if (f.it == f.container->cend()) {
            path.pop_back();
            if (!path.empty()) {
                // The parent moves on only once its child is finished; until then its iterator
                // stays on the child, which is what lets refuse spell out the path.
                ++path.back().it;
                ++path.back().index;
            }
            continue;
        }
        const Record& v = *f.it;
        if (v.is_structured()) {
            // The root counts as a level, so 256 containers may be open at once and entering a
            // 257th is refused, even an empty one.
            if (path.size() >= size_t(kMaxNesting))
                throw Error("Cannot write a project nested deeper than " +
                            std::to_string(kMaxNesting) + " levels.");
            // Growing the vector may move its frames, so f must not be used after this push.
            path.push_back({&v, v.cbegin()});
            continue;
        }
        if (v.is_number_float() && !std::isfinite(v.get<double>())) refuse();
        ++f.it;
        ++f.index;
    }
}

}  // namespace

std::string write_project_text(const Record& project) {
    refuse_unwritable(project);
    JsonWriter out;
    out.value(project);
    return std::move(out.text());
}

std::string write_project_text(const Record& project,
                               const std::function<void(JsonWriter&)>& drawing) {
    refuse_unwritable(project);
    // Only an object has a member for the callback to replace.
    if (!project.is_object()) return write_project_text(project);
    JsonWriter out;
    out.begin_object();
    for (auto it = project.begin(); it != project.end(); ++it) {
        out.key(it.key());
        // The key is already written, so drawing must write exactly one value. An empty callback
        // falls back to the record's own value, and without a "drawing_state" member the callback
        // is not called.
        if (it.key() == "drawing_state" && drawing)
            drawing(out);
        else
            out.value(*it);
    }
    out.end_object();
    return std::move(out.text());
}

LoadedProject read_project_text(std::string_view text) {
    return loaded_project(read_project(text));
}

LoadedProject loaded_project(Project typed) {
    LoadedProject p;
    p.project_name = std::move(typed.project_name);
    p.has_name = typed.has_name;
    p.drawing_state = to_record(typed.drawing_state);
    for (const SegmentRecord& s : typed.segments)
        p.segments.push_back(to_record(segment_to_value(s)));
    p.node_elevations = std::move(typed.node_elevations);
    p.codebook = to_record(typed.codebook);
    p.table_nps = to_record(typed.table_nps);
    p.fluid_settings = to_record(typed.fluid_settings);
    // An unset optional leaves the member null, the value build_project_record omits.
    if (typed.route_source) p.route_source = to_record(*typed.route_source);
    if (typed.fittings_method) p.fittings_method = to_record(*typed.fittings_method);
    return p;
}

}  // namespace vantrel
