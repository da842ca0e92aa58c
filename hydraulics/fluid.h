#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel {

inline const std::string CUSTOM_MATERIAL = "Custom…";

// Material name -> absolute roughness in mm, in the order of the material list; the custom
// material has no table value.
extern const std::vector<std::pair<std::string, std::optional<double>>> PIPE_MATERIAL_ROUGHNESS_MM;

extern const std::vector<std::string> COMMON_FLUIDS;

// The table value for a material name compared exactly; nullopt when the name is not in the
// table or is the custom material.
std::optional<double> material_roughness(std::string_view material);

// Loads CoolProp's fluid library (a few tenths of a second), once per process; a call while
// another thread loads it waits for that load. Safe to call from any thread; props_si calls it
// first, so a program may start it early on a worker thread.
void load_coolprop();

// Readies CoolProp for computing `fluid`: builds only that fluid when it is one pure library
// fluid CoolProp can compute on its own (about 10 ms), else loads the whole library as
// load_coolprop does. Thread-safe; for a worker thread started while a program reads its input.
void prepare_coolprop(const std::string& fluid);

// CoolProp's PropsSI(output, "T", T_K, "P", P_Pa, fluid); CoolProp's failure becomes an Error
// carrying its message.
double props_si(const std::string& output, double T_K, double P_Pa, const std::string& fluid);

// CoolProp's phase text for the state ("liquid", "gas", "twophase", "supercritical",
// "supercritical_gas", "supercritical_liquid"); failures become an Error.
std::string phase_si(double T_K, double P_Pa, const std::string& fluid);

// Saturation pressure of the liquid (Q = 0) at T; fails above the critical temperature.
double saturation_pressure_Pa(double T_K, const std::string& fluid);

struct PropertyTriple {
    double rho = 0.0;    // kg/m3
    double mu = 0.0;     // Pa s
    double epsmm = 0.0;  // mm
};

}  // namespace vantrel
