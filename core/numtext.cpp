/*
 * Turns text into doubles and integers, and doubles back into text. The readers take the text
 * through number_chars, collect plain digits with digit_part and hand a rebuilt string to
 * std::from_chars, so the accepted grammar is decided here and the conversion there. In the other
 * direction plain_text gives the shortest digits that read back as the same double, decimal_text
 * rewrites its exponent forms, and append_fixed rounds to a set number of decimals in integer
 * arithmetic. The entry checks at the end only count digits and convert nothing.
 */
#include "core/numtext.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "core/error.h"
#include "core/unicode_text.h"

namespace vantrel {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Consumes digits with single underscores between them; copies the digits into `digits`.
bool digit_part(std::string_view s, size_t& pos, std::string& digits) {
    // On false neither `pos` nor `digits` has changed. An underscore without a digit after it ends
    // the run and stays unread: "1_000" gives "1000", while "1__0" stops at the first underscore
    // and the callers then refuse the leftover.
    if (pos >= s.size() || !is_digit(s[pos])) return false;
    digits.push_back(s[pos++]);
    while (pos < s.size()) {
        if (is_digit(s[pos])) {
            digits.push_back(s[pos++]);
        } else if (s[pos] == '_' && pos + 1 < s.size() && is_digit(s[pos + 1])) {
            ++pos;
        } else {
            break;
        }
    }
    return true;
}

[[noreturn]] void refuse_real(std::string_view text) {
    throw Error("could not convert string to float: '" + std::string(text) + "'");
}

}  // namespace

double read_real(std::string_view text) {
    const std::string s = number_chars(text);
    size_t pos = 0;
    bool negative = false;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) negative = s[pos++] == '-';
    std::string int_digits, frac_digits, exp_digits;
    const bool has_int = digit_part(s, pos, int_digits);
    bool has_frac = false;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        has_frac = digit_part(s, pos, frac_digits);
    }
    // One side of the point is enough: "5." and ".5" pass, "." and "e5" do not.
    if (!has_int && !has_frac) refuse_real(text);
    bool exp_negative = false;
    if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
        ++pos;
        if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) exp_negative = s[pos++] == '-';
        if (!digit_part(s, pos, exp_digits)) refuse_real(text);
    }
    if (pos != s.size()) refuse_real(text);

    // Underscores, the signs and a bare point are gone by now, as from_chars takes neither an
    // underscore nor a leading plus: "+1_0.e+3" becomes "10.0e3".
    std::string canonical =
        (int_digits.empty() ? "0" : int_digits) + "." + (frac_digits.empty() ? "0" : frac_digits);
    if (!exp_digits.empty()) canonical += (exp_negative ? "e-" : "e") + exp_digits;
    double value = 0.0;
    const auto [end, ec] =
        std::from_chars(canonical.data(), canonical.data() + canonical.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Too large reads as infinity, too small as zero, as every reader of these files did.
        const size_t first = canonical.find_first_of("123456789");
        // from_chars leaves `value` untouched when out of range, so the text must tell which end
        // was passed. The magnitude is the power of ten just above the number: "1e400" gives 1 +
        // 400, hence infinity, and "0.001e-400" gives -2 - 400, hence zero.
        long long magnitude = first == std::string::npos ? 0
                              : first < int_digits.size()
                                  ? static_cast<long long>(int_digits.size() - first)
                                  : -static_cast<long long>(first - int_digits.size() - 1);
        if (!exp_digits.empty()) {
            long long e = 0;
            // Twelve digits keep `e` below 10^12, so a very long exponent cannot overflow it.
            for (char c : exp_digits.substr(0, 12))
                e = e * 10 + (c - '0');
            magnitude += exp_negative ? -e : e;
        }
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc() || end != canonical.data() + canonical.size()) {
        refuse_real(text);
    }
    // The sign is applied last, so "-0" yields negative zero and "-1e400" negative infinity.
    return negative ? -value : value;
}

std::int64_t read_int(std::string_view text) {
    const std::string s = number_chars(text);
    size_t pos = 0;
    bool negative = false;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) negative = s[pos++] == '-';
    std::string digits;
    if (!digit_part(s, pos, digits) || pos != s.size())
        throw Error("invalid literal for int() with base 10: '" + std::string(text) + "'");
    // The minus goes in before the conversion because the lowest value, -9223372036854775808, has
    // no positive counterpart in 64 bits. A plus stays out, since from_chars refuses it.
    if (negative) digits.insert(digits.begin(), '-');
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size())
        throw Error("integer out of range: '" + std::string(text) + "'");
    return value;
}

// `message` covers only values too large for a double, such as "1e999"; malformed text still fails
// with read_real's own message.
double read_finite(std::string_view text, const std::string& message) {
    const double value = read_real(text);
    if (!std::isfinite(value)) throw Error(message);
    return value;
}

