#include "dxf/import.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <future>
#include <map>
#include <string>
#include <thread>

namespace vantrel::dxf {

namespace {

constexpr double kPad = 20.0;
constexpr double kMinExtent = 1e-06;

// Entities or items between two looks at the cancel flag.
constexpr size_t kCancelStride = 4096;

// Model spaces of this many entities are flattened on several threads.
constexpr size_t kParallelEntities = 20000;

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
    if (pts.size() < 2) return true;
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
    if (const auto* lw = std::get_if<DxfLwPolyline>(&e.geometry))
        return append_joined(
            flatten_polyline_2d(lw->vertices, lw->closed, lw->elevation, e.extrusion, tol), false,
            place, out);
    if (const auto* p = std::get_if<DxfPolyline>(&e.geometry)) {
        if (p->kind == DxfPolyline::Kind::Mesh) return false;
        if (p->kind == DxfPolyline::Kind::Polyline2d)
            return append_joined(
                flatten_polyline_2d(bulge_vertices(*p), p->closed, p->elevation, e.extrusion, tol),
                false, place, out);
        std::vector<Vec3> pts;
        for (const DxfPolyVertex& v : p->vertices)
            pts.push_back(v.location);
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
    return !pts.empty() && append_joined(pts, false, place, out);
}

// What path_step makes, else what type_step makes when the path step cannot apply.
PieceCount piece_count(const DxfEntity& e, double tol, PieceCount budget) {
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
                    return n < 2 ? 0 : n - 1 + (p.closed ? 1 : 0);
            }
            return 0;
        }
        PieceCount operator()(const DxfArc& a) const { return arc_count(a, tol); }
        PieceCount operator()(const DxfCircle& c) const { return circle_count(c, tol); }
        PieceCount operator()(const DxfEllipse& el) const { return ellipse_count(el, tol); }
        PieceCount operator()(const DxfSpline& s) const {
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
    if (!append_joined(pts, closed && pts.size() > 1, place, out)) geometry_failure(e);
}

std::vector<Vec3> lw_vertex_points(const DxfLwPolyline& lw, const Vec3& extrusion) {
    const Ocs ocs(extrusion);
    std::vector<Vec3> pts;
    for (const DxfLwVertex& v : lw.vertices)
        pts.push_back(ocs.to_wcs({v.x, v.y, lw.elevation}));
    return pts;
}

// An LWPOLYLINE's parts as entities of their own: LINEs, and ARCs sampled like ARC entities.
bool lw_parts(const DxfEntity& e, const DxfLwPolyline& lw, const Placement& place,
              std::vector<DxfPiece>& out) {
    const size_t n = lw.vertices.size();
    const size_t parts = lw.closed ? n : (n ? n - 1 : 0);
    const Ocs ocs(e.extrusion);
    const size_t mark = out.size();
    for (size_t i = 0; i < parts && n > 1; ++i) {
        const DxfLwVertex& a = lw.vertices[i];
        const DxfLwVertex& b = lw.vertices[(i + 1) % n];
        const bool straight = a.bulge == 0.0 || (a.x == b.x && a.y == b.y);
        std::vector<Vec3> pts;
        if (straight) {
            pts = {{a.x, a.y, lw.elevation}, {b.x, b.y, lw.elevation}};
        } else {
            pts.push_back({a.x, a.y, lw.elevation});
            append_bulge_points(a, b, lw.elevation, kCurvePoints - 1, pts);
        }
        for (Vec3& p : pts)
            p = ocs.to_wcs(p);
        // A failing LINE part fails the whole step; a failing ARC part only gives nothing.
        if (!append_joined(pts, false, place, out) && straight) {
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

        void operator()(const DxfLine& l) const {
            vertex_walk(e, {l.start, l.end}, false, place, out);
        }
        void operator()(const DxfLwPolyline& lw) const {
            if (!lw_parts(e, lw, place, out))
                vertex_walk(e, lw_vertex_points(lw, e.extrusion), lw.closed, place, out);
        }
        void operator()(const DxfPolyline& p) const {
            const Ocs ocs(p.kind == DxfPolyline::Kind::Polyline2d ? e.extrusion : Vec3{0, 0, 1});
            std::vector<Vec3> pts;
            for (const DxfPolyVertex& v : p.vertices)
                pts.push_back(ocs.to_wcs(v.location));
            vertex_walk(e, std::move(pts), p.closed, place, out);
        }
        void operator()(const DxfArc& a) const {
            append_joined(sample_arc(a, e.extrusion, kCurvePoints), false, place, out);
        }
        void operator()(const DxfCircle& c) const {
            append_joined(sample_circle(c, e.extrusion, kCurvePoints), true, place, out);
        }
        void operator()(const DxfEllipse& el) const {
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

void convert(const DxfEntity& e, double tol, const Placement& place, std::vector<DxfPiece>& out) {
    if (!path_step(e, tol, place, out)) type_step(e, place, out);
}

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

// The model space walked twice: counted, then, when the count is within the limit, made.
class LayoutWalk {
  public:
    LayoutWalk(const DxfDocument& doc, const DxfImportOptions& opt) : doc_(doc), opt_(opt) {}

    bool wanted(const DxfEntity& e) const {
        const auto& layers = opt_.layers;
        return layers.empty() || std::find(layers.begin(), layers.end(), e.layer) != layers.end();
    }

    PieceCount count() {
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
        for (const DxfEntity& e : doc_.modelspace) {
            const auto* insert = std::get_if<DxfInsert>(&e.geometry);
            if (insert && wanted(e)) total = add_counts(total, reference_count(e, *insert));
        }
        return total;
    }

    void produce(std::vector<DxfPiece>& out) {
        // Each stretch on a thread of its own, joined in order: the first failure in order is
        // the one a single pass would meet first.
        const auto make_stretch = [&](const DxfEntity* first, const DxfEntity* last, size_t k) {
            std::vector<DxfPiece> pieces;
            if (k < stretch_counts_.size() && stretch_counts_[k] <= opt_.max_pieces)
                pieces.reserve(static_cast<size_t>(stretch_counts_[k]));
            for (const DxfEntity* e = first; e != last; ++e) {
                if ((e - first) % kCancelStride == 0) check_cancel();
                if (!direct(*e)) continue;
                convert(*e, opt_.tol, Placement(), pieces);
                check(pieces);
            }
            return pieces;
        };
        auto stretches = in_stretches<std::vector<DxfPiece>>(make_stretch);
        for (const std::vector<DxfPiece>& pieces : stretches) {
            out.insert(out.end(), pieces.begin(), pieces.end());
            check(out);
        }
        stretches.clear();
        for (const DxfEntity& e : doc_.modelspace) {
            const auto* insert = std::get_if<DxfInsert>(&e.geometry);
            if (!insert || !wanted(e)) continue;
            check_cancel();
            try {
                expand(e, *insert, out);
            } catch (const DxfGeometryError&) {
                // This reference ends here; what it gave so far stays.
            }
        }
    }

  private:
    void check_cancel() const {
        if (opt_.cancel && *opt_.cancel) throw DxfCancelled();
    }

    // A model-space entity that makes its pieces where it stands (block references come after).
    bool direct(const DxfEntity& e) const {
        return wanted(e) && !std::holds_alternative<DxfInsert>(e.geometry);
    }

    // `work(first, last, stretch number)` over the model space cut into stretches, on several
    // threads when it is large; the results in order. A failure comes out of the first stretch, in
    // order, that failed.
    template <class T, class Work>
    std::vector<T> in_stretches(const Work& work) const {
        const DxfEntity* const begin = doc_.modelspace.data();
        const size_t n = doc_.modelspace.size();
        const size_t threads = n < kParallelEntities
                                   ? 1
                                   : std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
        std::vector<std::future<T>> parts;
        for (size_t k = 0; k + 1 < threads; ++k)
            parts.push_back(std::async(std::launch::async, work, begin + n * k / threads,
                                       begin + n * (k + 1) / threads, k));
        std::vector<T> results;
        std::exception_ptr failure;
        const auto take = [&](auto&& get) {
            try {
                if (!failure) results.push_back(get());
            } catch (...) {
                failure = std::current_exception();
            }
        };
        for (auto& part : parts)
            take([&] { return part.get(); });
        parts.clear();  // every thread has ended before the last stretch's failure leaves
        take([&] { return work(begin + n * (threads - 1) / threads, begin + n, threads - 1); });
        if (failure) std::rethrow_exception(failure);
        return results;
    }

    struct Reference {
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
        r.tol = stretch > 0 && std::isfinite(stretch) ? opt_.tol / stretch : opt_.tol;
        return r;
    }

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
        const PieceCount cells =
            mul_counts(static_cast<PieceCount>(r.columns), static_cast<PieceCount>(r.rows));
        return mul_counts(cells, tally(*r.block, r.tol).pieces);
    }

    void expand(const DxfEntity& ref, const DxfInsert& insert, std::vector<DxfPiece>& out) {
        const Reference r = resolve(ref, insert);
        if (!r.block) return;
        const BlockTally& t = tally(*r.block, r.tol);
        if (t.productive.empty()) return;
        for (std::int64_t row = 0; row < r.rows; ++row) {
            for (std::int64_t col = 0; col < r.columns; ++col) {
                const Placement place(insert, ref.extrusion, r.block->base, col, row);
                for (const DxfEntity* e : t.productive) {
                    convert(*e, r.tol, place, out);
                    check(out);
                }
            }
        }
    }

    // The count is made before the pieces; this only guards a conversion that makes more
    // than it counted.
    void check(const std::vector<DxfPiece>& out) const {
        if (out.size() > opt_.max_pieces) too_large(out.size(), opt_.max_pieces);
    }

    const DxfDocument& doc_;
    const DxfImportOptions& opt_;
    std::map<std::pair<const DxfBlock*, double>, BlockTally> tallies_;
    std::vector<PieceCount> stretch_counts_;  // the count's, for the pieces' room
};

}  // namespace

void entity_to_segments(const DxfEntity& entity, double tol, std::vector<DxfPiece>& out,
                        const Placement& place) {
    const PieceCount n = piece_count(entity, tol, kDxfMaxPieces + 1);
    if (n > kDxfMaxPieces) too_large(n, kDxfMaxPieces);
    convert(entity, tol, place, out);
}

PieceCount entity_piece_count(const DxfEntity& entity, double tol, PieceCount budget) {
    return piece_count(entity, tol, budget);
}

namespace {

void check_tolerance(const DxfImportOptions& opt) {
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
    out.reserve(static_cast<size_t>(total));
    walk.produce(out);
    return out;
}

Point CanvasMap::map_pt(const Point& p) const {
    return {(p.x - minx) * scale + kPad, (maxy - p.y) * scale + kPad};
}

CanvasMap canvas_map(const std::vector<DxfPiece>& pieces, std::pair<int, int> canvas_size) {
    double minx = pieces.empty() ? 0.0 : pieces[0].a.x, maxx = minx;
    double miny = pieces.empty() ? 0.0 : pieces[0].a.y, maxy = miny;
    for (const DxfPiece& s : pieces) {
        minx = std::min({minx, s.a.x, s.b.x});
        maxx = std::max({maxx, s.a.x, s.b.x});
        miny = std::min({miny, s.a.y, s.b.y});
        maxy = std::max({maxy, s.a.y, s.b.y});
    }
    const double src_w = std::max(maxx - minx, kMinExtent);
    const double src_h = std::max(maxy - miny, kMinExtent);
    if (!std::isfinite(src_w) || !std::isfinite(src_h))
        throw Error("The drawing's extents are too large to scale into the canvas.");
    const auto [w, h] = canvas_size;
    const double scale = std::min((w - 2 * kPad) / src_w, (h - 2 * kPad) / src_h);
    return {minx, maxy, scale};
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
    return dxf_drawing_state(collect_from_layout(doc, options), options.canvas_size);
}

}  // namespace vantrel::dxf
