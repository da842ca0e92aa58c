#include "project/project_file_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fast_float/fast_float.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "core/error.h"
#include "core/file_blocks.h"
#include "core/file_io.h"
#include "core/parallel.h"
#include "project/compact_drawing.h"
#include "project/json_reader.h"
#include "project/project_model.h"

namespace vantrel {

namespace {

// The root, the drawing state and its list hold an item: its own nesting has that much less
// room under the readers' limit.
constexpr int kItemDepth = kMaxJsonDepth - 3;
// Bytes asked for ahead of an item, and how near the end of what was read a parse may stop
// before the item is read again with more (a cut number, a cut UTF-8 sequence or escape).
constexpr std::size_t kAhead = 4096;
constexpr std::size_t kCutMargin = 16;

// Stands for the item list in the text read apart from it: a file never holds it, and the
// readers hand it to the item sink where the list was.
constexpr std::string_view kPlaceholder = "\"\\u0000vantrel drawing items\\u0000\"";
const std::string kPlaceholderValue = std::string("\0vantrel drawing items\0", 23);

bool is_space(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// The bytes of a file from a place that moves forward, a block read at a time.
class Window {
  public:
    Window(const FileBlocks& file, std::size_t block) : file_(file), block_(block) {}

    // The bytes from `pos`: at least `want` of them unless the file ends first.
    std::string_view at(std::size_t pos, std::size_t want) {
        std::size_t end = base_ + buf_.size();
        const bool inside = pos >= base_ && pos <= end;
        if (inside && (pos + want <= end || end == file_.size())) return view(pos);
        if (inside)
            buf_.erase(0, pos - base_);
        else
            buf_.clear();
        base_ = pos;
        end = base_ + buf_.size();
        const std::size_t goal = std::min(file_.size(), pos + std::max(want, block_));
        if (goal > end && (!file_.read(end, goal - end, buf_) || base_ + buf_.size() != goal))
            throw FileChanged();
        return view(pos);
    }

    // The first byte at or after `pos` that is not white space, or the file's size.
    std::size_t skip_space(std::size_t pos) {
        for (;;) {
            const std::string_view s = at(pos, kAhead);
            if (s.empty()) return pos;
            size_t k = 0;
            while (k < s.size() && is_space(s[k]))
                ++k;
            if (k < s.size()) return pos + k;
            pos += k;
        }
    }

    // The byte at `pos`, or NUL at the end (a byte the list never holds where it is asked).
    char byte(std::size_t pos) {
        const std::string_view s = at(pos, 1);
        return s.empty() ? '\0' : s[0];
    }

    std::size_t file_size() const { return file_.size(); }

  private:
    std::string_view view(std::size_t pos) const {
        return std::string_view(buf_).substr(pos - base_);
    }

    const FileBlocks& file_;
    std::size_t block_;
    std::string buf_;
    std::size_t base_ = 0;
};

// Where the drawing's item list begins: the byte after the '[' of the first "items" list of the
// first top-level "drawing_state" object. Strings and depth are followed, nothing checked: the
// text read apart from the list proves the place (the placeholder must reach the item sink).
std::optional<std::size_t> items_list_start(Window& w) {
    std::string stack;  // '{' and '['
    bool want_key = false;
    std::size_t drawing_level = 0;  // the stack size inside the drawing state, 0 outside it
    std::size_t pos = w.skip_space(0);
    if (w.byte(pos) != '{') return std::nullopt;
    std::string key;
    for (;;) {
        const std::string_view s = w.at(pos, kAhead);
        if (s.empty()) return std::nullopt;
        const char c = s[0];
        if (c == '"') {
            key.clear();
            std::size_t at = pos + 1;
            for (;;) {
                if (at >= w.file_size()) return std::nullopt;
                const char d = w.byte(at);
                if (d == '"') break;
                if (d == '\\') {
                    key += d;
                    key += w.byte(at + 1);
                    at += 2;
                    continue;
                }
                if (key.size() < 64) key += d;
                ++at;
            }
            pos = at + 1;
            if (!want_key) continue;
            want_key = false;
            pos = w.skip_space(pos);
            if (w.byte(pos) != ':') return std::nullopt;
            pos = w.skip_space(pos + 1);
            const char v = w.byte(pos);
            if (stack.size() == 1 && key == "drawing_state") {
                if (v != '{') return std::nullopt;
                stack += '{';
                drawing_level = 2;
                want_key = true;
                ++pos;
            } else if (drawing_level == 2 && stack.size() == 2 && key == "items" && v == '[') {
                return pos + 1;
            }
            continue;
        }
        if (c == '{' || c == '[') {
            if (stack.size() >= static_cast<std::size_t>(kMaxJsonDepth)) return std::nullopt;
            stack += c;
            want_key = c == '{';
        } else if (c == '}' || c == ']') {
            if (stack.empty()) return std::nullopt;
            if (stack.size() == drawing_level) drawing_level = 0;
            stack.pop_back();
            if (stack.empty()) return std::nullopt;
        } else if (c == ',') {
            want_key = stack.back() == '{';
        }
        ++pos;
    }
}

// A coordinate as the general reader makes it and the compact form keeps it apart: a finite
// real, or an integer a double holds exactly.
bool plain_number(std::string_view token, double& value, bool& integer) {
    const char* first = token.data();
    const char* last = first + token.size();
    constexpr std::int64_t kExact = std::int64_t{1} << 53;
    if (token.find_first_of(".eE") == std::string_view::npos) {
        integer = true;
        if (token.front() == '-') {
            std::int64_t i = 0;
            const auto r = std::from_chars(first, last, i);
            if (r.ec != std::errc() || r.ptr != last || i < -kExact) return false;
            value = static_cast<double>(i);
            return true;
        }
        std::uint64_t u = 0;
        const auto r = std::from_chars(first, last, u);
        if (r.ec != std::errc() || r.ptr != last || u > static_cast<std::uint64_t>(kExact))
            return false;
        value = static_cast<double>(u);
        return true;
    }
    integer = false;
    fast_float::from_chars(first, last, value);
    return std::isfinite(value);
}

// Follows one item's parse. A record whose keys are not repeated and whose "coords" are 2 or 4
// plain numbers (or absent) is told by its signature, every event of its parse but the
// coordinates' numbers: alike items find their shape by it without being built. Any other
// item is built whole.
class ItemEvents : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ItemEvents> {
  public:
    void begin() {
        depth_ = 0;
        record_ = true;
        coords_ = false;
        in_coords_ = false;
        key_is_coords_ = false;
        plain_ = true;
        count = 0;
        integers = 0;
        keys_.clear();
        signature.clear();
        too_deep = false;
    }

    bool Null() { return scalar('z', {}); }
    bool Bool(bool b) { return scalar(b ? 't' : 'f', {}); }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
        if (in_coords_ && depth_ == 2) {
            coordinate(std::string_view(s, n));
            return true;
        }
        return scalar('n', std::string_view(s, n));
    }
    bool String(const char* s, rapidjson::SizeType n, bool) {
        return scalar('s', std::string_view(s, n));
    }
    bool Key(const char* s, rapidjson::SizeType n, bool) {
        const std::string_view key(s, n);
        put(signature, 'k', key);
        if (depth_ != 1) return true;
        // A repeated key merges as the general reader merges it.
        for (std::size_t at = 0; at < keys_.size() && record_;) {
            const std::uint32_t len = length_at(keys_, at);
            if (std::string_view(keys_).substr(at + 4, len) == key) record_ = false;
            at += 4 + len;
        }
        put_sized(keys_, key);
        key_is_coords_ = key == "coords";
        return true;
    }
    bool StartObject() {
        if (depth_ > 0) signature += '{';
        if (in_coords_ && depth_ == 2) plain_ = false;
        return open();
    }
    bool StartArray() {
        if (depth_ == 0) {
            record_ = false;
        } else if (depth_ == 1 && key_is_coords_ && !coords_) {
            coords_ = in_coords_ = true;
        } else {
            signature += '[';
            if (in_coords_ && depth_ == 2) plain_ = false;
        }
        return open();
    }
    bool EndObject(rapidjson::SizeType) {
        if (--depth_ > 0) signature += '}';
        return true;
    }
    bool EndArray(rapidjson::SizeType) {
        --depth_;
        if (in_coords_ && depth_ == 1) {
            in_coords_ = false;
            if (count != 2 && count != 4) plain_ = false;
            signature += 'c';
            signature += static_cast<char>(count);
            signature += static_cast<char>(integers);
        } else {
            signature += ']';
        }
        return true;
    }

    // Whether the item is known by its signature and coordinates.
    bool by_signature() const { return record_ && plain_; }
    bool has_coords() const { return coords_; }

    bool too_deep = false;
    std::string signature;
    double coords[4] = {0, 0, 0, 0};
    int count = 0;
    std::uint8_t integers = 0;

  private:
    static void put_sized(std::string& to, std::string_view text) {
        const auto n = static_cast<std::uint32_t>(text.size());
        to.append(reinterpret_cast<const char*>(&n), 4);
        to.append(text);
    }
    static void put(std::string& to, char kind, std::string_view text) {
        to += kind;
        put_sized(to, text);
    }
    static std::uint32_t length_at(const std::string& from, std::size_t at) {
        std::uint32_t n = 0;
        std::copy_n(from.data() + at, 4, reinterpret_cast<char*>(&n));
        return n;
    }

    bool scalar(char kind, std::string_view text) {
        if (depth_ == 0) record_ = false;
        if (in_coords_ && depth_ == 2) plain_ = false;  // not a number
        put(signature, kind, text);
        return true;
    }

    void coordinate(std::string_view token) {
        if (count < 4) {
            bool integer = false;
            if (!plain_number(token, coords[count], integer)) plain_ = false;
            if (integer) integers = static_cast<std::uint8_t>(integers | (1u << count));
        }
        ++count;
    }

    bool open() {
        if (depth_ >= kItemDepth) {
            too_deep = true;
            return false;
        }
        ++depth_;
        return true;
    }

    int depth_ = 0;
    bool record_ = true;
    bool coords_ = false;
    bool in_coords_ = false;
    bool key_is_coords_ = false;
    bool plain_ = true;
    std::string keys_;  // the record's keys so far, each as its length and its bytes
};

// How a run of items ended.
struct Piece {
    enum Status { landed, ended, failed, passed } status = failed;
    std::size_t stop = 0;  // landed: the stop the next item starts at
    std::size_t end = 0;   // ended: the place of the list's ']'
    CompactDrawing items;
};

class ItemRun {
  public:
    ItemRun(const FileBlocks& file, std::size_t block) : w_(file, block) {}

