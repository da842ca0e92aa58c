#pragma once

#include <string>
#include <vector>

#include "hydraulics/fluid.h"
#include "hydraulics/record.h"

namespace vantrel {

// The roughness entry's text for the frame's material: the table value for a table material
// (0.045 for an unknown name), the current text, or "0.045" when empty, for the custom one.
void sync_eps_text(FluidTexts& frame);

// The frame's texts after a project's fluid settings were written into it: each member only
// when present, each entry keeping its own rule, so a text the rule refuses leaves it empty.
FluidTexts apply_fluid_settings(FluidTexts frame, const Record& settings);

// The numeric members of stored fluid settings whose values do not read as numbers, in order.
std::vector<std::string> unreadable_fluid_settings(const Record& settings);
// Fails with "P_kPa is invalid" (T_C, P_res_bar, epsmm_custom) for an entry whose number is too
// large for a double: a save refuses it by name instead of writing defaults or failing blind.
void check_fluid_texts_finite(const FluidTexts& frame);

}  // namespace vantrel
