/*
 * Turns reals, strings and whole value trees into JSON text indented by two spaces a level.
 * JsonWriter gathers the text in out_ and keeps one flag per open container in has_entry_, telling
 * whether a comma is due; keys and values pass through before_value or entry_break, which write
 * the break and update that flag. With a sink, the buffer is handed over whenever a flush point
 * finds it at chunk_ bytes or more, and finish hands over the rest. entry_blocks writes the
 * entries of a long list as separate texts in parallel, made to be joined in order.
 */
#include "project/json_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "core/error.h"
#include "core/parallel.h"

namespace vantrel {

namespace {

constexpr char kHex[] = "0123456789abcdef";
// The two digits of n start at offset 2 * n, so one division by 100 yields two characters.
constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

int digit_count(std::uint64_t v) {
    static constexpr auto kPow10 = [] {
        std::array<std::uint64_t, 20> p{1};
        for (size_t k = 1; k < p.size(); ++k)
            p[k] = p[k - 1] * 10;
        return p;
    }();
    // 1233 / 4096 is close to log10(2), so the guess is the digit count or one less, and the table
    // settles it. Both 999 and 1000 have 10 bits and a guess of 3; 1000 reaches 10^3 and gets 4.
    // Zero would give 0 digits, so v must not be zero.
    const int guess = (static_cast<int>(std::bit_width(v | 1)) * 1233) >> 12;  // log10 of 2^bits
    return guess + (v >= kPow10[guess] ? 1 : 0);
}

// The digits of v (below 10^9), two at a time, ending at `end`.
void put_digits(std::uint32_t v, char* end) {
    // Written backwards from the end: 12345 puts 45, then 23, then the single 1, so no leading
    // zero appears.
    while (v >= 100) {
        end -= 2;
        std::memcpy(end, kPairs + 2 * (v % 100), 2);
        v /= 100;
    }
    if (v >= 10) {
        end -= 2;
        std::memcpy(end, kPairs + 2 * v, 2);
    } else {
        *--end = static_cast<char>('0' + v);
    }
}

// The significand's digits (17 at most) at `digits`; returns how many. The low eight go in
// 32-bit steps apart from the rest.
int put_significand(std::uint64_t v, char* digits) {
    const int n = digit_count(v);
    char* end = digits + n;
    if (v >= 100000000) {
        // The low part is written as four full pairs, which keeps its inner zeros: 1200000005
        // gives 00000005 here and 12 below. What is left of 17 digits is below 10^9, as put_digits
        // needs.
        auto low = static_cast<std::uint32_t>(v % 100000000);
        v /= 100000000;
        for (int k = 0; k < 4; ++k) {
            end -= 2;
            std::memcpy(end, kPairs + 2 * (low % 100), 2);
            low /= 100;
        }
    }
    put_digits(static_cast<std::uint32_t>(v), end);
    return n;
}

// Length of the UTF-8 sequence starting at s[i], or 0 when it is not one.
size_t utf8_sequence(std::string_view s, size_t i) {
    // C0 and C1 could start just overlong forms and F5 upwards lies past U+10FFFF, so they are
    // refused with stray continuation bytes. ASCII gives 0 too: the caller asks for bytes from
    // 0x80 up.
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    std::uint32_t cp = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        const auto t = static_cast<unsigned char>(s[i + k]);
        if ((t & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (t & 0x3F);
    }
    // The lead byte alone does not rule out overlong forms, surrogates or values past the end of
    // Unicode: ED A0 80 decodes to D800 and is refused.
    if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return n;
}

}  // namespace

// Writes no terminator and returns the end of the text; out needs room for kPlainTextMax bytes,
// more than the text itself may take, because of the fixed-size copies below.
char* write_plain_text(double value, char* out) {
    if (std::isnan(value)) {
        std::memcpy(out, "nan", 3);
        return out + 3;
    }
    // The sign bit rather than a comparison with zero, so that negative zero comes out as -0.0.
    if (std::signbit(value)) {
        *out++ = '-';
        value = -value;
    }
    if (std::isinf(value)) {
        std::memcpy(out, "inf", 3);
        return out + 3;
    }
    // Zero must be answered before put_significand, since digit_count finds no digits in it.
    if (value == 0) {
        std::memcpy(out, "0.0", 3);
        return out + 3;
    }
    // The shortest digits by fmt's Dragonbox, the ones its "{}" writes: a DXF import writes ten
    // million coordinates, and std::to_chars and rearranging its text were its largest cost.
    const auto dec = fmt::detail::dragonbox::to_decimal(value);
    // With 17 digits at most, point is at most 16 in the branch below, so its second copy reads no
    // further than byte 32.
    char digits[32] = {};
    const int nd = put_significand(dec.significand, digits);
    // For 123.456 the significand is 123456 and the exponent -3, so nd is 6 and point 3: three
    // digits stand before the decimal point.
    const int point = nd + dec.exponent;  // value = 0.<digits> x 10^point
    if (point > 0 && point < nd) {
        // The usual 123.456: 16 digits at most on either side, moved in fixed-size copies that
        // stay within kPlainTextMax (the digits past the number's end are written over later).
        std::memcpy(out, digits, 16);
        out[point] = '.';
        std::memcpy(out + point + 1, digits + point, 16);
        return out + nd + 1;
    }
    const auto put = [&out](const char* text, int size) {
        std::memcpy(out, text, static_cast<size_t>(size));
        out += size;
    };
    // Plain notation runs from 0.0001 (point -3) up to but not including 1e16 (point 17); outside
    // it an exponent is written, as in 1e-05.
    if (point > -4 && point <= 16) {
        if (point <= 0) {
            // Takes "0." and one zero for each step of point below 0: 0.05 has point -1 and takes
            // three characters, "0.0".
            put("0.000", 2 - point);
            put(digits, nd);
        } else if (point >= nd) {
            put(digits, nd);
            // A whole number is filled up with zeros: digits 15 with point 4 become 1500.0, which
            // still reads as a real.
            std::memset(out, '0', static_cast<size_t>(point - nd));
            out += point - nd;
            put(".0", 2);
        } else {
            put(digits, point);
            *out++ = '.';
            put(digits + point, nd - point);
        }
        return out;
    }
    *out++ = digits[0];
    if (nd > 1) {
        *out++ = '.';
        put(digits + 1, nd - 1);
    }
    // One digit stands before the decimal point, so the exponent is point - 1. It gets at least
    // two digits: -5 gives e-05, 100 gives e+100.
    int shown = point - 1;
    put(shown < 0 ? "e-" : "e+", 2);
    if (shown < 0) shown = -shown;
    if (shown >= 100) {
        *out++ = static_cast<char>('0' + shown / 100);
        shown %= 100;
    }
    put(kPairs + 2 * shown, 2);
    return out;
}

void append_plain_text(double value, std::string& out) {
    char buf[kPlainTextMax];
    out.append(buf, write_plain_text(value, buf));
}

void append_json_string(std::string_view s, std::string& out) {
    // Bytes that are written as they are: printable ASCII but the quote and the backslash.
    static constexpr auto kPlain = [] {
        std::array<bool, 256> plain{};
        for (int c = 0x20; c < 0x80; ++c)
            plain[static_cast<size_t>(c)] = c != '"' && c != '\\';
        return plain;
    }();
    size_t i = 0;
    while (i < s.size() && kPlain[static_cast<unsigned char>(s[i])])
        ++i;
    // A short plain text (nearly every key and name) goes in with its quotes in one piece.
    constexpr size_t kShort = 62;
    if (i == s.size() && s.size() <= kShort) {
        char buf[kShort + 2];
        buf[0] = '"';
        std::memcpy(buf + 1, s.data(), s.size());
        buf[s.size() + 1] = '"';
        out.append(buf, s.size() + 2);
        return;
    }
    out += '"';
    // Plain bytes and valid UTF-8 sequences just move i on; the run is copied when an escape
    // interrupts it or the text ends.
    size_t run = 0;  // start of the bytes not yet copied
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (kPlain[c]) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            const size_t n = utf8_sequence(s, i);
            // Nothing is rolled back: out keeps the opening quote and the runs copied so far.
            if (n == 0) throw Error("Cannot write a text that is not valid UTF-8.");
            i += n;
            continue;
        }
        out.append(s.data() + run, i - run);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 15];
        }
        run = ++i;
    }
    out.append(s.data() + run, s.size() - run);
    out += '"';
}

