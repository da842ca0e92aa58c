#pragma once

#include <cstdint>
#include <vector>

#include "dxf/reader.h"

// Curves of DXF entities as points in order, in WCS; z is kept so that a block reference's
// transform can still act on it, and dropped only when pieces are made.
namespace vantrel::dxf {

// The object coordinate system of an extrusion direction (the arbitrary axis algorithm).
class Ocs {
  public:
    explicit Ocs(const Vec3& extrusion);
    Vec3 to_wcs(const Vec3& p) const;

  private:
    Vec3 ax_{1, 0, 0}, ay_{0, 1, 0}, az_{0, 0, 1};
    bool identity_ = true;
};

// Where a block reference puts its block's entities: base point, scale, rotation, insertion
// point, MINSERT cell offset (rotated, not scaled), then the reference's OCS.
class Placement {
  public:
    Placement() = default;  // identity
    Placement(const DxfInsert& ref, const Vec3& extrusion, const Vec3& base, std::int64_t column,
              std::int64_t row);
    Vec3 apply(const Vec3& p) const;
    // The largest scale factor: flattening tolerances shrink by it so they hold after placing.
    double stretch() const { return stretch_; }

  private:
    double m_[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    double stretch_ = 1.0;
    bool identity_ = true;
};

// Piece counts add and multiply without overflow: they saturate at kCountCeiling, far above
// any limit, so that a count can be compared with a limit before anything is produced.
using PieceCount = std::uint64_t;
inline constexpr PieceCount kCountCeiling = PieceCount{1} << 62;
PieceCount add_counts(PieceCount a, PieceCount b);
PieceCount mul_counts(PieceCount a, PieceCount b);

// Chords for a circular arc: at least one every 1/64 turn, more where a chord would stray
// further than `tol` from the arc. No cap: the caller bounds the total before producing.
PieceCount arc_chord_count(double sweep_radians, double radius, double tol);

// The path of a 2-D polyline (LWPOLYLINE or 2-D POLYLINE): straight and bulge parts flattened
// within tol, the closing part included when closed, in WCS.
std::vector<Vec3> flatten_polyline_2d(const std::vector<DxfLwVertex>& vertices, bool closed,
                                      double elevation, const Vec3& extrusion, double tol);
// The same into `out` (cleared first), whose room is used again: millions of polylines.
void flatten_polyline_2d(const std::vector<DxfLwVertex>& vertices, bool closed, double elevation,
                         const Vec3& extrusion, double tol, std::vector<Vec3>& out);
PieceCount polyline_2d_count(const std::vector<DxfLwVertex>& vertices, bool closed, double tol);

// The bulge arc from a to b as `count` points after a, b last (OCS x, y at elevation z).
void append_bulge_points(const DxfLwVertex& a, const DxfLwVertex& b, double z, PieceCount count,
                         std::vector<Vec3>& out);

// Curves flattened so that no chord strays further than tol from the curve, ends included;
// a full circle or ellipse ends on its first point. Empty when the curve has no usable
// geometry. Each *_count gives the chords its flattening makes, without making them.
std::vector<Vec3> flatten_arc(const DxfArc& arc, const Vec3& extrusion, double tol);
std::vector<Vec3> flatten_circle(const DxfCircle& circle, const Vec3& extrusion, double tol);
std::vector<Vec3> flatten_ellipse(const DxfEllipse& ellipse, const Vec3& extrusion, double tol);
std::vector<Vec3> flatten_spline(const DxfSpline& spline, double tol);
PieceCount arc_count(const DxfArc& arc, double tol);
PieceCount circle_count(const DxfCircle& circle, double tol);
PieceCount ellipse_count(const DxfEllipse& ellipse, double tol);
// Counting stops once it passes `budget` (a rational spline is counted by subdividing it).
PieceCount spline_count(const DxfSpline& spline, double tol, PieceCount budget);

// `count` points along each curve, ends included; empty when the curve has no usable geometry
// (zero radius, a broken knot vector, ...). A full circle or ellipse gives `count` points
// around without repeating the first: the caller closes it.
std::vector<Vec3> sample_arc(const DxfArc& arc, const Vec3& extrusion, int count);
std::vector<Vec3> sample_circle(const DxfCircle& circle, const Vec3& extrusion, int count);
std::vector<Vec3> sample_ellipse(const DxfEllipse& ellipse, const Vec3& extrusion, int count,
                                 bool& full);
std::vector<Vec3> sample_spline(const DxfSpline& spline, int count);

}  // namespace vantrel::dxf
