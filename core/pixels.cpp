#include "core/pixels.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vantrel {

int clamped_int(double value, int lo, int hi) {
    if (!(value > lo)) return lo;  // NaN too
    if (!(value < hi)) return hi;
    return static_cast<int>(value);
}

double clamped_pixel(double value) {
    if (std::isnan(value)) return 0.0;
    return std::clamp(value, -kPixelLimit, kPixelLimit);
}

bool clip_to_pixel_limit(double& x1, double& y1, double& x2, double& y2) {
    const double L = kPixelLimit;
    auto inside = [L](double x, double y) { return x >= -L && x <= L && y >= -L && y <= L; };
    const bool in1 = inside(x1, y1), in2 = inside(x2, y2);
    if (in1 && in2) return true;
    if (std::isnan(x1) || std::isnan(y1) || std::isnan(x2) || std::isnan(y2)) return false;
    // The points r + s d, taken from an end inside when there is one (which then stays as it
    // is), else from the middle: a reference point near the square keeps the precision that
    // the far ends lack. Halves, so that -1e308 to 1e308 does not overflow.
    double rx, ry, dx, dy, lo, hi;
    if (in1 || in2) {
        rx = in1 ? x1 : x2;
        ry = in1 ? y1 : y2;
        dx = (in1 ? x2 : x1) / 2 - rx / 2;
        dy = (in1 ? y2 : y1) / 2 - ry / 2;
        lo = 0.0;
        hi = 2.0;
    } else {
        rx = x1 / 2 + x2 / 2;
        ry = y1 / 2 + y2 / 2;
        dx = x2 / 2 - x1 / 2;
        dy = y2 / 2 - y1 / 2;
        lo = -1.0;
        hi = 1.0;
    }
    auto axis = [&](double r, double d) {
        if (d == 0.0) return r >= -L && r <= L;
        double a = (-L - r) / d, b = (L - r) / d;
        if (a > b) std::swap(a, b);
        lo = std::max(lo, a);
        hi = std::min(hi, b);
        return lo <= hi;
    };
    if (!axis(rx, dx) || !axis(ry, dy)) return false;
    auto at = [&](double s, double& x, double& y) {
        x = clamped_pixel(rx + s * dx);
        y = clamped_pixel(ry + s * dy);
    };
    if (in1) {
        at(hi, x2, y2);
    } else if (in2) {
        at(hi, x1, y1);
    } else {
        at(lo, x1, y1);
        at(hi, x2, y2);
    }
    return true;
}

}  // namespace vantrel
