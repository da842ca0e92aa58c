#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hydraulics/fittings.h"
#include "hydraulics/segment.h"
#include "project/json_reader.h"
#include "project/json_value.h"
#include "project/json_writer.h"
#include "project/segment_record.h"

namespace vantrel {

class FileBlocks;

// A project as typed data: what a project file holds after the load's conversions, and what a
// save writes back, in the file's member order.
struct Project {
    std::string project_name;
    bool has_name = false;    // the member was present
    JsonValue drawing_state;  // null: no drawing
    std::vector<SegmentRecord> segments;
    NodeElevations node_elevations;  // all or nothing
    JsonValue codebook;              // null unless the file holds an object
    JsonValue table_nps;             // likewise
    JsonValue fluid_settings;        // likewise
    // Written after the fluid settings, only when set.
    std::optional<JsonValue> route_source;
    std::optional<JsonValue> fittings_method;
};

// What a reader keeps of the segments: all of them, or none for one that needs only the
// drawing (the records are still checked, so a file refused one way is refused the other).
enum class SegmentReading { keep, drop };

// What a reader keeps of the drawing state: the tree, or nothing for one that never writes the
// project back (the state is still checked as JSON; drawing_state stays null).
enum class DrawingReading { tree, skip };

struct ReadOptions {
    SegmentReading segments = SegmentReading::keep;
    DrawingReading drawing = DrawingReading::tree;
    // When given, the entries of the drawing state's "items" list go here one at a time, and
    // drawing_state keeps an empty "items" list in their place. Entries taken before a refusal
    // are to be dropped by the caller.
    ItemSink* drawing_items = nullptr;
    // Readable bytes after the text (a buffer's spare capacity): with 64 or more, the text is
    // parsed where it lies instead of in a copy.
    size_t spare = 0;
};

// Reads a project file's text. The whole text is checked before anything is returned, so a
// refused file changes nothing; nesting deeper than kMaxJsonDepth is refused.
Project read_project(std::string_view text, SegmentReading segments = SegmentReading::keep);
Project read_project(std::string_view text, const ReadOptions& options);

// The same through the streaming reader alone, for texts too large to index whole (and as
// the reference the fast one is tested against).
Project read_project_streaming(std::string_view text, const ReadOptions& options);
// The same from a file read a block at a time (throws FileChanged when a read fails).
Project read_project_streaming(const FileBlocks& file, const ReadOptions& options);

// The project file: project_name, drawing_state, segments, node_elevations, codebook and
// table_nps (from the tables in use), fluid_settings, then route_source and fittings_method
// when set. The drawing state comes from `drawing` when given (a writer of its own, for big
// drawings), else from the project.
void write_project(JsonWriter& out, const Project& project, const FittingTables& tables,
                   const std::function<void(JsonWriter&)>& drawing = {});
std::string project_text(const Project& project, const FittingTables& tables);

// The segment records as entries of the open list, written on several threads when there are
// thousands.
void write_segments(JsonWriter& out, const std::vector<SegmentRecord>& segments);

// Node elevations as a project file stores them, or empty when one entry is unreadable.
NodeElevations elevations_from_value(const JsonValue& member);

}  // namespace vantrel
