// CoolProp loaded the usual way, every fluid whole: the values the program's own loading must
// reproduce. Without arguments, one line per library fluid: name, T, P, then psat(T), rho and
// mu at (T, P), rho at (T, psat/2), and the phase at (T, P); "-" where CoolProp has no value.
// With fluid texts as arguments (mixtures, other backends), rho of each at 280 K and 2 MPa.
// With --errors and lines "OUTPUT T P FLUID" on standard input, one line each: the value, or
// the text PropsSI leaves in CoolProp's error string; Q as OUTPUT asks for the vapour pressure
// at T (P ignored), Phase for PhaseSI's text.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>

#include <CoolProp.h>

namespace {

void print_value(double v) {
    if (std::isfinite(v))
        std::printf(" %.17g", v);
    else
        std::printf(" -");
}

double props(const char* out, double T, double P, const std::string& fluid) {
    try {
        return CoolProp::PropsSI(out, "T", T, "P", P, fluid);
    } catch (const std::exception&) {
        return HUGE_VAL;
    }
}

void print_errors() {
    std::string output, fluid;
    double T = 0.0, P = 0.0;
    while (std::cin >> output >> T >> P >> fluid) {
        if (output == "Phase") {
            std::printf("%s\n", CoolProp::PhaseSI("T", T, "P", P, fluid).c_str());
            continue;
        }
        const double v = output == "Q" ? CoolProp::PropsSI("P", "T", T, "Q", 0, fluid)
                                       : CoolProp::PropsSI(output, "T", T, "P", P, fluid);
        if (std::isfinite(v))
            std::printf("%.17g\n", v);
        else
            std::printf("%s\n", CoolProp::get_global_param_string("errstring").c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    // CoolProp says on standard output when the user turned its superancillaries off.
    std::cout.setstate(std::ios::failbit);
    if (argc == 2 && std::strcmp(argv[1], "--errors") == 0) {
        print_errors();
        return 0;
    }
    for (int k = 1; k < argc; ++k) {
        print_value(props("D", 280.0, 2e6, argv[k]));
        std::printf("\n");
    }
    if (argc > 1) return 0;
    std::stringstream list(CoolProp::get_global_param_string("FluidsList"));
    std::string fluid;
    while (std::getline(list, fluid, ',')) {
        const double Tc = CoolProp::PropsSI("Tcrit", "", 0, "", 0, fluid);
        const double Tt = CoolProp::PropsSI("Ttriple", "", 0, "", 0, fluid);
        const double T = Tt + 0.6 * (Tc - Tt);
        const double psat = CoolProp::PropsSI("P", "T", T, "Q", 0, fluid);
        if (!std::isfinite(psat)) continue;
        const double P = 1.5 * psat;
        std::printf("%s %.17g %.17g", fluid.c_str(), T, P);
        print_value(psat);
        print_value(props("D", T, P, fluid));
        print_value(props("V", T, P, fluid));
        print_value(props("D", T, 0.5 * psat, fluid));
        std::string phase = "-";
        try {
            phase = CoolProp::PhaseSI("T", T, "P", P, fluid);
        } catch (const std::exception&) {
        }
        std::printf(" %s\n", phase.c_str());
    }
    return 0;
}
