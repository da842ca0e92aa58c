// The only file that sees CoolProp's headers: they bring their own copy of fmt, which must not
// meet the system's in the rest of the program.
#include <cmath>
#include <exception>
#include <mutex>
#include <string>

#include <CoolProp.h>

#include "hydraulics/error.h"
#include "hydraulics/fluid.h"

namespace vantrel {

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

}  // namespace vantrel
