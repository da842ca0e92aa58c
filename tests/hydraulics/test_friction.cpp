/*
 * Compares the Darcy friction factor with a separate solution of the Colebrook-White equation,
 * then checks the laminar range, the refused inputs and very large Reynolds numbers. The throwing
 * form and the one that returns NaN are held to the same results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/error.h"
#include "hydraulics/friction.h"

namespace vantrel {
namespace {

// Colebrook-White solved independently: bisection on x = 1/sqrt(f) in long double.
long double colebrook_reference(long double Re, long double rr) {
    // Both terms grow with x, so g has a single root and its sign tells on which side of it x
    // lies.
    auto g = [&](long double x) { return x + 2.0L * std::log10(rr / 3.7L + 2.51L * x / Re); };
    long double lo = 0.1L, hi = 100.0L;
    // Each pass halves a bracket 99.9 wide; 200 passes shrink it below what long double can
    // resolve.
    for (int k = 0; k < 200; ++k) {
        const long double mid = 0.5L * (lo + hi);
        (g(mid) > 0 ? hi : lo) = mid;
    }
    const long double x = 0.5L * (lo + hi);
    return 1.0L / (x * x);
}

TEST(Friction, ColebrookToMachinePrecisionAcrossTheRange) {
    double worst = 0.0;
    for (double Re : {2300.0, 2301.0, 4000.0, 1e4, 5.08277e4, 1e5, 3e5, 1e6, 1e7, 1e8, 1e9}) {
        for (double rr : {0.0, 1e-7, 1e-6, 1e-5, 9e-4, 1e-3, 1e-2, 0.03, 0.05}) {
            const double f = darcy_friction_factor(Re, rr);
            const long double ref = colebrook_reference(Re, rr);
            // The difference is taken in long double, so rounding to double does not hide part of
            // the error.
            const double rel = static_cast<double>(std::fabs((f - ref) / ref));
            worst = std::max(worst, rel);
            EXPECT_LE(rel, 1e-12) << "Re=" << Re << " eps/D=" << rr;
        }
    }
    RecordProperty("worst_relative_error", std::to_string(worst));
}

TEST(Friction, LaminarBelow2300) {
    EXPECT_DOUBLE_EQ(darcy_friction_factor(508.3, 0.0009), 64.0 / 508.3);
    EXPECT_DOUBLE_EQ(darcy_friction_factor(2299.999, 0.01), 64.0 / 2299.999);
    // The limit belongs to the turbulent side: at exactly 2300 the laminar 64/Re must no longer be
    // used.
    EXPECT_NE(darcy_friction_factor(2300.0, 0.0), 64.0 / 2300.0);
}

TEST(Friction, RefusesWhatHasNoFactor) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (auto [Re, rr] : {std::pair{0.0, 0.001},
                          {-5.0, 0.001},
                          {inf, 0.001},
                          {nan, 0.001},
                          {1e5, nan},
                          {1e5, inf},
                          {1e5, -0.001},
                          {1e5, 4.0}}) {  // no positive root from 3.7 diameters up
        EXPECT_THROW(darcy_friction_factor(Re, rr), Error) << Re << " " << rr;
        // The form that does not throw (for callers that fall back anyway) gives NaN there.
        EXPECT_TRUE(std::isnan(darcy_friction_factor_or_nan(Re, rr))) << Re << " " << rr;
    }
}

TEST(Friction, FiniteForExtremeInputsOrRefused) {
    for (double Re : {2300.0, 1e12, 1e15})
        for (double rr : {0.0, 0.5, 3.0}) {
            // A relative roughness of 3.0 is still below 3.7, so a positive root exists and a
            // factor is expected.
            const double f = darcy_friction_factor(Re, rr);
            EXPECT_TRUE(std::isfinite(f) && f > 0) << Re << " " << rr;
            EXPECT_EQ(darcy_friction_factor_or_nan(Re, rr), f) << Re << " " << rr;
        }
}

}  // namespace
}  // namespace vantrel
