#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "project/json_value.h"

namespace vantrel {

// Writes the project file's text as it goes: two-space indentation, "key": value, UTF-8 as is,
// integers as integers, reals in their shortest round-trip text with ".0" and the exponent form
// below 1e-4 and from 1e16 up, empty containers as {} and [], no line break at the end.
// Containers nest without recursion; a sink, when given, receives the text in chunks.
class JsonWriter {
  public:
    using Sink = std::function<void(std::string_view)>;

    JsonWriter() = default;
    explicit JsonWriter(Sink sink, size_t chunk = 4 << 20);

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    void key(std::string_view k);
    // key() for a key given as the text it writes, quotes and ": " included (`"name": `), made
    // once for names that need no escaping: the program's own keys, written millions of times.
    void quoted_key(std::string_view quoted);
    // quoted_key(quoted) then real(d).
    void real_entry(std::string_view quoted, double d);

    void null();
    void boolean(bool b);
    void integer(std::int64_t i);
    void unsigned_integer(std::uint64_t u);
    void real(double d);  // fails for a value that is not finite
    void string(std::string_view s);
    void big_integer(std::string_view digits);
    void value(const JsonValue& v);
    void value(const Record& v);
    // A value already formatted for the present depth (entries of its own, separators and
    // indentation included), written as it stands.
    void raw_value(std::string_view text);
    // Open containers around the next value.
    size_t depth() const { return has_entry_.size(); }

    // For a writer of a run of entries that another writer's open container takes as they
    // stand: the entries are written `depth` containers deep, after an entry when `after`.
    void continue_inside(size_t depth, bool after);
    // Appends such a run (its `text()`) to the open container; `any`: the run holds an entry.
    void append_entries(std::string_view text, bool any);
    // The same for a run whose text is kept apart, to be written between this text so far and
    // what follows.
    void entries_kept_apart(bool any);
    // Room for `bytes` more text at once, when the text is kept whole (no sink): a text of
    // megabytes grown by doubling is copied again and again into fresh pages.
    void reserve_more(size_t bytes);

    // The text so far (all of it when there is no sink); `finish` hands the rest to the sink.
    std::string& text() { return out_; }
    void finish();

  private:
    void before_value();
    // The next entry's separator and indentation, marking the entry, when they fit one piece.
    std::string_view entry_break();
    void open(char c);
    void close(char c);
    void maybe_flush();

    std::string out_;
    Sink sink_;
    size_t chunk_ = 0;
    // Per open container: whether it has an entry yet.
    std::vector<bool> has_entry_;
    bool after_key_ = false;
    // The containers value(const JsonValue&) is inside, with the next entry of each.
    struct ValueFrame {
        const JsonValue* v;
        size_t next;
    };
    std::vector<ValueFrame> value_stack_;
};

// The entries of a list just opened `depth` containers deep, written by write(out, k) for each k
// in [0, n), in blocks of `grain` entries or more made on several threads; each block's text
// follows the one before. A failure is the first one in the list's order.
std::vector<std::string> entry_blocks(size_t depth, size_t n, size_t grain,
                                      const std::function<void(JsonWriter&, size_t)>& write);

// The longest text write_plain_text makes.
inline constexpr size_t kPlainTextMax = 40;

// Writes the real's plain text at `out` and returns its end. It may use all kPlainTextMax bytes
// there, past the end too, as scratch for fixed-size copies.
char* write_plain_text(double value, char* out);

// Appends the reals' plain text (as plain_text in numtext.h) without temporary strings.
void append_plain_text(double value, std::string& out);

// Appends s as a JSON string; fails for text that is not UTF-8.
void append_json_string(std::string_view s, std::string& out);

}  // namespace vantrel
