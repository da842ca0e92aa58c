/*
 * Turns DXF curves into chains of points within a tolerance, and counts the chords beforehand with
 * the same formulas, so that a size is known before points are stored. The sampling functions take
 * a fixed number of points instead. Arcs, circles and 2D polylines are worked out in the plane of
 * their extrusion and moved to world coordinates by Ocs, while ellipses and splines are computed
 * in place. Splines become Bezier spans that walk_spline passes in curve order to a SplineSink,
 * which stores points or counts chords. Curves that cannot be used give an empty list or a count
 * of 0.
 */
#include "dxf/geometry.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace vantrel::dxf {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTau = 2.0 * std::numbers::pi;

Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double length(const Vec3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

Vec3 scaled(const Vec3& v, double k) {
    return {v.x * k, v.y * k, v.z * k};
}

// A zero vector, or one whose length is not finite, becomes +Z. For an extrusion that means the
// identity system, so a missing normal leaves the points where they are.
Vec3 normalized(const Vec3& v) {
    const double len = length(v);
    return len > 0 && std::isfinite(len) ? scaled(v, 1.0 / len) : Vec3{0, 0, 1};
}

bool finite(double v) {
    return std::isfinite(v);
}

}  // namespace

// Sets up the axes by DXF's arbitrary axis rule. A +Z normal returns before identity_ is cleared,
// so to_wcs hands such points back unchanged and without rounding.
Ocs::Ocs(const Vec3& extrusion) {
    const Vec3 n = normalized(extrusion);
    if (n.x == 0 && n.y == 0 && n.z == 1) return;
    identity_ = false;
    az_ = n;
    constexpr double kLimit = 1.0 / 64.0;
    // Near the Z axis the cross product with Z would almost vanish, so Y is the helper there. The
    // normal (0, 0, -1) gives ax_ = (-1, 0, 0) and ay_ = (0, 1, 0), so the point (2, 3, 0) lands
    // at (-2, 3, 0).
    ax_ = normalized(std::abs(n.x) < kLimit && std::abs(n.y) < kLimit ? cross({0, 1, 0}, n)
                                                                      : cross({0, 0, 1}, n));
    ay_ = normalized(cross(n, ax_));
}

Vec3 Ocs::to_wcs(const Vec3& p) const {
    if (identity_) return p;
    return {p.x * ax_.x + p.y * ay_.x + p.z * az_.x, p.x * ax_.y + p.y * ay_.y + p.z * az_.y,
            p.x * ax_.z + p.y * ay_.z + p.z * az_.z};
}

// Builds the matrix for one cell of a reference's array. A point is taken relative to the base,
// scaled, rotated, shifted to the cell, and then turned from the reference's OCS into the world.
Placement::Placement(const DxfInsert& ref, const Vec3& extrusion, const Vec3& base,
                     std::int64_t column, std::int64_t row)
    : identity_(false) {
    const double angle = ref.rotation * kPi / 180.0;
    const double c = std::cos(angle), s = std::sin(angle);
    const Vec3& k = ref.scale;
    // Rotation times scale, in the reference's OCS.
    const double l[3][3] = {{c * k.x, -s * k.y, 0}, {s * k.x, c * k.y, 0}, {0, 0, k.z}};
    const double cx = static_cast<double>(column) * ref.column_spacing;
    const double cy = static_cast<double>(row) * ref.row_spacing;
    // The cell offset is rotated but not scaled: column 2 at spacing 10 under a rotation of 90
    // degrees shifts by (0, 20) whatever the scale. Subtracting the transformed base puts the base
    // point on the insertion point of the cell.
    const double t[3] = {
        ref.insert.x + c * cx - s * cy - (l[0][0] * base.x + l[0][1] * base.y),
        ref.insert.y + s * cx + c * cy - (l[1][0] * base.x + l[1][1] * base.y),
        ref.insert.z - l[2][2] * base.z,
    };
    const Ocs ocs(extrusion);
    // The images of the unit vectors are the columns of the OCS rotation, so the loops below
    // multiply that rotation by `l` and by `t`.
    const Vec3 cols[3] = {ocs.to_wcs({1, 0, 0}), ocs.to_wcs({0, 1, 0}), ocs.to_wcs({0, 0, 1})};
    auto axis = [&](int i, int r) { return r == 0 ? cols[i].x : r == 1 ? cols[i].y : cols[i].z; };
    for (int r = 0; r < 3; ++r) {
        for (int j = 0; j < 3; ++j)
            m_[r][j] = axis(0, r) * l[0][j] + axis(1, r) * l[1][j] + axis(2, r) * l[2][j];
        m_[r][3] = axis(0, r) * t[0] + axis(1, r) * t[1] + axis(2, r) * t[2];
    }
    // Rotations keep lengths, so the largest scale factor by size bounds how much the placement
    // can lengthen a distance.
    stretch_ = std::max({std::abs(k.x), std::abs(k.y), std::abs(k.z)});
}

Vec3 Placement::apply(const Vec3& p) const {
    if (identity_) return p;
    return {m_[0][0] * p.x + m_[0][1] * p.y + m_[0][2] * p.z + m_[0][3],
            m_[1][0] * p.x + m_[1][1] * p.y + m_[1][2] * p.z + m_[1][3],
            m_[2][0] * p.x + m_[2][1] * p.y + m_[2][2] * p.z + m_[2][3]};
}

