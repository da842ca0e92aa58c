#pragma once

#include <string>
#include <utility>
#include <vector>

#include "dxf/import.h"
#include "hydraulics/fittings.h"
#include "project/project_file.h"

// The project file of an import, written straight from the pieces. A record per line item costs
// about a microsecond and 700 bytes, and writing it back out several more; a large file gives
// millions of pieces, and their text is hundreds of MB, so it goes out in chunks.
namespace vantrel::dxf {

// Byte for byte write_project_text(build_project_record(model, tables)) with the model's
// drawing state replaced by dxf_drawing_state(pieces, canvas_size). Fails like
// dxf_drawing_state when there is no piece.
std::string dxf_project_text(const std::vector<DxfPiece>& pieces, std::pair<int, int> canvas_size,
                             ProjectModel model, const FittingTables& tables);

// The same text saved like save_file_atomic (a temporary file beside the target, renamed over
// it), without holding it all in memory.
void save_dxf_project(const std::string& path, const std::vector<DxfPiece>& pieces,
                      std::pair<int, int> canvas_size, ProjectModel model,
                      const FittingTables& tables);

// plain_text(value) appended to out, without its temporary strings.
void append_plain_text(double value, std::string& out);

}  // namespace vantrel::dxf
