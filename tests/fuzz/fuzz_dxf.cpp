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
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "dxf/import.h"
#include "project/json_writer.h"

namespace {

using namespace vantrel;
using namespace vantrel::dxf;

// The one pass's document, or its message.
struct ReadResult {
    DxfDocument doc;
    std::string error;
};

ReadResult read(std::string_view bytes, unsigned threads, std::size_t parallel_bytes) {
    ReadResult r;
    try {
        r.doc = read_dxf(bytes, threads, parallel_bytes);
    } catch (const Error& e) {
        r.error = e.what();
    }
    return r;
}

bool same(const ReadResult& a, const ReadResult& b) {
    if (a.error != b.error || a.doc.modelspace.size() != b.doc.modelspace.size() ||
        a.doc.other_types != b.doc.other_types)
        return false;
    for (std::size_t k = 0; k < a.doc.modelspace.size(); ++k) {
        const DxfEntity &x = a.doc.modelspace[k], &y = b.doc.modelspace[k];
        if (x.type != y.type || x.layer != y.layer || x.line != y.line ||
            x.geometry.index() != y.geometry.index())
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The threaded reader, made to cut even a small file into stretches, must read it as the
    // one pass does: the same entities, or the same message.
    const ReadResult one = read(bytes, 1, kDxfParallelBytes);
    const ReadResult many = read(bytes, 4, 1);
    if (!same(one, many)) __builtin_trap();
    if (!one.error.empty()) return 0;
    const DxfDocument& doc = one.doc;
    DxfImportOptions options;
    options.max_pieces = 100'000;  // the limit's path, not the machine's memory, is tested
    std::vector<DxfPiece> pieces;
    std::string refused;
    try {
        pieces = collect_from_layout(doc, options);
    } catch (const Error& e) {
        refused = e.what();
    }
    try {
        if (!pieces.empty()) {
            const CanvasMap map = canvas_map(pieces, options.canvas_size);
            for (const DxfPiece& p : pieces) {
                const Point a = map.map_pt(p.a);
                std::string text;
                append_plain_text(a.x, text);
                append_plain_text(a.y, text);
            }
            if (pieces.size() < 1000) dxf_drawing_state(pieces, options.canvas_size);
        }
    } catch (const Error&) {
    }
    // Made part by part for the writer from the threaded read's runs, the pieces must be the
    // collected ones in order, with their extents, or the same refusal.
    try {
        const DxfPieceParts parts(many.doc, options);
        if (!refused.empty() || parts.size() != pieces.size()) __builtin_trap();
        DxfExtents extents;
        extents.add(pieces.data(), pieces.data() + pieces.size());
        const DxfExtents& e = parts.extents();
        if (e.empty != extents.empty || e.minx != extents.minx || e.maxx != extents.maxx ||
            e.miny != extents.miny || e.maxy != extents.maxy)
            __builtin_trap();
        std::vector<DxfPiece> scratch;
        std::size_t at = 0;
        for (std::size_t k = 0; k < parts.parts(); ++k) {
            const auto [first, last] = parts.part(k, scratch);
            if (first == last) __builtin_trap();
            for (const DxfPiece* p = first; p != last; ++p, ++at)
                if (at >= pieces.size() || !(p->a == pieces[at].a) || !(p->b == pieces[at].b))
                    __builtin_trap();
        }
        if (at != pieces.size()) __builtin_trap();
    } catch (const Error& e) {
        if (refused != e.what()) __builtin_trap();
    }
    return 0;
}
