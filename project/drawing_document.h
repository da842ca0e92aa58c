#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/record.h"
#include "project/compact_drawing.h"
#include "project/json_value.h"
#include "project/segment_list.h"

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

// The same two for a state held as the value a project file was parsed into.
const JsonValue& drawing_items(const JsonValue& state);
bool has_drawing(const JsonValue& state);

// The node id of an item's tags: the tags must hold "node" and a "node_<id>" tag whose second
// piece reads as a whole number; `first_wins` picks the first such tag, otherwise the last.
std::optional<std::int64_t> node_id_of(const Record& item, bool first_wins);

// Every node circle in drawing order with its id and centre (ids may repeat). Items that
// cannot be drawn are skipped.
std::vector<std::pair<std::int64_t, Point>> node_circles(const Record& items, bool first_wins);

// Node circles ("oval" items tagged as nodes) -> centres; the first readable tag gives the id
// and a later circle with the same id wins.
NodeCenters _centers(const Record& items);

// (minx, miny, maxx, maxy) over the stored points of lines, rectangles, ovals and texts; none
// when no item counts. Items that cannot be drawn add nothing.
struct Box {
    double minx, miny, maxx, maxy;
};
std::optional<Box> _bbox(const Record& items);
struct DrawingItem;
std::optional<Box> bbox_of(const std::vector<DrawingItem>& items);
// The same over a compact drawing's drawn items, its shapes read once.
struct ShapeRead;
std::optional<Box> bbox_of(const CompactDrawing& state, const ShapeRead& shapes);
// Node circles of a compact drawing, as node_circles.
std::vector<std::pair<std::int64_t, Point>> node_circles(const CompactDrawing& state,
                                                         bool first_wins);

// Scales a box into a W x H target with a pad, centred, one scale for both axes.
struct FitTransform {
    double scale = 1.0, ox = 0.0, oy = 0.0;
    Point map(double x, double y) const { return {x * scale + ox, y * scale + oy}; }
    // Stroke widths: max(1, whole part of w x scale).
    int width(double w) const;
};
FitTransform fit_to_box(const Box& box, double W, double H, double pad);

// One overlay record {i, j, L, QLs, Dmm} per segment, in order, unfiltered.
Record _segments_for_overlay(const Record& segments);
// The same from a segment list, without making its full records.
Record _segments_for_overlay(const SegmentList& segments);

// "L=12.50 m | Q=1.25 L/s | D=50 mm" from a record holding L, QLs and Dmm.
std::string overlay_label_text(const Record& rec);

// The numbers of an item's "coords" (2 for texts, 4 for the other kinds); fails otherwise.
std::vector<double> item_coords(const Record& item, size_t count);

}  // namespace vantrel
