#pragma once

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

// Chords per bulge arc: at least one every 1/64 turn, more where a chord would stray further
// than `tol` from the arc, never more than this.
inline constexpr int kMaxChordsPerArc = 4096;
int arc_chord_count(double sweep_radians, double radius, double tol);

// The path of a 2-D polyline (LWPOLYLINE or 2-D POLYLINE): straight and bulge parts flattened
// within tol, the closing part included when closed, in WCS.
std::vector<Vec3> flatten_polyline_2d(const std::vector<DxfLwVertex>& vertices, bool closed,
                                      double elevation, const Vec3& extrusion, double tol);

// The bulge arc from a to b as `count` points after a, b last (OCS x, y at elevation z).
void append_bulge_points(const DxfLwVertex& a, const DxfLwVertex& b, double z, int count,
                         std::vector<Vec3>& out);

// `count` points along each curve, ends included; empty when the curve has no usable geometry
// (zero radius, a broken knot vector, ...). A full circle or ellipse gives `count` points
// around without repeating the first: the caller closes it.
std::vector<Vec3> sample_arc(const DxfArc& arc, const Vec3& extrusion, int count);
std::vector<Vec3> sample_circle(const DxfCircle& circle, const Vec3& extrusion, int count);
std::vector<Vec3> sample_ellipse(const DxfEllipse& ellipse, const Vec3& extrusion, int count,
                                 bool& full);
std::vector<Vec3> sample_spline(const DxfSpline& spline, int count);

}  // namespace vantrel::dxf
