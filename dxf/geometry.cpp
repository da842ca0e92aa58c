#include "dxf/geometry.h"

#include <algorithm>
#include <cmath>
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

Vec3 normalized(const Vec3& v) {
    const double len = length(v);
    return len > 0 && std::isfinite(len) ? scaled(v, 1.0 / len) : Vec3{0, 0, 1};
}

bool finite(double v) {
    return std::isfinite(v);
}

}  // namespace

Ocs::Ocs(const Vec3& extrusion) {
    const Vec3 n = normalized(extrusion);
    if (n.x == 0 && n.y == 0 && n.z == 1) return;
    identity_ = false;
    az_ = n;
    constexpr double kLimit = 1.0 / 64.0;
    ax_ = normalized(std::abs(n.x) < kLimit && std::abs(n.y) < kLimit ? cross({0, 1, 0}, n)
                                                                      : cross({0, 0, 1}, n));
    ay_ = normalized(cross(n, ax_));
}

Vec3 Ocs::to_wcs(const Vec3& p) const {
    if (identity_) return p;
    return {p.x * ax_.x + p.y * ay_.x + p.z * az_.x, p.x * ax_.y + p.y * ay_.y + p.z * az_.y,
            p.x * ax_.z + p.y * ay_.z + p.z * az_.z};
}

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
    const double t[3] = {
        ref.insert.x + c * cx - s * cy - (l[0][0] * base.x + l[0][1] * base.y),
        ref.insert.y + s * cx + c * cy - (l[1][0] * base.x + l[1][1] * base.y),
        ref.insert.z - l[2][2] * base.z,
    };
    const Ocs ocs(extrusion);
    const Vec3 cols[3] = {ocs.to_wcs({1, 0, 0}), ocs.to_wcs({0, 1, 0}), ocs.to_wcs({0, 0, 1})};
    auto axis = [&](int i, int r) { return r == 0 ? cols[i].x : r == 1 ? cols[i].y : cols[i].z; };
    for (int r = 0; r < 3; ++r) {
        for (int j = 0; j < 3; ++j)
            m_[r][j] = axis(0, r) * l[0][j] + axis(1, r) * l[1][j] + axis(2, r) * l[2][j];
        m_[r][3] = axis(0, r) * t[0] + axis(1, r) * t[1] + axis(2, r) * t[2];
    }
    stretch_ = std::max({std::abs(k.x), std::abs(k.y), std::abs(k.z)});
}

Vec3 Placement::apply(const Vec3& p) const {
    if (identity_) return p;
    return {m_[0][0] * p.x + m_[0][1] * p.y + m_[0][2] * p.z + m_[0][3],
            m_[1][0] * p.x + m_[1][1] * p.y + m_[1][2] * p.z + m_[1][3],
            m_[2][0] * p.x + m_[2][1] * p.y + m_[2][2] * p.z + m_[2][3]};
}

int arc_chord_count(double sweep, double radius, double tol) {
    double step = kTau / 64.0;
    if (radius > tol) step = std::min(step, 2.0 * std::acos(1.0 - tol / radius));
    const double n = std::ceil(std::abs(sweep) / step);
    if (!(n >= 1)) return 1;  // also NaN
    return n > kMaxChordsPerArc ? kMaxChordsPerArc : static_cast<int>(n);
}

void append_bulge_points(const DxfLwVertex& a, const DxfLwVertex& b, double z, int count,
                         std::vector<Vec3>& out) {
    // Centre on the chord's perpendicular; the sweep is 4 atan(bulge), counter-clockwise when
    // the bulge is positive.
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double k = (1.0 - a.bulge * a.bulge) / (4.0 * a.bulge);
    const double cx = (a.x + b.x) / 2.0 - dy * k, cy = (a.y + b.y) / 2.0 + dx * k;
    const double r = std::hypot(a.x - cx, a.y - cy);
    const double start = std::atan2(a.y - cy, a.x - cx);
    const double sweep = 4.0 * std::atan(a.bulge);
    // Each point is the previous one turned by the step; the error this adds over a few
    // thousand steps stays near the rounding of the coordinates themselves.
    const double step_c = std::cos(sweep / count), step_s = std::sin(sweep / count);
    double ux = r * std::cos(start), uy = r * std::sin(start);
    for (int i = 1; i < count; ++i) {
        const double nx = ux * step_c - uy * step_s;
        uy = ux * step_s + uy * step_c;
        ux = nx;
        out.push_back({cx + ux, cy + uy, z});
    }
    out.push_back({b.x, b.y, z});
}