    // The items from `pos` (an item's start, or the list's first byte when `first`) until the
    // next item starts at a stop (ascending places; past the first only when `may_pass`) or the
    // list ends. A place taken for an item's start that is none fails, passes or lands on a
    // stop the true items never reach: only a run from a true start counts.
    Piece run(std::size_t pos, bool first, const std::size_t* stops, std::size_t n_stops,
              bool may_pass) {
        Piece out;
        if (first) {
            pos = w_.skip_space(pos);
            if (w_.byte(pos) == ']') return finish(out, Piece::ended, pos);
            if (n_stops > 0 && stops[0] == pos) return finish(out, Piece::landed, pos);
        }
        std::size_t next = 0;
        for (;;) {
            std::size_t end = 0;
            if (!item(pos, end)) return finish(out, Piece::failed, pos);
            pos = w_.skip_space(end);
            const char c = w_.byte(pos);
            if (c == ']' && pos < w_.file_size()) return finish(out, Piece::ended, pos);
            if (c != ',' || pos >= w_.file_size()) return finish(out, Piece::failed, pos);
            pos = w_.skip_space(pos + 1);
            while (next < n_stops && stops[next] < pos) {
                if (!may_pass) return finish(out, Piece::passed, pos);
                ++next;
            }
            if (next < n_stops && stops[next] == pos) {
                out.stop = next;
                return finish(out, Piece::landed, pos);
            }
        }
    }

