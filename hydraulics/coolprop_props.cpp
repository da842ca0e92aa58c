// The only file that sees CoolProp's headers: they bring their own copy of fmt, which must not
// meet the system's in the rest of the program.
#include <cctype>
#include <cmath>
#include <exception>
#include <mutex>
#include <string>

#include <CoolProp.h>

#include "core/error.h"
#include "hydraulics/fluid.h"

namespace vantrel {

namespace {

// "REFPROP::Water" asks CoolProp for a library that is not shipped; trying to load it prints a
// dozen lines on standard output before failing.
void refuse_unshipped_backend(const std::string& fluid) {
    const auto sep = fluid.find("::");
    if (sep == std::string::npos) return;
    std::string backend = fluid.substr(0, sep);
    for (char& c : backend)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (backend == "REFPROP")
        throw Error("The REFPROP backend is not available: use a fluid name such as Water (got \"" +
                    fluid + "\")");
}

}  // namespace

void load_coolprop() {
    static std::once_flag loaded;
    // Any library query loads every fluid; a failure here is left for props_si to report.
    std::call_once(loaded, [] {
        try {
            (void)CoolProp::get_global_param_string("FluidsList");
        } catch (const std::exception&) {
        }
    });
}

double props_si(const std::string& output, double T_K, double P_Pa, const std::string& fluid) {
    refuse_unshipped_backend(fluid);
    load_coolprop();
    double value = HUGE_VAL;
    std::string message;
    try {
        value = CoolProp::PropsSI(output, "T", T_K, "P", P_Pa, fluid);
        // Reading the error string also clears it for the next call.
        if (!std::isfinite(value)) message = CoolProp::get_global_param_string("errstring");
    } catch (const std::exception& e) {
        message = e.what();
        value = HUGE_VAL;
    }
    if (!std::isfinite(value)) {
        if (message.empty())
            message = "CoolProp could not evaluate " + output + " of " + fluid +
                      " at T=" + std::to_string(T_K) + " K, P=" + std::to_string(P_Pa) + " Pa";
        throw Error(message);
    }
    return value;
}

namespace {

// CoolProp keeps its error text in a global string; reading it also clears it.
std::string coolprop_message(const std::string& what) {
    std::string message = CoolProp::get_global_param_string("errstring");
    return message.empty() ? "CoolProp could not evaluate " + what : message;
}

}  // namespace

std::string phase_si(double T_K, double P_Pa, const std::string& fluid) {
    // Every entry waits for the library's one load (it may be running on the start-up thread).
    refuse_unshipped_backend(fluid);
    load_coolprop();
    std::string phase;
    try {
        phase = CoolProp::PhaseSI("T", T_K, "P", P_Pa, fluid);
    } catch (const std::exception& e) {
        throw Error(e.what());
    }
    // PhaseSI reports a failure as a text rather than an error.
    if (phase.empty() || phase.rfind("unknown", 0) == 0 || phase == "not_imposed")
        throw Error(coolprop_message("the phase of " + fluid));
    return phase;
}

double saturation_pressure_Pa(double T_K, const std::string& fluid) {
    refuse_unshipped_backend(fluid);
    load_coolprop();
    double value = HUGE_VAL;
    try {
        value = CoolProp::PropsSI("P", "T", T_K, "Q", 0.0, fluid);
    } catch (const std::exception& e) {
        throw Error(e.what());
    }
    if (!std::isfinite(value))
        throw Error(coolprop_message("the vapour pressure of " + fluid +
                                     " at T=" + std::to_string(T_K) + " K"));
    return value;
}

}  // namespace vantrel
