/*
 * Gathers the fluid calls into one table of function pointers, so a loading program looks up a
 * single unmangled name and reaches the rest through it.
 */
#include "hydraulics/coolprop_module.h"

#include "hydraulics/fluid.h"

#ifdef _WIN32
#define VANTREL_EXPORT __declspec(dllexport)
#else
#define VANTREL_EXPORT __attribute__((visibility("default")))
#endif

extern "C" VANTREL_EXPORT const vantrel::CoolPropEntry* vantrel_coolprop_entry() {
    // Static, so the returned pointer stays valid while the library is loaded; the initializers
    // must follow CoolPropEntry's member order.
    static const vantrel::CoolPropEntry entry{vantrel::kCoolPropEntryVersion,
                                              &vantrel::load_coolprop,
                                              &vantrel::prepare_coolprop,
                                              &vantrel::props_si,
                                              &vantrel::phase_si,
                                              &vantrel::saturation_pressure_Pa};
    return &entry;
}
