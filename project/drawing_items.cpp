#include "project/drawing_items.h"

#include <cmath>
#include <exception>
#include <functional>
#include <string_view>
#include <unordered_set>

#include <fmt/format.h>

#include "core/error.h"
#include "core/numtext.h"
#include "core/tk_style.h"
#include "project/drawing_document.h"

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

[[noreturn]] void bad(const std::string& what) {
    throw Error("a drawing item" + what);
}

const Record* present(const Record& item, const char* key) {
    const auto it = item.find(key);
    return it == item.end() || it->is_null() ? nullptr : &*it;
}

std::string text_option(const Record& item, const char* key, const std::string& fallback) {
    const Record* v = present(item, key);
    if (!v) return fallback;
    if (v->is_string()) return v->get<std::string>();
    // A text box's text may be stored as a number; it shows as its plain text.
    if (std::string_view(key) == "text" && v->is_number()) return value_text(*v);
    bad(fmt::format("'s \"{}\" is not a text", key));
}

// Drawings repeat a few colours and fonts over and over: each text that read once is not
// parsed again (a few hundred at most are remembered).
bool known_to_read(std::unordered_set<std::string>& known, const std::string& text,
                   const std::function<bool()>& reads) {
    if (known.count(text)) return true;
    if (!reads()) return false;
    if (known.size() < 256) known.insert(text);
    return true;
}

std::string colour_option(const Record& item, const char* key, const std::string& fallback) {
    static thread_local std::unordered_set<std::string> known;
    const std::string c = text_option(item, key, fallback);
    if (!known_to_read(known, c,
                       [&] { return parse_tk_color(QString::fromStdString(c)).has_value(); }))
        bad(fmt::format("'s \"{}\" is an unknown colour \"{}\"", key, c));
    return c;
}

std::string choice_option(const Record& item, const char* key, const std::string& fallback,
                          std::initializer_list<std::string_view> allowed) {
    const std::string v = text_option(item, key, fallback);
    for (std::string_view a : allowed)
        if (v == a) return v;
    bad(fmt::format("'s \"{}\" is \"{}\", not one of the known values", key, v));
}

DrawingItem read_item(const Record& item, DrawingKind kind, ItemReader reader) {
    DrawingItem out;
    out.kind = kind;
    out.type = item["type"].get<std::string>();
    const size_t count = kind == DrawingKind::text ? 2 : 4;
    const auto coords = item.find("coords");
    if (coords == item.end()) bad(" has no \"coords\"");
    if (!coords->is_array() || coords->size() != count)
        bad(fmt::format("'s \"coords\" does not hold {} numbers", count));
    for (const Record& c : *coords) {
        if (!c.is_number()) bad("'s \"coords\" holds a non-number");
        const double v = c.get<double>();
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
        const Record* w = present(item, "width");
        out.width = w ? to_real(*w, "a drawing item's \"width\"") : std::stod(def("width"));
        if (!std::isfinite(out.width)) bad("'s \"width\" is not finite");
    }
    if (const Record* tags = present(item, "tags")) {
        if (!tags->is_array()) bad("'s \"tags\" is not a list");
        for (const Record& tag : *tags) {
            if (!tag.is_string()) bad("'s \"tags\" holds a non-text");
            out.tags.push_back(tag.get<std::string>());
        }
    }
    return out;
}

}  // namespace

DrawingRead read_drawing_items(const Record& items, ItemReader reader,
                               std::optional<DrawingKind> only) {
    DrawingRead read;
    if (!items.is_array()) return read;
    if (!only) read.items.reserve(items.size());
    std::size_t number = 0;
    for (const Record& item : items) {
        ++number;
        try {
            if (!item.is_object()) bad(" is not a record");
            const auto type = item.find("type");
            if (type == item.end()) bad(" has no \"type\"");
            if (!type->is_string()) bad("'s \"type\" is not a text");
            const auto kind = kind_of(type->get<std::string>());
            if (!kind || (only && *kind != *only)) continue;
            read.items.push_back(read_item(item, *kind, reader));
            read.items.back().number = number;
        } catch (const std::exception& e) {
            read.problems.push_back({number, e.what()});
        }
    }
    return read;
}

DrawingRead read_drawing_state(const Record& state, ItemReader reader) {
    try {
        return read_drawing_items(drawing_items(state), reader);
    } catch (const std::exception& e) {
        DrawingRead read;
        read.problems.push_back({0, e.what()});
        return read;
    }
}

std::vector<std::string> drawing_item_problems(const Record& drawing_state) {
    std::vector<std::string> lines;
    for (const ItemProblem& p : read_drawing_state(drawing_state, ItemReader::preview).problems)
        lines.push_back(p.number == 0 ? p.message
                                      : fmt::format("drawing item {}: {}", p.number, p.message));
    return lines;
}

std::optional<std::int64_t> node_id_of_tags(const std::vector<std::string>& tags, bool first_wins) {
    bool is_node = false;
    std::optional<std::int64_t> id;
    for (const std::string& t : tags) {
        if (t == "node") is_node = true;
        if (t.rfind("node_", 0) != 0 || (first_wins && id)) continue;
        const size_t end = t.find('_', 5);
        try {
            id = read_int(t.substr(5, end == std::string::npos ? std::string::npos : end - 5));
        } catch (const Error&) {
            // A tag whose number does not read is no node tag.
        }
    }
    return is_node ? id : std::nullopt;
}

}  // namespace vantrel