// `b` is cut before the addition, so for an `a` within the ceiling the sum stays within twice the
// ceiling before the last cut.
PieceCount add_counts(PieceCount a, PieceCount b) {
    return std::min(a + std::min(b, kCountCeiling), kCountCeiling);
}

PieceCount mul_counts(PieceCount a, PieceCount b) {
    if (a == 0 || b == 0) return 0;
    // The division tells whether the product would pass the ceiling without forming it, so the
    // multiplication runs only when it fits. The zero test above also keeps this from dividing by
    // zero.
    return a > kCountCeiling / b ? kCountCeiling : std::min(a * b, kCountCeiling);
}

namespace {

// A count from a real: at least one, saturated, NaN read as one.
PieceCount whole_count(double n) {
    if (!(n >= 1)) return 1;
    // The cast is reached only below the ceiling, because converting a double outside the
    // integer's range is undefined.
    return n >= static_cast<double>(kCountCeiling) ? kCountCeiling : static_cast<PieceCount>(n);
}

}  // namespace

namespace {

// Sweep and radius of the bulge part from a to b; false for a straight part.
bool bulge_arc(const DxfLwVertex& a, const DxfLwVertex& b, double& sweep, double& radius) {
    const double chord = std::hypot(b.x - a.x, b.y - a.y);
    // A zero bulge or coinciding ends would give no finite radius or no arc at all, so both count
    // as straight.
    if (a.bulge == 0.0 || chord == 0.0) return false;
    sweep = 4.0 * std::atan(a.bulge);
    // The bulge is the tangent of a quarter of the sweep. With bulge 1 and chord 2 the sweep is pi
    // and the radius 2 * 2 / 4 = 1, a half circle.
    radius = chord * (1.0 + a.bulge * a.bulge) / (4.0 * std::abs(a.bulge));
    return true;
}

}  // namespace

// A chord spans at most a 64th of a turn, even on a tiny arc, and less where the tolerance asks
// for it. A full circle of radius 100 with tol 0.01 gets a step of about 0.02828 and so 223
// chords; one with a radius no larger than tol gets 64.
PieceCount arc_chord_count(double sweep, double radius, double tol) {
    double step = kTau / 64.0;
    // The chord over angle a strays r (1 - cos(a / 2)) = 2 r sin^2(a / 4) from the arc; this
    // form keeps its precision where tol / r is far below the rounding of 1.
    if (radius > tol) step = std::min(step, 4.0 * std::asin(std::sqrt(tol / (2.0 * radius))));
    return whole_count(std::ceil(std::abs(sweep) / step));
}

// Appends the points after `a` up to and including `b`, so that consecutive parts join without a
// doubled vertex. The bulge must not be zero, since the centre is found by dividing by it, and
// `count` must be at least 1.
void append_bulge_points(const DxfLwVertex& a, const DxfLwVertex& b, double z, PieceCount count,
                         std::vector<Vec3>& out) {
    // Centre on the chord's perpendicular; the sweep is 4 atan(bulge), counter-clockwise when
    // the bulge is positive.
    const double dx = b.x - a.x, dy = b.y - a.y;
    // The centre's distance from the chord, as a fraction of the chord. From (0, 0) to (2, 0)
    // bulge 1 gives 0 and the centre (1, 0); bulge 0.5 gives 0.375 and the centre (1, 0.75). Above
    // 1 the sign turns and the centre moves to the other side.
    const double k = (1.0 - a.bulge * a.bulge) / (4.0 * a.bulge);
    const double cx = (a.x + b.x) / 2.0 - dy * k, cy = (a.y + b.y) / 2.0 + dx * k;
    const double r = std::hypot(a.x - cx, a.y - cy);
    const double start = std::atan2(a.y - cy, a.x - cx);
    const double sweep = 4.0 * std::atan(a.bulge);
    // Each point is the previous one turned by the step, set afresh from the angle every
    // 256 steps so that the rounding cannot add up over millions of them.
    const double step = sweep / static_cast<double>(count);
    const double step_c = std::cos(step), step_s = std::sin(step);
    double ux = r * std::cos(start), uy = r * std::sin(start);
    for (PieceCount i = 1; i < count; ++i) {
        if (i % 256 == 0) {
            const double angle = start + step * static_cast<double>(i);
            ux = r * std::cos(angle);
            uy = r * std::sin(angle);
        } else {
            // The new x waits in `nx`, because the turn of `uy` still needs the old one.
            const double nx = ux * step_c - uy * step_s;
            uy = ux * step_s + uy * step_c;
            ux = nx;
        }
        out.push_back({cx + ux, cy + uy, z});
    }
    // The vertex itself rather than a computed point, so the next part starts exactly where this
    // one ends.
    out.push_back({b.x, b.y, z});
}

std::vector<Vec3> flatten_polyline_2d(const std::vector<DxfLwVertex>& v, bool closed,
                                      double elevation, const Vec3& extrusion, double tol) {
    std::vector<Vec3> pts;
    flatten_polyline_2d(v, closed, elevation, extrusion, tol, pts);
    return pts;
}