std::string decimal_text(double value) {
    std::string text = plain_text(value);
    // Only exponent forms need rewriting: 1e+22 becomes "10000000000000000000000.0" and 1e-05
    // becomes "0.00001".
    if (!std::isfinite(value) || text.find('e') == std::string::npos) return text;
    char buf[400];  // the longest fixed form of a double is 309 digits before the point
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    text.assign(buf, res.ptr);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

void append_fixed(std::string& text, double value, int decimals) {
    static constexpr std::uint64_t kScale[] = {1, 10, 100, 1000};
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
    // From 2^52 up a double is whole and its product with the scale may not fit 64 bits.
    if (decimals < 0 || decimals > 3 || biased >= 1023 + 52) {
        fmt::format_to(std::back_inserter(text), "{:.{}f}", value, decimals);
        return;
    }
    // value = m / 2^shift exactly, and m * scale < 2^53 * 2^10.
    std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
    // A subnormal has no implicit leading bit and a fixed scale of 2^-1074. For other values
    // reaching this point the shift is 1 to 1074, so `shift - 1` below is never negative.
    int shift = 1074;
    if (biased != 0) {
        m |= std::uint64_t{1} << 52;
        shift = 1075 - biased;
    }
    const std::uint64_t scale = kScale[decimals];
    const std::uint64_t n = m * scale;
    std::uint64_t q = 0;  // from 2^64 on, n < 2^63 is below half a unit: it rounds to 0
    if (shift < 64) {
        q = n >> shift;
        const std::uint64_t rest = n & ((std::uint64_t{1} << shift) - 1);
        const std::uint64_t half = std::uint64_t{1} << (shift - 1);
        // Exact ties go to the even digit. With two decimals 0.125 is 12.5 units and gives "0.12",
        // while 0.375 is 37.5 units and gives "0.38".
        if (rest > half || (rest == half && (q & 1))) ++q;
    }
    char digits[24];
    char* end = digits + sizeof digits;
    char* at = end;
    // Digits are written from the right, and this loop runs `decimals` times even once q is 0,
    // which keeps the zeros after the point: q = 5 with two decimals gives "0.05".
    for (int d = 0; d < decimals; ++d, q /= 10)
        *--at = static_cast<char>('0' + q % 10);
    if (decimals) *--at = '.';
    do {
        *--at = static_cast<char>('0' + q % 10);
        q /= 10;
    } while (q);
    // Testing the sign bit keeps the minus on negative zero and on values rounded away: -0.001
    // with two decimals gives "-0.00".
    if (bits >> 63) *--at = '-';
    text.append(at, end);
}

std::string plain_text(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string sci(buf, res.ptr);  // e.g. "-1.2345e-05"
    const size_t e_at = sci.find('e');
    std::string mantissa = sci.substr(0, e_at);
    const int exp10 = std::stoi(sci.substr(e_at + 1));
    std::string sign;
    if (!mantissa.empty() && mantissa[0] == '-') {
        sign = "-";
        mantissa.erase(0, 1);
    }
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits.push_back(c);
    const int point = exp10 + 1;  // value = 0.<digits> x 10^point
    // Plain notation covers 0.0001 up to just below 10^16; 0.00001 has point -4 and becomes
    // "1e-05". Within the range, digits "12" give "0.0012" for point -2, "1.2" for point 1 and
    // "1200.0" for point 4. Zero has the digit "0" and point 1, hence "0.0".
    if (point > -4 && point <= 16) {
        std::string out;
        if (point <= 0) {
            out = "0." + std::string(static_cast<size_t>(-point), '0') + digits;
        } else if (static_cast<size_t>(point) >= digits.size()) {
            out = digits + std::string(static_cast<size_t>(point) - digits.size(), '0') + ".0";
        } else {
            out = digits.substr(0, static_cast<size_t>(point)) + "." +
                  digits.substr(static_cast<size_t>(point));
        }
        return sign + out;
    }
    std::string out = digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    const int shown = point - 1;
    std::string e = std::to_string(shown < 0 ? -shown : shown);
    // The exponent has at least two digits, as in "1e-05".
    if (e.size() < 2) e.insert(e.begin(), '0');
    return sign + out + (shown < 0 ? "e-" : "e+") + e;
}

namespace {

size_t skip_digits(std::string_view text, size_t pos) {
    while (pos < text.size() && is_digit(text[pos]))
        ++pos;
    return pos;
}

// The digits before and after the point of a whole text made of an optional `sign`, digits, and
// at most one point followed by digits; nullopt for any other text.
std::optional<std::pair<size_t, size_t>> entry_digits(std::string_view text, char sign) {
    const size_t start = !text.empty() && text[0] == sign ? 1 : 0;
    const size_t point = skip_digits(text, start);
    size_t end = point, fraction = 0;
    if (end < text.size() && text[end] == '.') {
        end = skip_digits(text, point + 1);
        fraction = end - point - 1;
    }
    // Anything left over, such as a second point or a letter, refuses the text. Empty text, a lone
    // sign and a lone point all pass with counts of 0 and 0, so callers that need a digit must
    // check the counts.
    if (end != text.size()) return std::nullopt;
    return std::pair{point - start, fraction};
}

}  // namespace

bool matches_num_re(std::string_view text) {
    return entry_digits(text, '-').has_value();
}

bool matches_num_pos(std::string_view text) {
    // The lone point is let in by name because the digit test below would refuse it, as it does
    // "+." and empty text.
    if (text == ".") return true;
    const auto digits = entry_digits(text, '+');
    return digits && (digits->first > 0 || digits->second > 0);
}

}  // namespace vantrel
