#pragma once

#include <optional>
#include <string_view>

#include "project/project_model.h"

namespace vantrel {

// Reads the project from simdjson's index of the whole text: the same Project as the streaming
// reader, with the same refusals of what reads as JSON. Nothing (and no call to a sink) when
// simdjson refuses the text or the text is too large to index, so that the streaming reader
// decides with its own messages.
std::optional<Project> read_project_indexed(std::string_view text, const ReadOptions& options);

// The same with the segments list cut into pieces (segment_pieces.h) that simdjson parses on
// several threads, for texts of megabytes; nothing when the cuts cannot be proved right (a list
// not written a record a line, say) or the text does not read, which the whole read then
// decides with its own messages. Entries reach a drawing sink only on success.
std::optional<Project> read_project_in_pieces(std::string_view text, const ReadOptions& options);

}  // namespace vantrel
