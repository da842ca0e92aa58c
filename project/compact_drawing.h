#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/record.h"
#include "project/json_value.h"

namespace vantrel {

class JsonWriter;

// Everything of a stored drawing item but its coordinates. Drawings repeat a few of these over
// and over (an imported drawing has one for millions of lines), so each is kept once.
struct ItemShape {
    // The item as stored, its "coords" a null placeholder when they are held apart; the whole
    // item when they are not (not a record, or coords that are not 2 or 4 plain numbers).
    JsonValue item;
    std::int32_t coords_at = -1;  // the member index of "coords"; -1: the item is whole
    std::uint8_t count = 0;       // coordinates held apart: 0, 2 or 4
    std::uint8_t integers = 0;    // bit k: coordinate k was stored as an integer
};

// A drawing state in a compact, typed form: the items as shape numbers and packed
// coordinates, the state's other members and every item's own keys kept as stored, so that it
// is written back byte for byte. Immutable and shared: copies (undo steps, snapshots, the
// views) cost nothing.
class CompactDrawing {
  public:
    struct Data {
        // The state without its items: null (no drawing); the state whole when it holds no list
        // of items (has_items false); else the record with "items" as an empty placeholder.
        JsonValue frame;
        bool has_items = false;
        std::vector<ItemShape> shapes;
        std::vector<std::uint32_t> shape_of;  // per item
        std::vector<double> coords;           // 4 per item, the unused ones 0
    };

    CompactDrawing();  // no drawing
    explicit CompactDrawing(std::shared_ptr<const Data> data);

    // The state a project file was parsed into, or held as records; converted once.
    static CompactDrawing from_json(const JsonValue& state);
    static CompactDrawing from_record(const Record& state);
    // Implicit, so that a drawing given as records reads as it always did.
    CompactDrawing(const Record& state) : CompactDrawing(from_record(state)) {}

    // The state as records and as a value: a full copy, for small drawings and tests.
    Record to_record() const;
    JsonValue to_json() const;
    // The state as a project file holds it, at the writer's present place.
    void write(JsonWriter& out) const;

    bool is_null() const { return d_->frame.is_null(); }
    // Not null and not an empty record.
    bool has_drawing() const;
    // The state's "items" is a list (absent: an empty one); false for a state that holds
    // something else there.
    bool items_readable() const;
    std::size_t size() const { return d_->shape_of.size(); }
    bool empty() const { return size() == 0; }

    const ItemShape& shape(std::size_t item) const { return d_->shapes[d_->shape_of[item]]; }
    std::uint32_t shape_index(std::size_t item) const { return d_->shape_of[item]; }
    const std::vector<ItemShape>& shapes() const { return d_->shapes; }
    const double* coords(std::size_t item) const { return d_->coords.data() + 4 * item; }
    // One item as stored.
    JsonValue item(std::size_t item) const;
    const Data& data() const { return *d_; }

    // By value, as records compare: numbers across integers and reals.
    bool operator==(const CompactDrawing& other) const;
    bool same_data(const CompactDrawing& other) const { return d_ == other.d_; }

  private:
    std::shared_ptr<const Data> d_;
};

// Makes a compact drawing item by item, in drawing order; alike items share one shape.
class CompactDrawingBuilder {
  public:
    CompactDrawingBuilder();
    // Room for this many items.
    void reserve(std::size_t items);
    // The state's members other than its items (a record, or a state without a list of items,
    // taken whole). Without a call the state is {"items": [...]}.
    void set_frame(const JsonValue& state);
    void add(const JsonValue& item);
    void add(const Record& item);
    // A shape kept apart from the items: items are then added by its number.
    std::uint32_t intern(const ItemShape& shape);
    void add(std::uint32_t shape, const double* coords);
    // The items [first, last) of another drawing, as they are.
    void append(const CompactDrawing& from, std::size_t first, std::size_t last);
    std::size_t size() const { return data_->shape_of.size(); }
    CompactDrawing finish();

  private:
    std::shared_ptr<CompactDrawing::Data> data_;
    std::unordered_map<std::string, std::uint32_t> known_;  // shape text -> number
    std::uint32_t last_ = UINT32_MAX;                       // the shape used last
};

// The item's shape and coordinates: coordinates held apart only when they are 2 or 4 finite
// numbers that a double holds exactly.
ItemShape shape_of_item(const JsonValue& item, double* coords);

// Values alike in type and content (2 and 2.0 differ), as a writer would write them. Values
// nested deeper than 1024 levels count as different.
bool same_json(const JsonValue& a, const JsonValue& b);

}  // namespace vantrel
