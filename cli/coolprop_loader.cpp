// The fluid-property calls of fluid.h for vantrel-cli: CoolProp lives in a library of its own
// (hydraulics/coolprop_module.h), loaded on first use, normally by calc's worker thread while
// the project is read. These definitions stand in for hydraulics' own, so that the program
// never links CoolProp itself.
#include <mutex>
#include <string>

#include "cli/coolprop_loader.h"
#include "cli/module.h"
#include "core/error.h"
#include "hydraulics/coolprop_module.h"
#include "hydraulics/fluid.h"

namespace vantrel {

namespace {

const CoolPropEntry& entry() {
    static std::once_flag once;
    static const CoolPropEntry* loaded = nullptr;
    static std::string failure;
    std::call_once(once, [] {
        try {
            using Entry = const CoolPropEntry* (*)();
            const auto f = reinterpret_cast<Entry>(
                cli::module_symbol(VANTREL_COOLPROP_MODULE, "vantrel_coolprop_entry"));
            const CoolPropEntry* e = f();
            if (e->version != kCoolPropEntryVersion)
                throw Error(std::string("The program's part ") + VANTREL_COOLPROP_MODULE +
                            " belongs to another build of the program");
            loaded = e;
        } catch (const Error& e) {
            failure = e.what();
        }
    });
    if (!loaded) throw Error(failure);
    return *loaded;
}

}  // namespace

void cli::load_coolprop_module() {
    try {
        (void)entry();
    } catch (const Error&) {
    }
}

void load_coolprop() {
    entry().load_coolprop();
}

void prepare_coolprop(const std::string& fluid) {
    // Made for worker threads: a library that does not load is reported by the first
    // computation instead.
    try {
        entry().prepare_coolprop(fluid);
    } catch (const Error&) {
    }
}

double props_si(const std::string& output, double T_K, double P_Pa, const std::string& fluid) {
    return entry().props_si(output, T_K, P_Pa, fluid);
}

std::string phase_si(double T_K, double P_Pa, const std::string& fluid) {
    return entry().phase_si(T_K, P_Pa, fluid);
}

double saturation_pressure_Pa(double T_K, const std::string& fluid) {
    return entry().saturation_pressure_Pa(T_K, fluid);
}

}  // namespace vantrel
