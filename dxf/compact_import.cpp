/*
 * Turns DXF pieces into a compact drawing: the line shape is interned once, then the mapped end
 * points of the pieces are added under its number in input order. An empty list or a raised cancel
 * flag ends the call with an exception.
 */
#include "dxf/compact_import.h"

#include "core/error.h"

namespace vantrel::dxf {

namespace {

// The item dxf_drawing_state makes for a piece, its coordinates held apart.
ItemShape imported_line_shape() {
    ItemShape s;
    s.item = JsonValue(JsonValue::Object{
        {"type", "line"},
        {"coords", JsonValue()},
        {"fill", "#111"},
        {"width", 2},
        {"capstyle", "round"},
        {"tags", JsonValue(JsonValue::Array{"imported", "edge"})},
    });
    // The place of "coords" in the object above, counted from 0; it must follow if the entries are
    // reordered.
    s.coords_at = 1;
    s.count = 4;
    s.integers = 0;
    return s;
}

}  // namespace

CompactDrawing dxf_compact_drawing(const std::vector<DxfPiece>& pieces,
                                   std::pair<int, int> canvas_size,
                                   const std::atomic<bool>* cancel) {
    if (pieces.empty()) throw Error(kDxfNothingToImport);
    const CanvasMap map = canvas_map(pieces, canvas_size);
    CompactDrawingBuilder b;
    b.reserve(pieces.size());
    const std::uint32_t line = b.intern(imported_line_shape());
    for (size_t k = 0; k < pieces.size(); ++k) {
        if (k % 4096 == 0 && cancel && *cancel) throw DxfCancelled();
        const Point a = map.map_pt(pieces[k].a), z = map.map_pt(pieces[k].b);
        const double c[4] = {a.x, a.y, z.x, z.y};
        b.add(line, c);
    }
    return b.finish();
}

}  // namespace vantrel::dxf
