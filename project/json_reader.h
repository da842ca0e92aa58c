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

// Parses a whole JSON text (UTF-8 checked, nothing after the value) without recursion: members
// keep their order, a repeated key keeps its first place and its last value, integers beyond
// 64 bits keep their text. Fails with "Not a valid project file: ..." and the place. With a
// sink, the object entries of its member go to the sink and are left out of that list, which
// keeps its other entries.
JsonValue parse_json(std::string_view text, RecordSink* sink = nullptr);

// The number text of a JSON number token as a value (integer, big integer or real).
JsonValue number_value(std::string_view token);

}  // namespace vantrel
