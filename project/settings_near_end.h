#pragma once

#include <optional>
#include <string_view>

#include "project/json_value.h"

namespace vantrel {

// The value of the "fluid_settings" object member nearest the end of a project text, read from
// the text's last few kilobytes alone. The program writes that member last (but for two short
// ones), so this finds a project's fluid before the file is read; it is only a guess (the key
// may stand in a text, or another member may repeat it), for work that is checked against the
// whole read afterwards. Null when the tail holds no such object.
std::optional<JsonValue> fluid_settings_near_end(std::string_view text);

}  // namespace vantrel
