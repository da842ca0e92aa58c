#include "hydraulics/friction.h"

#include <cmath>
#include <limits>

#include "core/error.h"

namespace vantrel {

namespace {
constexpr double kLaminarLimit = 2300.0;
}

double darcy_friction_factor_or_nan(double Re, double rel_roughness) noexcept {
    if (!std::isfinite(Re) || !std::isfinite(rel_roughness) || Re <= 0.0 || rel_roughness < 0.0)
        return std::numeric_limits<double>::quiet_NaN();
    if (Re < kLaminarLimit) return 64.0 / Re;

    // Clamond (2009): Colebrook-White in the variable F = (ln10 / 2) / sqrt(f), solved by
    // third-order steps. Two steps reach double precision from this starting guess; the loop
    // allows a few more for the corners of the range.
    const double X1 = rel_roughness * Re * 0.123968186335417556;  // K R ln10 / 18.574
    const double X2 = std::log(Re) - 0.779397488455682028;        // ln(R ln10 / 5.02)
    double F = X2 - 0.2;
    for (int step = 0; step < 6; ++step) {
        const double E = (std::log(X1 + F) + F - X2) / (1.0 + X1 + F);
        const double dF =
            (1.0 + X1 + F + 0.5 * E) * E * (X1 + F) / (1.0 + X1 + F + E * (1.0 + E / 3.0));
        F -= dF;
        if (std::fabs(dF) <= 1e-16 * std::fabs(F)) break;
    }
    // Roughness of about 3.7 D or more leaves the equation without a positive root.
    if (!(F > 0.0) || !std::isfinite(F)) return std::numeric_limits<double>::quiet_NaN();
    const double root = 1.151292546497022842 / F;  // sqrt(f)
    return root * root;
}

double darcy_friction_factor(double Re, double rel_roughness) {
    const double f = darcy_friction_factor_or_nan(Re, rel_roughness);
    if (!std::isnan(f)) return f;
    if (!std::isfinite(Re) || !std::isfinite(rel_roughness))
        throw Error("friction factor: Reynolds number and roughness must be finite");
    if (Re <= 0.0) throw Error("friction factor: Reynolds number must be positive");
    if (rel_roughness < 0.0) throw Error("friction factor: roughness must not be negative");
    throw Error("friction factor: no solution");
}

}  // namespace vantrel
