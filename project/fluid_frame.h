#pragma once

#include <string>
#include <vector>

#include "core/record.h"
#include "hydraulics/fluid.h"
#include "project/segment_record.h"

// The fluid frame's rules, shared by the window and the command-line tool: its texts, what a
// project's settings write into them, and what they give.
namespace vantrel {

// The frame's texts at start-up and after New Project.
inline constexpr const char* DEFAULT_FLUID = "Water";
inline constexpr const char* DEFAULT_P_KPA = "101.325";
inline constexpr const char* DEFAULT_T_C = "20";
inline constexpr const char* DEFAULT_P_RES_BAR = "0.0";
inline constexpr const char* DEFAULT_MATERIAL = "PVC";
// The roughness of a material with no table value, and of an empty custom entry.
inline constexpr double DEFAULT_ROUGHNESS_MM = 0.045;
inline constexpr const char* DEFAULT_ROUGHNESS_TEXT = "0.045";

// The fluid frame's texts, as the user sees them.
struct FluidTexts {
    std::string fluid = DEFAULT_FLUID;
    std::string P_kPa = DEFAULT_P_KPA;
    std::string T_C = DEFAULT_T_C;
    std::string P_res_bar = DEFAULT_P_RES_BAR;
    std::string material = DEFAULT_MATERIAL;
    std::string eps = "0.0015";  // the roughness entry, as sync_eps_text gives it for PVC
    bool operator==(const FluidTexts&) const = default;
};

// Density and viscosity from CoolProp, roughness from the material table or the custom entry.
PropertyTriple _compute_fluid_props(const FluidTexts& texts);

// "ρ=998.207 kg/m³,  μ=0.001002 Pa·s,  ε=0.0015 mm"
std::string property_label_text(const PropertyTriple& props);

// The same values to 6 significant digits, one a line, the viscosity always in exponent form
// (air's is 1.8e-05 Pa·s, which the label shows as 0.000018):
// "ρ=998.207 kg/m³\nμ=1.00160e-03 Pa·s\nε=0.0015 mm"
std::string property_tooltip_text(const PropertyTriple& props);

// The fluid settings record written into a project file; never fails.
Record _get_fluid_settings(const FluidTexts& texts);

// The roughness entry's text for the frame's material: the table value for a table material
// (the default roughness for an unknown name), the current text, or the default roughness when
// empty, for the custom one.
void sync_eps_text(FluidTexts& frame);

// The roughness entry takes typing only for the custom material.
bool eps_entry_enabled(const FluidTexts& frame);

// The frame's texts after a project's fluid settings were written into it: each member only
// when present, each entry keeping its own rule, so a text the rule refuses leaves it empty.
FluidTexts apply_fluid_settings(FluidTexts frame, const Record& settings);

// The fluid values written into every segment record (density, viscosity, roughness), as a
// change of the frame does before everything is recomputed.
void apply_fluid_to_segments(Record& segments, const PropertyTriple& props);
void apply_fluid_to_segments(std::vector<SegmentRecord>& segments, const PropertyTriple& props);

// The numeric members of stored fluid settings whose values do not read as numbers, in order.
std::vector<std::string> unreadable_fluid_settings(const Record& settings);
// Fails with "P_kPa is invalid" (T_C, P_res_bar, epsmm_custom) for an entry whose number is too
// large for a double: a save refuses it by name instead of writing defaults or failing blind.
void check_fluid_texts_finite(const FluidTexts& frame);

}  // namespace vantrel
