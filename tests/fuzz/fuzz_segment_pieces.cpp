// libFuzzer target: the project reader that cuts the segments list into pieces parsed on
// several threads, against the streaming reader of the whole text, on arbitrary bytes. When the
// pieces reader gives a project, the whole text must read to the same project (as a save writes
// it); when it refuses, with the same message. Anything else (a crash, a sanitizer report,
// another exception, a difference) is a finding.
//
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVANTREL_FUZZ=ON \
//       -DVANTREL_BUILD_TESTS=OFF -DVANTREL_BUILD_BENCH=OFF
//   cmake --build build-fuzz --target fuzz_segment_pieces
//   build-fuzz/tests/fuzz/fuzz_segment_pieces -dict=tests/fuzz/project.dict CORPUS tests/data
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "hydraulics/fittings.h"
#include "project/project_model.h"
#include "project/project_reader.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantrel;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const FittingTables tables = FittingTables::builtin();
    const ReadOptions options;
    std::optional<std::string> whole;
    std::string refusal;
    try {
        whole = project_text(read_project_streaming(text, options), tables);
    } catch (const Error& e) {
        refusal = e.what();
    }
    try {
        const std::optional<Project> pieces = read_project_in_pieces(text, options);
        if (!pieces) return 0;  // left to the whole read
        check(whole.has_value() && project_text(*pieces, tables) == *whole);
    } catch (const Error& e) {
        check(!whole && refusal == e.what());
    }
    return 0;
}
