#include "hydraulics/fluid.h"

namespace vantrel {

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

}  // namespace vantrel
