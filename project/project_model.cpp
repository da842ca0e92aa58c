/*
 * Converts between a project file's JSON text and a typed Project. Reading tries the indexed
 * reader first and falls back to a streaming parse. In that parse a sink turns segment records
 * into typed ones as they arrive, and the remaining members are then picked out of the returned
 * tree. Writing goes the other way through a JsonWriter, in a fixed member order, with the
 * segments rendered as blocks of text and appended in order.
 */
#include "project/project_model.h"

#include <functional>

#include "core/error.h"
#include "core/numtext.h"
#include "project/json_reader.h"
#include "project/project_reader.h"
#include "project/segment_json.h"

namespace vantrel {

NodeElevations elevations_from_value(const JsonValue& member) {
    NodeElevations out;
    if (!member.is_object()) return out;
    try {
        out.reserve(member.object().size());
        for (const auto& [key, value] : member.object())
            out.set(read_int(key), to_real(value, key));
    } catch (const Error&) {
        out.clear();  // one bad entry loses them all
    }
    return out;
}

namespace {

// Each segment record becomes a segment as soon as it is read: the list is never a tree.
struct SegmentSink : RecordSink {
    std::vector<SegmentRecord> segments;
    SegmentSink() { member = "segments"; }
    // Forgets the records taken so far, so a list that is begun again does not mix with the
    // earlier one.
    void restart() override { segments.clear(); }
    void take(JsonValue record) override {
        segments.push_back(segment_from_value(std::move(record)));
    }
};

// Shared by text and file input: `parse` supplies the source. The sinks point at locals here, so
// `parse` must be done with them when it returns.
Project read_streaming(const ReadOptions& options,
                       const std::function<JsonValue(const ParseSinks&)>& parse) {
    SegmentSink sink;
    sink.drop = options.segments == SegmentReading::drop;
    ParseSinks sinks;
    sinks.records = &sink;
    sinks.drawing_items = options.drawing_items;
    // An item sink overrides skip: the drawing has to be walked for its items to reach the sink.
    sinks.skip_drawing = options.drawing == DrawingReading::skip && !options.drawing_items;
    JsonValue doc = parse(sinks);
    if (!doc.is_object()) throw Error("Not a project file: the top level is not a JSON object.");
    Project p;
    bool has_segments = false;
    for (auto& [key, value] : doc.object()) {
        if (key == "project_name") {
            // A null name counts as absent: has_name stays false and the name empty.
            if (value.is_null()) continue;
            if (value.is_array() || value.is_object())
                throw Error("Not a project file: \"project_name\" is not a text.");
            p.project_name = value_text(value);
            p.has_name = true;
        } else if (key == "drawing_state") {
            p.drawing_state = std::move(value);
        } else if (key == "segments") {
            if (value.is_null()) continue;
            if (!value.is_array()) throw Error("Not a project file: \"segments\" is not a list.");
            // The sink took the records; what stays in the list is not one.
            if (!value.array().empty())
                throw Error("Not a project file: an entry of \"segments\" is not a record.");
            // Set only for a real list; a null member leaves the project without segments.
            has_segments = true;
        } else if (key == "node_elevations") {
            p.node_elevations = elevations_from_value(value);
        } else if (key == "codebook" || key == "table_nps" || key == "fluid_settings") {
            JsonValue& slot = key == "codebook"    ? p.codebook
                              : key == "table_nps" ? p.table_nps
                                                   : p.fluid_settings;
            if (value.is_object()) slot = std::move(value);
        } else if (key == "route_source") {
            // Kept whatever its type. Even a null sets the optional, so a save writes the member
            // back as null.
            p.route_source = std::move(value);
        } else if (key == "fittings_method") {
            p.fittings_method = std::move(value);
        }
    }
    if (has_segments) p.segments = std::move(sink.segments);
    return p;
}

}  // namespace

Project read_project(std::string_view text, SegmentReading segments) {
    ReadOptions options;
    options.segments = segments;
    return read_project(text, options);
}

Project read_project(std::string_view text, const ReadOptions& options) {
    // The indexed reader refuses what it cannot hold exactly (integers beyond 64 bits, say);
    // the streaming one then decides, with its own messages for a file that is not JSON.
    if (auto fast = read_project_indexed(text, options)) return std::move(*fast);
    // Reached only when the indexed reader returns nothing. An Error it throws, such as for a
    // "segments" that is not a list, goes straight to the caller.
    return read_project_streaming(text, options);
}

Project read_project_streaming(std::string_view text, const ReadOptions& options) {
    return read_streaming(options,
                          [&](const ParseSinks& sinks) { return parse_json(text, sinks); });
}

Project read_project_streaming(const FileBlocks& file, const ReadOptions& options) {
    return read_streaming(options,
                          [&](const ParseSinks& sinks) { return parse_json(file, sinks); });
}

void write_segments(JsonWriter& out, const std::vector<SegmentRecord>& segments) {
    // Blocks are rendered for the writer's current depth, so the list must already be open.
    const std::vector<std::string> blocks = segment_entry_blocks(out.depth(), segments);
    size_t size = 0;
    for (const std::string& block : blocks)
        size += block.size();
    // One reservation for the summed sizes spares the output repeated growth.
    out.reserve_more(size);
    for (const std::string& block : blocks)
        out.append_entries(block, !block.empty());
}

void write_project(JsonWriter& out, const Project& p, const FittingTables& tables,
                   const std::function<void(JsonWriter&)>& drawing) {
    out.begin_object();
    out.key("project_name");
    out.string(p.project_name);
    out.key("drawing_state");
    // The callback must write exactly one value, since its key is already out.
    if (drawing)
        drawing(out);
    else
        out.value(p.drawing_state);
    out.key("segments");
    out.begin_array();
    write_segments(out, p.segments);
    out.end_array();
    out.key("node_elevations");
    out.begin_object();
    for (const auto& [node, z] : p.node_elevations.entries()) {
        // JSON keys are text: node 12 is written as "12", which elevations_from_value turns back
        // into 12.
        out.key(std::to_string(node));
        out.real(z);
    }
    out.end_object();
    out.key("codebook");
    // Comes from the tables passed in; p.codebook and p.table_nps are not consulted.
    out.value(tables.codebook);
    out.key("table_nps");
    out.value(tables.equiv_table_ft);
    out.key("fluid_settings");
    out.value(p.fluid_settings);
    if (p.route_source) {
        out.key("route_source");
        out.value(*p.route_source);
    }
    if (p.fittings_method) {
        out.key("fittings_method");
        out.value(*p.fittings_method);
    }
    out.end_object();
    out.finish();
}

// Passes no drawing writer, so a project read with DrawingReading::skip gets a null drawing_state
// here.
std::string project_text(const Project& project, const FittingTables& tables) {
    JsonWriter out;
    write_project(out, project, tables);
    return std::move(out.text());
}

}  // namespace vantrel
