#include "project/json_reader.h"

#include <charconv>
#include <cstring>
#include <functional>
#include <string>

#include <fast_float/fast_float.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "core/error.h"
#include "core/file_blocks.h"

namespace vantrel {

JsonValue number_value(std::string_view token) {
    const char* first = token.data();
    const char* last = first + token.size();
    if (token.find_first_of(".eE") == std::string_view::npos) {
        if (token.front() == '-') {
            std::int64_t i = 0;
            const auto r = std::from_chars(first, last, i);
            if (r.ec == std::errc() && r.ptr == last) return JsonValue(i);
        } else {
            std::uint64_t u = 0;
            const auto r = std::from_chars(first, last, u);
            if (r.ec == std::errc() && r.ptr == last) {
                if (u <= static_cast<std::uint64_t>(INT64_MAX))
                    return JsonValue(static_cast<std::int64_t>(u));
                return JsonValue(u);
            }
        }
        return JsonValue(JsonValue::BigInteger{std::string(token)});
    }
    double d = 0.0;
    fast_float::from_chars(first, last, d);  // out of range gives inf or 0, as strtod does
    return JsonValue(d);
}

namespace {

// Builds the value bottom-up on an explicit stack of open containers.
class Builder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Builder> {
  public:
    bool Null() { return dropping_ || skipped() || add(JsonValue()); }
    bool Bool(bool b) { return dropping_ || skipped() || add(JsonValue(b)); }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
        return dropping_ || skipped() || add(number_value(std::string_view(s, n)));
    }
    bool String(const char* s, rapidjson::SizeType n, bool) {
        return dropping_ || skipped() || add(JsonValue(std::string(s, n)));
    }
    bool Key(const char* s, rapidjson::SizeType n, bool) {
        if (dropping_) return true;
        stack_.back().key.assign(s, n);
        // A repeated member keeps its last value: the records of an earlier list are dropped.
        if (sink && stack_.size() == 1 && stack_.back().key == sink->member) sink->restart();
        if (stack_.size() == 1 && stack_.back().key == "drawing_state") {
            if (items) items->restart();
            skip_next_ = skip_drawing;
        } else if (items && stack_.size() == 2 && stack_[0].key == "drawing_state" &&
                   stack_[1].key == "items") {
            items->restart();
        }
        return true;
    }
    bool StartObject() {
        if (dropping_ || skipped() || (sink && sink->drop && at_record())) return drop_open();
        return open(JsonValue(JsonValue::Object()));
    }
    bool StartArray() {
        if (dropping_ || skipped()) return drop_open();
        return open(JsonValue(JsonValue::Array()));
    }
    bool EndObject(rapidjson::SizeType) { return dropping_ ? drop_close() : close(); }
    bool EndArray(rapidjson::SizeType) { return dropping_ ? drop_close() : close(); }

    bool too_deep = false;
    JsonValue root;
    RecordSink* sink = nullptr;
    ItemSink* items = nullptr;
    bool skip_drawing = false;

  private:
    struct Frame {
        JsonValue value;
        std::string key;
        // A small object answers "seen this key?" from a bit set of cheap hashes; a large
        // one keeps an index, so that an object of n keys reads in linear time.
        std::uint64_t seen[4] = {0, 0, 0, 0};
        std::vector<std::uint32_t> index;  // open addressing: member number + 1, 0 empty
    };

    // The member with this key in a large object, or where it goes; grows the table at half.
    static std::uint32_t* slot_of(Frame& f, const std::string& key) {
        const auto& obj = f.value.object();
        const size_t mask = f.index.size() - 1;
        size_t at = std::hash<std::string>{}(key)&mask;
        while (f.index[at] != 0 && obj[f.index[at] - 1].first != key)
            at = (at + 1) & mask;
        return &f.index[at];
    }

    static void rebuild(Frame& f, size_t size) {
        f.index.assign(size, 0);
        const auto& obj = f.value.object();
        for (size_t k = 0; k < obj.size(); ++k)
            *slot_of(f, obj[k].first) = static_cast<std::uint32_t>(k + 1);
    }

    static unsigned cheap_hash(const std::string& k) {
        const size_t n = k.size();
        if (n == 0) return 0;
        return static_cast<unsigned>(n * 31 + static_cast<unsigned char>(k[0]) * 7 +
                                     static_cast<unsigned char>(k[n - 1]) * 13 +
                                     static_cast<unsigned char>(k[n / 2])) &
               255;
    }

    // The value after the drawing state's key, when it is left out: counted through, not built.
    bool skipped() {
        if (!skip_next_) return false;
        skip_next_ = false;
        return true;
    }

    // A value ending here is an entry of the drawing state's item list.
    bool at_item() const {
        return items && stack_.size() == 3 && stack_[0].key == "drawing_state" &&
               stack_[1].value.is_object() && stack_[1].key == "items" &&
               stack_[2].value.is_array();
    }

    // A container opening here is a record of the sink's list.
    bool at_record() const {
        return stack_.size() == 2 && stack_[1].value.is_array() && stack_[0].key == sink->member;
    }

    // A dropped record is only counted through: its depth counts as if it were built.
    bool drop_open() {
        if (stack_.size() + dropping_ >= static_cast<size_t>(kMaxJsonDepth)) {
            too_deep = true;
            return false;
        }
        ++dropping_;
        return true;
    }
    bool drop_close() {
        --dropping_;
        return true;
    }

    bool open(JsonValue v) {
        if (stack_.size() >= static_cast<size_t>(kMaxJsonDepth)) {
            too_deep = true;
            return false;
        }
        stack_.emplace_back();
        stack_.back().value = std::move(v);
        return true;
    }

