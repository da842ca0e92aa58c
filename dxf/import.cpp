/*
 * Turns the model space of a DXF document into straight pieces, and those pieces into a drawing
 * state of line items scaled to a canvas. Each entity goes through convert, which tries a
 * tolerance-based path first and falls back to a conversion by type. LayoutWalk counts the pieces
 * before making them, so a drawing over the limit is refused early; it then converts the plain
 * entities in stretches, on several threads when there are many, and expands block references
 * afterwards on the calling thread. The result is either one vector of pieces or a DxfPieceParts,
 * which keeps some pieces and converts the rest again on request. Output order is the same however
 * many threads ran.
 */
#include "dxf/import.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <thread>

namespace vantrel::dxf {

namespace {

// The margin on each side of the canvas: canvas_map takes it off twice per axis, and map_pt adds
// it back once as the offset.
constexpr double kPad = 20.0;
// Floor for the drawing's width and height, so that a purely horizontal or vertical drawing does
// not divide by zero in canvas_map. The flat axis then gives a huge ratio, and the other axis
// decides the scale.
constexpr double kMinExtent = 1e-06;

// Entities or items between two looks at the cancel flag.
constexpr size_t kCancelStride = 4096;

// Model spaces of this many entities are flattened on several threads.
constexpr size_t kParallelEntities = 20000;

// z is dropped only after placing, because a tilted reference can turn z into x or y.
Point project(const Placement& place, const Vec3& p) {
    const Vec3 q = place.apply(p);
    return {q.x, q.y};
}

bool finite(const Point& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Joins consecutive points into pieces; false (and nothing appended) when a point is not finite.
bool append_joined(const std::vector<Vec3>& pts, bool close, const Placement& place,
                   std::vector<DxfPiece>& out) {
    // Fewer than two points counts as success with no pieces, so a one-vertex polyline does not go
    // on to type_step.
    if (pts.size() < 2) return true;
    // The rollback point. A piece is pushed before its end point's check takes effect, so a
    // failure at the third point leaves two pieces to remove; cutting back to the mark drops them
    // and keeps what earlier entities appended.
    const size_t mark = out.size();
    const Point first = project(place, pts[0]);
    Point prev = first;
    bool ok = finite(first);
    for (size_t i = 1; ok && i < pts.size(); ++i) {
        const Point cur = project(place, pts[i]);
        ok = finite(cur);
        out.push_back({prev, cur});
        prev = cur;
    }
    if (ok && close) out.push_back({prev, first});
    if (!ok) out.resize(mark);
    return ok;
}

// Thrown from a model-space entity, this ends the whole import; thrown while a block reference is
// expanded, it is caught in expand_references and ends only that reference.
[[noreturn]] void geometry_failure(const DxfEntity& e) {
    throw DxfGeometryError("line " + std::to_string(e.line) + ": the " + e.type +
                           " entity's coordinates are out of range");
}

std::vector<DxfLwVertex> bulge_vertices(const DxfPolyline& p) {
    std::vector<DxfLwVertex> v;
    v.reserve(p.vertices.size());
    for (const DxfPolyVertex& pv : p.vertices)
        v.push_back({pv.location.x, pv.location.y, pv.bulge});
    return v;
}

// The path conversion, for the types it covers; false when it fails or does not apply.
bool path_step(const DxfEntity& e, double tol, const Placement& place, std::vector<DxfPiece>& out) {
    if (const auto* line = std::get_if<DxfLine>(&e.geometry)) {
        const DxfPiece piece{project(place, line->start), project(place, line->end)};
        if (!finite(piece.a) || !finite(piece.b)) return false;
        out.push_back(piece);
        return true;
    }
    if (const auto* lw = std::get_if<DxfLwPolyline>(&e.geometry)) {
        // Stretches are converted on several threads at once, so each thread needs a buffer of its
        // own. The flattening clears it first, so nothing carries over from the previous polyline.
        thread_local std::vector<Vec3> pts;
        flatten_polyline_2d(lw->vertices, lw->closed, lw->elevation, e.extrusion, tol, pts);
        return append_joined(pts, false, place, out);
    }
    if (const auto* p = std::get_if<DxfPolyline>(&e.geometry)) {
        // Returning false hands a mesh to type_step, which joins its vertices in order.
        if (p->kind == DxfPolyline::Kind::Mesh) return false;
        // The flattened path already contains the closing part, so append_joined is told not to
        // close; closing here too would add a zero-length piece.
        if (p->kind == DxfPolyline::Kind::Polyline2d)
            return append_joined(
                flatten_polyline_2d(bulge_vertices(*p), p->closed, p->elevation, e.extrusion, tol),
                false, place, out);
        std::vector<Vec3> pts;
        for (const DxfPolyVertex& v : p->vertices)
            pts.push_back(v.location);
        // A closed 3-D polyline whose last vertex repeats the first is closed already, and another
        // piece would have no length. piece_count does not look at this: for 4 vertices with the
        // last equal to the first it says 4 while 3 are made, so there the count is an upper
        // bound.
        const bool close =
            p->closed && pts.size() > 1 &&
            (pts.back().x != pts[0].x || pts.back().y != pts[0].y || pts.back().z != pts[0].z);
        return append_joined(pts, close, place, out);
    }
    std::vector<Vec3> pts;
    if (const auto* a = std::get_if<DxfArc>(&e.geometry))
        pts = flatten_arc(*a, e.extrusion, tol);
    else if (const auto* c = std::get_if<DxfCircle>(&e.geometry))
        pts = flatten_circle(*c, e.extrusion, tol);
    else if (const auto* el = std::get_if<DxfEllipse>(&e.geometry))
        pts = flatten_ellipse(*el, e.extrusion, tol);
    else if (const auto* sp = std::get_if<DxfSpline>(&e.geometry))
        pts = flatten_spline(*sp, tol);
    // An empty result means the curve could not be flattened, and a false one from append_joined
    // that a point was not finite. Both send the curve to type_step, which samples it at a fixed
    // number of points.
    return !pts.empty() && append_joined(pts, false, place, out);
}

// What path_step makes, else what type_step makes when the path step cannot apply.
PieceCount piece_count(const DxfEntity& e, double tol, PieceCount budget) {
    // One overload for each kind of geometry, as std::visit requires. These counts must follow
    // path_step closely: they decide whether the import is refused, how much room is reserved, and
    // which entities of a block are placed at all.
    struct Visit {
        double tol;
        PieceCount budget;
        PieceCount operator()(const DxfLine&) const { return 1; }
        PieceCount operator()(const DxfLwPolyline& lw) const {
            return polyline_2d_count(lw.vertices, lw.closed, tol);
        }
        PieceCount operator()(const DxfPolyline& p) const {
            const size_t n = p.vertices.size();
            switch (p.kind) {
                case DxfPolyline::Kind::Mesh:
                    return 0;
                case DxfPolyline::Kind::Polyline2d:
                    return polyline_2d_count(bulge_vertices(p), p.closed, tol);
                case DxfPolyline::Kind::Polyline3d:
                    // Five vertices give 4 pieces when open and 5 when closed. The test for n < 2
                    // keeps n - 1 from wrapping round on an empty polyline.
                    return n < 2 ? 0 : n - 1 + (p.closed ? 1 : 0);
            }
            return 0;
        }
        PieceCount operator()(const DxfArc& a) const { return arc_count(a, tol); }
        PieceCount operator()(const DxfCircle& c) const { return circle_count(c, tol); }
        PieceCount operator()(const DxfEllipse& el) const { return ellipse_count(el, tol); }
        PieceCount operator()(const DxfSpline& s) const {
            // Counting may stop once past the budget, so a result above it means no more than "too
            // many" and is not an exact number.
            const PieceCount n = spline_count(s, tol, budget);
            return n > 0 ? n : kCurvePoints;  // the fixed step may still make something
        }
        PieceCount operator()(const DxfInsert&) const { return 0; }
        PieceCount operator()(std::monostate) const { return 0; }
    };
    return std::visit(Visit{tol, budget}, e.geometry);
}

// The vertices joined straight, closed when asked and there are at least two.
void vertex_walk(const DxfEntity& e, std::vector<Vec3> pts, bool closed, const Placement& place,
                 std::vector<DxfPiece>& out) {
    // The last resort for lines and polylines, hence the throw where the earlier steps return
    // false. Fewer than two points pass without a failure and add nothing; two points with closed
    // set give two pieces, there and back.
    if (!append_joined(pts, closed && pts.size() > 1, place, out)) geometry_failure(e);
}

std::vector<Vec3> lw_vertex_points(const DxfLwPolyline& lw, const Vec3& extrusion) {
    const Ocs ocs(extrusion);
    std::vector<Vec3> pts;
    // Bulges are left out here: the fallback joins the vertices straight.
    for (const DxfLwVertex& v : lw.vertices)
        pts.push_back(ocs.to_wcs({v.x, v.y, lw.elevation}));
    return pts;
}

// An LWPOLYLINE's parts as entities of their own: LINEs, and ARCs sampled like ARC entities.
bool lw_parts(const DxfEntity& e, const DxfLwPolyline& lw, const Placement& place,
              std::vector<DxfPiece>& out) {
    const size_t n = lw.vertices.size();
    // A closed polyline of 4 vertices has 4 parts, the last from vertex 3 to vertex (3 + 1) % 4 =
    // 0; an open one has 3. The inner test for n guards an empty open polyline, where n - 1 would
    // wrap round, and the loop's n > 1 keeps a single closed vertex from being joined to itself.
    const size_t parts = lw.closed ? n : (n ? n - 1 : 0);
    const Ocs ocs(e.extrusion);
    const size_t mark = out.size();
    for (size_t i = 0; i < parts && n > 1; ++i) {
        const DxfLwVertex& a = lw.vertices[i];
        const DxfLwVertex& b = lw.vertices[(i + 1) % n];
        // A bulge between two equal points has no chord to bend, so no arc can be derived from it;
        // such a part is treated as a line.
        const bool straight = a.bulge == 0.0 || (a.x == b.x && a.y == b.y);
        std::vector<Vec3> pts;
        if (straight) {
            pts = {{a.x, a.y, lw.elevation}, {b.x, b.y, lw.elevation}};
        } else {
            pts.push_back({a.x, a.y, lw.elevation});
            // The start point is already in pts, so kCurvePoints - 1 more make kCurvePoints in
            // all, as for an ARC entity.
            append_bulge_points(a, b, lw.elevation, kCurvePoints - 1, pts);
        }
        for (Vec3& p : pts)
            p = ocs.to_wcs(p);
        // A failing LINE part fails the whole step; a failing ARC part only gives nothing.
        if (!append_joined(pts, false, place, out) && straight) {
            // Parts made so far are removed because the caller then walks all the vertices again.
            // That walk meets the same non-finite point and throws, so a bad straight part ends in
            // geometry_failure.
            out.resize(mark);
            return false;
        }
    }
    return true;
}

// By type, once the path conversion has failed or does not apply.
void type_step(const DxfEntity& e, const Placement& place, std::vector<DxfPiece>& out) {
    struct Visit {
        const DxfEntity& e;
        const Placement& place;
        std::vector<DxfPiece>& out;

        // path_step refuses a line only when one of its ends is not finite, so the walk here fails
        // on the same end and throws.
        void operator()(const DxfLine& l) const {
            vertex_walk(e, {l.start, l.end}, false, place, out);
        }
        void operator()(const DxfLwPolyline& lw) const {
            if (!lw_parts(e, lw, place, out))
                vertex_walk(e, lw_vertex_points(lw, e.extrusion), lw.closed, place, out);
        }
        void operator()(const DxfPolyline& p) const {
            // Only 2-D polylines have vertices in the extrusion's coordinate system. The others
            // are taken as WCS already, and the plain Z direction leaves them unchanged.
            const Ocs ocs(p.kind == DxfPolyline::Kind::Polyline2d ? e.extrusion : Vec3{0, 0, 1});
            std::vector<Vec3> pts;
            for (const DxfPolyVertex& v : p.vertices)
                pts.push_back(ocs.to_wcs(v.location));
            vertex_walk(e, std::move(pts), p.closed, place, out);
        }
        void operator()(const DxfArc& a) const {
            // The result is ignored on purpose here and in the curve cases below: a curve that
            // cannot be sampled to finite points adds nothing and does not stop the import.
            append_joined(sample_arc(a, e.extrusion, kCurvePoints), false, place, out);
        }
        void operator()(const DxfCircle& c) const {
            // sample_circle does not repeat its first point, so closing is needed to make the last
            // piece.
            append_joined(sample_circle(c, e.extrusion, kCurvePoints), true, place, out);
        }
        void operator()(const DxfEllipse& el) const {
            // Set by sample_ellipse: a full ellipse comes without its first point repeated and
            // must be closed, while an elliptical arc must stay open.
            bool full = false;
            const auto pts = sample_ellipse(el, e.extrusion, kCurvePoints, full);
            append_joined(pts, full, place, out);
        }
        void operator()(const DxfSpline& s) const {
            append_joined(sample_spline(s, kCurvePoints), false, place, out);
        }
        void operator()(const DxfInsert&) const {}  // a reference inside a block adds nothing
        void operator()(std::monostate) const {}
    };
    std::visit(Visit{e, place, out}, e.geometry);
}

// Relies on path_step leaving `out` as it found it when it returns false; otherwise the fallback's
// pieces would follow a half-made path.
void convert(const DxfEntity& e, double tol, const Placement& place, std::vector<DxfPiece>& out) {
    if (!path_step(e, tol, place, out)) type_step(e, place, out);
}

// Counts saturate at kCountCeiling, so a count that has reached it is worded as a lower bound and
// not as an exact number.
[[noreturn]] void too_large(PieceCount pieces, std::size_t limit) {
    const std::string count = pieces >= kCountCeiling ? "more than " + std::to_string(kCountCeiling)
                                                      : std::to_string(pieces);
    throw Error("The drawing is too large to import: it would make " + count +
                " pieces, and at most " + std::to_string(limit) + " can be imported.");
}

// A block as a reference places it at one tolerance: its pieces, and the entities that make
// any (placing the others would be work for nothing).
struct BlockTally {
    PieceCount pieces = 0;
    std::vector<const DxfEntity*> productive;
};

// An empty list selects every layer. Names are compared exactly, case included.
bool on_layers(const std::vector<std::string>& layers, const DxfEntity& e) {
    return layers.empty() || std::find(layers.begin(), layers.end(), e.layer) != layers.end();
}

// A model-space entity that makes its pieces where it stands (block references come after).
bool makes_pieces_in_place(const std::vector<std::string>& layers, const DxfEntity& e) {
    return on_layers(layers, e) && !std::holds_alternative<DxfInsert>(e.geometry);
}

// Pieces per part of DxfPieceParts: a part's text is a few MB.
constexpr size_t kPartPieces = 16384;
// Marks a part that has no stored pieces and is made again from its entities. Zero would not do,
// being the offset of the first kept part.
constexpr size_t kNotKept = static_cast<size_t>(-1);

// What one stretch of the model space gives: its parts (each with the offset of its kept
// pieces, or kNotKept), the pieces it keeps, their count and extents.
struct StretchParts {
    std::vector<DxfPieceParts::Part> parts;
    // Runs parallel to parts. Offsets are stored and not pointers, because kept may still grow and
    // move its storage while the stretch is being converted.
    std::vector<size_t> kept_at;
    std::vector<DxfPiece> kept;
    size_t count = 0;
    DxfExtents extents;
};

// The model space walked twice: counted, then, when the count is within the limit, made.
class LayoutWalk {
  public:
    // Keeps references to both arguments, which must outlive the walk. The stretches are cut once,
    // so that stretch k means the same entities in count and in convert_stretches.
    LayoutWalk(const DxfDocument& doc, const DxfImportOptions& opt) : doc_(doc), opt_(opt) {
        cut_stretches();
    }

    // For a block reference this tests the layer of the reference itself; the layers of the
    // entities inside the block are not looked at.
    bool wanted(const DxfEntity& e) const { return on_layers(opt_.layers, e); }

    PieceCount count() {
        // One past the limit is enough to prove a drawing too large, so a spline need not be
        // counted any further.
        const PieceCount budget = static_cast<PieceCount>(opt_.max_pieces) + 1;
        const auto count_stretch = [&](const DxfEntity* first, const DxfEntity* last, size_t) {
            PieceCount sum = 0;
            for (const DxfEntity* e = first; e != last; ++e)
                if (direct(*e)) sum = add_counts(sum, piece_count(*e, opt_.tol, budget));
            return sum;
        };
        stretch_counts_ = in_stretches<PieceCount>(count_stretch);
        PieceCount total = 0;
        for (const PieceCount n : stretch_counts_)
            total = add_counts(total, n);
        // References are counted after the threads have ended, on the calling thread, because
        // tally writes to tallies_ without a lock.
        for (const DxfEntity& e : doc_.modelspace) {
            const auto* insert = std::get_if<DxfInsert>(&e.geometry);
            if (insert && wanted(e)) total = add_counts(total, reference_count(e, *insert));
        }
        return total;
    }

    // The model space's entities converted in stretches, each on a thread of its own, joined
    // in order: the first failure in order is the one a single pass would meet first.
    // keep_all: every piece is kept; else only those of entities larger than a part, and the
    // rest is described by parts to convert again.
    std::vector<StretchParts> convert_stretches(bool keep_all) const {
        const auto work = [&](const DxfEntity* first, const DxfEntity* last, size_t k) {
            StretchParts s;
            // Room is reserved only if count has run and the stretch is within the limit; without
            // it the conversion still works, but the vector grows as it goes.
            if (keep_all && k < stretch_counts_.size() && stretch_counts_[k] <= opt_.max_pieces)
                s.kept.reserve(static_cast<size_t>(stretch_counts_[k]));
            std::vector<DxfPiece> scratch;
            // The part being filled: a range of entities whose pieces together number at most
            // kPartPieces. Entities inside the range that are skipped or make nothing do no harm,
            // since part applies the same layer and reference test when it converts the range
            // again.
            DxfPieceParts::Part open;
            const auto close = [&] {
                if (open.count > 0) {
                    s.parts.push_back(open);
                    s.kept_at.push_back(kNotKept);
                }
                open = {};
            };
            for (const DxfEntity* e = first; e != last; ++e) {
                if ((e - first) % kCancelStride == 0) check_cancel();
                if (!direct(*e)) continue;
                std::vector<DxfPiece>& into = keep_all ? s.kept : scratch;
                if (!keep_all) scratch.clear();
                const size_t mark = into.size();
                convert(*e, opt_.tol, Placement(), into);
                const size_t n = into.size() - mark;
                s.count += n;
                // Bounds one stretch while it runs, before its pieces pile up; the callers check
                // the sum over all stretches.
                check(s.count);
                if (n == 0) continue;
                s.extents.add(into.data() + mark, into.data() + into.size());
                if (keep_all) continue;
                // An entity larger than a part cannot be described by a range of entities, so its
                // pieces are stored and cut: 40000 pieces give parts of 16384, 16384 and 7232. The
                // open part is closed first so that the parts stay in drawing order.
                if (n > kPartPieces) {
                    close();
                    const size_t at = s.kept.size();
                    s.kept.insert(s.kept.end(), scratch.begin(), scratch.end());
                    for (size_t from = 0; from < n; from += kPartPieces) {
                        s.parts.push_back(
                            {nullptr, nullptr, nullptr, std::min(kPartPieces, n - from)});
                        s.kept_at.push_back(at + from);
                    }
                    continue;
                }
                // With 16000 pieces open and 500 more to come, the sum passes 16384, so the open
                // part ends before this entity and a new one starts with it.
                if (open.count + n > kPartPieces) close();
                if (open.count == 0) open.first = e;
                open.last = e + 1;
                open.count += n;
            }
            close();
            return s;
        };
        return in_stretches<StretchParts>(work);
    }

    // The block references expanded one level, in order, appended to `out`; `before` pieces
    // came ahead of them.
    void expand_references(std::vector<DxfPiece>& out, size_t before) {
        for (const DxfEntity& e : doc_.modelspace) {
            const auto* insert = std::get_if<DxfInsert>(&e.geometry);
            if (!insert || !wanted(e)) continue;
            check_cancel();
            // Only a geometry failure is absorbed, so one bad reference does not cost the rest of
            // the drawing. The error for too many pieces passes through and ends the import.
            try {
                expand(e, *insert, out, before);
            } catch (const DxfGeometryError&) {
                // This reference ends here; what it gave so far stays.
            }
        }
    }

    // The count is made before the pieces; this only guards a conversion that makes more
    // than it counted.
    void check(size_t pieces) const {
        if (pieces > opt_.max_pieces) too_large(pieces, opt_.max_pieces);
    }

  private:
    void check_cancel() const {
        if (opt_.cancel && *opt_.cancel) throw DxfCancelled();
    }

    // A model-space entity that makes its pieces where it stands (block references come after).
    bool direct(const DxfEntity& e) const { return makes_pieces_in_place(opt_.layers, e); }

    // `work(first, last, stretch number)` over the model space cut into stretches of about
    // equal work, taken in turn by a few threads when it is large; the results in order. A
    // failure comes out of the first stretch, in order, that failed.
    template <class T, class Work>
    std::vector<T> in_stretches(const Work& work) const {
        const size_t count = stretches_.size();
        std::vector<std::optional<T>> results(count);
        std::vector<std::exception_ptr> failures(count);
        // next hands out stretch numbers in increasing order; first_failure holds the lowest one
        // that failed, or count while none has. Stretches above it are no longer started, but
        // lower ones still finish, since one of them may fail earlier in order. If 5 fails while 3
        // is running and 3 then fails too, the exception of 3 is the one that comes out.
        std::atomic<size_t> next{0}, first_failure{count};
        const auto run = [&] {
            for (size_t k; (k = next++) < count && k < first_failure;) {
                try {
                    results[k].emplace(work(stretches_[k].first, stretches_[k].second, k));
                } catch (...) {
                    failures[k] = std::current_exception();
                    // Lowers first_failure to k and never raises it: a failed exchange reloads
                    // seen, and the loop ends once another thread has stored a lower number.
                    size_t seen = first_failure;
                    while (k < seen && !first_failure.compare_exchange_weak(seen, k)) {
                    }
                }
            }
        };
        {
            std::vector<std::jthread> helpers;
            // Starts at 1 because the calling thread takes stretches as well; with one thread or
            // one stretch no helper is created.
            for (size_t t = 1; t < std::min(threads_, count); ++t)
                helpers.emplace_back(run);
            run();
        }  // every helper has ended here
        std::vector<T> out;
        out.reserve(count);
        for (size_t k = 0; k < count; ++k) {
            // Must come before the result is used: stretches after a failure may have been
            // skipped, leaving their results empty, and the rethrow keeps the loop from reaching
            // them.
            if (failures[k]) std::rethrow_exception(failures[k]);
            out.push_back(std::move(*results[k]));
        }
        return out;
    }

    // Stretches of about equal work: an entity weighs one, and one more per vertex or
    // control point it holds. A stretch lies within one of the model space's runs. A small model
    // space is a stretch a run.
    void cut_stretches() {
        const auto& runs = doc_.modelspace.runs();
        stretches_.clear();
        // threads_ stays at 1 here, so a small model space is handled wholly on the calling
        // thread.
        if (doc_.modelspace.size() < kParallelEntities) {
            for (const DxfEntities::Run& run : runs)
                if (!run.empty()) stretches_.push_back({run.data(), run.data() + run.size()});
            return;
        }
        // hardware_concurrency may return 0 when the number is not known; the clamp turns that
        // into one thread.
        threads_ = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, kDxfMaxThreads);
        size_t total = 0;
        for (const DxfEntity& e : doc_.modelspace)
            total += entity_weight(e);
        // Several stretches per thread, so that a thread done with light ones can take more while
        // another is held up by a heavy one.
        const size_t stretches = 8 * threads_;
        size_t sum = 0, next_cut = 1;
        for (const DxfEntities::Run& run : runs) {
            const DxfEntity* from = run.data();
            const DxfEntity* const end = run.data() + run.size();
            for (const DxfEntity* e = from; e != end; ++e) {
                sum += entity_weight(*e);
                // Cuts where the running weight reaches the next share of the total. With a total
                // of 80000 and 32 stretches the marks lie at 2500, 5000, 7500 and so on; a first
                // entity weighing 6000 passes two of them, is cut off once, and next_cut moves on
                // to 3. The last entity of a run is left to the push after the loop, so no empty
                // stretch arises.
                if (sum >= total * next_cut / stretches && e + 1 != end) {
                    stretches_.push_back({from, e + 1});
                    from = e + 1;
                    while (sum >= total * next_cut / stretches)
                        ++next_cut;
                }
            }
            if (from != end) stretches_.push_back({from, end});
        }
    }

    // An estimate that affects only how evenly work is shared, not the result. Spline points weigh
    // four each: 10 control points without fit points give 41.
    static size_t entity_weight(const DxfEntity& e) {
        if (const auto* lw = std::get_if<DxfLwPolyline>(&e.geometry))
            return 1 + lw->vertices.size();
        if (const auto* p = std::get_if<DxfPolyline>(&e.geometry)) return 1 + p->vertices.size();
        if (const auto* sp = std::get_if<DxfSpline>(&e.geometry))
            return 1 + 4 * (sp->control_points.size() + sp->fit_points.size());
        return 1;
    }

    struct Reference {
        // Stays null when the document has no block of that name; such a reference counts as zero
        // pieces and expands to nothing.
        const DxfBlock* block = nullptr;
        std::int64_t columns = 1, rows = 1;
        double tol = 0;
    };

    Reference resolve(const DxfEntity& ref, const DxfInsert& insert) const {
        Reference r;
        r.block = doc_.find_block(insert.block);
        if (!r.block) return r;
        // Counts below one read as one.
        r.columns = std::max<std::int64_t>(insert.columns, 1);
        r.rows = std::max<std::int64_t>(insert.rows, 1);
        // Every cell of a grid is placed with the same scale, hence the same stretch.
        const double stretch = Placement(insert, ref.extrusion, r.block->base, 0, 0).stretch();
        // Block entities are flattened before they are scaled, so the tolerance shrinks by the
        // stretch: 0.1 under a scale of 10 becomes 0.01. A zero or non-finite stretch cannot be
        // divided by, and the plain tolerance is used.
        r.tol = stretch > 0 && std::isfinite(stretch) ? opt_.tol / stretch : opt_.tol;
        return r;
    }

    // Remembered per block and tolerance, so many references to one block at one scale count it
    // once, and expand finds what count worked out. The returned reference stays valid when more
    // tallies are added, because std::map does not move its elements.
    const BlockTally& tally(const DxfBlock& block, double tol) {
        const auto key = std::make_pair(&block, tol);
        auto it = tallies_.find(key);
        if (it != tallies_.end()) return it->second;
        BlockTally t;
        const PieceCount budget = static_cast<PieceCount>(opt_.max_pieces) + 1;
        for (const DxfEntity& e : block.entities) {
            const PieceCount n = piece_count(e, tol, budget);
            if (n == 0) continue;
            t.pieces = add_counts(t.pieces, n);
            t.productive.push_back(&e);
        }
        return tallies_.emplace(key, std::move(t)).first->second;
    }

    PieceCount reference_count(const DxfEntity& ref, const DxfInsert& insert) {
        const Reference r = resolve(ref, insert);
        if (!r.block) return 0;
        // Both factors are at least 1 after resolve, so the casts to unsigned are exact. A grid
        // with huge row and column counts saturates and is refused before any cell is placed.
        const PieceCount cells =
            mul_counts(static_cast<PieceCount>(r.columns), static_cast<PieceCount>(r.rows));
        return mul_counts(cells, tally(*r.block, r.tol).pieces);
    }

    void expand(const DxfEntity& ref, const DxfInsert& insert, std::vector<DxfPiece>& out,
                size_t before) {
        const Reference r = resolve(ref, insert);
        if (!r.block) return;
        const BlockTally& t = tally(*r.block, r.tol);
        if (t.productive.empty()) return;
        for (std::int64_t row = 0; row < r.rows; ++row) {
            for (std::int64_t col = 0; col < r.columns; ++col) {
                const Placement place(insert, ref.extrusion, r.block->base, col, row);
                for (const DxfEntity* e : t.productive) {
                    convert(*e, r.tol, place, out);
                    // Checked after each entity, with the pieces that came ahead of the references
                    // included, so that an overrun stops within one entity.
                    check(before + out.size());
                }
            }
        }
    }

    const DxfDocument& doc_;
    const DxfImportOptions& opt_;
    // Keyed by block address, which holds as long as the document is not changed during the walk.
    std::map<std::pair<const DxfBlock*, double>, BlockTally> tallies_;
    std::vector<PieceCount> stretch_counts_;  // the count's, for the pieces' room
    // Stretch k: the entities [first, last) of one run.
    std::vector<std::pair<const DxfEntity*, const DxfEntity*>> stretches_;
    size_t threads_ = 1;
};

}  // namespace

void entity_to_segments(const DxfEntity& entity, double tol, std::vector<DxfPiece>& out,
                        const Placement& place) {
    // Appends to `out`. The limit here is the fixed kDxfMaxPieces and not an import option, and it
    // is tested before anything is produced.
    const PieceCount n = piece_count(entity, tol, kDxfMaxPieces + 1);
    if (n > kDxfMaxPieces) too_large(n, kDxfMaxPieces);
    convert(entity, tol, place, out);
}

PieceCount entity_piece_count(const DxfEntity& entity, double tol, PieceCount budget) {
    return piece_count(entity, tol, budget);
}

namespace {

void check_tolerance(const DxfImportOptions& opt) {
    // Written as a negated comparison so that NaN, for which every comparison is false, is refused
    // along with zero and negative values.
    if (!(opt.tol > 0) || !std::isfinite(opt.tol))
        throw Error("The flattening tolerance must be a positive number.");
}

}  // namespace

PieceCount layout_piece_count(const DxfDocument& doc, const DxfImportOptions& opt) {
    check_tolerance(opt);
    return LayoutWalk(doc, opt).count();
}

std::vector<DxfPiece> collect_from_layout(const DxfDocument& doc, const DxfImportOptions& opt) {
    check_tolerance(opt);
    LayoutWalk walk(doc, opt);
    const PieceCount total = walk.count();
    if (total > opt.max_pieces) too_large(total, opt.max_pieces);
    std::vector<DxfPiece> out;
    // The total includes the references, so the room serves both phases. It must follow the limit
    // check, or an enormous count would be asked of the allocator.
    out.reserve(static_cast<size_t>(total));
    {
        // The inner scope frees the stretches' own copies of the pieces before the references are
        // expanded, which keeps peak memory down.
        const std::vector<StretchParts> stretches = walk.convert_stretches(true);
        for (const StretchParts& s : stretches) {
            out.insert(out.end(), s.kept.begin(), s.kept.end());
            walk.check(out.size());
        }
    }
    walk.expand_references(out, 0);
    return out;
}

// Parts point at entities of the document and part converts them later, so the document must
// outlive this object and stay unchanged.
DxfPieceParts::DxfPieceParts(const DxfDocument& doc, const DxfImportOptions& opt)
    : doc_(&doc), tol_(opt.tol), layers_(opt.layers) {
    check_tolerance(opt);
    LayoutWalk walk(doc, opt);
    const PieceCount count = walk.count();
    if (count > opt.max_pieces) too_large(count, opt.max_pieces);
    std::vector<StretchParts> stretches = walk.convert_stretches(false);
    for (StretchParts& s : stretches) {
        total_ += s.count;
        walk.check(total_);
        extents_.add(s.extents);
        kept_.push_back(std::move(s.kept));  // a moved vector keeps its storage
        // Taken after the move, from the vector in its final owner; the offsets in kept_at become
        // pointers from here on.
        const DxfPiece* kept = kept_.back().data();
        for (size_t k = 0; k < s.parts.size(); ++k) {
            parts_.push_back(s.parts[k]);
            if (s.kept_at[k] != kNotKept) parts_.back().kept = kept + s.kept_at[k];
        }
    }
    stretches.clear();
    std::vector<DxfPiece> references;
    // Passing total_ makes the limit cover plain entities and references together.
    walk.expand_references(references, total_);
    if (references.empty()) return;
    extents_.add(references.data(), references.data() + references.size());
    total_ += references.size();
    kept_.push_back(std::move(references));
    // Pieces from references are stored, as part converts entities with the identity placement and
    // could not make them again. They are cut evenly: 20000 give parts of 16384 and 3616.
    const std::vector<DxfPiece>& kept = kept_.back();
    for (size_t from = 0; from < kept.size(); from += kPartPieces)
        parts_.push_back(
            {nullptr, nullptr, kept.data() + from, std::min(kPartPieces, kept.size() - from)});
}

// The parts point straight into the caller's vector, which must outlive this object and must not
// be resized. Every part is a kept one, so no entity is ever converted.
DxfPieceParts::DxfPieceParts(const std::vector<DxfPiece>& pieces) : total_(pieces.size()) {
    extents_.add(pieces.data(), pieces.data() + pieces.size());
    for (size_t from = 0; from < pieces.size(); from += kPartPieces)
        parts_.push_back(
            {nullptr, nullptr, pieces.data() + from, std::min(kPartPieces, pieces.size() - from)});
}

// The returned range lies either in stored pieces or in scratch; in the latter case it holds only
// until scratch is changed or used for another part. Threads reading parts at the same time each
// need a scratch of their own. k is not checked and must be a valid part number.
std::pair<const DxfPiece*, const DxfPiece*> DxfPieceParts::part(
    std::size_t k, std::vector<DxfPiece>& scratch) const {
    const Part& p = parts_[k];
    if (p.kept) return {p.kept, p.kept + p.count};
    scratch.clear();
    for (const DxfEntity* e = p.first; e != p.last; ++e)
        if (makes_pieces_in_place(layers_, *e)) convert(*e, tol_, Placement(), scratch);
    return {scratch.data(), scratch.data() + scratch.size()};
}

void DxfExtents::add(const DxfPiece* first, const DxfPiece* last) {
    if (first == last) return;
    // The first point seeds the box, so the starting values of its fields never mix into the
    // minimum and maximum.
    if (empty) {
        minx = maxx = first->a.x;
        miny = maxy = first->a.y;
        empty = false;
    }
    for (const DxfPiece* s = first; s != last; ++s) {
        minx = std::min({minx, s->a.x, s->b.x});
        maxx = std::max({maxx, s->a.x, s->b.x});
        miny = std::min({miny, s->a.y, s->b.y});
        maxy = std::max({maxy, s->a.y, s->b.y});
    }
}

void DxfExtents::add(const DxfExtents& other) {
    if (other.empty) return;
    if (empty) {
        *this = other;
        return;
    }
    minx = std::min(minx, other.minx);
    maxx = std::max(maxx, other.maxx);
    miny = std::min(miny, other.miny);
    maxy = std::max(maxy, other.maxy);
}

Point CanvasMap::map_pt(const Point& p) const {
    // Canvas y grows downwards, so y is measured from maxy. With minx 0, maxy 50 and scale 2, the
    // point (10, 50) lands at (40, 20) and (10, 0) at (40, 120).
    return {(p.x - minx) * scale + kPad, (maxy - p.y) * scale + kPad};
}

CanvasMap canvas_map(const DxfExtents& e, std::pair<int, int> canvas_size) {
    const double src_w = std::max(e.maxx - e.minx, kMinExtent);
    const double src_h = std::max(e.maxy - e.miny, kMinExtent);
    // Corners that are finite can still be too far apart: from -1e308 to 1e308 the difference
    // overflows to infinity, and the scale would become zero.
    if (!std::isfinite(src_w) || !std::isfinite(src_h))
        throw Error("The drawing's extents are too large to scale into the canvas.");
    const auto [w, h] = canvas_size;
    // The smaller ratio fits both axes without distortion. On an 840 by 640 canvas a drawing of
    // 100 by 50 gives 800 / 100 = 8 and 600 / 50 = 12, so 8 is used; the drawing starts at the top
    // left margin and is not centred.
    const double scale = std::min((w - 2 * kPad) / src_w, (h - 2 * kPad) / src_h);
    return {e.minx, e.maxy, scale};
}

CanvasMap canvas_map(const std::vector<DxfPiece>& pieces, std::pair<int, int> canvas_size) {
    DxfExtents e;
    e.add(pieces.data(), pieces.data() + pieces.size());
    return canvas_map(e, canvas_size);
}

namespace {

// Built member by member: the initializer-list form copies every value once more, which is
// most of the cost for a few million items.
Record line_item(const Point& a, const Point& b) {
    Record coords(Record::value_t::array);
    auto& c = coords.get_ref<Record::array_t&>();
    c.reserve(4);
    for (double v : {a.x, a.y, b.x, b.y})
        c.emplace_back(v);
    Record tags(Record::value_t::array);
    auto& t = tags.get_ref<Record::array_t&>();
    t.reserve(2);
    t.emplace_back("imported");
    t.emplace_back("edge");
    Record item(Record::value_t::object);
    auto& o = item.get_ref<Record::object_t&>();
    // emplace_back appends without looking for an existing key, so each key must be written just
    // once; the six keys match the reserve.
    o.reserve(6);
    o.emplace_back("type", "line");
    o.emplace_back("coords", std::move(coords));
    o.emplace_back("fill", "#111");
    o.emplace_back("width", 2);
    o.emplace_back("capstyle", "round");
    o.emplace_back("tags", std::move(tags));
    return item;
}

}  // namespace

Record dxf_drawing_state(const std::vector<DxfPiece>& pieces, std::pair<int, int> canvas_size,
                         const std::atomic<bool>* cancel) {
    // Without pieces there are no extents to scale from, so this must come before canvas_map.
    if (pieces.empty()) throw Error(kDxfNothingToImport);
    const CanvasMap map = canvas_map(pieces, canvas_size);
    Record items(Record::value_t::array);
    auto& list = items.get_ref<Record::array_t&>();
    list.reserve(pieces.size());
    for (size_t k = 0; k < pieces.size(); ++k) {
        if (k % kCancelStride == 0 && cancel && *cancel) throw DxfCancelled();
        list.push_back(line_item(map.map_pt(pieces[k].a), map.map_pt(pieces[k].b)));
    }
    Record state(Record::value_t::object);
    state["items"] = std::move(items);
    return state;
}

Record import_dxf_items(const DxfDocument& doc, const DxfImportOptions& options) {
    // Items keep the order of the pieces: plain model-space entities first, then those from block
    // references.
    return dxf_drawing_state(collect_from_layout(doc, options), options.canvas_size);
}

}  // namespace vantrel::dxf
