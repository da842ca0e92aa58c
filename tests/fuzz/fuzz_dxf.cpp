// libFuzzer target: the DXF reader and the import on arbitrary bytes. Any input may be refused
// with a vantrel::Error; anything else (a crash, a sanitizer report, another exception, a hang,
// runaway memory) is a finding.
//
//   apt-get install clang libclang-rt-14-dev
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVANTREL_FUZZ=ON \
//       -DVANTREL_BUILD_TESTS=OFF -DVANTREL_BUILD_BENCH=OFF
//   cmake --build build-fuzz --target fuzz_dxf
//   build-fuzz/tests/fuzz/fuzz_dxf -dict=tests/fuzz/dxf.dict tests/data/dxf
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/error.h"
#include "dxf/import.h"
#include "project/json_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantrel;
    using namespace vantrel::dxf;
    try {
        const DxfDocument doc =
            read_dxf(std::string_view(reinterpret_cast<const char*>(data), size));
        DxfImportOptions options;
        options.max_pieces = 100'000;  // the limit's path, not the machine's memory, is tested
        const std::vector<DxfPiece> pieces = collect_from_layout(doc, options);
        if (pieces.empty()) return 0;
        const CanvasMap map = canvas_map(pieces, options.canvas_size);
        for (const DxfPiece& p : pieces) {
            const Point a = map.map_pt(p.a);
            std::string text;
            append_plain_text(a.x, text);
            append_plain_text(a.y, text);
        }
        if (pieces.size() < 1000) dxf_drawing_state(pieces, options.canvas_size);
    } catch (const Error&) {
    }
    return 0;
}
