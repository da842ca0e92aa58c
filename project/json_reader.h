#pragma once

#include <string_view>

#include "project/json_value.h"

namespace vantrel {

// Containers may nest this deep; a deeper file is refused rather than read.
constexpr int kMaxJsonDepth = 256;

// Parses a whole JSON text (UTF-8 checked, nothing after the value) without recursion: members
// keep their order, a repeated key keeps its first place and its last value, integers beyond
// 64 bits keep their text. Fails with "Not a valid project file: ..." and the place.
JsonValue parse_json(std::string_view text);

// The number text of a JSON number token as a value (integer, big integer or real).
JsonValue number_value(std::string_view token);

}  // namespace vantrel
