#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "project/json_writer.h"
#include "project/segment_record.h"

namespace vantrel {

// One segment as an entry of the writer's open list: its keys in their order, the reals written
// straight from the typed segment.
void write_segment(JsonWriter& out, const SegmentRecord& s);

// The segments as the entries of a list just opened `depth` containers deep, in blocks made on
// several threads, each block's text following the one before. The project writer joins them;
// calc writes them out one after another, without copying megabytes into one text.
std::vector<std::string> segment_entry_blocks(std::size_t depth,
                                              const std::vector<SegmentRecord>& segments);

}  // namespace vantrel