// Clears `pts` first, so one buffer can serve many polylines. The whole chain is built in the
// polyline's own plane, where bulges are defined, and converted in place at the end.
void flatten_polyline_2d(const std::vector<DxfLwVertex>& v, bool closed, double elevation,
                         const Vec3& extrusion, double tol, std::vector<Vec3>& pts) {
    pts.clear();
    if (v.empty()) return;
    const size_t n = v.size();
    // The closing part is added when the last vertex differs from the first; otherwise it would be
    // a chord of no length. Three distinct vertices of a closed polyline give three parts, the
    // last one from v[2] back to v[0] with the bulge of v[2].
    const bool closing = closed && n > 1 && (v[n - 1].x != v[0].x || v[n - 1].y != v[0].y);
    const size_t parts = closing ? n : n - 1;
    pts.reserve(n + 1);
    pts.push_back({v[0].x, v[0].y, elevation});
    for (size_t i = 0; i < parts; ++i) {
        const DxfLwVertex& a = v[i];
        const DxfLwVertex& b = v[(i + 1) % n];
        double sweep = 0, radius = 0;
        if (!bulge_arc(a, b, sweep, radius)) {
            pts.push_back({b.x, b.y, elevation});
            continue;
        }
        append_bulge_points(a, b, elevation, arc_chord_count(sweep, radius, tol), pts);
    }
    const Ocs ocs(extrusion);
    for (Vec3& p : pts)
        p = ocs.to_wcs(p);
}

// Must repeat the closing test and the choice of parts in flatten_polyline_2d, or the count would
// no longer match. For a polyline that is not empty the list there holds one point more than this
// count, as long as the count has not reached the ceiling.
PieceCount polyline_2d_count(const std::vector<DxfLwVertex>& v, bool closed, double tol) {
    const size_t n = v.size();
    if (n == 0) return 0;
    const bool closing = closed && n > 1 && (v[n - 1].x != v[0].x || v[n - 1].y != v[0].y);
    const size_t parts = closing ? n : n - 1;
    PieceCount total = 0;
    for (size_t i = 0; i < parts; ++i) {
        double sweep = 0, radius = 0;
        total = add_counts(total, bulge_arc(v[i], v[(i + 1) % n], sweep, radius)
                                      ? arc_chord_count(sweep, radius, tol)
                                      : 1);
    }
    return total;
}

namespace {

// Arc span in degrees: equal angles give the whole circle.
double arc_span_degrees(const DxfArc& arc) {
    // fmod keeps the sign of the difference, so a negative result is lifted by a turn: from 350 to
    // 10 degrees gives -340 and then 20.
    double span = std::fmod(arc.end_angle - arc.start_angle, 360.0);
    if (span < 0) span += 360.0;
    return span < 1e-9 ? 360.0 : span;
}

// Parameter span of an ellipse, and whether it goes all the way round.
double ellipse_span(const DxfEllipse& e, bool& full) {
    double span = std::fmod(e.end_param - e.start_param, kTau);
    if (span < 0) span += kTau;
    // Both ends of the range are tested because a whole turn written with fewer digits falls just
    // short of it: 0 to 6.283185307 misses by about 1.8e-10 and counts as full.
    full = span < 1e-9 || span > kTau - 1e-9;
    return full ? kTau : span;
}

// NaN fails these comparisons as well, so such an ellipse is refused.
bool usable_ellipse(const DxfEllipse& e) {
    const double major = length(e.major_axis);
    return major > 0 && finite(major) && e.ratio > 0 && finite(e.ratio);
}

// Points of a circle of the OCS at `chords` equal steps from `start` over `sweep` radians.
std::vector<Vec3> circle_points(const Vec3& c, double r, double start, double sweep,
                                PieceCount chords, const Vec3& extrusion) {
    const Ocs ocs(extrusion);
    std::vector<Vec3> pts;
    pts.reserve(static_cast<size_t>(chords) + 1);
    // Runs to `chords` inclusive, giving one point more than chords. The angle is formed from `i`
    // rather than summed up, so rounding does not build up along the curve.
    for (PieceCount i = 0; i <= chords; ++i) {
        const double a = start + sweep * static_cast<double>(i) / static_cast<double>(chords);
        pts.push_back(ocs.to_wcs({c.x + r * std::cos(a), c.y + r * std::sin(a), c.z}));
    }
    return pts;
}

}  // namespace

// The negated test also refuses a NaN radius. 0 tells flatten_arc that there is nothing to draw.
PieceCount arc_count(const DxfArc& arc, double tol) {
    if (!(arc.radius > 0)) return 0;
    return arc_chord_count(arc_span_degrees(arc) * kPi / 180.0, arc.radius, tol);
}

PieceCount circle_count(const DxfCircle& circle, double tol) {
    return circle.radius > 0 ? arc_chord_count(kTau, circle.radius, tol) : 0;
}

// A ratio above 1 makes the minor axis the longer one, so the longer half axis serves as the
// radius: a major axis of 10 with ratio 1.5 is counted as a circle of radius 15.
PieceCount ellipse_count(const DxfEllipse& e, double tol) {
    if (!usable_ellipse(e)) return 0;
    bool full = false;
    // The ellipse is its major circle squeezed across the major axis, which moves no point of
    // a chord further from the curve: the major circle's chord count holds.
    return arc_chord_count(ellipse_span(e, full), length(e.major_axis) * std::max(1.0, e.ratio),
                           tol);
}

std::vector<Vec3> flatten_arc(const DxfArc& arc, const Vec3& extrusion, double tol) {
    const PieceCount chords = arc_count(arc, tol);
    if (chords == 0) return {};
    auto pts = circle_points(arc.center, arc.radius, arc.start_angle * kPi / 180.0,
                             arc_span_degrees(arc) * kPi / 180.0, chords, extrusion);
    return pts;
}

