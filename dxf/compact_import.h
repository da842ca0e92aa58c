#pragma once

#include <atomic>
#include <utility>
#include <vector>

#include "dxf/import.h"
#include "project/compact_drawing.h"

namespace vantrel::dxf {

// dxf_drawing_state's drawing in its compact form, made straight from the pieces: every line
// shares one shape, so a piece costs its four numbers. Fails like dxf_drawing_state.
CompactDrawing dxf_compact_drawing(const std::vector<DxfPiece>& pieces,
                                   std::pair<int, int> canvas_size,
                                   const std::atomic<bool>* cancel = nullptr);

}  // namespace vantrel::dxf
