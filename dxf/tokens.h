#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The group-code/value pairs of an ASCII DXF file, checked as they are read: strict integer
// group codes, numbers parsed locale-free by the type the group code gives them, a cap on line
// length. Every failure is a vantrel::Error naming the line.
namespace vantrel::dxf {

// Longest line the reader accepts, in bytes without the line end.
inline constexpr std::size_t kDxfMaxLineLength = 65536;

enum class ValueKind { Text, Real, Integer };

// The value type DXF gives a group code.
ValueKind value_kind(int code);

struct Group {
    int code = 0;
    std::string_view text;     // the value line without its line end
    double real = 0.0;         // for ValueKind::Real
    std::int64_t integer = 0;  // for ValueKind::Integer
    std::size_t line = 0;      // line of the group code; the value is on the next one
    std::size_t offset = 0;    // byte offset of the group code's line
};

class Tokenizer {
  public:
    explicit Tokenizer(std::string_view data);
    // Reads on from byte `offset`, a line start after `lines` lines.
    Tokenizer(std::string_view data, std::size_t offset, std::size_t lines);
    // The next pair; false when the data ends before a group code.
    bool next(Group& g);
    std::size_t lines_read() const { return line_; }
    std::string_view data() const { return data_; }

  private:
    std::string_view read_line();

    std::string_view data_;
    std::size_t pos_ = 0;
    std::size_t line_ = 0;
};

[[noreturn]] void fail(std::size_t line, const std::string& what);

// A short printable excerpt of a value for messages: 'abc', control and non-ASCII bytes as '?'.
std::string quoted(std::string_view text);

// Blanks (space, tab) trimmed at both ends.
std::string_view trim(std::string_view text);

}  // namespace vantrel::dxf
