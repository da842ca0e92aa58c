// libFuzzer target: the window's reading of a big project file in pieces against the reading of
// its whole text, on arbitrary bytes. The input goes to a file that is read in pieces of a few
// bytes (so that every input has many cuts), and both readings must give the same state (as a
// save writes it) or the same refusal, message and place included. Anything else (a crash, a
// sanitizer report, another exception, a difference) is a finding.
//
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVANTREL_FUZZ=ON \
//       -DVANTREL_BUILD_TESTS=OFF -DVANTREL_BUILD_BENCH=OFF
//   cmake --build build-fuzz --target fuzz_project_file
//   TMPDIR=/dev/shm build-fuzz/tests/fuzz/fuzz_project_file -dict=tests/fuzz/project.dict \
//       CORPUS tests/data
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/file_io.h"
#include "hydraulics/fittings.h"
#include "project/project_file_reader.h"
#include "project/project_state.h"

namespace {

using namespace vantrel;

std::string outcome(const std::function<ProjectState(FittingTables&)>& read) {
    FittingTables tables = FittingTables::builtin();
    try {
        const ProjectState state = read(tables);
        return project_file_text(state, tables);
    } catch (const Error& e) {
        return std::string("refused: ") + e.what();
    }
}

const std::filesystem::path& scratch_file() {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("fuzz-project-file-" + std::to_string(::getpid()) + ".nwk");
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path& path = scratch_file();
    save_file_atomic(path, text);
    const std::string whole = outcome(
        [&](FittingTables& tables) { return read_project_state(text, FluidTexts{}, tables); });
    // The cut and block sizes come from the input's length, so that they vary from run to run.
    ChunkedReading how;
    how.min_file_bytes = 0;
    how.chunk_bytes = 8 + size % 57;
    how.max_chunks = 100000;
    how.block_bytes = 64 + size % 449;
    const std::string pieces = outcome([&](FittingTables& tables) {
        return read_project_state_file(path, FluidTexts{}, tables, how);
    });
    if (pieces != whole) std::abort();
    return 0;
}
