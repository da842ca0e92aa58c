/*
 * Holds a drawing's state compactly: items that differ only in their coordinates share one
 * ItemShape, and the numbers go into one flat array of doubles, four per item.
 * CompactDrawingBuilder takes a frame, which is the state with its first "items" list emptied,
 * then the items, and finish() hands the result over as shared constant data. Reading goes the
 * other way and puts coordinates and items back in their places. An item whose coordinates do not
 * fit this scheme is kept whole in its shape. When has_items is false, the frame is the full
 * state.
 */
#include "project/compact_drawing.h"

#include <cmath>
#include <map>
#include <utility>
#include <variant>

#include "project/json_writer.h"

namespace vantrel {

namespace {

// Integers a double holds exactly, whatever their neighbours.
constexpr std::int64_t kExactInteger = std::int64_t{1} << 53;

// Past 2^53 neighbouring integers share a double: 9007199254740993 would come back as
// 9007199254740992.
bool exact_integer(std::int64_t i) {
    return i >= -kExactInteger && i <= kExactInteger;
}

// Strict on kind and order: the integer 2 differs from the real 2.0, and members must stand in the
// same order. `depth` counts the nested lists and objects still allowed; beyond it even equal
// values count as different.
bool same_json_within(const JsonValue& a, const JsonValue& b, int depth) {
    const auto& sa = a.storage();
    const auto& sb = b.storage();
    if (sa.index() != sb.index()) return false;
    if (a.is_array()) {
        if (depth <= 0) return false;
        const auto& x = a.array();
        const auto& y = b.array();
        if (x.size() != y.size()) return false;
        for (size_t k = 0; k < x.size(); ++k)
            if (!same_json_within(x[k], y[k], depth - 1)) return false;
        return true;
    }
    if (a.is_object()) {
        if (depth <= 0) return false;
        const auto& x = a.object();
        const auto& y = b.object();
        if (x.size() != y.size()) return false;
        for (size_t k = 0; k < x.size(); ++k)
            if (x[k].first != y[k].first || !same_json_within(x[k].second, y[k].second, depth - 1))
                return false;
        return true;
    }
    if (const auto* d = std::get_if<double>(&sa)) {
        // -0.0 and 0.0 are written differently; NaN never occurs in a stored value.
        const double e = std::get<double>(sb);
        return *d == e && std::signbit(*d) == std::signbit(e);
    }
    return sa == sb;
}

// Whether the item matches the shape, its coords aside.
bool matches(const JsonValue& item, const ItemShape& shape) {
    // An item that was kept whole is not matched here; it is found again through its key in
    // intern.
    if (shape.coords_at < 0 || !item.is_object()) return false;
    const auto& x = item.object();
    const auto& y = shape.item.object();
    if (x.size() != y.size()) return false;
    for (size_t k = 0; k < x.size(); ++k) {
        if (x[k].first != y[k].first) return false;
        // The shape holds null in this place, so the caller has to compare the coordinates itself.
        if (static_cast<std::int32_t>(k) == shape.coords_at) continue;
        if (!same_json_within(x[k].second, y[k].second, 32)) return false;
    }
    return true;
}

// The text that tells shapes apart: their item's text (2 and 2.0 differ there) and the kinds
// of their coordinates.
std::string shape_key(const ItemShape& s) {
    // With coords_at = 1, count = 2 and integers = 3, the characters 1, 2 and d follow the
    // separator.
    std::string key = compact_text(s.item);
    key += '\x1f';
    key += static_cast<char>('0' + s.coords_at);
    key += static_cast<char>('0' + s.count);
    key += static_cast<char>('a' + s.integers);
    return key;
}

// The item with its coordinates put back.
JsonValue whole_item(const ItemShape& s, const double* c) {
    if (s.coords_at < 0) return s.item;
    JsonValue item = s.item;
    JsonValue::Array coords;
    coords.reserve(s.count);
    for (int k = 0; k < s.count; ++k) {
        // Bit k restores the kind: integers = 1 with 10 and 2.5 gives the integer 10 and the real
        // 2.5. The cast is exact, since plain_numbers lets in no integer beyond 2^53.
        if (s.integers & (1u << k))
            coords.emplace_back(static_cast<std::int64_t>(c[k]));
        else
            coords.emplace_back(c[k]);
    }
    item.object()[static_cast<size_t>(s.coords_at)].second = JsonValue(std::move(coords));
    return item;
}

// The list's numbers as doubles, when each is a finite real or an integer a double holds
// exactly; bit k of `integers` marks the integers.
bool plain_numbers(const JsonValue& list, double* c, std::uint8_t& integers) {
    // `c` needs room for the whole list, and `integers` must start at 0 because bits are only
    // added. The list [10, 2.5, 7, 0.0] gives 5, bits 0 and 2. After a false return both may be
    // partly filled.
    const auto& values = list.array();
    for (size_t k = 0; k < values.size(); ++k) {
        const auto& v = values[k].storage();
        if (const auto* d = std::get_if<double>(&v)) {
            if (!std::isfinite(*d)) return false;
            c[k] = *d;
        } else if (const auto* i = std::get_if<std::int64_t>(&v)) {
            if (!exact_integer(*i)) return false;
            c[k] = static_cast<double>(*i);
            integers |= static_cast<std::uint8_t>(1u << k);
        } else {
            return false;
        }
    }
    return true;
}

// Keeps the place of "items" among the frame's members while the items themselves are stored
// apart.
const JsonValue kEmptyList{JsonValue::Array{}};

// The index of the state's "items" (the first, as every reader finds it), or -1.
int items_index(const JsonValue& state) {
    if (!state.is_object()) return -1;
    const auto& members = state.object();
    for (size_t k = 0; k < members.size(); ++k)
        if (members[k].first == "items") return static_cast<int>(k);
    return -1;
}

std::shared_ptr<const CompactDrawing::Data> null_data() {
    static const auto none = std::make_shared<const CompactDrawing::Data>();
    return none;
}

}  // namespace

bool same_json(const JsonValue& a, const JsonValue& b) {
    // Deeper than any reader takes: such values are not told apart and count as different.
    return same_json_within(a, b, 1024);
}

// Splits an item into shape and coordinates: {"type": "line", "coords": [0, 0, 10, 5]} becomes the
// same object with null coords, coords_at 1, count 4 and integers 15. When the coordinates do not
// fit, the shape holds the item unchanged and `coords` is not written.
ItemShape shape_of_item(const JsonValue& item, double* coords) {
    ItemShape s;
    const int at = [&] {
        if (!item.is_object()) return -1;
        const auto& members = item.object();
        for (size_t k = 0; k < members.size(); ++k)
            if (members[k].first == "coords") return static_cast<int>(k);
        return -1;
    }();
    if (at < 0) {
        s.item = item;
        return s;
    }
    const JsonValue& list = item.object()[static_cast<size_t>(at)].second;
    if (!list.is_array() || (list.array().size() != 2 && list.array().size() != 4)) {
        s.item = item;
        return s;
    }
    std::uint8_t integers = 0;
    double c[4] = {0, 0, 0, 0};
    if (!plain_numbers(list, c, integers)) {
        s.item = item;
        return s;
    }
    s.count = static_cast<std::uint8_t>(list.array().size());
    s.integers = integers;
    s.coords_at = at;
    s.item = item;
    // Null here makes items that differ only in their numbers equal as shapes.
    s.item.object()[static_cast<size_t>(at)].second = JsonValue();
    // `coords` needs room for four numbers even when count is 2; the rest are zeros.
    for (int k = 0; k < 4; ++k)
        coords[k] = c[k];
    return s;
}

CompactDrawing::CompactDrawing() : d_(null_data()) {}

CompactDrawing::CompactDrawing(std::shared_ptr<const Data> data)
    : d_(data ? std::move(data) : null_data()) {}

CompactDrawing CompactDrawing::from_json(const JsonValue& state) {
    if (state.is_null()) return {};
    CompactDrawingBuilder b;
    b.set_frame(state);
    const int at = items_index(state);
    if (at >= 0) {
        const JsonValue& items = state.object()[static_cast<size_t>(at)].second;
        if (items.is_array()) {
            b.reserve(items.array().size());
            for (const JsonValue& item : items.array())
                b.add(item);
        }
    }
    return b.finish();
}

CompactDrawing CompactDrawing::from_record(const Record& state) {
    if (state.is_null()) return {};
    if (!state.is_object()) return from_json(vantrel::from_record(state));
    // Item by item, so that the whole state is never held twice as values.
    CompactDrawingBuilder b;
    const auto it = state.find("items");
    if (it == state.end() || !it->is_array()) {
        b.set_frame(vantrel::from_record(state));
        return b.finish();
    }
    JsonValue::Object frame;
    for (auto m = state.begin(); m != state.end(); ++m)
        frame.emplace_back(m.key(), m.key() == "items" ? kEmptyList : vantrel::from_record(*m));
    b.set_frame(JsonValue(std::move(frame)));
    b.reserve(it->size());
    for (const Record& item : *it)
        b.add(item);
    return b.finish();
}

// Null, {} and [] count as no drawing; {"items": []} counts as one.
bool CompactDrawing::has_drawing() const {
    const JsonValue& f = d_->frame;
    return !f.is_null() && !(f.is_object() && f.object().empty()) &&
           !(f.is_array() && f.array().empty());
}

// Absent or null "items" can be read as no items; a text or an object there cannot.
bool CompactDrawing::items_readable() const {
    if (d_->has_items) return true;
    const int at = items_index(d_->frame);
    return at < 0 || d_->frame.object()[static_cast<size_t>(at)].second.is_null();
}

JsonValue CompactDrawing::item(std::size_t k) const {
    return whole_item(shape(k), coords(k));
}

JsonValue CompactDrawing::to_json() const {
    if (!d_->has_items) return d_->frame;
    JsonValue state = d_->frame;
    JsonValue::Array items;
    items.reserve(size());
    for (size_t k = 0; k < size(); ++k)
        items.push_back(item(k));
    state.object()[static_cast<size_t>(items_index(state))].second = JsonValue(std::move(items));
    return state;
}

Record CompactDrawing::to_record() const {
    if (!d_->has_items) return vantrel::to_record(d_->frame);
    Record state = Record::object();
    const auto& members = d_->frame.object();
    const int at = items_index(d_->frame);
    for (size_t m = 0; m < members.size(); ++m) {
        const auto& [key, value] = members[m];
        if (static_cast<int>(m) != at) {
            state[key] = vantrel::to_record(value);
            continue;
        }
        Record items = Record::array();
        items.get_ref<Record::array_t&>().reserve(size());
        for (size_t k = 0; k < size(); ++k)
            items.push_back(vantrel::to_record(item(k)));
        state["items"] = std::move(items);
    }
    return state;
}

// Writes straight from shapes and coordinates, so no item is built as a value first; the members
// come in the order that to_json gives.
void CompactDrawing::write(JsonWriter& out) const {
    if (!d_->has_items) {
        out.value(d_->frame);
        return;
    }
    out.begin_object();
    bool items_done = false;
    for (const auto& [key, value] : d_->frame.object()) {
        out.key(key);
        // Only the first "items" stands for the stored list, as in items_index; a later member of
        // that name is written from the frame.
        if (key != "items" || items_done) {
            out.value(value);
            continue;
        }
        items_done = true;
        out.begin_array();
        for (size_t k = 0; k < size(); ++k) {
            const ItemShape& s = shape(k);
            if (s.coords_at < 0) {
                out.value(s.item);
                continue;
            }
            const double* c = coords(k);
            out.begin_object();
            const auto& members = s.item.object();
            for (size_t m = 0; m < members.size(); ++m) {
                out.key(members[m].first);
                if (static_cast<std::int32_t>(m) != s.coords_at) {
                    out.value(members[m].second);
                    continue;
                }
                out.begin_array();
                for (int j = 0; j < s.count; ++j) {
                    if (s.integers & (1u << j))
                        out.integer(static_cast<std::int64_t>(c[j]));
                    else
                        out.real(c[j]);
                }
                out.end_array();
            }
            out.end_object();
        }
        out.end_array();
    }
    out.end_object();
}

// Shape numbers belong to one drawing: the same shape may be 0 here and 3 there, so shapes are
// compared by content and not by number.
bool CompactDrawing::operator==(const CompactDrawing& other) const {
    if (d_ == other.d_) return true;
    const Data& a = *d_;
    const Data& b = *other.d_;
    if (a.has_items != b.has_items || a.shape_of.size() != b.shape_of.size() ||
        !(a.frame == b.frame))
        return false;
    // Shapes compare once per pair that occurs.
    std::map<std::pair<std::uint32_t, std::uint32_t>, bool> alike;
    for (size_t k = 0; k < a.shape_of.size(); ++k) {
        const std::uint32_t sa = a.shape_of[k], sb = b.shape_of[k];
        auto it = alike.find({sa, sb});
        if (it == alike.end()) {
            const ItemShape& x = a.shapes[sa];
            const ItemShape& y = b.shapes[sb];
            // The integer marks are not compared, so coordinates [2, 3] and [2.0, 3.0] count as
            // equal.
            it = alike
                     .emplace(std::pair{sa, sb},
                              x.coords_at == y.coords_at && x.count == y.count && x.item == y.item)
                     .first;
        }
        if (!it->second) return false;
        // Items have a fixed stride of four: the second number of item 3 is at 4 * 3 + 1 = 13.
        for (int j = 0; j < a.shapes[sa].count; ++j)
            if (a.coords[4 * k + j] != b.coords[4 * k + j]) return false;
    }
    return true;
}

// Starts with an empty "items" list in the frame, so that items can be added without calling
// set_frame.
CompactDrawingBuilder::CompactDrawingBuilder() : data_(std::make_shared<CompactDrawing::Data>()) {
    data_->frame = JsonValue(JsonValue::Object{{"items", kEmptyList}});
    data_->has_items = true;
}

void CompactDrawingBuilder::reserve(std::size_t items) {
    data_->shape_of.reserve(items);
    data_->coords.reserve(4 * items);
}

// Takes the state without its items, which the caller adds separately; the members keep their
// order. If "items" is absent or not a list, the whole state becomes the frame.
void CompactDrawingBuilder::set_frame(const JsonValue& state) {
    const int at = items_index(state);
    data_->has_items = at >= 0 && state.object()[static_cast<size_t>(at)].second.is_array();
    if (!data_->has_items) {
        data_->frame = state;
        return;
    }
    JsonValue::Object frame;
    frame.reserve(state.object().size());
    for (size_t k = 0; k < state.object().size(); ++k) {
        const auto& [key, value] = state.object()[k];
        frame.emplace_back(key, static_cast<int>(k) == at ? kEmptyList : value);
    }
    data_->frame = JsonValue(std::move(frame));
}

// Gives equal shapes one number, their index in `shapes`. The size is offered as the number before
// the shape is appended: with three shapes stored, a new one becomes 3, while a known key keeps
// its old number.
std::uint32_t CompactDrawingBuilder::intern(const ItemShape& shape) {
    auto [it, fresh] =
        known_.try_emplace(shape_key(shape), static_cast<std::uint32_t>(data_->shapes.size()));
    if (fresh) data_->shapes.push_back(shape);
    return it->second;
}

// `shape` must be a number from this builder's intern. Unused slots are filled with 0.0 to hold
// the stride: 7 and 8 with count 2 are stored as 7, 8, 0, 0.
void CompactDrawingBuilder::add(std::uint32_t shape, const double* coords) {
    data_->shape_of.push_back(shape);
    const int n = data_->shapes[shape].count;
    for (int k = 0; k < 4; ++k)
        data_->coords.push_back(k < n ? coords[k] : 0.0);
    last_ = shape;
}

void CompactDrawingBuilder::add(const JsonValue& item) {
    // Most items repeat the shape before them: that one is tried first, without a copy.
    if (last_ != UINT32_MAX && matches(item, data_->shapes[last_])) {
        const ItemShape& s = data_->shapes[last_];
        const JsonValue& list = item.object()[static_cast<size_t>(s.coords_at)].second;
        if (list.is_array() && list.array().size() == s.count) {
            double c[4] = {0, 0, 0, 0};
            std::uint8_t integers = 0;
            const bool plain = plain_numbers(list, c, integers);
            // After [1, 2], with marks 3, the item [1, 2.5] has marks 1 and needs another shape.
            if (plain && integers == s.integers) {
                add(last_, c);
                return;
            }
        }
    }
    double c[4] = {0, 0, 0, 0};
    const ItemShape s = shape_of_item(item, c);
    add(intern(s), c);
}

void CompactDrawingBuilder::add(const Record& item) {
    add(vantrel::from_record(item));
}

// Copies the items from `first` up to but not including `last`, cut off at the end of `from`,
// whose frame is not taken. `mapped` turns shape numbers of `from` into this builder's, so a shape
// is interned once however many items use it.
void CompactDrawingBuilder::append(const CompactDrawing& from, std::size_t first,
                                   std::size_t last) {
    std::vector<std::uint32_t> mapped(from.shapes().size(), UINT32_MAX);
    for (size_t k = first; k < last && k < from.size(); ++k) {
        std::uint32_t& to = mapped[from.shape_index(k)];
        if (to == UINT32_MAX) to = intern(from.shape(k));
        add(to, from.coords(k));
    }
}

CompactDrawing CompactDrawingBuilder::finish() {
    // The data is moved out before the builder is reset. The reset also renews `known_` and
    // `last_`, whose numbers refer to the shapes handed over, and leaves the builder ready for
    // another drawing.
    auto done = std::move(data_);
    done->shapes.shrink_to_fit();
    *this = CompactDrawingBuilder();
    return CompactDrawing(std::shared_ptr<const CompactDrawing::Data>(std::move(done)));
}

}  // namespace vantrel