  private:
    Piece& finish(Piece& out, Piece::Status status, std::size_t pos) {
        out.status = status;
        out.end = pos;
        out.items = builder_.finish();
        return out;
    }

    // Parses the item at `pos` into the builder; false when it does not read.
    bool item(std::size_t pos, std::size_t& end) {
        constexpr unsigned kFlags =
            rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag |
            rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseStopWhenDoneFlag;
        std::size_t want = kAhead;
        for (;;) {
            const std::string_view s = w_.at(pos, want);
            const bool to_the_end = pos + s.size() == w_.file_size();
            events_.begin();
            rapidjson::MemoryStream stream(s.data(), s.size());
            const rapidjson::ParseResult ok = reader_.Parse<kFlags>(stream, events_);
            const std::size_t stopped = ok ? stream.Tell() : ok.Offset();
            if (!to_the_end && !events_.too_deep && stopped + kCutMargin >= s.size()) {
                want = std::max(want, s.size()) * 2;  // it may go on past what was read
                continue;
            }
            if (!ok) return false;
            end = pos + stopped;
            add(s.substr(0, stopped));
            return true;
        }
    }

    void add(std::string_view text) {
        if (!events_.by_signature()) {
            builder_.add(parse_json(text));
            return;
        }
        const std::string& sig = events_.signature;
        if (!has_last_ || sig != last_signature_) {
            const auto it = known_.find(sig);
            if (it == known_.end()) {
                // A new shape: built once from its text, as the general reader builds it.
                const JsonValue item = parse_json(text);
                double c[4] = {0, 0, 0, 0};
                const ItemShape shape = shape_of_item(item, c);
                if ((shape.coords_at >= 0) != events_.has_coords() ||
                    shape.count != (events_.has_coords() ? events_.count : 0) ||
                    shape.integers != (events_.has_coords() ? events_.integers : 0)) {
                    builder_.add(item);
                    return;
                }
                last_shape_ = builder_.intern(shape);
                known_.emplace(sig, last_shape_);
            } else {
                last_shape_ = it->second;
            }
            last_signature_ = sig;
            has_last_ = true;
        }
        builder_.add(last_shape_, events_.coords);
    }