std::vector<Vec3> flatten_polyline_2d(const std::vector<DxfLwVertex>& v, bool closed,
                                      double elevation, const Vec3& extrusion, double tol) {
    std::vector<Vec3> pts;
    if (v.empty()) return pts;
    const size_t n = v.size();
    const bool closing = closed && n > 1 && (v[n - 1].x != v[0].x || v[n - 1].y != v[0].y);
    const size_t parts = closing ? n : n - 1;
    pts.reserve(n + 1);
    pts.push_back({v[0].x, v[0].y, elevation});
    for (size_t i = 0; i < parts; ++i) {
        const DxfLwVertex& a = v[i];
        const DxfLwVertex& b = v[(i + 1) % n];
        const double chord = std::hypot(b.x - a.x, b.y - a.y);
        if (a.bulge == 0.0 || chord == 0.0) {
            pts.push_back({b.x, b.y, elevation});
            continue;
        }
        const double sweep = 4.0 * std::atan(a.bulge);
        const double radius = chord * (1.0 + a.bulge * a.bulge) / (4.0 * std::abs(a.bulge));
        append_bulge_points(a, b, elevation, arc_chord_count(sweep, radius, tol), pts);
    }
    const Ocs ocs(extrusion);
    for (Vec3& p : pts)
        p = ocs.to_wcs(p);
    return pts;
}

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
        const double a = kTau * i / count;
        pts.push_back(ocs.to_wcs({circle.center.x + circle.radius * std::cos(a),
                                  circle.center.y + circle.radius * std::sin(a), circle.center.z}));
    }
    return pts;
}

std::vector<Vec3> sample_ellipse(const DxfEllipse& e, const Vec3& extrusion, int count,
                                 bool& full) {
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
        const double t = e.start_param + (full ? kTau * i / count : span * i / (count - 1));
        const double c = std::cos(t), s = std::sin(t);
        pts.push_back({e.center.x + e.major_axis.x * c + minor.x * s,
                       e.center.y + e.major_axis.y * c + minor.y * s,
                       e.center.z + e.major_axis.z * c + minor.z * s});
    }
    return pts;
}

