#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "hydraulics/record.h"

namespace vantrel {

struct Point {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const Point&) const = default;
};

// Node id -> centre of its circle, in drawing units.
using NodeCenters = std::map<std::int64_t, Point>;

// The drawing state's items; an absent list is an empty one. Fails when the state holds
// something other than a list there.
const Record& drawing_items(const Record& state);

// A drawing is absent when there is no state or the state is an empty record.
bool has_drawing(const Record& state);

// The node id of an item's tags: the tags must hold "node" and a "node_<id>" tag whose second
// piece reads as a whole number; `first_wins` picks the first such tag, otherwise the last.
std::optional<std::int64_t> node_id_of(const Record& item, bool first_wins);

// Every node circle in drawing order with its id and centre (ids may repeat). Fails at a
// malformed item.
std::vector<std::pair<std::int64_t, Point>> node_circles(const Record& items, bool first_wins);

// Node circles ("oval" items tagged as nodes) -> centres; the first readable tag gives the id
// and a later circle with the same id wins. Fails at a malformed item.
NodeCenters _centers(const Record& items);

}  // namespace vantrel
