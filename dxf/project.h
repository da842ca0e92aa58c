#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "dxf/import.h"
#include "hydraulics/fittings.h"
#include "project/project_file.h"

// The project file of an import, written straight from the pieces through the streaming
// writer: a large file gives millions of pieces, and holding each as a record would cost
// gigabytes, so the items go out in chunks as they are written.
namespace vantrel::dxf {

// Byte for byte write_project_text(build_project_record(model, tables)) with the model's
// drawing state replaced by dxf_drawing_state(pieces, canvas_size). Fails like
// dxf_drawing_state when there is no piece.
std::string dxf_project_text(const std::vector<DxfPiece>& pieces, std::pair<int, int> canvas_size,
                             const ProjectModel& model, const FittingTables& tables);

// The same text saved like save_file_atomic (a temporary file beside the target, renamed over
// it), without holding it all in memory.
void save_dxf_project(const std::string& path, const std::vector<DxfPiece>& pieces,
                      std::pair<int, int> canvas_size, const ProjectModel& model,
                      const FittingTables& tables);

// collect_from_layout(doc, options), then save_dxf_project, with the same bytes and messages,
// but without holding the pieces: they are made again part by part as the text is written.
// Returns the number of pieces.
std::size_t save_dxf_import(const std::string& path, const DxfDocument& doc,
                            const DxfImportOptions& options, const ProjectModel& model,
                            const FittingTables& tables);

}  // namespace vantrel::dxf
