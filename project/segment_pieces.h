#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace vantrel {

// Where a project text's top-level "segments" list may be cut into pieces that parse on their
// own: found by looking at the text, never proved by it. The reader that uses them proves them
// by parsing (project_reader.cpp) and reads the text whole when they do not hold.
//
// The byte after the '[' of the first top-level "segments" member's list, following strings and
// nesting from the start of the text; nullopt when the text does not open so.
std::optional<std::size_t> segments_list_begin(std::string_view text);

// Up to `count` places after `list_begin`, spread over the rest of the text, where a record of
// the list seems to start: a '{' with the first record's indentation after a line that ends in
// a comma, as the program writes the list (a line break never stands inside a JSON string).
// The first place is list_begin itself; only that one for a list not written a record a line.
std::vector<std::size_t> record_starts(std::string_view text, std::size_t list_begin,
                                       std::size_t count);

// The ']' that closes the list, scanning from a place between two of its records; nullopt when
// the text ends first.
std::optional<std::size_t> list_end(std::string_view text, std::size_t from);

// Where the record opening at `open` ends when it is written as the program writes it: after
// the first '}' that starts a line with the record's own indentation (a line break never stands
// inside a JSON string); nullopt when none does. Only its parse proves it: a nested record
// closing at that indentation leaves it unclosed, a record closing elsewhere on its line gives
// it trailing text.
std::optional<std::size_t> written_record_end(std::string_view text, std::size_t open);

// The first place from `at` on, before `end`, that is not JSON white space; `end` when none.
std::size_t after_spaces(std::string_view text, std::size_t at, std::size_t end);

// The place after the bracket that closes the record or list opening at `open`, following
// strings and nesting (brackets of either kind count alike: what lies between is proved by
// parsing it); nullopt when the text ends first.
std::optional<std::size_t> value_end(std::string_view text, std::size_t open);

}  // namespace vantrel