    bool close() {
        JsonValue done = std::move(stack_.back().value);
        stack_.pop_back();
        if (sink && stack_.size() == 2 && done.is_object() && stack_[1].value.is_array() &&
            stack_[0].key == sink->member) {
            sink->take(std::move(done));
            return true;
        }
        return add(std::move(done));
    }

    bool add(JsonValue v) {
        if (stack_.empty()) {
            root = std::move(v);
            return true;
        }
        if (at_item()) {
            items->take(std::move(v));
            return true;
        }
        Frame& f = stack_.back();
        if (f.value.is_array()) {
            f.value.array().push_back(std::move(v));
            return true;
        }
        auto& obj = f.value.object();
        if (!f.index.empty()) {
            std::uint32_t* slot = slot_of(f, f.key);
            if (*slot != 0) {
                obj[*slot - 1].second = std::move(v);  // a repeated key: first place, last value
                return true;
            }
            *slot = static_cast<std::uint32_t>(obj.size() + 1);
            obj.emplace_back(std::move(f.key), std::move(v));
            f.key.clear();
            if (obj.size() * 2 > f.index.size()) rebuild(f, f.index.size() * 2);
            return true;
        }
        const unsigned h = cheap_hash(f.key);
        const std::uint64_t bit = std::uint64_t{1} << (h & 63);
        if (f.seen[h >> 6] & bit) {
            for (auto& m : obj)
                if (m.first == f.key) {
                    m.second = std::move(v);
                    return true;
                }
        }
        f.seen[h >> 6] |= bit;
        if (obj.size() >= 64) {
            obj.emplace_back(std::move(f.key), std::move(v));
            f.key.clear();
            rebuild(f, 256);
            return true;
        }
        obj.emplace_back(std::move(f.key), std::move(v));
        f.key.clear();
        return true;
    }

    std::vector<Frame> stack_;
    size_t dropping_ = 0;  // open containers of a record being dropped
    bool skip_next_ = false;
};

}  // namespace

JsonValue parse_json(std::string_view text, RecordSink* sink) {
    ParseSinks sinks;
    sinks.records = sink;
    return parse_json(text, sinks);
}

namespace {

[[noreturn]] void refuse_nul(std::size_t offset) {
    throw Error("Not a valid project file: a NUL character at offset " + std::to_string(offset) +
                ".");
}

template <typename Stream>
JsonValue parse_stream(Stream& stream, const ParseSinks& sinks) {
    Builder builder;
    builder.sink = sinks.records;
    builder.items = sinks.drawing_items;
    builder.skip_drawing = sinks.skip_drawing;
    rapidjson::Reader reader;
    constexpr unsigned kFlags = rapidjson::kParseIterativeFlag |
                                rapidjson::kParseValidateEncodingFlag |
                                rapidjson::kParseNumbersAsStringsFlag;
    const rapidjson::ParseResult ok = reader.Parse<kFlags>(stream, builder);
    if (builder.too_deep)
        throw Error("Not a valid project file: it is nested deeper than " +
                    std::to_string(kMaxJsonDepth) + " levels.");
    if (!ok)
        throw Error(std::string("Not a valid project file: ") + GetParseError_En(ok.Code()) +
                    " (at offset " + std::to_string(ok.Offset()) + ")");
    return std::move(builder.root);
}

// A file's bytes for the parser a block at a time; NUL after the end, as a memory stream.
class BlockStream {
  public:
    using Ch = char;
    BlockStream(const FileBlocks& file, std::size_t block) : file_(file), block_(block) {}

    Ch Peek() const { return cur_ != end_ ? *cur_ : next(); }
    Ch Take() {
        const Ch c = Peek();
        if (cur_ != end_) ++cur_;
        return c;
    }
    std::size_t Tell() const { return base_ + static_cast<std::size_t>(cur_ - buf_.data()); }

    Ch* PutBegin() {
        RAPIDJSON_ASSERT(false);
        return nullptr;
    }
    void Put(Ch) { RAPIDJSON_ASSERT(false); }
    void Flush() { RAPIDJSON_ASSERT(false); }
    std::size_t PutEnd(Ch*) {
        RAPIDJSON_ASSERT(false);
        return 0;
    }

  private:
    // The next block, or NUL at the end of the file.
    Ch next() const {
        base_ += buf_.size();
        buf_.clear();
        if (base_ < file_.size() && !file_.read(base_, block_, buf_)) throw FileChanged();
        cur_ = buf_.data();
        end_ = cur_ + buf_.size();
        return cur_ != end_ ? *cur_ : '\0';
    }

    const FileBlocks& file_;
    std::size_t block_;
    mutable std::string buf_;
    mutable std::size_t base_ = 0;  // the file offset of buf_
    mutable const char* cur_ = nullptr;
    mutable const char* end_ = nullptr;
};

}  // namespace

JsonValue parse_json(std::string_view text, const ParseSinks& sinks) {
    // A raw NUL never belongs in JSON text, and the parser would take it for the end.
    if (const void* nul = std::memchr(text.data(), 0, text.size()))
        refuse_nul(static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
    rapidjson::MemoryStream stream(text.data(), text.size());
    return parse_stream(stream, sinks);
}

JsonValue parse_json(const FileBlocks& file, const ParseSinks& sinks) {
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    std::string block;
    for (std::size_t at = 0; at < file.size(); at += kBlock) {
        block.clear();
        if (!file.read(at, kBlock, block)) throw FileChanged();
        if (const void* nul = std::memchr(block.data(), 0, block.size()))
            refuse_nul(at + static_cast<std::size_t>(static_cast<const char*>(nul) - block.data()));
    }
    BlockStream stream(file, kBlock);
    return parse_stream(stream, sinks);
}

}  // namespace vantrel
