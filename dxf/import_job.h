#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "dxf/import.h"
#include "project/compact_drawing.h"

// A whole DXF import from the file's path to the new drawing state, made to run away from the
// event loop: it takes its inputs by value and touches nothing else, so the project stays as
// it was until its result is taken, and a cancelled import leaves no trace.
namespace vantrel::dxf {

struct DxfImportOutcome {
    enum class Kind { Imported, Empty, Unreadable, Failed, Cancelled };
    Kind kind = Kind::Cancelled;
    std::string message;   // Unreadable: the reader's failure; Failed: why nothing was made
    CompactDrawing state;  // Imported: {"items": [...]}
    std::size_t count = 0;
};

// Reads `path` and makes the drawing state. `cancel` is looked at between steps and every few
// thousand entities or items; once it is set the outcome is Cancelled.
DxfImportOutcome run_dxf_import(const std::string& path, DxfImportOptions options,
                                const std::atomic<bool>& cancel);

}  // namespace vantrel::dxf
