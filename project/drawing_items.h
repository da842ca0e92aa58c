#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/record.h"
#include "project/compact_drawing.h"
#include "project/json_value.h"

namespace vantrel {

// Who reads the items: each takes its own defaults for absent keys from one table.
enum class ItemReader { editor, preview, image };

enum class DrawingKind { line, oval, rectangle, text };

// One drawable item of a drawing state, every key resolved (stored value or the reader's
// default). Coordinates are finite: 4 numbers, 2 for texts.
struct DrawingItem {
    std::size_t number = 0;  // 1-based position in the state's list
    DrawingKind kind = DrawingKind::line;
    std::string type;  // "line", "oval", "rectangle", "text"
    std::vector<double> coords;
    std::string fill, outline, capstyle, text, font, justify;
    double width = 0.0;
    std::vector<std::string> tags;
};

// A stored item no view can draw, with the reason.
struct ItemProblem {
    std::size_t number = 0;
    std::string message;
};

struct DrawingRead {
    std::vector<DrawingItem> items;     // in drawing order; other kinds and bad items skipped
    std::vector<ItemProblem> problems;  // the bad items, in order
};

// Reads the items list of a drawing state. Never fails: an item that cannot be drawn (no
// "type", a "type" that is not a text, coords that are not 4 or 2 finite numbers, an option of
// the wrong form, a colour or font that does not read) is skipped and reported; an item of an
// unknown kind is skipped silently, as every reader always did.
// With `only`, items of the other kinds are passed over unread.
DrawingRead read_drawing_items(const Record& items, ItemReader reader,
                               std::optional<DrawingKind> only = std::nullopt);

// The same for a whole drawing state (null or empty: nothing); a state whose "items" is not a
// list reads as empty with a problem numbered 0. The state may be held as a record or as the
// value a project file was parsed into: both read alike.
DrawingRead read_drawing_state(const Record& state, ItemReader reader);
DrawingRead read_drawing_state(const JsonValue& state, ItemReader reader);

// The same for a compact drawing: each shape is read once and lent to its items.
DrawingRead read_drawing_state(const CompactDrawing& state, ItemReader reader);

// A compact drawing's shapes read once: per shape its item with every key resolved (for a
// shape whose coordinates are held apart, coords empty), or none when it is not drawn (another
// kind, or a problem).
struct ShapeRead {
    std::vector<std::optional<DrawingItem>> items;
    std::vector<std::string> problems;  // per shape; empty when it reads
};
ShapeRead read_drawing_shapes(const CompactDrawing& state, ItemReader reader);

// The drawn item `k` of a compact drawing: its shape's item with its own number and coords.
DrawingItem drawing_item_at(const CompactDrawing& state, const ShapeRead& shapes, std::size_t k);

// Lines that follow each other in the drawing with one shape (one look), at least `min_count`
// of them: a view may draw them as one. Lines tagged "node" or "anno" are in no run.
struct LineRun {
    std::size_t first = 0;  // the index of its first item
    std::size_t count = 0;
    std::uint32_t shape = 0;
};
std::vector<LineRun> line_runs(const CompactDrawing& state, const ShapeRead& shapes,
                               std::size_t min_count);

std::vector<std::string> drawing_item_problems(const CompactDrawing& drawing_state);

// One line per bad item, "drawing item 7: a drawing item's "coords" does not hold 4 numbers".
std::vector<std::string> drawing_item_problems(const Record& drawing_state);

// The node id of a node circle's tags ("node" and a readable "node_<id>"); the first readable
// tag wins when `first_wins`, else the last.
std::optional<std::int64_t> node_id_of_tags(const std::vector<std::string>& tags, bool first_wins);

}  // namespace vantrel
