#pragma once

// The fluid-property calls of fluid.h as a library of their own with CoolProp inside, for a
// program that loads it on a worker thread: CoolProp's static data (its cubic, PC-SAFT,
// mixture and incompressible libraries, about 10 ms) are then built off the start-up path.
#include <string>

namespace vantrel {

struct CoolPropEntry {
    int version;  // kCoolPropEntryVersion of the build that made the library
    void (*load_coolprop)();
    void (*prepare_coolprop)(const std::string& fluid);
    double (*props_si)(const std::string& output, double T_K, double P_Pa,
                       const std::string& fluid);
    std::string (*phase_si)(double T_K, double P_Pa, const std::string& fluid);
    double (*saturation_pressure_Pa)(double T_K, const std::string& fluid);
};

inline constexpr int kCoolPropEntryVersion = 1;

}  // namespace vantrel

// The library's one exported name.
extern "C" const vantrel::CoolPropEntry* vantrel_coolprop_entry();
