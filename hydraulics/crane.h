#pragma once

#include <optional>
#include <string_view>

namespace vantrel {

// Fully turbulent friction factor f_T of clean commercial steel pipe at a nominal size, after
// Crane's Technical Paper 410. Labels outside the NPS map take the value of 1/2, as the
// equivalent-length rows do.
double crane_f_T(std::string_view nps);

// Crane's equivalent length ratio L/D of a built-in short code; nullopt for a fitting Crane
// does not list (the coupling) or a code that is not built in.
std::optional<double> crane_L_over_D(std::string_view code);

}  // namespace vantrel
