#pragma once

#include <functional>

namespace vantrel {

// Darcy friction factor: 64/Re below Re 2300, the Colebrook-White equation solved to machine
// precision from 2300 up. Throws for Re <= 0, a negative relative roughness or non-finite input,
// so that the caller's fallback applies; never returns inf or NaN.
double darcy_friction_factor(double Re, double rel_roughness);

using FrictionRoutine = std::function<double(double Re, double rel_roughness)>;

}  // namespace vantrel