std::vector<Vec3> flatten_circle(const DxfCircle& circle, const Vec3& extrusion, double tol) {
    const PieceCount chords = circle_count(circle, tol);
    if (chords == 0) return {};
    auto pts = circle_points(circle.center, circle.radius, 0.0, kTau, chords, extrusion);
    // The sine of a full turn does not come out as exactly 0, so the last point is copied from the
    // first to close the ring exactly.
    pts.back() = pts.front();
    return pts;
}

std::vector<Vec3> flatten_ellipse(const DxfEllipse& e, const Vec3& extrusion, double tol) {
    const PieceCount chords = ellipse_count(e, tol);
    if (chords == 0) return {};
    bool full = false;
    const double span = ellipse_span(e, full);
    // Centre and major axis are used as world coordinates, so no Ocs is applied; the normal only
    // settles the direction of the minor axis. For a major axis perpendicular to it, the cross
    // product has the major length, which the ratio then scales.
    const Vec3 minor = scaled(cross(normalized(extrusion), e.major_axis), e.ratio);
    std::vector<Vec3> pts;
    pts.reserve(static_cast<size_t>(chords) + 1);
    for (PieceCount i = 0; i <= chords; ++i) {
        const double t =
            e.start_param + span * static_cast<double>(i) / static_cast<double>(chords);
        const double c = std::cos(t), s = std::sin(t);
        pts.push_back({e.center.x + e.major_axis.x * c + minor.x * s,
                       e.center.y + e.major_axis.y * c + minor.y * s,
                       e.center.z + e.major_axis.z * c + minor.z * s});
    }
    if (full) pts.back() = pts.front();
    return pts;
}

// Both ends are among the `count` points: 0 to 90 degrees with 4 points gives 0, 30, 60 and 90.
// The step divides by count - 1, hence the refusal below 2. A whole circle therefore ends on its
// first point again.
std::vector<Vec3> sample_arc(const DxfArc& arc, const Vec3& extrusion, int count) {
    if (!(arc.radius > 0) || count < 2) return {};
    double span = std::fmod(arc.end_angle - arc.start_angle, 360.0);
    if (span < 0) span += 360.0;
    if (span < 1e-9) span = 360.0;  // equal angles: the whole circle
    const Ocs ocs(extrusion);
    std::vector<Vec3> pts;
    pts.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double a = (arc.start_angle + span * i / (count - 1)) * kPi / 180.0;
        pts.push_back(ocs.to_wcs({arc.center.x + arc.radius * std::cos(a),
                                  arc.center.y + arc.radius * std::sin(a), arc.center.z}));
    }
    return pts;
}

std::vector<Vec3> sample_circle(const DxfCircle& circle, const Vec3& extrusion, int count) {
    if (!(circle.radius > 0) || count < 2) return {};
    const Ocs ocs(extrusion);
    std::vector<Vec3> pts;
    pts.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Divides by `count`, unlike sample_arc, so the first point is not repeated: 4 points lie
        // at 0, 90, 180 and 270 degrees.
        const double a = kTau * i / count;
        pts.push_back(ocs.to_wcs({circle.center.x + circle.radius * std::cos(a),
                                  circle.center.y + circle.radius * std::sin(a), circle.center.z}));
    }
    return pts;
}

std::vector<Vec3> sample_ellipse(const DxfEllipse& e, const Vec3& extrusion, int count,
                                 bool& full) {
    // Set before the checks, so a refused ellipse reports false along with its empty list.
    full = false;
    const double major = length(e.major_axis);
    if (!(major > 0) || !finite(major) || !(e.ratio > 0) || count < 2) return {};
    // The minor axis follows the normal: an ellipse with a flipped normal runs mirrored.
    const Vec3 minor = scaled(cross(normalized(extrusion), e.major_axis), e.ratio);
    double span = std::fmod(e.end_param - e.start_param, kTau);
    if (span < 0) span += kTau;
    full = span < 1e-9 || span > kTau - 1e-9;
    std::vector<Vec3> pts;
    pts.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // A full ellipse leaves out the repeated end point, while a partial one includes both
        // ends. `full` tells the caller which spacing was used.
        const double t = e.start_param + (full ? kTau * i / count : span * i / (count - 1));
        const double c = std::cos(t), s = std::sin(t);
        pts.push_back({e.center.x + e.major_axis.x * c + minor.x * s,
                       e.center.y + e.major_axis.y * c + minor.y * s,
                       e.center.z + e.major_axis.z * c + minor.z * s});
    }
    return pts;
}

