#pragma once

#include <string>
#include <string_view>

#include "core/record.h"
#include "hydraulics/fittings.h"
#include "hydraulics/segment.h"
#include "project/compact_drawing.h"
#include "project/drawing_document.h"
#include "project/fluid_frame.h"
#include "project/project_file.h"
#include "project/segment_list.h"

// A project as the window and the command-line tool hold it while they work on it: the fluid
// frame kept as its texts, from which the file's fluid settings are made.
namespace vantrel {

struct Project;

struct ProjectState {
    std::string project_name;
    CompactDrawing drawing_state;  // null: no drawing
    SegmentList segments;
    NodeElevations node_elevations;
    FluidTexts fluid;
    // Kept as the file held them (null: absent), so that a save never drops them.
    Record route_source;
    Record fittings_method;
    bool operator==(const ProjectState&) const = default;
};

// A loaded file's members in a project: the fitting tables merge the file's, and the file's
// fluid settings are written over `frame` (members it lacks keep their text).
ProjectState project_state_from_file(const LoadedProject& file, const FluidTexts& frame,
                                     FittingTables& tables);

// The drawing state a project file was parsed into, in the compact form the window holds,
// converted once; the parsed value is dropped from the project.
CompactDrawing take_drawing_state(Project& project);

// A project file's text as the window loads it: read and checked whole (a refused file
// changes nothing), the drawing converted by take_drawing_state.
ProjectState read_project_state(std::string_view text, const FluidTexts& frame,
                                FittingTables& tables);
// The same from a project read with its drawing's items taken apart (the tree holds the
// state with an empty list in their place) and those items.
ProjectState project_state_from_read(Project typed, CompactDrawingBuilder& items,
                                     const FluidTexts& frame, FittingTables& tables);

// The model a project file is written from (the drawing as records: a full copy).
ProjectModel project_model(const ProjectState& state);

// The whole project file text.
std::string project_file_text(const ProjectState& state, const FittingTables& tables);

// Every node circle of the drawing that has no elevation yet gets 0.0; the node ids, ascending.
NodeCenters add_node_elevations(ProjectState& state);

// Totals of the segments with the frame's residual pressure.
SegmentTotals project_totals(const ProjectState& state);

}  // namespace vantrel
