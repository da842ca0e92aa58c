#pragma once

#include <cstddef>
#include <filesystem>

#include "project/project_state.h"

namespace vantrel {

// How a big project file is read in pieces; the defaults are the window's.
struct ChunkedReading {
    std::size_t min_file_bytes = std::size_t{16} << 20;  // smaller files are read whole
    std::size_t chunk_bytes = std::size_t{8} << 20;      // of the drawing's item list, about
    std::size_t max_chunks = 0;                          // 0: a few per thread
    std::size_t block_bytes = std::size_t{1} << 20;      // read at a time by each reader
    // When given: the pieces the item list was read in, 0 when the whole text decided.
    std::size_t* pieces = nullptr;
};

// A project file as the window loads it, with the result and the refusals of
// read_project_state on its whole text. A big file is never held whole: the drawing's item list
// is split at item boundaries, its pieces parsed on several threads straight into the compact
// form and joined in order, the rest of the file read as a small text of its own. Whatever
// this road does not take for certain (a refusal, a shape of file it does not expect) is
// decided by the streaming reader over the file's blocks, as it decides on the whole text, so
// that messages and places stay those of read_project_state.
ProjectState read_project_state_file(const std::filesystem::path& path, const FluidTexts& frame,
                                     FittingTables& tables, const ChunkedReading& how = {});

}  // namespace vantrel
