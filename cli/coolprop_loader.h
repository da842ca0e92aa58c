#pragma once

namespace vantrel::cli {

// Loads the library that holds CoolProp (see coolprop_loader.cpp), for a worker thread to start
// early; a failure is left for the first fluid-property call to report.
void load_coolprop_module();

}  // namespace vantrel::cli
