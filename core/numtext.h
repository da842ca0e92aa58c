#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/unicode_text.h"

namespace vantrel {

// Shortest text that reads back to the same double, with ".0" for whole values and the exponent
// form below 1e-4 and from 1e16 up: 0.045, 20.0, 101.325, 1e-05, 1e+16.
std::string plain_text(double value);

// The plain text in decimal notation, never with an exponent (0.00005, 100000000000000000.0),
// still the shortest that reads back: the text the numeric entries accept for a stored number.
std::string decimal_text(double value);

// The value with `decimals` digits after the point, as fmt's "{:.Nf}" writes it (the exact
// binary value rounded, ties to even, "-" on every negative value, -0.0 included), appended to
// `text`. Up to 3 decimals and below 2^52 without a general formatter: the tables format
// hundreds of thousands of such cells.
void append_fixed(std::string& text, double value, int decimals);

// Reads a decimal number the way engineers' files and entries have always been read: blanks
// around it allowed, optional sign, optional exponent, digits of any script, "_" between digits.
// Locale-free. Fails with "could not convert string to float: '<text>'".
double read_real(std::string_view text);

// read_real for a value that enters the model: a text too large for a double (400 digits)
// fails with `message` as a plain text would.
double read_finite(std::string_view text, const std::string& message);

// Reads a whole number in the same manner (no point, no exponent).
std::int64_t read_int(std::string_view text);

// The texts the numeric entries' patterns NUM_RE (signed) and NUM_POS (unsigned, see
// num_patterns.h) match as a whole, without a regular expression engine.
bool matches_num_re(std::string_view text);
bool matches_num_pos(std::string_view text);

}  // namespace vantrel