JsonWriter::JsonWriter(Sink sink, size_t chunk) : sink_(std::move(sink)), chunk_(chunk) {
    // The extra room takes what is written past chunk_ before the next flush point, up to 4096
    // bytes without regrowing.
    out_.reserve(chunk_ + 4096);
}

std::string_view JsonWriter::entry_break() {
    // The separator and the indentation in one piece, as far as it reaches.
    static constexpr std::string_view kBreak =
        ",\n                                                                ";
    const size_t indent = has_entry_.size() * 2;
    // Too deep for the prepared text: the flag stays as it was, so the caller can still write the
    // break itself. Otherwise, at depth 1, a first entry gets a newline and two spaces, and later
    // ones the comma as well.
    if (indent + 2 > kBreak.size()) return {};
    const bool comma = has_entry_.back();
    has_entry_.back() = true;
    return kBreak.substr(comma ? 0 : 1, indent + (comma ? 2 : 1));
}

void JsonWriter::before_value() {
    // A value after its key stays on the key's line; the key has already written the break and set
    // the flag.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (has_entry_.empty()) return;
    if (const std::string_view piece = entry_break(); !piece.empty()) {
        out_ += piece;
        return;
    }
    out_ += has_entry_.back() ? ",\n" : "\n";
    has_entry_.back() = true;
    out_.append(has_entry_.size() * 2, ' ');
}

