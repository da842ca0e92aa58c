// The first fluid state of a process, three ways (one per run, in a fresh process each):
//   fast      the program's fast path: Water built on its own from its piece of CoolProp's data
//   library   the program's load of CoolProp's whole library (without the curves, which the
//             fluid gets back before it computes); Water given as "Water[1.0]", which the fast
//             path leaves to the library
//   coolprop  CoolProp's own PropsSI, loading its whole library the usual way
// Prints the milliseconds to ready the fluid, then to compute density, viscosity, phase and
// vapour pressure at 20 °C and 1 atm, and the values. bench/coolprop_first_call.sh runs them.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include <CoolProp.h>

#include "hydraulics/fluid.h"

namespace {

double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
        .count();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 2 ? argv[1] : "";
    if (mode != "fast" && mode != "library" && mode != "coolprop") {
        std::fprintf(stderr, "usage: vantrel_bench_coolprop_first fast|library|coolprop\n");
        return 2;
    }
    constexpr double T = 293.15;
    constexpr double P = 101325.0;
    double rho = 0, mu = 0, psat = 0;
    std::string phase;
    const auto t0 = std::chrono::steady_clock::now();
    double ready_ms = 0;
    if (mode == "coolprop") {
        std::cout.setstate(std::ios::failbit);
        (void)CoolProp::get_global_param_string("FluidsList");
        ready_ms = ms_since(t0);
        rho = CoolProp::PropsSI("D", "T", T, "P", P, "Water");
        mu = CoolProp::PropsSI("V", "T", T, "P", P, "Water");
        phase = CoolProp::PhaseSI("T", T, "P", P, "Water");
        psat = CoolProp::PropsSI("P", "T", T, "Q", 0, "Water");
    } else {
        const std::string fluid = mode == "fast" ? "Water" : "Water[1.0]";
        if (mode == "fast")
            vantrel::prepare_coolprop(fluid);
        else
            vantrel::load_coolprop();
        ready_ms = ms_since(t0);
        rho = vantrel::props_si("D", T, P, fluid);
        mu = vantrel::props_si("V", T, P, fluid);
        phase = vantrel::phase_si(T, P, fluid);
        psat = vantrel::saturation_pressure_Pa(T, fluid);
    }
    const double total_ms = ms_since(t0);
    std::printf("%.2f %.2f %.17g %.17g %s %.17g\n", ready_ms, total_ms - ready_ms, rho, mu,
                phase.c_str(), psat);
    return 0;
}
