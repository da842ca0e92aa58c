#pragma once

#include <functional>

namespace vantrel {

// Darcy friction factor: 64/Re below Re 2300, the Colebrook-White equation solved to machine
// precision from 2300 up. Throws for Re <= 0, a negative relative roughness or non-finite input,
// so that the caller's fallback applies; never returns inf or NaN.
double darcy_friction_factor(double Re, double rel_roughness);

// The same, NaN where that throws: for callers that fall back on a failure anyway (the system
// curve's zero flow fails in every segment, and an exception per segment is slow).
double darcy_friction_factor_or_nan(double Re, double rel_roughness) noexcept;

using FrictionRoutine = std::function<double(double Re, double rel_roughness)>;

}  // namespace vantrel
