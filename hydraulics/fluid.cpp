/*
 * Turns texts for fluid, pressure, temperature and pipe material into numbers, in two ways that
 * treat bad input differently. _compute_fluid_props asks props_si for density and viscosity and
 * throws when the pressure or temperature cannot be used. _get_fluid_settings builds a record and
 * falls back to fixed defaults when one of its numbers does not read. Both read the custom
 * material's roughness from its own text; only the first looks other materials up in the table.
 */
#include "hydraulics/fluid.h"

#include <cmath>

#include <fmt/format.h>

#include "hydraulics/error.h"
#include "hydraulics/numtext.h"

namespace vantrel {

namespace {
constexpr double kDefaultRoughnessMm = 0.045;
}

const std::vector<std::pair<std::string, std::optional<double>>> PIPE_MATERIAL_ROUGHNESS_MM = {
    {"Carbon steel (new)", 0.045},
    {"Carbon steel (old)", 0.15},
    {"Stainless steel", 0.015},
    {"Cast iron", 0.26},
    {"Ductile iron (cement lined)", 0.1},
    {"Copper", 0.0015},
    {"PVC", 0.0015},
    {"HDPE", 0.007},
    {"Concrete (smooth)", 0.3},
    {CUSTOM_MATERIAL, std::nullopt},
};

const std::vector<std::string> COMMON_FLUIDS = {
    "Water", "Air", "Propane", "Ammonia", "R134a", "R410A", "Ethanol", "Methanol", "CarbonDioxide",
};

std::optional<double> material_roughness(std::string_view material) {
    for (const auto& [name, eps] : PIPE_MATERIAL_ROUGHNESS_MM)
        if (name == material) return eps;
    return std::nullopt;
}

PropertyTriple _compute_fluid_props(const FluidTexts& texts) {
    std::string fluid = trimmed(texts.fluid);
    if (fluid.empty()) fluid = "Water";
    // A 400-digit text reads as infinity, which must not reach CoolProp or the segments.
    const double P_kPa = read_real(texts.P_kPa);
    if (!std::isfinite(P_kPa)) throw Error("P_kPa is invalid");
    const double T_C = read_real(texts.T_C);
    if (!std::isfinite(T_C)) throw Error("T_C is invalid");
    // props_si takes Pa and K, so 101.325 kPa and 20 °C go in as 101325 Pa and 293.15 K.
    const double P_Pa = P_kPa * 1000.0;
    const double T_K = T_C + 273.15;

    PropertyTriple p;
    p.rho = props_si("D", T_K, P_Pa, fluid);
    p.mu = props_si("V", T_K, P_Pa, fluid);
    if (texts.material == CUSTOM_MATERIAL) {
        // An empty or unreadable custom roughness becomes 0.045 mm. One that reads as infinity is
        // refused after the try block, where this catch cannot swallow the error.
        try {
            p.epsmm = trimmed(texts.eps).empty() ? kDefaultRoughnessMm : read_real(texts.eps);
        } catch (const Error&) {
            p.epsmm = kDefaultRoughnessMm;
        }
        if (!std::isfinite(p.epsmm)) throw Error("epsmm_custom is invalid");
    } else {
        p.epsmm = material_roughness(texts.material).value_or(kDefaultRoughnessMm);
    }
    return p;
}

std::string property_label_text(const PropertyTriple& p) {
    return fmt::format("ρ={:.3f} kg/m³,  μ={:.6f} Pa·s,  ε={:.4f} mm", p.rho, p.mu, p.epsmm);
}

Record _get_fluid_settings(const FluidTexts& texts) {
    auto number_or_zero = [](const std::string& text) {
        return trimmed(text).empty() ? 0.0 : read_real(text);
    };
    // If P_kPa, T_C or P_res_bar does not read, the catch replaces the whole record with defaults,
    // including fields that did read. An empty text is no failure and gives 0.
    try {
        std::string fluid = trimmed(texts.fluid);
        std::string material = trimmed(texts.material);
        Record rec = Record::object();
        rec["fluid"] = fluid.empty() ? "Water" : fluid;
        rec["P_kPa"] = number_or_zero(texts.P_kPa);
        rec["T_C"] = number_or_zero(texts.T_C);
        rec["P_res_bar"] = number_or_zero(texts.P_res_bar);
        rec["material"] = material.empty() ? "PVC" : material;
        if (rec["material"] == CUSTOM_MATERIAL) {
            if (trimmed(texts.eps).empty()) {
                rec["epsmm_custom"] = kDefaultRoughnessMm;
            } else {
                try {
                    // The right side is evaluated before rec is indexed, so a throw adds no null
                    // entry under this key.
                    rec["epsmm_custom"] = read_real(texts.eps);
                } catch (const Error&) {
                    // An unreadable custom roughness is left out of the file.
                }
            }
        }
        return rec;
    } catch (const Error&) {
        return Record{{"fluid", "Water"},
                      {"P_kPa", 101.325},
                      {"T_C", 20.0},
                      {"P_res_bar", 0.0},
                      {"material", "PVC"}};
    }
}

}  // namespace vantrel
