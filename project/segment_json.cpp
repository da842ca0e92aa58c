#include "project/segment_json.h"

#include <algorithm>

#include "core/parallel.h"

namespace vantrel {

void write_segment(JsonWriter& out, const SegmentRecord& s) {
    out.begin_object();
    s.for_each([&](std::string_view key, const JsonValue& v) {
        out.key(key);
        out.value(v);
    });
    out.end_object();
}

std::vector<std::string> segment_entry_blocks(std::size_t depth,
                                              const std::vector<SegmentRecord>& segments) {
    const std::size_t n = segments.size();
    if (n == 0) return {};
    const std::size_t blocks = std::max<std::size_t>(1, std::min(n / 512, parallel_width() * 4));
    // A failure is the first one in the list's order, as when written in one run.
    std::vector<std::string> out(blocks);
    parallel_for(blocks, 1, [&](std::size_t first, std::size_t last) {
        for (std::size_t b = first; b < last; ++b) {
            const std::size_t begin = n * b / blocks, end = n * (b + 1) / blocks;
            JsonWriter block;
            block.continue_inside(depth, b > 0);
            write_segment(block, segments[begin]);
            // The rest of the block is much like its first segment: room for all of it at once,
            // rather than a text of a megabyte grown by doubling, copied each time.
            block.reserve_more(block.text().size() * (end - begin - 1));
            for (std::size_t k = begin + 1; k < end; ++k)
                write_segment(block, segments[k]);
            out[b] = std::move(block.text());
        }
    });
    return out;
}

}  // namespace vantrel
