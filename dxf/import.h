#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/record.h"
#include "dxf/geometry.h"
#include "dxf/reader.h"
#include "project/drawing_document.h"

// A DXF file's model space as straight line items of a new drawing, scaled into the editor's
// canvas.
namespace vantrel::dxf {

// A straight piece in the file's drawing units (x and y; z is dropped).
struct DxfPiece {
    Point a, b;
};

// The most pieces an import makes. A few hundred bytes in a file can ask for billions: the
// pieces are counted before any is made, and a file beyond this is refused.
inline constexpr std::size_t kDxfMaxPieces = 5'000'000;

struct DxfImportOptions {
    double tol = 1.5;                 // flattening tolerance, drawing units
    std::vector<std::string> layers;  // empty: every layer
    std::pair<int, int> canvas_size{1500, 600};
    std::size_t max_pieces = kDxfMaxPieces;
    // When set (from another thread), the import ends with DxfCancelled at its next look.
    const std::atomic<bool>* cancel = nullptr;
};

class DxfCancelled : public Error {
  public:
    DxfCancelled() : Error("The import was cancelled.") {}
};

inline constexpr const char* kDxfNothingToImport = "Didn't find any items to import.";

// A conversion that cannot give finite coordinates where no fallback is left. Inside a block
// reference it ends that reference's contribution; elsewhere the import fails with it.
class DxfGeometryError : public Error {
  public:
    using Error::Error;
};

// Per-type approximation count of ARC, CIRCLE, ELLIPSE and SPLINE: points along the curve,
// when flattening them within the tolerance fails.
inline constexpr int kCurvePoints = 72;

// Appends one entity's pieces: the path conversion (lines, polylines, arcs, circles,
// ellipses, splines) flattened within tol, else the per-type step. `place` puts a block's
// entity where its reference says; tol is then in the block's units. Throws DxfGeometryError
// as above, and refuses an entity of more than kDxfMaxPieces pieces before making them.
void entity_to_segments(const DxfEntity& entity, double tol, std::vector<DxfPiece>& out,
                        const Placement& place = Placement());

// The pieces entity_to_segments makes of the entity, counted without making them (a count
// above `budget` may stop early). A block reference counts nothing here.
PieceCount entity_piece_count(const DxfEntity& entity, double tol,
                              PieceCount budget = kCountCeiling);

// The pieces collect_from_layout would make: model-space entities and, for each block
// reference, rows x columns x its block's pieces at the reference's tolerance.
PieceCount layout_piece_count(const DxfDocument& doc, const DxfImportOptions& options);

// The model space's pieces: its entities in stored order (layer filter applied), then its
// block references expanded one level, each in stored order. Empty when nothing gives a piece.
// Refused, before any piece is made, when the file would make more than options.max_pieces.
std::vector<DxfPiece> collect_from_layout(const DxfDocument& doc, const DxfImportOptions& options);

// The smallest box around pieces; empty, it is the point (0, 0).
struct DxfExtents {
    double minx = 0.0, maxx = 0.0, miny = 0.0, maxy = 0.0;
    bool empty = true;
    void add(const DxfPiece* first, const DxfPiece* last);
    void add(const DxfExtents& other);
};

// Drawing units to canvas units: the leftmost point lands at x = 20, the topmost at y = 20, y
// flipped, one scale for both axes, extents floored at 1e-06.
struct CanvasMap {
    double minx = 0.0, maxy = 0.0, scale = 1.0;
    Point map_pt(const Point& p) const;
};
CanvasMap canvas_map(const DxfExtents& extents, std::pair<int, int> canvas_size);
CanvasMap canvas_map(const std::vector<DxfPiece>& pieces, std::pair<int, int> canvas_size);

// The pieces of collect_from_layout in consecutive parts of a few thousand, for a writer that
// formats each part as it is made instead of holding millions of pieces. The constructor
// converts every entity once, for the extents and the parts' sizes, keeping only the pieces
// of block references and of entities larger than a part; piece() converts a part's entities
// again. Refused like collect_from_layout, with the same messages. The document must outlive
// this.
class DxfPieceParts {
  public:
    DxfPieceParts(const DxfDocument& doc, const DxfImportOptions& options);
    // Pieces already made, borrowed: they must outlive this.
    explicit DxfPieceParts(const std::vector<DxfPiece>& pieces);

    std::size_t size() const { return total_; }
    std::size_t parts() const { return parts_.size(); }
    const DxfExtents& extents() const { return extents_; }
    // Part k's pieces (never empty): kept ones in place, else made into `scratch`. Safe on
    // several threads at once, each with its own scratch.
    std::pair<const DxfPiece*, const DxfPiece*> part(std::size_t k,
                                                     std::vector<DxfPiece>& scratch) const;

    struct Part {
        const DxfEntity* first = nullptr;  // entities to convert again, or
        const DxfEntity* last = nullptr;
        const DxfPiece* kept = nullptr;  // pieces kept
        std::size_t count = 0;
    };

  private:
    const DxfDocument* doc_ = nullptr;
    double tol_ = 1.5;
    std::vector<std::string> layers_;
    std::vector<Part> parts_;
    std::vector<std::vector<DxfPiece>> kept_;
    DxfExtents extents_;
    std::size_t total_ = 0;
};

// The drawing state {"items": [line items in piece order]}; fails with kDxfNothingToImport
// when there is no piece.
Record dxf_drawing_state(const std::vector<DxfPiece>& pieces, std::pair<int, int> canvas_size,
                         const std::atomic<bool>* cancel = nullptr);

// collect_from_layout, then dxf_drawing_state.
Record import_dxf_items(const DxfDocument& doc, const DxfImportOptions& options = {});

}  // namespace vantrel::dxf
