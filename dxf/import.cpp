#include "dxf/import.h"

#include <algorithm>
#include <cmath>

namespace vantrel::dxf {

namespace {

constexpr double kPad = 20.0;
constexpr double kMinExtent = 1e-06;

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
    return false;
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

[[noreturn]] void too_large(std::size_t limit) {
    throw Error("The drawing is too large to import: more than " + std::to_string(limit) +
                " pieces or placed block entities.");
}

void expand_reference(const DxfDocument& doc, const DxfEntity& ref, const DxfInsert& insert,
                      double tol, std::size_t limit, std::size_t& placed,
                      std::vector<DxfPiece>& out) {
    const DxfBlock* block = doc.find_block(insert.block);
    if (!block || block->entities.empty()) return;
    // Counts below one read as one.
    const std::int64_t columns = std::max<std::int64_t>(insert.columns, 1);
    const std::int64_t rows = std::max<std::int64_t>(insert.rows, 1);
    for (std::int64_t row = 0; row < rows; ++row) {
        for (std::int64_t col = 0; col < columns; ++col) {
            const Placement place(insert, ref.extrusion, block->base, col, row);
            const double stretch = place.stretch();
            const double local_tol = stretch > 0 && std::isfinite(stretch) ? tol / stretch : tol;
            for (const DxfEntity& e : block->entities) {
                if (++placed > limit) too_large(limit);
                entity_to_segments(e, local_tol, out, place);
                if (out.size() > limit) too_large(limit);
            }
        }
    }
}

}  // namespace

void entity_to_segments(const DxfEntity& entity, double tol, std::vector<DxfPiece>& out,
                        const Placement& place) {
    if (path_step(entity, tol, place, out)) return;
    type_step(entity, place, out);
}

std::vector<DxfPiece> collect_from_layout(const DxfDocument& doc, const DxfImportOptions& opt) {
    if (!(opt.tol > 0) || !std::isfinite(opt.tol))
        throw Error("The flattening tolerance must be a positive number.");
    const auto& layers = opt.layers;
    auto wanted = [&](const DxfEntity& e) {
        return layers.empty() || std::find(layers.begin(), layers.end(), e.layer) != layers.end();
    };
    std::vector<DxfPiece> out;
    for (const DxfEntity& e : doc.modelspace) {
        if (!wanted(e)) continue;
        entity_to_segments(e, opt.tol, out);
        if (out.size() > opt.max_pieces) too_large(opt.max_pieces);
    }
    std::size_t placed = 0;
    for (const DxfEntity& e : doc.modelspace) {
        const auto* insert = std::get_if<DxfInsert>(&e.geometry);
        if (!insert || !wanted(e)) continue;
        try {
            expand_reference(doc, e, *insert, opt.tol, opt.max_pieces, placed, out);
        } catch (const DxfGeometryError&) {
            // This reference ends here; what it gave so far stays.
        }
    }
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

Record dxf_drawing_state(const std::vector<DxfPiece>& pieces, std::pair<int, int> canvas_size) {
    if (pieces.empty()) throw Error(kDxfNothingToImport);
    const CanvasMap map = canvas_map(pieces, canvas_size);
    Record items(Record::value_t::array);
    auto& list = items.get_ref<Record::array_t&>();
    list.reserve(pieces.size());
    for (const DxfPiece& s : pieces)
        list.push_back(line_item(map.map_pt(s.a), map.map_pt(s.b)));
    Record state(Record::value_t::object);
    state["items"] = std::move(items);
    return state;
}

Record import_dxf_items(const DxfDocument& doc, const DxfImportOptions& options) {
    return dxf_drawing_state(collect_from_layout(doc, options), options.canvas_size);
}

}  // namespace vantrel::dxf
