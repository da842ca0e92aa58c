#include "core/unicode_text.h"

#include <cstdint>

namespace vantrel {

namespace {

constexpr char32_t kInvalid = 0xFFFFFFFF;

// One code point of valid UTF-8 at text[pos], pos moved past it; kInvalid where Qt's decoder
// would put a replacement character (bad or missing continuation bytes, overlong forms,
// surrogates, beyond U+10FFFF).
char32_t next_code(std::string_view text, size_t& pos) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    size_t extra = 0;
    char32_t code = 0;
    char32_t least = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        extra = 1, code = b0 & 0x1F, least = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        extra = 2, code = b0 & 0x0F, least = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        extra = 3, code = b0 & 0x07, least = 0x10000;
    } else {
        return kInvalid;
    }
    if (text.size() - pos <= extra) return kInvalid;
    for (size_t k = 1; k <= extra; ++k) {
        const unsigned char b = byte(pos + k);
        if ((b & 0xC0) != 0x80) return kInvalid;
        code = (code << 6) | (b & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return kInvalid;
    pos += extra + 1;
    return code;
}

// Texts whose QString form holds exactly their code points: valid UTF-8 without the byte-order
// mark that QString::fromUtf8 drops.
bool plain(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") return false;
    for (size_t pos = 0; pos < text.size();)
        if (next_code(text, pos) == kInvalid) return false;
    return true;
}

bool ascii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// QChar::isSpace. A code point beyond the BMP is two UTF-16 units, neither of them a blank.
bool is_space(char32_t c) {
    return c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The zero of each run of ten decimal digits (Unicode category Nd) in the BMP beyond ASCII.
constexpr char32_t kDigitZeros[] = {
    0x0660, 0x06F0, 0x07C0, 0x0966, 0x09E6, 0x0A66, 0x0AE6, 0x0B66, 0x0BE6, 0x0C66, 0x0CE6, 0x0D66,
    0x0DE6, 0x0E50, 0x0ED0, 0x0F20, 0x1040, 0x1090, 0x17E0, 0x1810, 0x1946, 0x19D0, 0x1A80, 0x1A90,
    0x1B50, 0x1BB0, 0x1C40, 0x1C50, 0xA620, 0xA8D0, 0xA900, 0xA9D0, 0xA9F0, 0xAA50, 0xABF0, 0xFF10,
};

// The code point's digit value, or -1.
int digit_value(char32_t c) {
    for (const char32_t zero : kDigitZeros)
        if (c >= zero && c < zero + 10) return static_cast<int>(c - zero);
    return -1;
}

// The bytes of a plain text without its blanks at both ends.
std::string_view trim_view(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        size_t next = begin;
        if (!is_space(next_code(text, next))) break;
        begin = next;
    }
    size_t end = text.size();
    while (end > begin) {
        size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        size_t pos = start;
        if (!is_space(next_code(text, pos))) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string trimmed(std::string_view text) {
    if (!plain(text)) return text_fallback().trimmed(text);
    return std::string(trim_view(text));
}

std::string simplified(std::string_view text) {
    if (!plain(text)) return text_fallback().simplified(text);
    const std::string_view inner = trim_view(text);
    std::string out;
    out.reserve(inner.size());
    bool blank = false;
    for (size_t pos = 0; pos < inner.size();) {
        const size_t start = pos;
        if (is_space(next_code(inner, pos))) {
            blank = true;
            continue;
        }
        if (blank) out.push_back(' ');
        blank = false;
        out.append(inner.substr(start, pos - start));
    }
    return out;
}

std::string lower_case(std::string_view text) {
    if (!ascii(text)) return text_fallback().lower_case(text);
    std::string out(text);
    for (char& c : out)
        c = ascii_lower(c);
    return out;
}

bool same_caseless(std::string_view a, std::string_view b) {
    if (!ascii(a) || !ascii(b)) return text_fallback().same_caseless(a, b);
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (ascii_lower(a[k]) != ascii_lower(b[k])) return false;
    return true;
}

std::string number_chars(std::string_view text) {
    if (!plain(text)) return text_fallback().number_chars(text);
    const std::string_view inner = trim_view(text);
    std::string out;
    out.reserve(inner.size());
    for (size_t pos = 0; pos < inner.size();) {
        const char32_t c = next_code(inner, pos);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c >= 0x10000) {
            out += "??";
        } else {
            const int digit = digit_value(c);
            out.push_back(digit < 0 ? '?' : static_cast<char>('0' + digit));
        }
    }
    return out;
}

}  // namespace vantrel
