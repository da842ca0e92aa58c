#include "project/project_reader.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <simdjson.h>

#include "core/error.h"
#include "core/numtext.h"
#include "core/parallel.h"
#include "project/segment_pieces.h"

namespace vantrel {

namespace {

namespace dom = simdjson::dom;
using Members = std::vector<std::pair<std::string_view, dom::element>>;

// Larger texts go to the streaming reader: the index costs two to three bytes per byte of
// text, held while the project is made from it. A reader that takes the drawing's items one at
// a time does so to keep a big drawing small: it gets the streaming reader sooner.
constexpr size_t kMaxIndexedBytes = size_t{256} << 20;
constexpr size_t kMaxIndexedBytesWithItemSink = size_t{64} << 20;
constexpr size_t kKeptParserBytes = size_t{32} << 20;
// Below this the parse is over before threads would have taken its pages.
constexpr size_t kPrefaultFrom = size_t{1} << 20;

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

struct Area {
    char* begin;
    size_t size;
};

// Fresh pages of memory about to be written on one thread taken on several threads before, a
// write each: the first write of a page costs a fault of a few microseconds.
void take_pages(std::initializer_list<Area> areas) {
    constexpr size_t kPage = 4096;
    size_t pages = 0;
    for (const Area& a : areas) {
        if (a.begin == nullptr) return;
        pages += a.size / kPage;
    }
    parallel_for(pages, 32, [&](size_t first, size_t last) {
        for (size_t k = first; k < last; ++k) {
            size_t page = k;
            for (const Area& a : areas) {
                if (page < a.size / kPage) {
                    // A volatile store: the page must really be written to be taken.
                    *static_cast<volatile char*>(a.begin + page * kPage) = 0;
                    break;
                }
                page -= a.size / kPage;
            }
        }
    });
}

// The parser's index taken before the parse, which would otherwise fault its pages in one at a
// time on its one thread: a 10 MB project file uses about 0.6 bytes of structural index and
// 0.8 bytes of tape per byte of text (more for text without indentation, whose remaining pages
// still come as the parse needs them).
void prefault_index(dom::parser& parser, size_t text_size) {
    if (text_size < kPrefaultFrom) return;
    // Well inside the buffers, which hold 4 and 8 bytes per byte of text.
    take_pages({
        {reinterpret_cast<char*>(parser.implementation->structural_indexes.get()), text_size / 2},
        {reinterpret_cast<char*>(parser.doc.tape.get()), text_size * 3 / 4},
    });
}

// The container an element of that type holds.
dom::object object_of(dom::element e) {
    dom::object o;
    if (e.get(o)) return {};
    return o;
}
dom::array array_of(dom::element e) {
    dom::array a;
    if (e.get(a)) return {};
    return a;
}

// An object's members as the streaming reader keeps them: a repeated key keeps its first place
// and its last value.
Members members_of(dom::object object) {
    Members out;
    out.reserve(object.size());
    std::unordered_map<std::string_view, size_t> index;
    for (const dom::key_value_pair m : object) {
        if (out.size() < 16 && index.empty()) {
            bool repeated = false;
            for (auto& [key, value] : out)
                if (key == m.key) {
                    value = m.value;
                    repeated = true;
                    break;
                }
            if (!repeated) out.emplace_back(m.key, m.value);
            continue;
        }
        if (index.empty())
            for (size_t k = 0; k < out.size(); ++k)
                index.emplace(out[k].first, k);
        const auto [it, added] = index.emplace(m.key, out.size());
        if (added)
            out.emplace_back(m.key, m.value);
        else
            out[it->second].second = m.value;
    }
    return out;
}

// Nesting is bounded by the parser's depth limit.
JsonValue value_of(dom::element e) {
    switch (e.type()) {
        case dom::element_type::ARRAY: {
            const dom::array a = array_of(e);
            JsonValue::Array out;
            out.reserve(a.size());
            for (const dom::element x : a)
                out.push_back(value_of(x));
            return JsonValue(std::move(out));
        }
        case dom::element_type::OBJECT: {
            const dom::object object = object_of(e);
            JsonValue::Object out;
            if (object.size() <= 16) {  // records: no index, repeats found by a scan
                out.reserve(object.size());
                for (const dom::key_value_pair m : object) {
                    auto at = std::find_if(out.begin(), out.end(),
                                           [&](const auto& done) { return done.first == m.key; });
                    if (at != out.end())
                        at->second = value_of(m.value);
                    else
                        out.emplace_back(std::string(m.key), value_of(m.value));
                }
                return JsonValue(std::move(out));
            }
            const Members members = members_of(object);
            out.reserve(members.size());
            for (const auto& [key, value] : members)
                out.emplace_back(std::string(key), value_of(value));
            return JsonValue(std::move(out));
        }
        case dom::element_type::INT64:
            return JsonValue(e.get_int64().value_unsafe());
        case dom::element_type::UINT64:  // only beyond the signed range
            return JsonValue(e.get_uint64().value_unsafe());
        case dom::element_type::DOUBLE:
            return JsonValue(e.get_double().value_unsafe());
        case dom::element_type::STRING:
            return JsonValue(std::string(e.get_string().value_unsafe()));
        case dom::element_type::BOOL:
            return JsonValue(e.get_bool().value_unsafe());
        case dom::element_type::NULL_VALUE:
            break;
    }
    return JsonValue();
}

// A segment record, its known keys straight into their places. Records with a repeated foreign
// key take the general road, which merges repeats as the streaming reader does.
SegmentRecord segment_of(dom::element record) {
    const dom::object object = object_of(record);
    SegmentRecord s;
    s.reserve(object.size());
    std::string_view foreign[16];
    size_t n_foreign = 0;
    for (const dom::key_value_pair m : object) {
        if (const auto k = segment_key(m.key)) {
            if (m.value.type() == dom::element_type::DOUBLE)
                s.set_real(*k, m.value.get_double().value_unsafe());
            else
                s.set(*k, value_of(m.value));
            continue;
        }
        bool repeated = n_foreign == std::size(foreign);
        for (size_t f = 0; f < n_foreign && !repeated; ++f)
            repeated = foreign[f] == m.key;
        if (repeated) return segment_from_value(value_of(record));
        foreign[n_foreign++] = m.key;
        s.set_foreign(std::string(m.key), value_of(m.value));
    }
    return s;
}

std::vector<SegmentRecord> segments_of(dom::array list) {
    std::vector<dom::element> records;
    records.reserve(list.size());
    for (const dom::element e : list)
        records.push_back(e);
    std::vector<SegmentRecord> out(records.size());
    parallel_for(records.size(), 512, [&](size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k)
            out[k] = segment_of(records[k]);
    });
    return out;
}

// A node key as read_int reads it; plain digits, by far the most common, without its Unicode
// handling.
std::int64_t node_key(std::string_view key) {
    if (!key.empty() && (is_ascii_digit(key[0]) || (key[0] == '-' && key.size() > 1))) {
        std::int64_t v = 0;
        const auto r = std::from_chars(key.data(), key.data() + key.size(), v);
        if (r.ec == std::errc() && r.ptr == key.data() + key.size()) return v;
    }
    return read_int(key);
}

// As elevations_from_value: all or nothing. Straight from the index when every entry reads;
// otherwise through the merged object, where a later repeat may have replaced the bad entry.
NodeElevations elevations_of(dom::element member) {
    if (member.type() != dom::element_type::OBJECT) return {};
    NodeElevations out;
    try {
        const dom::object nodes = object_of(member);
        out.reserve(nodes.size());
        for (const dom::key_value_pair m : nodes) {
            const dom::element_type t = m.value.type();
            const double z = t == dom::element_type::DOUBLE ? m.value.get_double().value_unsafe()
                                                            : to_real(value_of(m.value), m.key);
            out.set(node_key(m.key), z);
        }
        return out;
    } catch (const Error&) {
        return elevations_from_value(value_of(member));
    }
}

// The drawing state with the entries of its "items" list handed to the sink.
JsonValue drawing_to_sink(dom::element state, ItemSink& sink) {
    sink.restart();
    if (state.type() != dom::element_type::OBJECT) return value_of(state);
    JsonValue::Object out;
    for (const auto& [key, value] : members_of(object_of(state))) {
        if (key == "items" && value.type() == dom::element_type::ARRAY) {
            for (const dom::element item : array_of(value))
                sink.take(value_of(item));
            out.emplace_back(std::string(key), JsonValue(JsonValue::Array()));
        } else {
            out.emplace_back(std::string(key), value_of(value));
        }
    }
    return JsonValue(std::move(out));
}

// The project's members but the segments from the root, in the file's order (a repeated key
// keeps its first place and its last value); the segments member's value goes to `segments`
// where it stands, the drawing state's (none or one) to `drawing`.
Project root_members(dom::element root, std::optional<dom::element>& drawing,
                     const std::function<void(dom::element)>& segments) {
    if (root.type() != dom::element_type::OBJECT)
        throw Error("Not a project file: the top level is not a JSON object.");
    Project p;
    for (const auto& [key, value] : members_of(object_of(root))) {
        const dom::element_type type = value.type();
        if (key == "project_name") {
            if (type == dom::element_type::NULL_VALUE) continue;
            if (type == dom::element_type::ARRAY || type == dom::element_type::OBJECT)
                throw Error("Not a project file: \"project_name\" is not a text.");
            p.project_name = value_text(value_of(value));
            p.has_name = true;
        } else if (key == "drawing_state") {
            drawing = value;
        } else if (key == "segments") {
            segments(value);
        } else if (key == "node_elevations") {
            p.node_elevations = elevations_of(value);
        } else if (key == "codebook" || key == "table_nps" || key == "fluid_settings") {
            JsonValue& slot = key == "codebook"    ? p.codebook
                              : key == "table_nps" ? p.table_nps
                                                   : p.fluid_settings;
            if (type == dom::element_type::OBJECT) slot = value_of(value);
        } else if (key == "route_source") {
            p.route_source = value_of(value);
        } else if (key == "fittings_method") {
            p.fittings_method = value_of(value);
        }
    }
    return p;
}

// The drawing state as the options ask for it, once the whole file is known to read: nothing
// reaches a sink before.
void take_drawing(Project& p, std::optional<dom::element> drawing, const ReadOptions& options) {
    if (drawing) {
        if (options.drawing_items)
            p.drawing_state = drawing_to_sink(*drawing, *options.drawing_items);
        else if (options.drawing == DrawingReading::tree)
            p.drawing_state = value_of(*drawing);
    } else if (options.drawing_items) {
        options.drawing_items->restart();
    }
}

// Texts from this size have their segments list cut into pieces parsed on several threads:
// simdjson parses a whole text on one thread, the longest step of a big project's read.
constexpr size_t kPiecesFrom = size_t{1} << 20;

// Stands for the segments list in the text parsed apart from it: a file never holds it.
constexpr std::string_view kListMarker = "\"\\u0000vantrel segments\\u0000\"";
const std::string kListMarkerValue = std::string("\0vantrel segments\0", 18);

// A text in a buffer with simdjson's padding after it, parsed where it lies.
simdjson::error_code parse_padded(dom::parser& parser, const std::string& text, size_t depth,
                                  dom::element& root) {
    if (parser.capacity() < text.size() || parser.max_depth() != depth)
        if (const auto e = parser.allocate(text.size(), depth)) return e;
    return parser.parse(text.data(), text.size(), false).get(root);
}

std::string padded(size_t size) {
    std::string s;
    s.reserve(size + simdjson::SIMDJSON_PADDING);
    return s;
}

// A record parser's room: most records are far smaller, a larger one grows it.
constexpr size_t kRecordParserBytes = size_t{64} << 10;

// One piece of the list, text[begin, end): its records parsed one at a time where they lie,
// one level less deep than in the file, and made unless they are dropped. Parsed apart, each
// record's index and tape stay small and warm instead of taking fresh pages for the whole
// piece, and the piece is never copied. False when it does not read as records separated by
// commas.
bool read_piece(std::string_view text, size_t begin, size_t end, const ReadOptions& options,
                std::vector<SegmentRecord>& out) {
    // Kept for the thread, as the whole text's parser is.
    thread_local dom::parser parser;
    constexpr auto depth = static_cast<size_t>(kMaxJsonDepth) - 2;
    const std::string_view piece = text.substr(0, end);
    std::string copy;  // a record too near the end of the buffer for simdjson's padding
    auto parse = [&](size_t at, size_t close, dom::element& record) {
        const size_t size = close - at;
        if (parser.capacity() < size || parser.max_depth() != depth)
            if (parser.allocate(std::max(size, kRecordParserBytes), depth)) return false;
        if (text.size() - close + options.spare >= simdjson::SIMDJSON_PADDING)
            return !parser.parse(text.data() + at, size, false).get(record);
        copy = padded(size);
        copy += text.substr(at, size);
        return !parser.parse(copy.data(), size, false).get(record);
    };
    bool laid_out = true;  // the records so far closed as the program writes them
    for (size_t at = begin;;) {
        at = after_spaces(text, at, end);
        if (at == end || text[at] != '{') return false;
        dom::element record;
        std::optional<size_t> close;
        if (laid_out) {
            close = written_record_end(piece, at);
            laid_out = close && parse(at, *close, record);
        }
        if (!laid_out) {
            close = value_end(piece, at);
            if (!close || !parse(at, *close, record)) return false;
        }
        if (options.segments == SegmentReading::keep) out.push_back(segment_of(record));
        at = after_spaces(text, *close, end);
        if (at == end) return true;
        if (text[at] != ',') return false;
        ++at;
    }
}

}  // namespace

