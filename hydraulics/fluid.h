#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hydraulics/record.h"

namespace vantrel {

inline const std::string CUSTOM_MATERIAL = "Custom…";

// Material name -> absolute roughness in mm, in the order of the material list; the custom
// material has no table value.
extern const std::vector<std::pair<std::string, std::optional<double>>> PIPE_MATERIAL_ROUGHNESS_MM;

extern const std::vector<std::string> COMMON_FLUIDS;

// The table value for a material name compared exactly; nullopt when the name is not in the
// table or is the custom material.
std::optional<double> material_roughness(std::string_view material);

// Loads CoolProp's fluid library (most of a second), once per process; a call while another
// thread loads it waits for that load. Safe to call from any thread; props_si calls it first,
// so a program may start it early on a worker thread.
void load_coolprop();

// CoolProp's PropsSI(output, "T", T_K, "P", P_Pa, fluid); CoolProp's failure becomes an Error
// carrying its message.
double props_si(const std::string& output, double T_K, double P_Pa, const std::string& fluid);

// CoolProp's phase text for the state ("liquid", "gas", "twophase", "supercritical",
// "supercritical_gas", "supercritical_liquid"); failures become an Error.
std::string phase_si(double T_K, double P_Pa, const std::string& fluid);

// Saturation pressure of the liquid (Q = 0) at T; fails above the critical temperature.
double saturation_pressure_Pa(double T_K, const std::string& fluid);

// The fluid frame's texts, as the user sees them.
struct FluidTexts {
    std::string fluid = "Water";
    std::string P_kPa = "101.325";
    std::string T_C = "20";
    std::string P_res_bar = "0.0";
    std::string material = "PVC";
    std::string eps = "0.0015";  // the roughness entry
};

struct PropertyTriple {
    double rho = 0.0;    // kg/m3
    double mu = 0.0;     // Pa s
    double epsmm = 0.0;  // mm
};

// Density and viscosity from CoolProp, roughness from the material table or the custom entry.
PropertyTriple _compute_fluid_props(const FluidTexts& texts);

// "ρ=998.207 kg/m³,  μ=0.001002 Pa·s,  ε=0.0015 mm"
std::string property_label_text(const PropertyTriple& props);

// The fluid settings record written into a project file; never fails.
Record _get_fluid_settings(const FluidTexts& texts);

}  // namespace vantrel