void JsonWriter::open(char c) {
    // Has to come before the push, because it reads and sets the flag of the parent container.
    before_value();
    out_ += c;
    has_entry_.push_back(false);
}

void JsonWriter::close(char c) {
    // A container without entries closes on the same line, as [] or {}. The flag is popped before
    // indenting, so the closing bracket lines up with the parent's entries.
    const bool any = has_entry_.back();
    has_entry_.pop_back();
    if (any) {
        out_ += '\n';
        out_.append(has_entry_.size() * 2, ' ');
    }
    out_ += c;
    maybe_flush();
}

// Places a writer as if depth containers were already open, so that its entries get the right
// indentation; after tells whether the first one starts with a comma.
void JsonWriter::continue_inside(size_t depth, bool after) {
    has_entry_.assign(depth, true);
    if (depth) has_entry_.back() = after;
    after_key_ = false;
}

// The text must bring its own breaks and indentation for the current depth, as a writer set up by
// continue_inside produces them.
void JsonWriter::append_entries(std::string_view text, bool any) {
    out_ += text;
    entries_kept_apart(any);
    maybe_flush();
}

void JsonWriter::entries_kept_apart(bool any) {
    // The flag is set but not cleared here, so an empty piece does not undo the entries before it.
    if (any && !has_entry_.empty()) has_entry_.back() = true;
}

void JsonWriter::reserve_more(size_t bytes) {
    // With half as much again to spare for what follows (the node elevations after a project's
    // segments, the route after calc's): pages of it that are never written are never taken.
    if (!sink_) out_.reserve(out_.size() + bytes + bytes / 2);
}

void JsonWriter::begin_object() {
    open('{');
}
void JsonWriter::end_object() {
    close('}');
}
void JsonWriter::begin_array() {
    open('[');
}
void JsonWriter::end_array() {
    close(']');
}

void JsonWriter::key(std::string_view k) {
    before_value();
    append_json_string(k, out_);
    out_ += ": ";
    after_key_ = true;
}

