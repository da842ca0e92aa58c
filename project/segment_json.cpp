/*
 * Writes segments as JSON through a JsonWriter, walking each one with for_each_typed so that plain
 * numbers go out as doubles without becoming JsonValues first. Known keys use texts formatted once
 * and shared, and foreign keys go through the writer's own key call.
 */
#include "project/segment_json.h"

#include <array>

namespace vantrel {

namespace {

// Each known key as the writer writes it.
const std::array<std::string, kSegmentKeyCount>& quoted_keys() {
    // Blocks are made on several threads; a function-local static is still initialised once, and
    // the others wait for it.
    static const std::array<std::string, kSegmentKeyCount> keys = [] {
        std::array<std::string, kSegmentKeyCount> out;
        for (size_t k = 0; k < kSegmentKeyCount; ++k)
            out[k] = '"' + std::string(segment_key_name(static_cast<SegmentKey>(k))) + "\": ";
        return out;
    }();
    return keys;
}

}  // namespace

void write_segment(JsonWriter& out, const SegmentRecord& s) {
    const auto& keys = quoted_keys();
    out.begin_object();
    s.for_each_typed(
        [&](SegmentKey k, double v) { out.real_entry(keys[static_cast<size_t>(k)], v); },
        [&](SegmentKey k, const JsonValue& v) {
            out.quoted_key(keys[static_cast<size_t>(k)]);
            out.value(v);
        },
        [&](std::string_view key, const JsonValue& v) {
            out.key(key);
            out.value(v);
        });
    out.end_object();
}

std::vector<std::string> segment_entry_blocks(std::size_t depth,
                                              const std::vector<SegmentRecord>& segments) {
    // The lambda only reads the segments, so workers can share the vector.
    return entry_blocks(depth, segments.size(), 512,
                        [&](JsonWriter& out, size_t k) { write_segment(out, segments[k]); });
}

}  // namespace vantrel