    Window w_;
    rapidjson::Reader reader_;
    ItemEvents events_;
    CompactDrawingBuilder builder_;
    std::unordered_map<std::string, std::uint32_t> known_;
    std::string last_signature_;
    std::uint32_t last_shape_ = 0;
    bool has_last_ = false;  // an empty record has an empty signature
};

// Takes what the text read apart from the item list hands the item sink: the placeholder alone
// shows that the list found is the one that counts, where the readers look for it.
struct PlaceholderSink : ItemSink {
    bool placeholder = false;  // in the list that counts
    bool others = false;
    int seen = 0;
    void restart() override { placeholder = others = false; }
    void take(JsonValue item) override {
        if (item.is_string() && item.string() == kPlaceholderValue) {
            placeholder = true;
            ++seen;
        } else {
            others = true;
        }
    }
    bool proven() const { return placeholder && !others && seen == 1; }
};

// The drawing's items into the compact form as the streaming reader meets them.
struct ItemsToBuilder : ItemSink {
    void restart() override { builder = CompactDrawingBuilder(); }
    void take(JsonValue item) override { builder.add(item); }
    CompactDrawingBuilder builder;
};

std::optional<ProjectState> read_in_pieces(const FileBlocks& file, const FluidTexts& frame,
                                           FittingTables& tables, const ChunkedReading& how) {
    const std::size_t block = std::max<std::size_t>(how.block_bytes, 1);
    Window head(file, block);
    const std::optional<std::size_t> begin = items_list_start(head);
    if (!begin) return std::nullopt;

    // Pieces of about chunk_bytes, each from the first '{' after its start that follows a comma
    // (white space between): likely an item's start, whether the list is laid out a member a
    // line or on one line; proven when the piece before lands on it.
    const std::size_t body = file.size() - *begin;
    const std::size_t most = how.max_chunks ? how.max_chunks : 4 * parallel_width();
    const std::size_t n = std::clamp<std::size_t>(body / std::max<std::size_t>(how.chunk_bytes, 1),
                                                  1, std::max<std::size_t>(most, 1));
    std::vector<std::size_t> guess(n, 0);
    parallel_for(n - 1, 1, [&](std::size_t first, std::size_t last) {
        for (std::size_t k = first + 1; k <= last; ++k) {
            const std::size_t from = *begin + body * k / n;
            const std::size_t limit = *begin + body * (k + 1) / n;
            Window w(file, std::min<std::size_t>(block, 65536));
            // The piece owns the commas within it; the '{' may lie past its end.
            for (std::size_t pos = from; pos < limit;) {
                const std::string_view s = w.at(pos, 1);
                if (s.empty()) break;
                const std::size_t comma = s.find(',');
                if (comma == std::string_view::npos) {
                    pos += s.size();
                    continue;
                }
                if (pos + comma >= limit) break;
                pos = w.skip_space(pos + comma + 1);
                if (w.byte(pos) == '{') {
                    guess[k] = pos;
                    break;
                }
            }
        }
    });
    std::vector<std::size_t> starts{*begin};
    for (std::size_t k = 1; k < n; ++k)
        if (guess[k] > starts.back()) starts.push_back(guess[k]);

    const std::size_t m = starts.size();
    std::vector<Piece> pieces(m);
    parallel_for(m, 1, [&](std::size_t first, std::size_t last) {
        for (std::size_t k = first; k < last; ++k) {
            try {
                ItemRun run(file, block);
                pieces[k] =
                    run.run(starts[k], k == 0, starts.data() + k + 1, k + 1 < m ? 1 : 0, false);
            } catch (...) {
                pieces[k] = Piece();  // failed; counts only if its start is a true one
            }
        }
    });

    // In order from the list's start: a piece that lands on the next start proves it; one
    // that went past it is read on from its own (true) start until it lands on a later one.
    std::vector<CompactDrawing> parts;
    std::size_t list_end = 0;
    for (std::size_t k = 0;;) {
        Piece piece = std::move(pieces[k]);
        if (piece.status == Piece::passed) {
            ItemRun run(file, block);
            piece = run.run(starts[k], k == 0, starts.data() + k + 1, m - k - 1, true);
        }
        if (piece.status == Piece::failed || piece.status == Piece::passed) return std::nullopt;
        parts.push_back(std::move(piece.items));
        if (piece.status == Piece::ended) {
            list_end = piece.end;
            break;
        }
        k += 1 + piece.stop;
    }
    const std::size_t n_parts = parts.size();
    pieces.clear();

    // The rest of the file, the placeholder where the items were.
    std::string rest;
    if (!file.read(0, *begin, rest)) return std::nullopt;
    rest += kPlaceholder;
    if (!file.read(list_end, file.size() - list_end, rest) ||
        rest.size() != *begin + kPlaceholder.size() + (file.size() - list_end))
        return std::nullopt;
    PlaceholderSink sink;
    ReadOptions options;
    options.drawing_items = &sink;
    Project typed;
    try {
        typed = read_project(rest, options);
    } catch (const Error&) {
        return std::nullopt;  // the whole text gives the message and its place
    }
    if (!sink.proven()) return std::nullopt;
    std::string().swap(rest);

    CompactDrawingBuilder items;
    std::size_t total = 0;
    for (const CompactDrawing& part : parts)
        total += part.size();
    items.reserve(total);
    for (CompactDrawing& part : parts) {
        items.append(part, 0, part.size());
        part = CompactDrawing();
    }
    ProjectState state = project_state_from_read(std::move(typed), items, frame, tables);
    if (how.pieces) *how.pieces = n_parts;
    return state;
}

}  // namespace

ProjectState read_project_state_file(const std::filesystem::path& path, const FluidTexts& frame,
                                     FittingTables& tables, const ChunkedReading& how) {
    if (how.pieces) *how.pieces = 0;
    {
        const FileBlocks file(path);
        if (file.is_open() && file.size() >= how.min_file_bytes && file.size() > 0) {
            FittingTables merged = tables;
            std::optional<ProjectState> state;
            try {
                state = read_in_pieces(file, frame, merged, how);
            } catch (const FileChanged&) {
            } catch (const Error&) {
            }
            if (state) {
                tables = std::move(merged);
                return std::move(*state);
            }
            // A refusal, or a file the pieces do not take for certain: the streaming reader
            // decides as it decides on the whole text, the file still read a block at a time.
            try {
                ItemsToBuilder items;
                ReadOptions options;
                options.drawing_items = &items;
                Project typed = read_project_streaming(file, options);
                return project_state_from_read(std::move(typed), items.builder, frame, tables);
            } catch (const FileChanged&) {
            }
        }
    }
    return read_project_state(read_file_bytes(path), frame, tables);
}

}  // namespace vantrel
