#pragma once

namespace vantrel {

// Stored numbers turned into what a painter takes. A file may hold any finite number (and a
// computation may overflow to inf or NaN), while a pen width, a font size or a device
// coordinate ends up as an int or a fixed-point value inside Qt: each is clamped first.

// The number as an int within [lo, hi]; NaN gives lo.
int clamped_int(double value, int lo, int hi);

// A coordinate within [-kPixelLimit, kPixelLimit]; NaN gives 0. Far beyond any picture or
// canvas, and small enough for any painter's fixed-point arithmetic at any zoom.
inline constexpr double kPixelLimit = 1e6;
double clamped_pixel(double value);

// The part of the segment (x1, y1)-(x2, y2) inside the square of +-kPixelLimit, in place, so
// that a far line keeps its direction; false when no part is inside.
bool clip_to_pixel_limit(double& x1, double& y1, double& x2, double& y2);

}  // namespace vantrel
