// libFuzzer target: the project file reader on arbitrary bytes, both forms of the model it
// fills, the drawing item readers and the load's report, then the write-back, which must read
// again to the same text. Any input may be refused with a vantrel::Error; anything else (a
// crash, a sanitizer report, another exception, a write-back that does not read or differs, a
// hang, runaway memory) is a finding.
//
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVANTREL_FUZZ=ON \
//       -DVANTREL_BUILD_TESTS=OFF -DVANTREL_BUILD_BENCH=OFF
//   cmake --build build-fuzz --target fuzz_project
//   build-fuzz/tests/fuzz/fuzz_project -dict=tests/fuzz/project.dict CORPUS tests/data
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/error.h"
#include "project/drawing_items.h"
#include "project/load_report.h"
#include "project/project_file.h"
#include "project/project_model.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantrel;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const LoadedProject loaded = read_project_text(text);
        for (ItemReader reader : {ItemReader::editor, ItemReader::preview, ItemReader::image})
            read_drawing_state(loaded.drawing_state, reader);
        const FittingTables tables = FittingTables::builtin();
        load_report_lines(loaded.segments, drawing_item_problems(loaded.drawing_state),
                          loaded.node_elevations, tables);
    } catch (const Error&) {
    }
    std::string written;
    try {
        const Project project = read_project(text);
        written = project_text(project, FittingTables::builtin());
    } catch (const Error&) {
        return 0;
    }
    // What was written reads back and writes again byte for byte.
    try {
        check(project_text(read_project(written), FittingTables::builtin()) == written);
    } catch (const Error&) {
        std::abort();
    }
    return 0;
}
