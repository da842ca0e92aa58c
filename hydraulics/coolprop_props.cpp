// The only file that sees CoolProp's headers: they bring their own copy of fmt, which must not
// meet the system's in the rest of the program.
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include <CoolProp.h>
#include <CoolPropLib.h>

#include "core/error.h"
#include "hydraulics/coolprop_fluid.h"
#include "hydraulics/fluid.h"

namespace vantrel {

namespace {

// "REFPROP::Water" asks CoolProp for a library that is not shipped; trying to load it prints a
// dozen lines on standard output before failing.
void refuse_unshipped_backend(const std::string& fluid) {
    const auto sep = fluid.find("::");
    if (sep == std::string::npos) return;
    std::string backend = fluid.substr(0, sep);
    for (char& c : backend)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (backend == "REFPROP")
        throw Error("The REFPROP backend is not available: use a fluid name such as Water (got \"" +
                    fluid + "\")");
}

}  // namespace

namespace {

// Most of CoolProp's load is building every fluid's superancillary curves (Chebyshev fits of
// the saturation line), a few milliseconds each for over a hundred fluids. The library is
// loaded without them, and each fluid is added again from its own text of the library's data
// (its piece, see coolprop_fluid.h) before its first computation; so every computed value stays
// the same. (CoolProp's copy of a loaded fluid is no substitute: its numbers, written out and read
// back, may come back one unit in the last place off.)
constexpr const char* kNoSuperancillaries = "COOLPROP_DISABLE_SUPERANCILLARIES_ENTIRELY";

// False when the user set the variable: then no fluid gets the curves, as CoolProp documents.
bool g_complete_fluids = true;

// Exclusive while a fluid is re-added to CoolProp's library, shared while it computes.
std::shared_mutex g_library;
// CoolProp's high-level calls keep their last failure in one global text, written inside the
// call and read after it: two threads at once would race on it and read each other's message.
std::mutex g_error_text;
// Fluid texts (as given) and CoolProp fluid names whose curves are back.
std::set<std::string> g_completed_texts;
std::set<std::string> g_completed_names;

std::atomic<bool> g_whole_library{false};

void load_library() {
    g_whole_library = true;
    coolprop_first_use();
    if (user_disabled_superancillaries()) {
        g_complete_fluids = false;
    } else {
        // Started first in main(), this is the process's first change of the environment,
        // which leaves the array other threads may be reading in place. The fast path never
        // reads the variable.
        ::setenv(kNoSuperancillaries, "1", 1);
    }
    // With the variable set, CoolProp says so on standard output, where the command-line
    // program writes its results.
    std::streambuf* out = std::cout.rdbuf(nullptr);
    try {
        (void)CoolProp::get_global_param_string("FluidsList");
    } catch (const std::exception&) {
        // A failure here is left for the first computation to report.
    }
    std::cout.rdbuf(out);
    if (g_complete_fluids) ::unsetenv(kNoSuperancillaries);
}

// The pure-fluid names of a CoolProp fluid text, for the backends that use the library:
// "HEOS::Water", "R32[0.5]&R125[0.5]", "BICUBIC&HEOS::Propane".
std::vector<std::string> library_fluid_names(const std::string& fluid) {
    std::string names = fluid;
    if (const auto sep = fluid.rfind("::"); sep != std::string::npos) {
        if (fluid.substr(0, sep).find("HEOS") == std::string::npos) return {};
        names = fluid.substr(sep + 2);
    }
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= names.size()) {
        size_t end = names.find('&', start);
        if (end == std::string::npos) end = names.size();
        std::string name = names.substr(start, end - start);
        if (const auto bracket = name.find('['); bracket != std::string::npos) name.erase(bracket);
        if (!name.empty()) out.push_back(name);
        start = end + 1;
    }
    return out;
}

// Gives one library fluid its curves, and the fluids its transport models use as reference
// (extended corresponding states). Called with g_library held exclusively.
void complete_fluid(const std::string& name) {
    std::string canonical;
    std::string json;
    try {
        canonical = CoolProp::get_fluid_param_string("HEOS::" + name, "name");
        if (g_completed_names.count(canonical) != 0) return;
        if (const auto* piece = find_fluid_piece(canonical))
            json = fluid_piece_text(*piece);
        else
            json = CoolProp::get_fluid_param_string("HEOS::" + name, "JSON");
    } catch (const std::exception&) {
        return;  // not a library fluid: the computation reports it
    }
    ::set_config_bool("OVERWRITE_FLUIDS", true);
    try {
        CoolProp::add_fluids_as_JSON("HEOS", json);
    } catch (const std::exception&) {
        ::set_config_bool("OVERWRITE_FLUIDS", false);
        throw Error("CoolProp could not prepare the fluid " + canonical);
    }
    ::set_config_bool("OVERWRITE_FLUIDS", false);
    g_completed_names.insert(canonical);
    static const std::regex reference("\"reference_fluid\"\\s*:\\s*\"([^\"]+)\"");
    for (std::sregex_iterator it(json.begin(), json.end(), reference), end; it != end; ++it)
        complete_fluid((*it)[1].str());
}

// Gives the fluids named in `fluid` their superancillary curves, once each.
void complete_fluids(const std::string& fluid) {
    if (!g_complete_fluids) return;
    {
        std::shared_lock lock(g_library);
        if (g_completed_texts.count(fluid) != 0) return;
    }
    std::unique_lock lock(g_library);
    if (g_completed_texts.count(fluid) != 0) return;
    for (const std::string& name : library_fluid_names(fluid))
        complete_fluid(name);
    g_completed_texts.insert(fluid);
}

// Waits for the library, completes the fluid, and holds off re-adding while CoolProp computes.
std::shared_lock<std::shared_mutex> ready(const std::string& fluid) {
    load_coolprop();
    complete_fluids(fluid);
    return std::shared_lock(g_library);
}

// PropsSI through the fast path when it takes the fluid and the output; false when CoolProp's
// whole library must compute it.
bool fast_propssi(const std::string& output, const char* name1, double prop1, const char* name2,
                  double prop2, const std::string& fluid, double& value, std::string& message) {
    const coolprop_data::FluidPiece* piece = fast_path_fluid(fluid);
    if (piece == nullptr) return false;
    coolprop_first_use();
    if (!prepare_fast_fluid(*piece)) return false;
    const std::optional<double> v =
        fast_props_si(output, name1, prop1, name2, prop2, fluid, *piece, message);
    if (!v) return false;
    value = *v;
    return true;
}

}  // namespace

