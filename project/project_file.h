#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/record.h"
#include "hydraulics/fittings.h"
#include "hydraulics/segment.h"

namespace vantrel {

class JsonWriter;

// What a project holds in memory besides the process-wide fitting tables.
struct ProjectModel {
    std::string project_name;
    Record drawing_state;  // null: no drawing
    Record segments = Record::array();
    NodeElevations node_elevations;
    Record fluid_settings = Record::object();
    Record route_source;     // null: not written
    Record fittings_method;  // likewise
};

// The project record: project_name, drawing_state, segments, node_elevations, codebook,
// table_nps, fluid_settings, in this order, then route_source and fittings_method when set.
// The window's form of the project; the CLI holds the typed Project (project_model.h).
Record build_project_record(const ProjectModel& model, const FittingTables& tables);

// Containers nested deeper than this are refused by the reader and the writer: both would
// otherwise recurse once per level and overflow a 1 MB stack long before memory runs out.
inline constexpr int kMaxNesting = 256;

// Two-space indentation, UTF-8 as is, integers as integers, reals in their shortest form.
// Fails for a non-finite number, which JSON cannot hold, naming where it stands (a segment by
// its number and nodes).
std::string write_project_text(const Record& project);
// The same with the "drawing_state" member's value written by `drawing` in place of the
// record's (a big drawing is not held as records).
std::string write_project_text(const Record& project,
                               const std::function<void(JsonWriter&)>& drawing);

// A project file's members after the load's conversions. The whole text is checked before
// anything is returned, so a refused file changes nothing.
struct LoadedProject {
    std::string project_name;
    bool has_name = false;  // the member was present
    Record drawing_state;   // null when absent
    Record segments = Record::array();
    NodeElevations node_elevations;  // all or nothing
    Record codebook;                 // null unless the file holds an object
    Record table_nps;                // likewise
    Record fluid_settings;           // likewise
    Record route_source;             // null when absent
    Record fittings_method;          // likewise
};

LoadedProject read_project_text(std::string_view text);

// The typed project's members as records, its drawing state included.
struct Project;
LoadedProject loaded_project(Project typed);

}  // namespace vantrel
