/*
 * Checks that DXF curves, flattened to straight pieces, stay within the requested tolerance of the
 * true curve. Entities are written as group text or read from samples, parsed, turned into pieces
 * and measured by gap against a densely sampled reference. Splines have their own evaluator here,
 * so an error in the import cannot hide in both. The remaining tests cover knotless and fit-point
 * splines, scaled and mirrored block references, and closed polylines.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "dxf/import.h"
#include "test_dxf_support.h"

namespace vantrel::dxf {
namespace {

using dxftest::entities_file;
using dxftest::groups;
using dxftest::sample;

constexpr double kPi = std::numbers::pi;

std::vector<DxfPiece> pieces_of(const DxfDocument& doc, double tol,
                                std::vector<std::string> layers = {}) {
    DxfImportOptions options;
    options.tol = tol;
    options.layers = std::move(layers);
    return collect_from_layout(doc, options);
}

double dist(const Point& a, const Point& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Projects q on the line through a and b and clamps the foot to the segment. For a = (0, 0) and b
// = (10, 0), the point (3, 4) has t = 0.3 and distance 4, while (-3, 4) clamps to t = 0 and gives
// 5. A piece of no length counts as the point a.
double dist_to_piece(const Point& q, const Point& a, const Point& b) {
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    const double t =
        len2 > 0 ? std::clamp(((q.x - a.x) * dx + (q.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
    return dist(q, {a.x + t * dx, a.y + t * dy});
}

// A B-spline by its definition: Cox-de Boor basis functions, weights as a ratio of sums.
// Written apart from the import's own evaluation, so that the two check each other.
struct Reference {
    int p;
    std::vector<double> knots;
    std::vector<Point> ctrl;
    std::vector<double> weights;  // empty: all one

    // Recurses on the degree down to spans that are 1 inside and 0 outside. The cost grows quickly
    // with the degree, which is acceptable for a reference.
    double basis(size_t i, int k, double t) const {
        if (k == 0) {
            // Spans are half-open, so at the very end of the curve no span would hold t and at()
            // would divide zero by zero. This lets the last span of nonzero length include its
            // end.
            const bool last = t == knots[ctrl.size()] && knots[i + 1] == t && knots[i] < t;
            return (knots[i] <= t && t < knots[i + 1]) || last ? 1.0 : 0.0;
        }
        double v = 0;
        const double d1 = knots[i + k] - knots[i], d2 = knots[i + k + 1] - knots[i + 1];
        // Repeated knots make a width zero; such a term counts as 0 by convention, and skipping it
        // avoids the division.
        if (d1 > 0) v += (t - knots[i]) / d1 * basis(i, k - 1, t);
        if (d2 > 0) v += (knots[i + k + 1] - t) / d2 * basis(i + 1, k - 1, t);
        return v;
    }
    Point at(double t) const {
        double x = 0, y = 0, w = 0;
        for (size_t i = 0; i < ctrl.size(); ++i) {
            const double b = basis(i, p, t) * (weights.empty() ? 1.0 : weights[i]);
            x += b * ctrl[i].x;
            y += b * ctrl[i].y;
            w += b;
        }
        // Without weights the sum is 1 inside the curve's range, so the division matters only for
        // rational splines.
        return {x / w, y / w};
    }
    std::vector<Point> dense(int count) const {
        // The curve is defined only between knot p and knot n, n being the number of control
        // points; outside that the basis functions no longer sum to 1. Clamped knots make these
        // the first and last values, unclamped ones do not.
        const double lo = knots[static_cast<size_t>(p)], hi = knots[ctrl.size()];
        std::vector<Point> pts;
        for (int k = 0; k <= count; ++k)
            pts.push_back(at(lo + (hi - lo) * k / count));
        return pts;
    }
};

Reference reference_of(const DxfSpline& s) {
    // Knots are taken as they are, so a spline without any must be given some before dense()
    // indexes them.
    Reference r{static_cast<int>(s.degree), s.knots, {}, s.weights};
    for (const Vec3& c : s.control_points)
        r.ctrl.push_back({c.x, c.y});
    return r;
}

// Both ways: how far the curve (densely sampled) strays from the pieces, and the pieces
// (their ends and midpoints) from the curve.
double gap(const std::vector<DxfPiece>& pieces, const std::vector<Point>& curve) {
    double worst = 0;
    for (const Point& q : curve) {
        // The large start value makes a missing curve fail: with no pieces it remains and exceeds
        // any tolerance used here.
        double best = 1e300;
        for (const DxfPiece& s : pieces)
            best = std::min(best, dist_to_piece(q, s.a, s.b));
        worst = std::max(worst, best);
    }
    for (const DxfPiece& s : pieces) {
        // The midpoint matters most, as a chord of a circle is farthest from its arc there.
        for (const Point& q : {s.a, Point{(s.a.x + s.b.x) / 2, (s.a.y + s.b.y) / 2}}) {
            double best = 1e300;
            for (size_t i = 1; i < curve.size(); ++i)
                best = std::min(best, dist_to_piece(q, curve[i - 1], curve[i]));
            worst = std::max(worst, best);
        }
    }
    return worst;
}

std::string num(double v) {
    char buf[40];
    // Seventeen significant digits identify a double exactly, so coordinates survive the trip
    // through text and can be compared with ==.
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

std::string spline_entity(const std::string& layer, int degree, int flags,
                          const std::vector<double>& knots, const std::vector<Point>& ctrl) {
    // Group 70 holds the flags, where 1 means closed, and 71 the degree; 40 is a knot and 10, 20,
    // 30 a control point. An empty knot list writes no 40 group at all, which is how the knotless
    // tests get their input.
    std::string g =
        "0 SPLINE|8 " + layer + "|70 " + std::to_string(flags) + "|71 " + std::to_string(degree);
    for (double k : knots)
        g += "|40 " + num(k);
    for (const Point& c : ctrl)
        g += "|10 " + num(c.x) + "|20 " + num(c.y) + "|30 0";
    return groups(g + "|");
}

// Gives n + p + 1 knots with both end values repeated p + 1 times, so the curve starts and ends on
// its outer control points. For n = 5 and p = 3: 0 0 0 0 1 2 2 2 2.
std::vector<double> clamped_knots(size_t n, int p) {
    std::vector<double> u;
    // Counted in int, because i - p is negative for the first knots and would wrap round in
    // size_t.
    for (int i = 0; i < static_cast<int>(n) + p + 1; ++i)
        u.push_back(std::clamp(i - p, 0, static_cast<int>(n) - p));
    return u;
}

// A wave of 300 control points, 7 to a wavelength: a fixed count of 72 points aliases it.
std::vector<Point> wave(size_t n) {
    std::vector<Point> c;
    for (size_t i = 0; i < n; ++i)
        c.push_back(
            {10.0 * static_cast<double>(i), 100.0 * std::sin(0.9 * static_cast<double>(i))});
    return c;
}

TEST(DxfCurves, EveryKindStaysWithinTheTolerance) {
    const std::string text = entities_file(
        groups("0 CIRCLE|8 CIRCLE|10 5|20 -3|40 10000|"
               "0 ARC|8 ARC|10 0|20 0|40 10000|50 30|51 120|"
               "0 ELLIPSE|8 ELLIPSE|10 0|20 0|11 10000|21 0|40 0.3|41 0|42 6.283185307179586|") +
        spline_entity("SPLINE", 3, 0, clamped_knots(300, 3), wave(300)));
    const DxfDocument doc = read_dxf(text);
    // Index 3 relies on the spline being the fourth entity in the text above.
    const Reference spline = reference_of(std::get<DxfSpline>(doc.modelspace[3].geometry));

    auto ellipse_point = [](double t) { return Point{10000 * std::cos(t), 3000 * std::sin(t)}; };
    // Each key is also the layer name of its entity, so one string selects both the imported
    // pieces and the reference. The samplers run only when called.
    const std::map<std::string, std::function<std::vector<Point>()>> curves = {
        {"CIRCLE",
         [] {
             std::vector<Point> c;
             for (int k = 0; k <= 8000; ++k)
                 c.push_back({5 + 10000 * std::cos(2 * kPi * k / 8000),
                              -3 + 10000 * std::sin(2 * kPi * k / 8000)});
             return c;
         }},
        {"ARC",
         [] {
             std::vector<Point> c;
             for (int k = 0; k <= 5000; ++k) {
                 const double a = (30 + 90.0 * k / 5000) * kPi / 180;
                 c.push_back({10000 * std::cos(a), 10000 * std::sin(a)});
             }
             return c;
         }},
        {"ELLIPSE",
         [&] {
             std::vector<Point> c;
             for (int k = 0; k <= 20000; ++k)
                 c.push_back(ellipse_point(2 * kPi * k / 20000));
             return c;
         }},
        {"SPLINE", [&] { return spline.dense(12000); }},
    };
    struct Case {
        std::string layer;
        double tol;
        size_t at_most;  // a count near what the tolerance needs: not finer than sensible
    };
    // A chord over a half angle h strays from its circle by r(1 - cos h), which gives the counts
    // noted. The arc is a quarter turn, so 2222 / 4 is about 556 pieces, just under its limit of
    // 560.
    const Case cases[] = {
        {"CIRCLE", 0.01, 2300},  // pi / acos(1 - tol / r) = 2222
        {"CIRCLE", 1.5, 200},    // 182
        {"CIRCLE", 100, 64},     // one chord every 1/64 turn at the least
        {"ARC", 0.01, 560},     {"ELLIPSE", 1.5, 200}, {"SPLINE", 1.5, 4000}, {"SPLINE", 0.2, 8000},
    };
    for (const Case& c : cases) {
        const auto p = pieces_of(doc, c.tol, {c.layer});
        EXPECT_LE(p.size(), c.at_most) << c.layer << " " << c.tol;
        // The factor leaves a little room for rounding and for the reference being sampled itself.
        EXPECT_LE(gap(p, curves.at(c.layer)()), c.tol * 1.001) << c.layer << " " << c.tol;
        // Neighbouring pieces must share their end exactly, not just nearly, so the chain has no
        // gaps.
        for (size_t i = 1; i < p.size(); ++i)
            ASSERT_EQ(p[i].a, p[i - 1].b) << c.layer << " " << i;
    }
    // A finer tolerance makes more pieces; the circle closes on its first point.
    const auto coarse = pieces_of(doc, 1.5, {"CIRCLE"}), fine = pieces_of(doc, 0.01, {"CIRCLE"});
    // The count grows with the inverse square root of the tolerance: 150 times finer gives about
    // 12 times as many pieces, 2222 against 182.
    EXPECT_GT(fine.size(), 10 * coarse.size());
    EXPECT_EQ(fine.back().b, fine.front().a);
    // The spline ends where its clamped knots say: on its first and last control points.
    const auto s = pieces_of(doc, 1.5, {"SPLINE"});
    EXPECT_EQ(s.front().a, (Point{0, 0}));
    // The last of the 300 control points has x = 10 * 299 = 2990.
    EXPECT_NEAR(s.back().b.x, 2990, 1e-9);
}

TEST(DxfCurves, KnotlessSplinesAreClampedOrPeriodic) {
    const std::vector<Point> ctrl = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {-50, 50}};
    const std::string text = entities_file(spline_entity("OPEN", 3, 0, {}, ctrl) +
                                           spline_entity("CLOSED", 3, 1, {}, ctrl));
    const DxfDocument doc = read_dxf(text);

    // Open: uniform knots clamped at both ends, so it runs from the first control point to
    // the last.
    const auto open = pieces_of(doc, 0.01, {"OPEN"});
    EXPECT_EQ(open.front().a, ctrl.front());
    EXPECT_NEAR(dist(open.back().b, ctrl.back()), 0.0, 1e-9);
    const Reference clamped{3, clamped_knots(5, 3), ctrl, {}};
    EXPECT_LE(gap(open, clamped.dense(4000)), 0.01 * 1.001);

    // Closed: the periodic curve, the first three control points wrapped round, uniform knots.
    const auto closed = pieces_of(doc, 0.01, {"CLOSED"});
    // Five points plus three repeated make 8, which with degree 3 need 12 knots, 0 to 11. The
    // curve then runs from knot 3 to knot 8, five spans, one for each original point, and its ends
    // meet.
    std::vector<Point> wrapped = ctrl;
    wrapped.insert(wrapped.end(), ctrl.begin(), ctrl.begin() + 3);
    std::vector<double> uniform;
    for (int i = 0; i < 8 + 3 + 1; ++i)
        uniform.push_back(i);
    const Reference periodic{3, uniform, wrapped, {}};
    EXPECT_LE(gap(closed, periodic.dense(4000)), 0.01 * 1.001);
    EXPECT_NEAR(dist(closed.back().b, closed.front().a), 0.0, 1e-9);
    EXPECT_GT(dist(closed.front().a, ctrl.front()), 10.0);  // it does not touch its hull's corners
}

// The samples' splines, unclamped and rational ones among them, in model space and in blocks.
TEST(DxfCurves, SampleSplinesAgreeWithTheReferenceEvaluation) {
    int checked = 0;
    for (const std::string name :
         {"skymakerolof-dxf__entities.dxf", "skymakerolof-dxf__supported_entities.dxf",
          "skymakerolof-dxf__splines.dxf", "ezdxf__uncommon.dxf", "one_of_each_r2018.dxf"}) {
        const DxfDocument doc = read_dxf_file(sample(name));
        // The pointers refer to entities inside doc, which stays unchanged for as long as they are
        // used.
        std::vector<const DxfEntity*> splines;
        for (const DxfEntity& e : doc.modelspace)
            splines.push_back(&e);
        for (const DxfBlock& b : doc.blocks)
            for (const DxfEntity& e : b.entities)
                splines.push_back(&e);
        for (const DxfEntity* e : splines) {
            const auto* s = std::get_if<DxfSpline>(&e->geometry);
            // Splines given only by fit points have no control points to evaluate and are covered
            // by the next test.
            if (!s || s->control_points.empty()) continue;
            DxfSpline flat = *s;
            // Only the copy for the reference gets knots; the import below still sees the entity
            // as it was read.
            if (flat.knots.empty()) flat.knots = clamped_knots(flat.control_points.size(), 3);
            double size = 0;
            for (const Vec3& c : flat.control_points)
                size = std::max({size, std::abs(c.x), std::abs(c.y)});
            // The tolerance follows the size of the drawing: coordinates up to 500 give 0.05, and
            // anything below 1 is held to 0.0001.
            const double tol = std::max(size, 1.0) * 1e-4;
            std::vector<DxfPiece> p;
            entity_to_segments(*e, tol, p);
            EXPECT_LE(gap(p, reference_of(flat).dense(3000)), tol * 1.01) << name << e->line;
            ++checked;
        }
    }
    // Without this, samples holding no splines would let the test pass with nothing compared.
    EXPECT_GE(checked, 10);
}

TEST(DxfCurves, FitPointSplinesPassThroughTheirPoints) {
    const DxfDocument doc = read_dxf_file(sample("one_of_each_r2018.dxf"));
    const DxfEntity* fitted = nullptr;
    // Keeps the last spline that has no control points; the pointer stays valid because doc
    // outlives it.
    for (const DxfEntity& e : doc.modelspace)
        if (const auto* s = std::get_if<DxfSpline>(&e.geometry); s && s->control_points.empty())
            fitted = &e;
    ASSERT_NE(fitted, nullptr);
    for (double tol : {1.5, 0.01}) {
        std::vector<DxfPiece> p;
        entity_to_segments(*fitted, tol, p);
        for (const Vec3& f : std::get<DxfSpline>(fitted->geometry).fit_points) {
            // Exact equality asks for the fit points themselves as vertices, not for a curve
            // passing near them, and this must hold at the coarse tolerance too.
            const bool vertex = std::any_of(p.begin(), p.end(), [&](const DxfPiece& s) {
                return s.a == Point{f.x, f.y} || s.b == Point{f.x, f.y};
            });
            EXPECT_TRUE(vertex) << f.x << " " << tol;
        }
        if (tol < 1) {
            EXPECT_GT(p.size(), 71u);
        }
    }
}

TEST(DxfCurves, InsideABlockTheToleranceHoldsAfterScaling) {
    // The block's radius is 100 and the reference scales it by 50. Flattened before scaling, 64
    // chords would look fine at radius 100 but stray about 6 units at 5000, four times the
    // tolerance; about 129 are needed.
    const std::string blocks = groups("0 BLOCK|2 B|10 0|20 0|0 CIRCLE|10 0|20 0|40 100|0 ENDBLK|");
    const std::string refs = groups("0 INSERT|2 B|10 0|20 0|41 50|42 50|43 50|");
    const auto p = pieces_of(read_dxf(entities_file(refs, blocks)), 1.5);
    // A circle of radius 5000 in model units, within 1.5 of them.
    std::vector<Point> circle;
    for (int k = 0; k <= 20000; ++k)
        circle.push_back(
            {5000 * std::cos(2 * kPi * k / 20000), 5000 * std::sin(2 * kPi * k / 20000)});
    EXPECT_LE(gap(p, circle), 1.5 * 1.001);
    EXPECT_GT(p.size(), 72u);
}

// Faults that once went unseen: each of these fails when the behaviour is taken out.
TEST(DxfCurves, ExtrusionOfReferencesAndClosing3dPolylines) {
    // A reference with a flipped normal mirrors its block (x runs the other way).
    const std::string blocks = groups("0 BLOCK|2 B|10 0|20 0|0 LINE|10 0|20 0|11 1|21 2|0 ENDBLK|");
    // Under DXF's arbitrary axis rule a normal of (0, 0, -1) turns the x axis to (-1, 0, 0) and
    // leaves y alone. The insertion point is mirrored as well, so 10 becomes -10, and the line's
    // end at 10 + 1 becomes -11.
    const auto mirrored = pieces_of(
        read_dxf(entities_file(groups("0 INSERT|2 B|10 10|20 0|210 0|220 0|230 -1|"), blocks)),
        1.5);
    ASSERT_EQ(mirrored.size(), 1u);
    EXPECT_EQ(mirrored[0].a, (Point{-10, 0}));
    EXPECT_EQ(mirrored[0].b, (Point{-11, 2}));

    // A closed 3-D polyline ends with the piece back to its first vertex.
    const auto closed = pieces_of(
        read_dxf(entities_file(groups("0 POLYLINE|70 9|0 VERTEX|70 32|10 0|20 0|30 0|"
                                      "0 VERTEX|70 32|10 5|20 0|30 1|0 VERTEX|70 32|10 5|20 5|30 2|"
                                      "0 SEQEND|"))),
        1.5);
    // Flag 70 is 9, that is 8 for a 3-D polyline plus 1 for closed, so three vertices give three
    // pieces. The heights 0, 1 and 2 do not show in the flat result.
    ASSERT_EQ(closed.size(), 3u);
    EXPECT_EQ(closed[2].a, (Point{5, 5}));
    EXPECT_EQ(closed[2].b, (Point{0, 0}));
}

}  // namespace
}  // namespace vantrel::dxf
