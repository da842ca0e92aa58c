#pragma once

#include <string>
#include <string_view>

#include "project/json_value.h"

namespace vantrel {

// Containers may nest this deep; a deeper file is refused rather than read.
constexpr int kMaxJsonDepth = 256;

// Takes the records of one list member of the top-level object as each is read, so that a
// large list is never held as a tree.
struct RecordSink {
    std::string member;
    // The records are checked as JSON and then dropped unbuilt, for a reader that needs none.
    bool drop = false;
    virtual ~RecordSink() = default;
    virtual void restart() = 0;               // the member begins (again: the last one counts)
    virtual void take(JsonValue record) = 0;  // an object entry, in order
};

// Takes the entries of the drawing state's "items" list one at a time, in order and of any kind,
// so that a drawing of millions of items is never held as one tree.
struct ItemSink {
    virtual ~ItemSink() = default;
    // A list begins: what was taken before does not count (a repeated member keeps its last
    // value). Called at least once before the first entry.
    virtual void restart() = 0;
    virtual void take(JsonValue item) = 0;
};

// What parse_json hands to whom besides the tree.
struct ParseSinks {
    RecordSink* records = nullptr;
    ItemSink* drawing_items = nullptr;
    bool skip_drawing = false;  // the drawing state is checked and left out of the tree
};

// Parses a whole JSON text (UTF-8 checked, nothing after the value) without recursion: members
// keep their order, a repeated key keeps its first place and its last value, integers beyond
// 64 bits keep their text. Fails with "Not a valid project file: ..." and the place. With a
// sink, the object entries of its member go to the sink and are left out of that list, which
// keeps its other entries.
JsonValue parse_json(std::string_view text, RecordSink* sink = nullptr);
// The same with the drawing state's items to a sink of their own (its "items" list is left
// empty in the tree), or the drawing state left out.
JsonValue parse_json(std::string_view text, const ParseSinks& sinks);

class FileBlocks;
// A read of a file that failed, or found it shorter than it was.
struct FileChanged {};

// The same from a file read a block at a time, never whole: the same value, the same
// refusals with the same places. Throws FileChanged when a read fails.
JsonValue parse_json(const FileBlocks& file, const ParseSinks& sinks);

// The number text of a JSON number token as a value (integer, big integer or real).
JsonValue number_value(std::string_view token);

}  // namespace vantrel