// The cuts prove right when every piece reads as a list of records and the text around the
// list, with a marker in its place, reads with the marker as the top-level segments list's one
// entry: the file is then that text with the marker replaced by the pieces' records.
std::optional<Project> read_project_in_pieces(std::string_view text, const ReadOptions& options) {
    const std::optional<size_t> list_begin = segments_list_begin(text);
    if (!list_begin) return std::nullopt;
    // Two pieces a thread even out uneven ones (the last also looks for the list's end).
    const std::vector<size_t> begins = record_starts(text, *list_begin, parallel_width() * 2);
    const size_t n = begins.size();
    if (n < 2) return std::nullopt;
    std::vector<size_t> ends(n);
    for (size_t k = 0; k + 1 < n; ++k) {
        size_t comma = begins[k + 1];
        while (comma > begins[k] && text[comma - 1] != ',')
            --comma;
        ends[k] = comma - 1;
    }
    // The text around the list, with the marker in its place, is read by the task that finds
    // the list's end, which is taken first, while the others read their pieces.
    std::string rest;
    dom::parser rest_parser;  // holds the drawing's element until it is taken
    std::optional<dom::element> drawing;
    std::optional<Project> around;  // when the marker is the top-level list's one entry
    auto read_around = [&](size_t end) {
        const std::string_view before = text.substr(0, *list_begin);
        const std::string_view after = text.substr(end);
        rest = padded(before.size() + kListMarker.size() + after.size());
        rest += before;
        rest += kListMarker;
        rest += after;
        dom::element root;
        if (parse_padded(rest_parser, rest, static_cast<size_t>(kMaxJsonDepth), root)) return;
        bool marked = false;
        Project p = root_members(root, drawing, [&](dom::element value) {
            const dom::array list = array_of(value);
            std::string_view entry;
            marked = value.type() == dom::element_type::ARRAY && list.size() == 1 &&
                     !list.at(0).get(entry) && entry == kListMarkerValue;
        });
        if (marked) around = std::move(p);
    };
    std::vector<std::vector<SegmentRecord>> records(n);
    std::vector<char> read(n, 0);
    parallel_for(n, 1, [&](size_t first, size_t last) {
        for (size_t task = first; task < last; ++task) {
            const size_t k = (task + n - 1) % n;  // the last piece first
            try {
                if (k + 1 == n) {
                    const std::optional<size_t> end = list_end(text, begins[k]);
                    if (!end) continue;
                    ends[k] = *end;
                    read_around(*end);
                }
                read[k] = read_piece(text, begins[k], ends[k], options, records[k]);
            } catch (const Error&) {
                // Left to the whole read, which reports it in its place.
            }
        }
    });
    if (!around || std::find(read.begin(), read.end(), 0) != read.end()) return std::nullopt;
    Project& p = *around;
    take_drawing(p, drawing, options);
    if (options.segments == SegmentReading::keep) {
        size_t count = 0;
        for (const auto& piece : records)
            count += piece.size();
        p.segments.reserve(count);
        // The joined list's storage, a fault a page on this one thread otherwise.
        if (count * sizeof(SegmentRecord) >= kPrefaultFrom)
            take_pages(
                {{reinterpret_cast<char*>(p.segments.data()), count * sizeof(SegmentRecord)}});
        for (auto& piece : records)
            std::move(piece.begin(), piece.end(), std::back_inserter(p.segments));
    }
    return around;
}