// The text is copied as it is, so it must already hold the quotes, the escapes and the ": " that
// key would add.
void JsonWriter::quoted_key(std::string_view quoted) {
    before_value();
    out_ += quoted;
    after_key_ = true;
}

void JsonWriter::real_entry(std::string_view quoted, double d) {
    if (!std::isfinite(d)) throw Error("Cannot write a number that is not finite.");
    constexpr size_t kQuotedMax = 64;
    // entry_break sets the entry flag, so it is called last, when its piece will be used. If it
    // returns nothing the flag is unchanged and quoted_key writes the break.
    const std::string_view piece = after_key_ || has_entry_.empty() || quoted.size() > kQuotedMax
                                       ? std::string_view()
                                       : entry_break();
    if (piece.empty()) {
        quoted_key(quoted);
        real(d);
        return;
    }
    // The whole entry in one append: real_entry writes most of a segment's text.
    char buf[80 + kQuotedMax + kPlainTextMax];
    std::memcpy(buf, piece.data(), piece.size());
    std::memcpy(buf + piece.size(), quoted.data(), quoted.size());
    out_.append(buf, write_plain_text(d, buf + piece.size() + quoted.size()));
}

void JsonWriter::null() {
    before_value();
    out_ += "null";
}

void JsonWriter::boolean(bool b) {
    before_value();
    out_ += b ? "true" : "false";
}

void JsonWriter::integer(std::int64_t i) {
    before_value();
    // The longest 64-bit integer takes 20 characters, so to_chars cannot run out of room.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, i);
    out_.append(buf, r.ptr);
}

void JsonWriter::unsigned_integer(std::uint64_t u) {
    before_value();
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, u);
    out_.append(buf, r.ptr);
}

void JsonWriter::real(double d) {
    // Checked before before_value, so that a refusal leaves the text and the flags as they were.
    if (!std::isfinite(d)) throw Error("Cannot write a number that is not finite.");
    before_value();
    append_plain_text(d, out_);
}

void JsonWriter::string(std::string_view s) {
    before_value();
    append_json_string(s, out_);
}

void JsonWriter::raw_value(std::string_view text) {
    before_value();
    // The buffer goes first, to keep the text in order.
    if (sink_ && text.size() >= chunk_) {
        // Large blocks go to the sink as they are, without a copy into the buffer.
        if (!out_.empty()) sink_(out_);
        out_.clear();
        sink_(text);
        return;
    }
    out_ += text;
    maybe_flush();
}

void JsonWriter::big_integer(std::string_view digits) {
    before_value();
    out_ += digits;
}

void JsonWriter::value(const JsonValue& root) {
    // Containers through an explicit stack: a deeply nested value cannot exhaust the call stack.
    // The stack is the writer's own, kept between calls: a segment's fittings are a list of
    // records, and the writer takes thousands of them.
    std::vector<ValueFrame>& stack = value_stack_;
    // Also drops frames left behind when an earlier call ended in an exception, such as a real
    // that is not finite.
    stack.clear();
    auto scalar_or_open = [&](const JsonValue& v) {
        std::visit(
            [&](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, std::nullptr_t>) {
                    null();
                } else if constexpr (std::is_same_v<T, bool>) {
                    boolean(x);
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    integer(x);
                } else if constexpr (std::is_same_v<T, std::uint64_t>) {
                    unsigned_integer(x);
                } else if constexpr (std::is_same_v<T, double>) {
                    real(x);
                } else if constexpr (std::is_same_v<T, JsonValue::BigInteger>) {
                    big_integer(x.digits);
                } else if constexpr (std::is_same_v<T, std::string>) {
                    string(x);
                } else if constexpr (std::is_same_v<T, JsonValue::Array>) {
                    begin_array();
                    stack.push_back({&v, 0});
                } else {
                    begin_object();
                    stack.push_back({&v, 0});
                }
            },
            v.storage());
    };
    scalar_or_open(root);
    while (!stack.empty()) {
        ValueFrame& top = stack.back();
        if (top.v->is_array()) {
            const auto& a = top.v->array();
            if (top.next == a.size()) {
                stack.pop_back();
                end_array();
                continue;
            }
            // next moves on before the call, which may push a frame and leave top dangling.
            scalar_or_open(a[top.next++]);
        } else {
            const auto& o = top.v->object();
            if (top.next == o.size()) {
                stack.pop_back();
                end_object();
                continue;
            }
            const auto& m = o[top.next++];
            key(m.first);
            scalar_or_open(m.second);
        }
    }
    // Serves a scalar root above all: the closing of a container has its own flush.
    maybe_flush();
}