namespace {

constexpr std::int64_t kMaxSplineDegree = 32;

// The B-spline of control points, knots and weights (de Boor on homogeneous points).
std::vector<Vec3> sample_control_points(const DxfSpline& s, int count) {
    const std::int64_t n = static_cast<std::int64_t>(s.control_points.size());
    const std::int64_t p = s.degree;
    if (p < 1 || p > kMaxSplineDegree || n < p + 1) return {};
    std::vector<double> u = s.knots;
    if (u.empty()) {  // clamped and uniform, as a writer that leaves them out means
        for (std::int64_t i = 0; i < n + p + 1; ++i)
            u.push_back(static_cast<double>(std::clamp(i - p, std::int64_t{0}, n - p)));
    }
    if (static_cast<std::int64_t>(u.size()) != n + p + 1) return {};
    if (!std::is_sorted(u.begin(), u.end())) return {};
    const double lo = u[static_cast<size_t>(p)], hi = u[static_cast<size_t>(n)];
    if (!(lo < hi)) return {};
    const bool rational = !s.weights.empty();
    if (rational && static_cast<std::int64_t>(s.weights.size()) != n) return {};
    for (double w : s.weights)
        if (!(w > 0)) return {};

    struct H {
        double x, y, z, w;
    };
    std::vector<H> d(static_cast<size_t>(p + 1));
    std::vector<Vec3> pts;
    pts.reserve(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        const double t = k == count - 1 ? hi : lo + (hi - lo) * k / (count - 1);
        // Span: u[span] <= t < u[span + 1], within [p, n - 1].
        auto it = std::upper_bound(u.begin() + p, u.begin() + n, t);
        std::int64_t span = std::max<std::int64_t>(p, (it - u.begin()) - 1);
        while (span > p && u[static_cast<size_t>(span)] == u[static_cast<size_t>(span + 1)])
            --span;
        for (std::int64_t j = 0; j <= p; ++j) {
            const size_t i = static_cast<size_t>(j + span - p);
            const double w = rational ? s.weights[i] : 1.0;
            const Vec3& c = s.control_points[i];
            d[static_cast<size_t>(j)] = {c.x * w, c.y * w, c.z * w, w};
        }
        for (std::int64_t r = 1; r <= p; ++r) {
            for (std::int64_t j = p; j >= r; --j) {
                const size_t i = static_cast<size_t>(j + span - p);
                const double denom = u[i + static_cast<size_t>(p - r + 1)] - u[i];
                const double a = denom == 0 ? 0.0 : (t - u[i]) / denom;
                H& dj = d[static_cast<size_t>(j)];
                const H& dm = d[static_cast<size_t>(j - 1)];
                dj = {(1 - a) * dm.x + a * dj.x, (1 - a) * dm.y + a * dj.y,
                      (1 - a) * dm.z + a * dj.z, (1 - a) * dm.w + a * dj.w};
            }
        }
        const H& q = d[static_cast<size_t>(p)];
        pts.push_back({q.x / q.w, q.y / q.w, q.z / q.w});
    }
    return pts;
}

// Natural cubic spline through the fit points, by chord length.
std::vector<Vec3> sample_fit_points(const DxfSpline& s, int count) {
    std::vector<Vec3> f;
    auto same = [](const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
    for (const Vec3& p : s.fit_points)
        if (f.empty() || !same(f.back(), p)) f.push_back(p);
    if (s.closed && f.size() > 2 && !same(f.front(), f.back())) f.push_back(f.front());
    const size_t n = f.size();
    if (n < 2) return {};
    std::vector<double> t(n, 0.0);
    for (size_t i = 1; i < n; ++i)
        t[i] = t[i - 1] + length({f[i].x - f[i - 1].x, f[i].y - f[i - 1].y, f[i].z - f[i - 1].z});
    if (!(t[n - 1] > 0) || !finite(t[n - 1])) return {};

    // Second derivatives per coordinate (tridiagonal solve, zero at both ends).
    auto second_derivatives = [&](auto coord) {
        std::vector<double> m(n, 0.0), c(n, 0.0), r(n, 0.0);
        for (size_t i = 1; i + 1 < n; ++i) {
            const double h0 = t[i] - t[i - 1], h1 = t[i + 1] - t[i];
            const double rhs =
                6.0 * ((coord(f[i + 1]) - coord(f[i])) / h1 - (coord(f[i]) - coord(f[i - 1])) / h0);
            const double diag = 2.0 * (h0 + h1) - h0 * c[i - 1];
            c[i] = h1 / diag;
            r[i] = (rhs - h0 * r[i - 1]) / diag;
        }
        for (size_t i = n - 1; i-- > 1;)
            m[i] = r[i] - c[i] * m[i + 1];
        return m;
    };
    const auto mx = second_derivatives([](const Vec3& p) { return p.x; });
    const auto my = second_derivatives([](const Vec3& p) { return p.y; });
    const auto mz = second_derivatives([](const Vec3& p) { return p.z; });

    std::vector<Vec3> pts;
    pts.reserve(static_cast<size_t>(count));
    size_t seg = 0;
    for (int k = 0; k < count; ++k) {
        const double x = k == count - 1 ? t[n - 1] : t[n - 1] * k / (count - 1);
        while (seg + 2 < n && x > t[seg + 1])
            ++seg;
        const double h = t[seg + 1] - t[seg];
        const double a = (t[seg + 1] - x) / h, b = (x - t[seg]) / h;
        auto eval = [&](double y0, double y1, double m0, double m1) {
            return a * y0 + b * y1 + ((a * a * a - a) * m0 + (b * b * b - b) * m1) * h * h / 6.0;
        };
        pts.push_back({eval(f[seg].x, f[seg + 1].x, mx[seg], mx[seg + 1]),
                       eval(f[seg].y, f[seg + 1].y, my[seg], my[seg + 1]),
                       eval(f[seg].z, f[seg + 1].z, mz[seg], mz[seg + 1])});
    }
    return pts;
}

}  // namespace

std::vector<Vec3> sample_spline(const DxfSpline& spline, int count) {
    if (count < 2) return {};
    std::vector<Vec3> pts = sample_control_points(spline, count);
    if (pts.empty()) pts = sample_fit_points(spline, count);
    return pts;
}

}  // namespace vantrel::dxf