std::optional<Project> read_project_indexed(std::string_view text, const ReadOptions& options) {
    if (text.size() > (options.drawing_items ? kMaxIndexedBytesWithItemSink : kMaxIndexedBytes))
        return std::nullopt;
    if (text.size() >= kPiecesFrom)
        if (std::optional<Project> p = read_project_in_pieces(text, options)) return p;
    // Each thread keeps its parser for texts of up to kKeptParserBytes: a later read (a save and
    // reload, the next file) then finds the index's pages already there instead of faulting in
    // some 25 MB afresh for a 10 MB text.
    thread_local std::unique_ptr<dom::parser> kept;
    thread_local bool kept_in_use = false;
    std::unique_ptr<dom::parser> own;
    const bool keep = text.size() <= kKeptParserBytes && !kept_in_use;
    if (keep && !kept) kept = std::make_unique<dom::parser>();
    if (!keep) own = std::make_unique<dom::parser>();
    dom::parser& parser = keep ? *kept : *own;
    struct InUse {
        bool* flag;
        ~InUse() {
            if (flag) *flag = false;
        }
    } in_use{keep ? &kept_in_use : nullptr};
    if (keep) kept_in_use = true;
    const auto depth = static_cast<size_t>(kMaxJsonDepth);
    if (parser.capacity() < text.size() || parser.max_depth() != depth ||
        parser.doc.capacity() < text.size()) {
        if (parser.allocate(text.size(), depth) || parser.doc.allocate(text.size()))
            return std::nullopt;
        prefault_index(parser, text.size());
    }
    dom::element root;
    if (parser.parse(text.data(), text.size(), options.spare < simdjson::SIMDJSON_PADDING)
            .get(root))
        return std::nullopt;

    std::optional<dom::array> segments;
    std::optional<dom::element> drawing;
    Project p = root_members(root, drawing, [&](dom::element value) {
        const dom::element_type type = value.type();
        if (type == dom::element_type::NULL_VALUE) return;
        if (type != dom::element_type::ARRAY)
            throw Error("Not a project file: \"segments\" is not a list.");
        const dom::array list = array_of(value);
        for (const dom::element e : list)
            if (e.type() != dom::element_type::OBJECT)
                throw Error("Not a project file: an entry of \"segments\" is not a record.");
        segments = list;
    });
    take_drawing(p, drawing, options);
    if (segments && options.segments == SegmentReading::keep) p.segments = segments_of(*segments);
    return p;
}

}  // namespace vantrel
