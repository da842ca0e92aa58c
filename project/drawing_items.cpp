/*
 * Reads stored drawing items into checked DrawingItem values, filling absent options from a table
 * that depends on the reader. Records and parsed JSON values pass through the same templates by
 * way of small overloads such as member and elements. A fault is thrown, caught per item in
 * read_items and kept as a problem with the item's number, so the other items still read. A
 * compact drawing is read once per shape with read_drawing_shapes; drawing_item_at, line_runs and
 * bbox_of then need that result together with the same state.
 */
#include "project/drawing_items.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <string_view>
#include <unordered_set>
#include <variant>

#include <fmt/format.h>

#include "core/error.h"
#include "core/numtext.h"
#include "core/tk_style.h"
#include "project/compact_drawing.h"
#include "project/drawing_document.h"
#include "project/json_value.h"

namespace vantrel {

namespace {

// What each reader assumes for an absent key. The editor hands these to its canvas; the
// preview likewise; the image uses fill and outline only for ovals, rectangles and texts.
struct DefaultRow {
    DrawingKind kind;
    std::string_view key;
    const char* editor;
    const char* preview;
    const char* image;
};

// Defaults are texts because they take the same path as stored values: a capstyle or justify here
// must be among the allowed choices, and a width must parse with std::stod. A key without a row
// gets an empty text from default_of.
constexpr DefaultRow kDefaults[] = {
    {DrawingKind::line, "fill", "black", "#000", "black"},
    {DrawingKind::line, "width", "2", "2", "2"},
    {DrawingKind::line, "capstyle", "round", "round", "round"},
    {DrawingKind::oval, "fill", "", "", ""},
    {DrawingKind::oval, "outline", "", "", ""},
    {DrawingKind::oval, "width", "1", "1", "1"},
    {DrawingKind::rectangle, "fill", "", "", ""},
    {DrawingKind::rectangle, "outline", "#000", "#000", ""},
    {DrawingKind::rectangle, "width", "1", "1", "1"},
    {DrawingKind::text, "text", "", "", ""},
    {DrawingKind::text, "fill", "#000", "#000", "#000"},
    {DrawingKind::text, "font", "TkDefaultFont 12 bold", "TkDefaultFont 12 bold",
     "TkDefaultFont 12 bold"},
    {DrawingKind::text, "justify", "center", "center", "center"},
};

std::string default_of(DrawingKind kind, std::string_view key, ItemReader reader) {
    for (const DefaultRow& row : kDefaults)
        if (row.kind == kind && row.key == key)
            return reader == ItemReader::editor    ? row.editor
                   : reader == ItemReader::preview ? row.preview
                                                   : row.image;
    return {};
}

std::optional<DrawingKind> kind_of(const std::string& type) {
    if (type == "line") return DrawingKind::line;
    if (type == "oval") return DrawingKind::oval;
    if (type == "rectangle") return DrawingKind::rectangle;
    if (type == "text") return DrawingKind::text;
    return std::nullopt;
}

// The text continues the sentence, so it begins with a space or with "'s". Being noreturn lets
// text_option and choice_option end in a call to it without returning a value.
[[noreturn]] void bad(const std::string& what) {
    throw Error("a drawing item" + what);
}

// A drawing state is held as records (the window) or as the values a file was parsed into
// (the command line); both read through these, so both read alike.
const Record* member(const Record& obj, const char* key) {
    const auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}
const JsonValue* member(const JsonValue& obj, const char* key) {
    return obj.find(key);
}
const std::string& text_of(const Record& v) {
    return v.get_ref<const std::string&>();
}
const std::string& text_of(const JsonValue& v) {
    return v.string();
}
const Record& elements(const Record& list) {
    return list;
}
const JsonValue::Array& elements(const JsonValue& list) {
    return list.array();
}
double number_of(const Record& v) {
    return v.get<double>();
}
double number_of(const JsonValue& v) {
    return to_real(v, "");
}
std::string number_text(const Record& v) {
    return value_text(v);
}
std::string number_text(const JsonValue& v) {
    // An integer beyond 64 bits is a real in a record, and shows as one.
    if (std::holds_alternative<JsonValue::BigInteger>(v.storage())) return plain_text(number_of(v));
    return value_text(v);
}

template <class Value>
const Value* present(const Value& item, const char* key) {
    // A stored null counts as absent here and gets the default, while "coords" and "type" are
    // looked up with member, so a null there is an error.
    const Value* v = member(item, key);
    return !v || v->is_null() ? nullptr : v;
}

template <class Value>
std::string text_option(const Value& item, const char* key, const std::string& fallback) {
    const Value* v = present(item, key);
    if (!v) return fallback;
    if (v->is_string()) return text_of(*v);
    // A text box's text may be stored as a number; it shows as its plain text.
    if (std::string_view(key) == "text" && v->is_number()) return number_text(*v);
    bad(fmt::format("'s \"{}\" is not a text", key));
}

// Drawings repeat a few colours and fonts over and over: each text that read once is not
// parsed again (a few hundred at most are remembered).
bool known_to_read(std::unordered_set<std::string>& known, const std::string& text,
                   const std::function<bool()>& reads) {
    // Only texts that read are remembered, so a bad one is parsed and reported each time it
    // occurs. Once 256 are held, further texts are parsed anew with the same outcome.
    if (known.count(text)) return true;
    if (!reads()) return false;
    if (known.size() < 256) known.insert(text);
    return true;
}

template <class Value>
std::string colour_option(const Value& item, const char* key, const std::string& fallback) {
    // Each thread has its own set and so needs no lock, and each Value type has its own too, as
    // the function is a template.
    static thread_local std::unordered_set<std::string> known;
    const std::string c = text_option(item, key, fallback);
    if (!known_to_read(known, c,
                       [&] { return parse_tk_color(QString::fromStdString(c)).has_value(); }))
        bad(fmt::format("'s \"{}\" is an unknown colour \"{}\"", key, c));
    return c;
}

template <class Value>
std::string choice_option(const Value& item, const char* key, const std::string& fallback,
                          std::initializer_list<std::string_view> allowed) {
    const std::string v = text_option(item, key, fallback);
    for (std::string_view a : allowed)
        if (v == a) return v;
    bad(fmt::format("'s \"{}\" is \"{}\", not one of the known values", key, v));
}

template <class Value>
DrawingItem read_item(const Value& item, const std::string& type, DrawingKind kind,
                      ItemReader reader) {
    DrawingItem out;
    out.kind = kind;
    out.type = type;
    // A text has one point, the other kinds two. Later code indexes c[0] to c[3] or steps in pairs
    // on the strength of the count checked here.
    const size_t count = kind == DrawingKind::text ? 2 : 4;
    const Value* coords = member(item, "coords");
    if (!coords) bad(" has no \"coords\"");
    if (!coords->is_array() || elements(*coords).size() != count)
        bad(fmt::format("'s \"coords\" does not hold {} numbers", count));
    out.coords.reserve(count);
    for (const Value& c : elements(*coords)) {
        if (!c.is_number()) bad("'s \"coords\" holds a non-number");
        const double v = number_of(c);
        if (!std::isfinite(v)) bad("'s \"coords\" holds a number that is not finite");
        out.coords.push_back(v);
    }
    const auto def = [&](std::string_view key) { return default_of(kind, key, reader); };
    if (kind == DrawingKind::text) {
        out.text = text_option(item, "text", def("text"));
        out.fill = colour_option(item, "fill", def("fill"));
        out.font = text_option(item, "font", def("font"));
        static thread_local std::unordered_set<std::string> known_fonts;
        try {
            known_to_read(known_fonts, out.font, [&] {
                parse_tk_font(QString::fromStdString(out.font));
                return true;
            });
        } catch (const std::exception& e) {
            bad(fmt::format("'s \"font\" does not read: {}", e.what()));
        }
        out.justify = choice_option(item, "justify", def("justify"), {"left", "center", "right"});
    } else {
        out.fill = colour_option(item, "fill", def("fill"));
        if (kind == DrawingKind::line)
            out.capstyle =
                choice_option(item, "capstyle", def("capstyle"), {"butt", "round", "projecting"});
        else
            out.outline = colour_option(item, "outline", def("outline"));
        const Value* w = present(item, "width");
        out.width = w ? to_real(*w, "a drawing item's \"width\"") : std::stod(def("width"));
        if (!std::isfinite(out.width)) bad("'s \"width\" is not finite");
    }
    if (const Value* tags = present(item, "tags")) {
        if (!tags->is_array()) bad("'s \"tags\" is not a list");
        out.tags.reserve(elements(*tags).size());
        for (const Value& tag : elements(*tags)) {
            if (!tag.is_string()) bad("'s \"tags\" holds a non-text");
            out.tags.push_back(text_of(tag));
        }
    }
    return out;
}

template <class Value>
DrawingRead read_items(const Value& items, ItemReader reader, std::optional<DrawingKind> only) {
    DrawingRead read;
    if (!items.is_array()) return read;
    if (!only) read.items.reserve(elements(items).size());
    std::size_t number = 0;
    for (const Value& item : elements(items)) {
        // Counted before any check, so skipped and faulty items use up a number too and the number
        // is the item's place in the list, from 1. If the second of three items is bad, the others
        // keep 1 and 3.
        ++number;
        try {
            if (!item.is_object()) bad(" is not a record");
            const Value* type = member(item, "type");
            if (!type) bad(" has no \"type\"");
            if (!type->is_string()) bad("'s \"type\" is not a text");
            const auto kind = kind_of(text_of(*type));
            // The filter comes before read_item, so items of other kinds cost little and their
            // faults are not reported.
            if (!kind || (only && *kind != *only)) continue;
            read.items.push_back(read_item(item, text_of(*type), *kind, reader));
            read.items.back().number = number;
        } catch (const std::exception& e) {
            read.problems.push_back({number, e.what()});
        }
    }
    return read;
}

template <class Value>
DrawingRead read_state(const Value& state, ItemReader reader) {
    try {
        return read_items(drawing_items(state), reader, std::nullopt);
    } catch (const std::exception& e) {
        DrawingRead read;
        // Number 0 stands for the drawing as a whole: here, "items" that is not a list. The
        // functions that make problem lines print it without an item number.
        read.problems.push_back({0, e.what()});
        return read;
    }
}

}  // namespace

DrawingRead read_drawing_items(const Record& items, ItemReader reader,
                               std::optional<DrawingKind> only) {
    return read_items(items, reader, only);
}

DrawingRead read_drawing_state(const Record& state, ItemReader reader) {
    return read_state(state, reader);
}

DrawingRead read_drawing_state(const JsonValue& state, ItemReader reader) {
    return read_state(state, reader);
}

std::vector<std::string> drawing_item_problems(const Record& drawing_state) {
    std::vector<std::string> lines;
    for (const ItemProblem& p : read_drawing_state(drawing_state, ItemReader::preview).problems)
        lines.push_back(p.number == 0 ? p.message
                                      : fmt::format("drawing item {}: {}", p.number, p.message));
    return lines;
}

namespace {

// The item that stands for a shape: its coordinates, when held apart, as zeros (they are finite
// numbers of the right count, so they read whatever they are).
JsonValue shape_stand_in(const ItemShape& s) {
    if (s.coords_at < 0) return s.item;
    JsonValue item = s.item;
    // The count is kept, so a wrong one is still found: a text shape with 4 coordinates gets 4
    // zeros and fails in read_item. The null placeholder itself would fail for every kind.
    item.object()[static_cast<size_t>(s.coords_at)].second =
        JsonValue(JsonValue::Array(s.count, JsonValue(0.0)));
    return item;
}

std::string problem_line(const ItemProblem& p) {
    return p.number == 0 ? p.message : fmt::format("drawing item {}: {}", p.number, p.message);
}

}  // namespace

// Both result lists run parallel to the state's shapes. A shape has an item, a problem or, when
// its type is unknown, neither.
ShapeRead read_drawing_shapes(const CompactDrawing& state, ItemReader reader) {
    ShapeRead read;
    read.items.resize(state.shapes().size());
    read.problems.resize(state.shapes().size());
    for (size_t k = 0; k < state.shapes().size(); ++k) {
        const ItemShape& s = state.shapes()[k];
        JsonValue list(JsonValue::Array{shape_stand_in(s)});
        DrawingRead one = read_items(list, reader, std::nullopt);
        if (!one.problems.empty()) read.problems[k] = one.problems.front().message;
        if (one.items.empty()) continue;
        DrawingItem item = std::move(one.items.front());
        if (s.coords_at >= 0) item.coords.clear();
        read.items[k] = std::move(item);
    }
    return read;
}

DrawingItem drawing_item_at(const CompactDrawing& state, const ShapeRead& shapes, std::size_t k) {
    // The caller must have checked that this shape read: the optional is dereferenced without a
    // test. The shapes must come from the same state, since the shape number indexes both.
    DrawingItem item = *shapes.items[state.shape_index(k)];
    item.number = k + 1;
    if (item.coords.empty()) {
        const double* c = state.coords(k);
        // Each item owns 4 slots, so k = 3 starts at slot 12; a text takes only the first 2 of
        // them.
        item.coords.assign(c, c + state.shape(k).count);
    }
    return item;
}

DrawingRead read_drawing_state(const CompactDrawing& state, ItemReader reader) {
    // Without a list of items the frame is the whole state, so it is read like a state that was
    // never compacted, problem 0 included.
    if (!state.items_readable() || !state.data().has_items)
        return read_drawing_state(state.data().frame, reader);
    const ShapeRead shapes = read_drawing_shapes(state, reader);
    DrawingRead read;
    read.items.reserve(state.size());
    for (size_t k = 0; k < state.size(); ++k) {
        const std::uint32_t s = state.shape_index(k);
        if (!shapes.problems[s].empty()) read.problems.push_back({k + 1, shapes.problems[s]});
        if (shapes.items[s]) read.items.push_back(drawing_item_at(state, shapes, k));
    }
    return read;
}

std::vector<LineRun> line_runs(const CompactDrawing& state, const ShapeRead& shapes,
                               std::size_t min_count) {
    std::vector<LineRun> runs;
    size_t k = 0;
    while (k < state.size()) {
        const std::uint32_t s = state.shape_index(k);
        // A run covers neighbours only, which keeps the drawing order. Shape numbers 5, 5, 5, 2, 5
        // with min_count 3 can give one run, from item 0 with 3 items; the last 5 stands alone and
        // is left out.
        size_t end = k + 1;
        while (end < state.size() && state.shape_index(end) == s)
            ++end;
        const auto& item = shapes.items[s];
        // Views find nodes and their own labels by tag: lines tagged so stay items of their own.
        const auto tagged = [&](const char* tag) {
            return std::find(item->tags.begin(), item->tags.end(), tag) != item->tags.end();
        };
        // The test of item has to come before the ones that dereference it. Coordinates held apart
        // matter because a line fills all 4 of its slots, so the run is one unbroken block
        // starting at state.coords(k).
        if (end - k >= min_count && item && item->kind == DrawingKind::line &&
            state.shape(k).coords_at >= 0 && !tagged("node") && !tagged("anno"))
            runs.push_back({k, end - k, s});
        k = end;
    }
    return runs;
}

std::optional<Box> bbox_of(const CompactDrawing& state, const ShapeRead& shapes) {
    std::optional<Box> b;
    for (size_t k = 0; k < state.size(); ++k) {
        const std::uint32_t s = state.shape_index(k);
        if (!shapes.items[s]) continue;
        const bool apart = state.shapes()[s].coords_at >= 0;
        // Points straight at the stored numbers; drawing_item_at would copy the tags and texts of
        // each item. Coordinates that are not held apart, such as integers a double cannot hold
        // exactly, are those read with the shape.
        const double* c = apart ? state.coords(k) : shapes.items[s]->coords.data();
        const size_t n = apart ? state.shapes()[s].count : shapes.items[s]->coords.size();
        if (!b) b = Box{c[0], c[1], c[0], c[1]};
        for (size_t j = 0; j + 1 < n; j += 2) {
            b->minx = std::min(b->minx, c[j]);
            b->miny = std::min(b->miny, c[j + 1]);
            b->maxx = std::max(b->maxx, c[j]);
            b->maxy = std::max(b->maxy, c[j + 1]);
        }
    }
    return b;
}

std::vector<std::string> drawing_item_problems(const CompactDrawing& drawing_state) {
    std::vector<std::string> lines;
    if (!drawing_state.items_readable() || !drawing_state.data().has_items) {
        for (const ItemProblem& p :
             read_drawing_state(drawing_state.data().frame, ItemReader::preview).problems)
            lines.push_back(problem_line(p));
        return lines;
    }
    // Coordinates held apart cannot cause a problem by their values, so checking each shape once
    // is enough for all its items.
    const ShapeRead shapes = read_drawing_shapes(drawing_state, ItemReader::preview);
    for (size_t k = 0; k < drawing_state.size(); ++k)
        if (const std::string& p = shapes.problems[drawing_state.shape_index(k)]; !p.empty())
            lines.push_back(problem_line({k + 1, p}));
    return lines;
}

std::optional<std::int64_t> node_id_of_tags(const std::vector<std::string>& tags, bool first_wins) {
    bool is_node = false;
    std::optional<std::int64_t> id;
    for (const std::string& t : tags) {
        if (t == "node") is_node = true;
        // With first_wins, an id already found ends the search for more; a tag whose number did
        // not read left id empty, so the next one still counts.
        if (t.rfind("node_", 0) != 0 || (first_wins && id)) continue;
        const size_t end = t.find('_', 5);
        try {
            // The piece runs from position 5 to the next underscore or the end: "node_12_label"
            // gives 12 and "node_7" gives 7. When read_int throws, nothing is assigned, so an id
            // found earlier survives a later unreadable tag.
            id = read_int(t.substr(5, end == std::string::npos ? std::string::npos : end - 5));
        } catch (const Error&) {
            // A tag whose number does not read is no node tag.
        }
    }
    // Decided last, since "node" may follow the numbered tag. The tags node, node_3, node_8 give 3
    // with first_wins and 8 otherwise; with "node" left out they give none.
    return is_node ? id : std::nullopt;
}

}  // namespace vantrel