void load_coolprop() {
    static std::once_flag loaded;
    std::call_once(loaded, load_library);
}

bool whole_library_loaded() {
    return g_whole_library;
}

void prepare_coolprop(const std::string& fluid) {
    if (const coolprop_data::FluidPiece* piece = fast_path_fluid(fluid)) {
        coolprop_first_use();
        if (prepare_fast_fluid(*piece)) return;
    }
    load_coolprop();
}

double props_si(const std::string& output, double T_K, double P_Pa, const std::string& fluid) {
    refuse_unshipped_backend(fluid);
    double value = HUGE_VAL;
    std::string message;
    if (!fast_propssi(output, "T", T_K, "P", P_Pa, fluid, value, message)) {
        const auto lock = ready(fluid);
        const std::lock_guard one_at_a_time(g_error_text);
        try {
            value = CoolProp::PropsSI(output, "T", T_K, "P", P_Pa, fluid);
            // Reading the error string also clears it for the next call.
            if (!std::isfinite(value)) message = CoolProp::get_global_param_string("errstring");
        } catch (const std::exception& e) {
            message = e.what();
            value = HUGE_VAL;
        }
    }
    if (!std::isfinite(value)) {
        if (message.empty())
            message = "CoolProp could not evaluate " + output + " of " + fluid +
                      " at T=" + std::to_string(T_K) + " K, P=" + std::to_string(P_Pa) + " Pa";
        throw Error(message);
    }
    return value;
}

namespace {

// PhaseSI's text for a failure: "unknown", with ": " and PropsSI's message when it has one.
bool phase_failed(const std::string& phase) {
    return phase.empty() || phase.rfind("unknown", 0) == 0 || phase == "not_imposed";
}

std::string phase_failure(const std::string& phase, const std::string& fluid) {
    static constexpr std::string_view kUnknown = "unknown: ";
    if (phase.rfind(kUnknown, 0) == 0 && phase.size() > kUnknown.size())
        return phase.substr(kUnknown.size());
    return "CoolProp could not evaluate the phase of " + fluid;
}

}  // namespace

std::string phase_si(double T_K, double P_Pa, const std::string& fluid) {
    refuse_unshipped_backend(fluid);
    std::string phase;
    double index = HUGE_VAL;
    std::string message;
    if (fast_propssi("Phase", "T", T_K, "P", P_Pa, fluid, index, message)) {
        // As PhaseSI turns PropsSI's phase index into its text.
        phase = std::isfinite(index) ? coolprop_phase_text(index)
                : message.empty()    ? "unknown"
                                     : "unknown: " + message;
    } else {
        // Every entry waits for the library's one load (it may be running on the start-up
        // thread).
        const auto lock = ready(fluid);
        const std::lock_guard one_at_a_time(g_error_text);
        try {
            phase = CoolProp::PhaseSI("T", T_K, "P", P_Pa, fluid);
        } catch (const std::exception& e) {
            throw Error(e.what());
        }
    }
    // PhaseSI reports a failure as a text rather than an error; it has already read (and so
    // cleared) CoolProp's error string, and puts it after "unknown: ".
    if (phase_failed(phase)) throw Error(phase_failure(phase, fluid));
    return phase;
}

double saturation_pressure_Pa(double T_K, const std::string& fluid) {
    refuse_unshipped_backend(fluid);
    double value = HUGE_VAL;
    std::string message;
    if (!fast_propssi("P", "T", T_K, "Q", 0.0, fluid, value, message)) {
        const auto lock = ready(fluid);
        const std::lock_guard one_at_a_time(g_error_text);
        try {
            value = CoolProp::PropsSI("P", "T", T_K, "Q", 0.0, fluid);
        } catch (const std::exception& e) {
            throw Error(e.what());
        }
        if (!std::isfinite(value)) message = CoolProp::get_global_param_string("errstring");
    }
    if (!std::isfinite(value))
        throw Error(message.empty() ? "CoolProp could not evaluate the vapour pressure of " +
                                          fluid + " at T=" + std::to_string(T_K) + " K"
                                    : message);
    return value;
}

}  // namespace vantrel