void JsonWriter::value(const Record& root) {
    struct Frame {
        const Record* v;
        Record::const_iterator next;
    };
    std::vector<Frame> stack;
    auto scalar_or_open = [&](const Record& v) {
        switch (v.type()) {
            case Record::value_t::object:
                begin_object();
                stack.push_back({&v, v.cbegin()});
                return;
            case Record::value_t::array:
                begin_array();
                stack.push_back({&v, v.cbegin()});
                return;
            case Record::value_t::number_float:
                real(v.get<double>());
                return;
            case Record::value_t::number_integer:
                integer(v.get<std::int64_t>());
                return;
            case Record::value_t::number_unsigned:
                unsigned_integer(v.get<std::uint64_t>());
                return;
            case Record::value_t::string:
                string(v.get_ref<const std::string&>());
                return;
            case Record::value_t::boolean:
                boolean(v.get<bool>());
                return;
            default:
                null();
                return;
        }
    };
    scalar_or_open(root);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.v->cend()) {
            // Read before the pop, after which top no longer refers to a frame.
            const bool is_object = top.v->is_object();
            stack.pop_back();
            is_object ? end_object() : end_array();
            continue;
        }
        const auto it = top.next++;
        if (top.v->is_object()) key(it.key());
        scalar_or_open(*it);
    }
    maybe_flush();
}

std::vector<std::string> entry_blocks(size_t depth, size_t n, size_t grain,
                                      const std::function<void(JsonWriter&, size_t)>& write) {
    if (n == 0) return {};
    // One block per grain entries, but at most four per unit of parallel width: 1000 entries with
    // a grain of 100 and a width of 8 make 10 blocks.
    const size_t blocks =
        std::max<size_t>(1, std::min(n / std::max<size_t>(grain, 1), parallel_width() * 4));
    std::vector<std::string> out(blocks);
    parallel_for(blocks, 1, [&](size_t first, size_t last) {
        for (size_t b = first; b < last; ++b) {
            // Neighbours share a bound, so nothing is lost or doubled: 10 entries in 3 blocks give
            // 0-3, 3-6 and 6-10. There are never more blocks than entries, so each has a first
            // entry and end - begin - 1 cannot wrap.
            const size_t begin = n * b / blocks, end = n * (b + 1) / blocks;
            JsonWriter block;
            // Blocks after the first start with a comma, so that the texts can be joined as they
            // are; the first expects to open the list.
            block.continue_inside(depth, b > 0);
            write(block, begin);
            // The rest of the block is much like its first entry: room for all of it at once,
            // rather than a text of a megabyte grown by doubling and copied each time.
            block.reserve_more(block.text().size() * (end - begin - 1));
            for (size_t k = begin + 1; k < end; ++k)
                write(block, k);
            out[b] = std::move(block.text());
        }
    });
    return out;
}

void JsonWriter::maybe_flush() {
    // Single scalars and keys do not come through here, so the buffer may grow past chunk_. The
    // sink has to use the text before it returns, as the buffer is cleared next.
    if (sink_ && out_.size() >= chunk_) {
        sink_(out_);
        out_.clear();
    }
}

void JsonWriter::finish() {
    // Needed after the last value, since a tail shorter than chunk_ would otherwise stay in the
    // buffer. Without a sink the text remains in out_.
    if (sink_) {
        sink_(out_);
        out_.clear();
    }
}

}  // namespace vantrel
