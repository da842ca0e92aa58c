/*
 * Splits DXF text into group-code/value pairs without copying it. `Tokenizer::next` reads two
 * lines per pair, checks the code, and lets `value_kind` decide whether the value must parse as a
 * real, as an integer or not at all. Position and line count advance together in `read_line`, so
 * that errors can name their line. The views handed out point into the caller's data, which must
 * outlive them.
 */
#include "dxf/tokens.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VANTREL_DXF_SSE2 1
#endif

#include "core/error.h"

namespace vantrel::dxf {

// Codes in neither list are text, including negative ones and gaps such as 100 or 330, so their
// values are never refused as numbers.
ValueKind value_kind(int code) {
    if ((code >= 10 && code <= 59) || (code >= 110 && code <= 149) ||
        (code >= 210 && code <= 239) || (code >= 460 && code <= 469) ||
        (code >= 1010 && code <= 1059))
        return ValueKind::Real;
    if ((code >= 60 && code <= 99) || (code >= 160 && code <= 179) ||
        (code >= 270 && code <= 299) || (code >= 370 && code <= 389) ||
        (code >= 400 && code <= 409) || (code >= 420 && code <= 429) ||
        (code >= 440 && code <= 459) || (code >= 1060 && code <= 1071))
        return ValueKind::Integer;
    return ValueKind::Text;
}

void fail(std::size_t line, const std::string& what) {
    throw Error("line " + std::to_string(line) + ": " + what);
}

std::string quoted(std::string_view text) {
    const bool cut = text.size() > 40;
    std::string out = "'";
    for (char c : text.substr(0, 40))
        out += (c >= 0x20 && c < 0x7f) ? c : '?';
    return out + (cut ? "...'" : "'");
}

std::string_view trim(std::string_view text) {
    size_t first = 0, last = text.size();
    while (first < last && (text[first] == ' ' || text[first] == '\t'))
        ++first;
    while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t'))
        --last;
    return text.substr(first, last - first);
}

namespace {

// from_chars takes no leading '+'; DXF writers sometimes put one.
std::string_view without_plus(std::string_view t) {
    // A second sign keeps the plus in place, so "+-5" is refused rather than read as -5.
    if (t.size() > 1 && t[0] == '+' && t[1] != '-' && t[1] != '+') t.remove_prefix(1);
    return t;
}

bool parse_real(std::string_view text, double& out) {
    const std::string_view t = without_plus(trim(text));
    if (t.empty()) return false;
    const char* end = t.data() + t.size();
    const auto res = std::from_chars(t.data(), end, out, std::chars_format::general);
    // The whole trimmed text must be used up: "1.5mm" stops at the "m" and is refused.
    if (res.ptr != end) return false;
    if (res.ec == std::errc::result_out_of_range) {
        // Underflow reads as zero; overflow is refused like any value that is no finite number.
        const size_t e = t.find_first_of("eE");
        // A negative exponent marks underflow: "1e-400" becomes 0, while "1e400" is refused.
        if (e == std::string_view::npos || e + 1 >= t.size() || t[e + 1] != '-') return false;
        out = 0.0;
        return true;
    }
    // `from_chars` also accepts "inf" and "nan"; the finite check turns them away.
    return res.ec == std::errc() && std::isfinite(out);
}

bool parse_integer(std::string_view text, std::int64_t& out) {
    const std::string_view t = without_plus(trim(text));
    if (t.empty()) return false;
    const char* end = t.data() + t.size();
    const auto res = std::from_chars(t.data(), end, out);
    return res.ec == std::errc() && res.ptr == end;
}

}  // namespace

Tokenizer::Tokenizer(std::string_view data) : data_(data) {}

// The offset is capped at the data's end, where `next` simply returns false. `lines` seeds the
// count so that messages still give line numbers of the whole file.
Tokenizer::Tokenizer(std::string_view data, std::size_t offset, std::size_t lines)
    : data_(data), pos_(std::min(offset, data.size())), line_(lines) {}

std::string_view Tokenizer::read_line() {
    // Counted before the length check, so the failure names the line being read.
    ++line_;
    // Lines are a few bytes long: memchr's set-up costs more than it saves, and a plain scan
    // took a fifth of the reading time; sixteen bytes are compared at once where the window
    // holds them. The scan stops at the cap, so a huge line costs nothing extra.
    const char* begin = data_.data() + pos_;
    // The two extra bytes leave room for CR and LF after a line of the full length. A longer line
    // fills the window and still exceeds the cap after losing one CR.
    const size_t window = std::min(data_.size() - pos_, kDxfMaxLineLength + 2);
    size_t len = 0;
#ifdef VANTREL_DXF_SSE2
    const __m128i line_end = _mm_set1_epi8('\n');
    for (; len + 16 <= window; len += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + len));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, line_end)));
        if (mask != 0) {
            // The lowest set bit is the first newline among the sixteen bytes; the plain loop
            // below then stops at once. Without a match it scans the last bytes, fewer than
            // sixteen.
            len += static_cast<size_t>(std::countr_zero(mask));
            break;
        }
    }
#endif
    while (len < window && begin[len] != '\n')
        ++len;
    // No newline in the window means the data has ended, since an over-long line fails below.
    const bool newline = len < window;
    std::string_view line(begin, len);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kDxfMaxLineLength)
        fail(line_, "the line is longer than " + std::to_string(kDxfMaxLineLength) + " bytes");
    pos_ += len + (newline ? 1 : 0);
    return line;
}

namespace {

// Group codes are small numbers padded with blanks; the general parse is for everything else.
bool parse_code(std::string_view text, std::int64_t& out) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    std::int64_t v = 0;
    size_t digits = 0;
    // Stopping at five digits keeps `v` from overflowing. Up to four digits with nothing after
    // them are taken here; signs, tabs, trailing blanks and longer numbers go to `parse_integer`.
    for (; i < text.size() && digits < 5 && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
        v = v * 10 + (text[i] - '0');
    if (digits > 0 && digits < 5 && i == text.size()) {
        out = v;
        return true;
    }
    return parse_integer(text, out);
}

}  // namespace

bool Tokenizer::next(Group& g) {
    // Only the true end of the data ends the sequence. A blank line where a code should be is an
    // error, even as the last line.
    if (pos_ >= data_.size()) return false;
    g.offset = pos_;
    const std::string_view code_text = read_line();
    g.line = line_;
    std::int64_t code = 0;
    if (!parse_code(code_text, code))
        fail(line_, "the group code " + quoted(code_text) + " is not a whole number");
    // Checked before the cast to int, which could otherwise change a huge value.
    if (code < -5 || code > 1071)
        fail(line_, "the group code " + std::to_string(code) + " is out of range");
    g.code = static_cast<int>(code);
    if (pos_ >= data_.size()) fail(line_ + 1, "the file ends where a group value should be");
    g.text = read_line();
    // Only the field of the code's own kind is written. When a caller reuses `g`, the other number
    // still holds an earlier pair's value.
    switch (value_kind(g.code)) {
        case ValueKind::Real:
            // `line_` now names the value's line, one past `g.line`.
            if (!parse_real(g.text, g.real))
                fail(line_, quoted(g.text) + " is not a number (group code " +
                                std::to_string(g.code) + ")");
            break;
        case ValueKind::Integer:
            if (!parse_integer(g.text, g.integer))
                fail(line_, quoted(g.text) + " is not a whole number (group code " +
                                std::to_string(g.code) + ")");
            break;
        case ValueKind::Text:
            break;
    }
    return true;
}

}  // namespace vantrel::dxf
