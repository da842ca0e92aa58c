#pragma once

#include <string>
#include <string_view>

#include "hydraulics/fittings.h"
#include "hydraulics/record.h"
#include "hydraulics/segment.h"

namespace vantrel {

// What a project holds in memory besides the process-wide fitting tables.
struct ProjectModel {
    std::string project_name;
    Record drawing_state;  // null: no drawing
    Record segments = Record::array();
    NodeElevations node_elevations;
    Record fluid_settings = Record::object();
    Record route_source;  // the node the user chose as the route's source; null: none
};

// The project record: project_name, drawing_state, segments, node_elevations, codebook,
// table_nps, fluid_settings, in this order, then route_source only when it is set.
Record build_project_record(const ProjectModel& model, const FittingTables& tables);

// Two-space indentation, UTF-8 as is, integers as integers, reals in their shortest form.
// Fails for a non-finite number, which JSON cannot hold.
std::string write_project_text(const Record& project);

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
    Record route_source;             // as stored; null when absent
};

LoadedProject read_project_text(std::string_view text);

// Whole file as bytes; fails with a message naming the path.
std::string read_file_bytes(const std::string& path);

// Writes beside the target and renames over it: a failed save never leaves a truncated file.
void save_file_atomic(const std::string& path, const std::string& bytes);

}  // namespace vantrel
