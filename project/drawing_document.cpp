/*
 * Answers questions about a stored drawing: where its items are, which circles are nodes, how far
 * it reaches, how it fits a target area, and what the overlay shows per segment. Access to the raw
 * state throws an Error for a wrong structure, while node circles and boxes go through the preview
 * reader and leave out items that do not read. A caller goes from items to a Box, then with
 * fit_to_box to a FitTransform.
 */
#include "project/drawing_document.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "core/error.h"
#include "core/numtext.h"
#include "core/pixels.h"
#include "project/compact_drawing.h"
#include "project/drawing_items.h"
#include "project/json_value.h"

namespace vantrel {

namespace {

const Record& required(const Record& item, const char* key) {
    if (!item.is_object()) throw Error("a drawing item is not a record");
    const auto it = item.find(key);
    if (it == item.end()) throw Error(std::string("a drawing item has no \"") + key + "\"");
    return *it;
}

}  // namespace

// Integers come back as doubles. Unlike read_item, this accepts numbers that are not finite, and
// it throws instead of recording a problem, so one bad item ends the caller's work unless it
// catches.
std::vector<double> item_coords(const Record& item, size_t count) {
    const Record& coords = required(item, "coords");
    if (!coords.is_array() || coords.size() != count)
        throw Error("a drawing item's \"coords\" does not hold " + std::to_string(count) +
                    " numbers");
    std::vector<double> out;
    for (const Record& c : coords) {
        if (!c.is_number()) throw Error("a drawing item's \"coords\" holds a non-number");
        out.push_back(c.get<double>());
    }
    return out;
}

const Record& drawing_items(const Record& state) {
    static const Record empty = Record::array();
    if (!state.is_object()) return empty;
    const auto it = state.find("items");
    if (it == state.end() || it->is_null()) return empty;
    if (!it->is_array()) throw Error("the drawing's \"items\" is not a list");
    return *it;
}

bool has_drawing(const Record& state) {
    return !state.is_null() && !state.empty();
}

const JsonValue& drawing_items(const JsonValue& state) {
    static const JsonValue empty = JsonValue::Array();
    const JsonValue* items = state.find("items");
    if (!items || items->is_null()) return empty;
    if (!items->is_array()) throw Error("the drawing's \"items\" is not a list");
    return *items;
}

bool has_drawing(const JsonValue& state) {
    if (state.is_array()) return !state.array().empty();
    if (state.is_object()) return !state.object().empty();
    return !state.is_null();
}

std::optional<std::int64_t> node_id_of(const Record& item, bool first_wins) {
    const auto tags = item.find("tags");
    if (tags == item.end() || !tags->is_array()) return std::nullopt;
    std::vector<std::string> texts;
    for (const Record& tag : *tags)
        if (tag.is_string()) texts.push_back(tag.get<std::string>());
    return node_id_of_tags(texts, first_wins);
}

std::vector<std::pair<std::int64_t, Point>> node_circles(const Record& items, bool first_wins) {
    std::vector<std::pair<std::int64_t, Point>> circles;
    // Only circles can be nodes: a drawing of millions of imported lines is not read whole.
    for (const DrawingItem& item :
         read_drawing_items(items, ItemReader::preview, DrawingKind::oval).items) {
        // read_item lets an oval through only with exactly 4 coordinates, so c[0] to c[3] exist.
        // Corners 10, 20 and 30, 40 give the centre (20, 30).
        const std::vector<double>& c = item.coords;
        if (const auto id = node_id_of_tags(item.tags, first_wins))
            circles.emplace_back(*id, Point{(c[0] + c[2]) / 2.0, (c[1] + c[3]) / 2.0});
    }
    return circles;
}

std::vector<std::pair<std::int64_t, Point>> node_circles(const CompactDrawing& state,
                                                         bool first_wins) {
    std::vector<std::pair<std::int64_t, Point>> circles;
    if (!state.data().has_items) return circles;
    const ShapeRead shapes = read_drawing_shapes(state, ItemReader::preview);
    // Node ids per shape: a node's tags make it a shape of its own.
    std::vector<std::optional<std::int64_t>> ids(shapes.items.size());
    // When no shape is a node, the walk over the items is skipped, so a large drawing without
    // nodes costs one pass over its shapes.
    bool any = false;
    for (size_t s = 0; s < shapes.items.size(); ++s) {
        if (shapes.items[s] && shapes.items[s]->kind == DrawingKind::oval)
            ids[s] = node_id_of_tags(shapes.items[s]->tags, first_wins);
        any = any || ids[s];
    }
    if (!any) return circles;
    for (size_t k = 0; k < state.size(); ++k) {
        const std::uint32_t s = state.shape_index(k);
        // An id is set only for an oval shape that read, so this test also ensures the filled
        // shapes.items[s] that drawing_item_at dereferences.
        if (!ids[s]) continue;
        const DrawingItem item = drawing_item_at(state, shapes, k);
        const std::vector<double>& c = item.coords;
        circles.emplace_back(*ids[s], Point{(c[0] + c[2]) / 2.0, (c[1] + c[3]) / 2.0});
    }
    return circles;
}

std::optional<Box> bbox_of(const std::vector<DrawingItem>& items) {
    std::optional<Box> b;
    for (const DrawingItem& item : items) {
        const std::vector<double>& c = item.coords;
        // The box starts from the first item: a fixed start would clip far-away drawings.
        if (!b) b = Box{c[0], c[1], c[0], c[1]};
        // A text adds its one point, the other kinds both of theirs, in whatever order the corners
        // are stored: 30, 5, 10, 25 gives the box 10, 5, 30, 25.
        for (size_t k = 0; k + 1 < c.size(); k += 2) {
            b->minx = std::min(b->minx, c[k]);
            b->miny = std::min(b->miny, c[k + 1]);
            b->maxx = std::max(b->maxx, c[k]);
            b->maxy = std::max(b->maxy, c[k + 1]);
        }
    }
    return b;
}

std::optional<Box> _bbox(const Record& items) {
    return bbox_of(read_drawing_items(items, ItemReader::preview).items);
}

int FitTransform::width(double w) const {
    return clamped_int(std::trunc(w * scale), 1, 1'000'000);
}

FitTransform fit_to_box(const Box& box, double W, double H, double pad) {
    // At least 1, so that a single point or a level or upright line does not divide by zero below.
    const double src_w = std::max(box.maxx - box.minx, 1.0);
    const double src_h = std::max(box.maxy - box.miny, 1.0);
    FitTransform t;
    if (!std::isfinite(src_w) || !std::isfinite(src_h)) {
        // A box wider than the largest double (-1e308 to 1e308): the same fit from the
        // half-extents and the centre, which stay finite.
        const double half_w = std::max(box.maxx / 2 - box.minx / 2, 0.5);
        const double half_h = std::max(box.maxy / 2 - box.miny / 2, 0.5);
        t.scale = std::min((W - 2 * pad) / 2 / half_w, (H - 2 * pad) / 2 / half_h);
        // Solves centre * scale + ox = W / 2 for ox. Each edge is halved before adding, since the
        // sum of two large ones could overflow.
        t.ox = W / 2 - (box.minx / 2 + box.maxx / 2) * t.scale;
        t.oy = H / 2 - (box.miny / 2 + box.maxy / 2) * t.scale;
        return t;
    }
    // The smaller ratio wins, so the box fits both ways. A box from (100, 0) to (200, 20) in 220 x
    // 120 with pad 10 has the ratios 2 and 5: scale 2, ox = 10 - 200 = -190, oy = 40, so x runs
    // from 10 to 210 and y from 40 to 80.
    t.scale = std::min((W - 2 * pad) / src_w, (H - 2 * pad) / src_h);
    t.ox = (W - src_w * t.scale) / 2 - box.minx * t.scale;
    t.oy = (H - src_h * t.scale) / 2 - box.miny * t.scale;
    return t;
}

Record _segments_for_overlay(const Record& segments) {
    Record out = Record::array();
    for (const Record& s : segments) {
        Record rec = Record::object();
        // A missing key or a segment that is not a record gives null, so record k of the result
        // still belongs to segment k.
        for (const char* key : {"i", "j", "L", "QLs", "Dmm"})
            rec[key] = s.is_object() && s.contains(key) ? s[key] : Record();
        out.push_back(std::move(rec));
    }
    return out;
}

Record _segments_for_overlay(const SegmentList& segments) {
    const auto* typed = segments.typed();
    if (!typed) return _segments_for_overlay(segments.records());
    Record out = Record::array();
    out.get_ref<Record::array_t&>().reserve(typed->size());
    for (const SegmentRecord& s : *typed) {
        Record rec = Record::object();
        for (const SegmentKey k :
             {SegmentKey::i, SegmentKey::j, SegmentKey::L, SegmentKey::QLs, SegmentKey::Dmm})
            rec[std::string(segment_key_name(k))] = to_record(s.value(k));
        out.push_back(std::move(rec));
    }
    return out;
}

std::string overlay_label_text(const Record& rec) {
    return fmt::format("L={:.2f} m | Q={:.2f} L/s | D={:.0f} mm", real_field(rec, "L"),
                       real_field(rec, "QLs"), real_field(rec, "Dmm"));
}

NodeCenters _centers(const Record& items) {
    NodeCenters centers;
    // Circles come in drawing order and operator[] overwrites, which is what lets a later circle
    // with the same id win.
    for (const auto& [id, centre] : node_circles(items, true))
        centers[id] = centre;
    return centers;
}

}  // namespace vantrel