namespace {

// Bounds the degree, since the work in blossom grows with its square for a single point.
constexpr std::int64_t kMaxSplineDegree = 32;

// A point in homogeneous form: x, y and z carry the weight `w` as a factor. Plain linear steps
// then serve rational curves too, and project divides the weight out at the end.
struct H {
    double x, y, z, w;
};

H lerp(const H& a, const H& b, double t) {
    return {(1 - t) * a.x + t * b.x, (1 - t) * a.y + t * b.y, (1 - t) * a.z + t * b.z,
            (1 - t) * a.w + t * b.w};
}

Vec3 lerp3(const Vec3& a, const Vec3& b, double t) {
    return {(1 - t) * a.x + t * b.x, (1 - t) * a.y + t * b.y, (1 - t) * a.z + t * b.z};
}

// The division relies on prepare having refused weights that are not above zero.
Vec3 project(const H& h) {
    return {h.x / h.w, h.y / h.w, h.z / h.w};
}

bool finite(const Vec3& v) {
    return finite(v.x) && finite(v.y) && finite(v.z);
}

// Exact comparison: it drops true repeats, while points that differ by rounding stay apart.
bool same(const Vec3& a, const Vec3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Control points, knots and weights checked and completed: knot-less splines get uniform
// knots, clamped when open; a closed one is the periodic curve, its first `degree` control
// points wrapped round after the last.
struct SplineBasis {
    std::int64_t p = 0, n = 0;  // degree, control points
    std::vector<double> u;
    std::vector<H> c;  // homogeneous
    bool rational = false;
};

// Returns false when the control points cannot carry a curve, which sends walk_spline on to the
// fit points. `b` may then be partly filled and must not be used.
bool prepare(const DxfSpline& s, SplineBasis& b) {
    const std::int64_t n0 = static_cast<std::int64_t>(s.control_points.size());
    const std::int64_t p = s.degree;
    if (p < 1 || p > kMaxSplineDegree || n0 < p + 1) return false;
    if (!s.weights.empty() && static_cast<std::int64_t>(s.weights.size()) != n0) return false;
    for (double w : s.weights)
        if (!(w > 0) || !finite(w)) return false;
    // Only a closed spline without knots is wrapped; one that brings its own knots is taken as
    // they stand.
    const bool periodic = s.knots.empty() && s.closed;
    const std::int64_t n = periodic ? n0 + p : n0;
    b.p = p;
    b.n = n;
    b.u = s.knots;
    if (b.u.empty()) {
        // An open cubic with 5 control points gets the 9 knots 0 0 0 0 1 2 2 2 2, so it starts and
        // ends on its outer points. The closed one has n = 5 + 3 = 8 and the knots 0 to 11, of
        // which 3 to 8 are the curve's range.
        for (std::int64_t i = 0; i < n + p + 1; ++i)
            b.u.push_back(
                static_cast<double>(periodic ? i : std::clamp(i - p, std::int64_t{0}, n - p)));
    }
    if (static_cast<std::int64_t>(b.u.size()) != n + p + 1) return false;
    if (!std::is_sorted(b.u.begin(), b.u.end())) return false;
    // The curve runs from u[p] to u[n]; with those equal there would be no span to draw.
    if (!(b.u[static_cast<size_t>(p)] < b.u[static_cast<size_t>(n)])) return false;
    b.c.clear();
    b.c.reserve(static_cast<size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) {
        const size_t k = static_cast<size_t>(i % n0);
        const double w = s.weights.empty() ? 1.0 : s.weights[k];
        const Vec3& q = s.control_points[k];
        b.c.push_back({q.x * w, q.y * w, q.z * w, w});
    }
    // Equal weights cancel in the projection, so the curve counts as rational only when two
    // neighbouring weights differ. Otherwise it takes the polynomial path, where the chord count
    // comes from a formula.
    b.rational = std::adjacent_find(s.weights.begin(), s.weights.end(), std::not_equal_to<>()) !=
                 s.weights.end();
    return true;
}

// The polar form of the span's polynomial at t[0..p-1] (de Boor with one value per level).
H blossom(const SplineBasis& b, std::int64_t span, const double* t, std::vector<H>& d) {
    const std::int64_t p = b.p;
    // Only the p + 1 control points from span - p to span act on this span, so `span` must lie
    // within [p, n - 1].
    for (std::int64_t j = 0; j <= p; ++j)
        d[static_cast<size_t>(j)] = b.c[static_cast<size_t>(j + span - p)];
    for (std::int64_t r = 1; r <= p; ++r) {
        // Runs downwards so that d[j - 1] still holds the value of the level before.
        for (std::int64_t j = p; j >= r; --j) {
            const size_t i = static_cast<size_t>(j + span - p);
            const double denom = b.u[i + static_cast<size_t>(p - r + 1)] - b.u[i];
            // Repeated knots can make the interval empty; the left point is then kept instead of
            // dividing by zero.
            const double a = denom == 0 ? 0.0 : (t[r - 1] - b.u[i]) / denom;
            d[static_cast<size_t>(j)] =
                lerp(d[static_cast<size_t>(j - 1)], d[static_cast<size_t>(j)], a);
        }
    }
    return d[static_cast<size_t>(p)];
}

double distance_to_segment(const Vec3& q, const Vec3& a, const Vec3& b) {
    const Vec3 ab{b.x - a.x, b.y - a.y, b.z - a.z}, aq{q.x - a.x, q.y - a.y, q.z - a.z};
    const double len2 = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
    // Coinciding ends leave t at 0, so the distance is then measured to that single point.
    double t = len2 > 0 ? (aq.x * ab.x + aq.y * ab.y + aq.z * ab.z) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return length({aq.x - t * ab.x, aq.y - t * ab.y, aq.z - t * ab.z});
}

// Where a flattened spline goes: the curve's first point (or a jump), a polynomial Bezier
// span in `chords` equal parameter steps, or one chord. False: stop, the budget is spent.
class SplineSink {
  public:
    virtual ~SplineSink() = default;
    // Called before each Bezier span, not just the first. Where the spans join, the point equals
    // the last one and the sinks below add nothing for it.
    virtual bool start(const Vec3& p) = 0;
    virtual bool steps(const std::vector<Vec3>& bezier, PieceCount chords) = 0;
    virtual bool chord(const Vec3& p) = 0;
};

// Chords for a polynomial Bezier span: a chord over a parameter step h strays at most
// h^2 / 8 max|C''| from the curve, and |C''| <= p (p - 1) max|second difference of b|.
PieceCount span_chords(const std::vector<Vec3>& b, double tol, bool& ok) {
    const size_t p = b.size() - 1;
    double worst = 0;
    for (size_t i = 0; i + 2 <= p; ++i)
        worst = std::max(worst, length({b[i + 2].x - 2 * b[i + 1].x + b[i].x,
                                        b[i + 2].y - 2 * b[i + 1].y + b[i].y,
                                        b[i + 2].z - 2 * b[i + 1].z + b[i].z}));
    // With n chords the step is 1 / n, so the bound is solved for n. A cubic with a largest second
    // difference of 4 and tol 0.01 gives sqrt(6 * 4 / 0.08) = 17.3 and so 18 chords. An even
    // straight span gives 0, which whole_count raises to 1; overflow or NaN is reported through
    // `ok`.
    const double n = std::ceil(std::sqrt(static_cast<double>(p * (p - 1)) * worst / (8 * tol)));
    ok = finite(n);
    return whole_count(n);
}

// At this depth a span is taken as flat without a test, so the recursion ends even when rounding
// keeps the tolerance out of reach.
constexpr int kMaxSubdivision = 48;

// A rational Bezier span, halved until its control points lie within tol of the chord (the
// curve stays inside their hull, so it lies within tol too).
bool subdivide(const std::vector<H>& b, double tol, int depth, SplineSink& sink) {
    const Vec3 first = project(b.front()), last = project(b.back());
    bool flat = true;
    for (size_t i = 1; depth < kMaxSubdivision && i + 1 < b.size(); ++i) {
        if (distance_to_segment(project(b[i]), first, last) > tol) {
            flat = false;
            break;
        }
    }
    // The first point is not sent, as the sink already has it from start or from the piece before.
    if (flat) return sink.chord(last);
    const size_t m = b.size();
    std::vector<H> left(m), right(m), work = b;
    // De Casteljau at the middle: the first point of each level belongs to the left half, the last
    // one to the right half. `right` is filled from its end, so both halves run in the curve's
    // direction. The weights take part in the averaging, which keeps the halves on the rational
    // curve.
    for (size_t r = 0; r < m; ++r) {
        left[r] = work[0];
        right[m - 1 - r] = work[m - 1 - r];
        for (size_t j = 0; j + r + 1 < m; ++j)
            work[j] = lerp(work[j], work[j + 1], 0.5);
    }
    // Left before right keeps the points in curve order, and a sink that stops in the left half
    // also skips the right.
    return subdivide(left, tol, depth + 1, sink) && subdivide(right, tol, depth + 1, sink);
}

// Unusable means the data gives no finite curve, Stopped that the sink wanted no more.
// spline_count needs the difference: the first gives 0, the second keeps the count reached.
enum class Walk { Done, Unusable, Stopped };

// Every knot span of the curve as a Bezier span, in order, flattened within tol.
Walk walk_control_points(const SplineBasis& b, double tol, SplineSink& sink) {
    const std::int64_t p = b.p;
    std::vector<H> d(static_cast<size_t>(p + 1)), bez(static_cast<size_t>(p + 1));
    std::vector<Vec3> flat(static_cast<size_t>(p + 1));
    std::vector<double> t(static_cast<size_t>(p));
    for (std::int64_t k = p; k < b.n; ++k) {
        const double u0 = b.u[static_cast<size_t>(k)], u1 = b.u[static_cast<size_t>(k + 1)];
        // Repeated knots make spans of no length, which add nothing to the curve.
        if (!(u0 < u1)) continue;
        for (std::int64_t i = 0; i <= p; ++i) {
            // Bezier point i is the blossom with i arguments at the span's end and the rest at its
            // start: for a cubic, point 1 takes (u1, u0, u0).
            for (std::int64_t j = 0; j < p; ++j)
                t[static_cast<size_t>(j)] = j < i ? u1 : u0;
            bez[static_cast<size_t>(i)] = blossom(b, k, t.data(), d);
            flat[static_cast<size_t>(i)] = project(bez[static_cast<size_t>(i)]);
            if (!finite(flat[static_cast<size_t>(i)])) return Walk::Unusable;
        }
        if (!sink.start(flat.front())) return Walk::Stopped;
        // Equal parameter steps have a simple error bound only for polynomials, so a rational span
        // is halved until it is flat instead.
        if (b.rational) {
            if (!subdivide(bez, tol, 0, sink)) return Walk::Stopped;
            continue;
        }
        bool ok = true;
        const PieceCount chords = span_chords(flat, tol, ok);
        if (!ok) return Walk::Unusable;
        if (!sink.steps(flat, chords)) return Walk::Stopped;
    }
    return Walk::Done;
}

// The fit points without repeats, closed when asked, and their chord-length parameters.
bool fit_parameters(const DxfSpline& s, std::vector<Vec3>& f, std::vector<double>& t) {
    // Repeats must go, because second_derivatives divides by the parameter distance between
    // neighbours.
    for (const Vec3& p : s.fit_points)
        if (f.empty() || !same(f.back(), p)) f.push_back(p);
    // Two points stay a plain segment even when closed, as going back would only retrace it.
    if (s.closed && f.size() > 2 && !same(f.front(), f.back())) f.push_back(f.front());
    const size_t n = f.size();
    if (n < 2) return false;
    t.assign(n, 0.0);
    for (size_t i = 1; i < n; ++i)
        t[i] = t[i - 1] + length({f[i].x - f[i - 1].x, f[i].y - f[i - 1].y, f[i].z - f[i - 1].z});
    return t[n - 1] > 0 && finite(t[n - 1]);
}

// Second derivatives of the natural cubic spline through f at t, one coordinate (tridiagonal
// solve, zero at both ends).
template <class Coord>
std::vector<double> second_derivatives(const std::vector<Vec3>& f, const std::vector<double>& t,
                                       Coord coord) {
    const size_t n = f.size();
    std::vector<double> m(n, 0.0), c(n, 0.0), r(n, 0.0);
    // Forward sweep over the equations h0 m[i-1] + 2 (h0 + h1) m[i] + h1 m[i+1] = rhs. The zeros
    // in c[0] and r[0] stand for the end condition m[0] = 0.
    for (size_t i = 1; i + 1 < n; ++i) {
        const double h0 = t[i] - t[i - 1], h1 = t[i + 1] - t[i];
        const double rhs =
            6.0 * ((coord(f[i + 1]) - coord(f[i])) / h1 - (coord(f[i]) - coord(f[i - 1])) / h0);
        const double diag = 2.0 * (h0 + h1) - h0 * c[i - 1];
        c[i] = h1 / diag;
        r[i] = (rhs - h0 * r[i - 1]) / diag;
    }
    // Goes from n - 2 down to 1, since the test reads `i` before lowering it. The two ends keep
    // their 0, and two points alone skip the loop and give a straight line.
    for (size_t i = n - 1; i-- > 1;)
        m[i] = r[i] - c[i] * m[i + 1];
    return m;
}

// The natural cubic spline through the fit points, by chord length, as cubic Bezier spans:
// the span's ends, and inner points a third of the span along the end tangents.
bool fit_point_spans(const DxfSpline& s, std::vector<std::vector<Vec3>>& spans,
                     std::vector<double>* params = nullptr) {
    std::vector<Vec3> f;
    std::vector<double> t;
    if (!fit_parameters(s, f, t)) return false;
    const auto mx = second_derivatives(f, t, [](const Vec3& p) { return p.x; });
    const auto my = second_derivatives(f, t, [](const Vec3& p) { return p.y; });
    const auto mz = second_derivatives(f, t, [](const Vec3& p) { return p.z; });
    for (size_t i = 0; i + 1 < f.size(); ++i) {
        const double h = t[i + 1] - t[i];
        // Takes the cubic's slope at one end from the second derivatives and goes a third of the
        // span along it. Without curvature, 0 to 6 gives the inner values 2 and 4.
        auto inner = [&](double y0, double y1, double m0, double m1, bool at_start) {
            return at_start ? y0 + h / 3 * ((y1 - y0) / h - h * (2 * m0 + m1) / 6)
                            : y1 - h / 3 * ((y1 - y0) / h + h * (m0 + 2 * m1) / 6);
        };
        auto inner_point = [&](bool at_start) {
            return Vec3{inner(f[i].x, f[i + 1].x, mx[i], mx[i + 1], at_start),
                        inner(f[i].y, f[i + 1].y, my[i], my[i + 1], at_start),
                        inner(f[i].z, f[i + 1].z, mz[i], mz[i + 1], at_start)};
        };
        spans.push_back({f[i], inner_point(true), inner_point(false), f[i + 1]});
        if (!finite(spans.back()[1]) || !finite(spans.back()[2])) return false;
    }
    if (params) *params = std::move(t);
    return true;
}

// These spans are cubics without weights, so they go straight to equal steps and need no
// subdivision.
Walk walk_fit_points(const DxfSpline& s, double tol, SplineSink& sink) {
    std::vector<std::vector<Vec3>> spans;
    if (!fit_point_spans(s, spans)) return Walk::Unusable;
    for (const auto& bez : spans) {
        if (!sink.start(bez[0])) return Walk::Stopped;
        bool ok = true;
        const PieceCount chords = span_chords(bez, tol, ok);
        if (!ok) return Walk::Unusable;
        if (!sink.steps(bez, chords)) return Walk::Stopped;
    }
    return Walk::Done;
}

// By control points when the spline has usable ones, else by fit points.
Walk walk_spline(const DxfSpline& s, double tol, SplineSink& sink) {
    SplineBasis basis;
    if (prepare(s, basis)) return walk_control_points(basis, tol, sink);
    return walk_fit_points(s, tol, sink);
}

// Point at t of the polynomial Bezier curve b (de Casteljau); `work` is scratch.
Vec3 bezier_point(const std::vector<Vec3>& b, double t, std::vector<Vec3>& work) {
    work = b;
    for (size_t r = 1; r < work.size(); ++r)
        for (size_t j = 0; j + r < work.size(); ++j)
            work[j] = lerp3(work[j], work[j + 1], t);
    return work[0];
}

// Stores the points and lets the walk run to its end, so nothing here limits the size;
// spline_count can tell it beforehand.
class PointSink : public SplineSink {
  public:
    std::vector<Vec3> pts;
    bool start(const Vec3& p) override {
        if (pts.empty() || !same(pts.back(), p)) pts.push_back(p);
        return true;
    }
    bool steps(const std::vector<Vec3>& b, PieceCount chords) override {
        const double n = static_cast<double>(chords);
        // The inner steps stop before the end, and the span's own last point follows uncomputed,
        // so the start of a joining span can match it exactly.
        for (PieceCount j = 1; j < chords; ++j)
            pts.push_back(bezier_point(b, static_cast<double>(j) / n, work_));
        pts.push_back(b.back());
        return true;
    }
    bool chord(const Vec3& p) override {
        pts.push_back(p);
        return true;
    }

  private:
    std::vector<Vec3> work_;
};

// Counts the chords that PointSink would store without computing the points. It stops the walk
// once the count passes the budget, so a result above the budget is where the walk stopped, not
// the full number.
class CountSink : public SplineSink {
  public:
    explicit CountSink(PieceCount budget) : budget_(budget) {}
    PieceCount chords = 0;
    bool start(const Vec3& p) override {
        // A span that does not begin where the last one ended is a jump, which PointSink would
        // join with one more chord.
        if (any_ && !same(last_, p)) ++chords;
        any_ = true;
        last_ = p;
        return chords <= budget_;
    }
    bool steps(const std::vector<Vec3>& b, PieceCount n) override {
        chords = add_counts(chords, n);
        last_ = b.back();
        return chords <= budget_;
    }
    bool chord(const Vec3& p) override {
        ++chords;
        last_ = p;
        return chords <= budget_;
    }

  private:
    PieceCount budget_;
    Vec3 last_;
    bool any_ = false;
};

// The B-spline of control points, knots and weights at `count` equal parameter steps.
std::vector<Vec3> sample_control_points(const DxfSpline& s, int count) {
    SplineBasis b;
    if (!prepare(s, b)) return {};
    const std::int64_t p = b.p, n = b.n;
    const auto& u = b.u;
    const double lo = u[static_cast<size_t>(p)], hi = u[static_cast<size_t>(n)];
    std::vector<H> d(static_cast<size_t>(p + 1));
    std::vector<double> t(static_cast<size_t>(p));
    std::vector<Vec3> pts;
    pts.reserve(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        // The last sample is set to `hi` itself, so rounding cannot move it off the end of the
        // curve.
        const double x = k == count - 1 ? hi : lo + (hi - lo) * k / (count - 1);
        // Span: u[span] <= x < u[span + 1], within [p, n - 1].
        auto it = std::upper_bound(u.begin() + p, u.begin() + n, x);
        // With the knots 0 0 0 0 1 2 2 2 2 and p = 3, x = 0.5 gives span 3. At x = 2 the search
        // runs out at n = 5 and gives span 4, the last one.
        std::int64_t span = std::max<std::int64_t>(p, (it - u.begin()) - 1);
        // Steps back over empty spans when the end knot repeats inside the range, because blossom
        // needs a span with some length.
        while (span > p && u[static_cast<size_t>(span)] == u[static_cast<size_t>(span + 1)])
            --span;
        // With all arguments equal to x, the blossom is the curve's own point at x.
        std::fill(t.begin(), t.end(), x);
        pts.push_back(project(blossom(b, span, t.data(), d)));
    }
    return pts;
}

// The fit-point curve at `count` equal steps of its chord-length parameter.
std::vector<Vec3> sample_fit_points(const DxfSpline& s, int count) {
    std::vector<std::vector<Vec3>> spans;
    std::vector<double> t;
    if (!fit_point_spans(s, spans, &t)) return {};
    std::vector<Vec3> pts, work;
    pts.reserve(static_cast<size_t>(count));
    size_t seg = 0;
    const double total = t.back();
    for (int k = 0; k < count; ++k) {
        const double x = k == count - 1 ? total : total * k / (count - 1);
        // `x` does not fall from one sample to the next, so `seg` moves forward and no search is
        // needed.
        while (seg + 1 < spans.size() && x > t[seg + 1])
            ++seg;
        // Rounding could put `x` slightly outside the span; the clamp keeps the point between the
        // span's ends. The division is sound because fit_parameters has dropped the repeats.
        const double local = std::clamp((x - t[seg]) / (t[seg + 1] - t[seg]), 0.0, 1.0);
        pts.push_back(bezier_point(spans[seg], local, work));
    }
    return pts;
}

}  // namespace

std::vector<Vec3> sample_spline(const DxfSpline& spline, int count) {
    if (count < 2) return {};
    std::vector<Vec3> pts = sample_control_points(spline, count);
    // Control points come first, and the fit points serve when those cannot be used, in the same
    // order as walk_spline.
    if (pts.empty()) pts = sample_fit_points(spline, count);
    return pts;
}

std::vector<Vec3> flatten_spline(const DxfSpline& spline, double tol) {
    PointSink sink;
    // Points already gathered are dropped when a later span turns out unusable, so the caller gets
    // a whole curve or none.
    if (walk_spline(spline, tol, sink) != Walk::Done) return {};
    return std::move(sink.pts);
}

PieceCount spline_count(const DxfSpline& spline, double tol, PieceCount budget) {
    CountSink sink(budget);
    const Walk walk = walk_spline(spline, tol, sink);
    // A stopped walk still returns its count, which lies above the budget and so tells the caller
    // that the limit was passed.
    return walk == Walk::Unusable ? 0 : sink.chords;
}

}  // namespace vantrel::dxf
