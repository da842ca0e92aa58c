// The only file that sees CoolProp's headers: they bring their own copy of fmt, which must not
// meet the system's in the rest of the program.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <CoolProp.h>
#include <CoolPropLib.h>
#include <QByteArray>

#include "core/error.h"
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
// loaded without them, and each fluid is added again from its own text of the library's data,
// which the full load reads, before its first computation; so every computed value stays the
// same. (CoolProp's copy of a loaded fluid is no substitute: its numbers, written out and read
// back, may come back one unit in the last place off.)
constexpr const char* kNoSuperancillaries = "COOLPROP_DISABLE_SUPERANCILLARIES_ENTIRELY";

// False when the user set the variable: then no fluid gets the curves, as CoolProp documents.
bool g_complete_fluids = true;

// Exclusive while a fluid is re-added to CoolProp's library, shared while it computes.
std::shared_mutex g_library;
// Fluid texts (as given) and CoolProp fluid names whose curves are back.
std::set<std::string> g_completed_texts;
std::set<std::string> g_completed_names;

// The library's data as linked into libCoolProp (zlib-compressed JSON, one element a fluid),
// and each fluid's element by its INFO.NAME.
extern "C" const unsigned char gall_fluids_JSON_zData[];
extern "C" const unsigned int gall_fluids_JSON_zSize;
std::string g_sources;
std::map<std::string, std::string_view, std::less<>> g_source_of;

void read_sources() {
    const auto packed_size = static_cast<qsizetype>(gall_fluids_JSON_zSize);
    // qUncompress wants a size hint first (big-endian); CoolProp sizes its buffer at seven times.
    const auto hint = static_cast<quint32>(packed_size * 7);
    QByteArray packed;
    packed.reserve(packed_size + 4);
    for (int shift = 24; shift >= 0; shift -= 8)
        packed.append(static_cast<char>((hint >> shift) & 0xffu));
    packed.append(reinterpret_cast<const char*>(gall_fluids_JSON_zData), packed_size);
    const QByteArray text = qUncompress(packed);
    g_sources.assign(text.constData(), static_cast<size_t>(text.size()));
    // The array's elements: depth counting outside strings.
    const std::string_view all = g_sources;
    static constexpr std::string_view kName = "\"NAME\": \"";
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    size_t start = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        const char c = all[i];
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            if (depth++ == 1) start = i;
        } else if (c == '}' || c == ']') {
            if (--depth != 1) continue;
            const std::string_view element = all.substr(start, i + 1 - start);
            const size_t at = element.find(kName);
            if (at == std::string_view::npos) continue;
            const size_t from = at + kName.size();
            const size_t to = element.find('"', from);
            if (to != std::string_view::npos)
                g_source_of.emplace(std::string(element.substr(from, to - from)), element);
        }
    }
}

void load_library() {
    // The sources are read on a second thread while the library loads.
    std::thread reader;
    if (std::getenv(kNoSuperancillaries) != nullptr) {
        g_complete_fluids = false;
    } else {
        // Started first in main(), this is the process's first change of the environment,
        // which leaves the array other threads may be reading in place.
        ::setenv(kNoSuperancillaries, "1", 1);
        reader = std::thread([] {
            try {
                read_sources();
            } catch (const std::exception&) {
                // Without them a fluid is added again from CoolProp's own copy.
            }
        });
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
    if (reader.joinable()) reader.join();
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
        if (const auto it = g_source_of.find(canonical); it != g_source_of.end())
            json = it->second;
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

}  // namespace

void load_coolprop() {
    static std::once_flag loaded;
    std::call_once(loaded, load_library);
}

double props_si(const std::string& output, double T_K, double P_Pa, const std::string& fluid) {
    refuse_unshipped_backend(fluid);
    const auto lock = ready(fluid);
    double value = HUGE_VAL;
    std::string message;
    try {
        value = CoolProp::PropsSI(output, "T", T_K, "P", P_Pa, fluid);
        // Reading the error string also clears it for the next call.
        if (!std::isfinite(value)) message = CoolProp::get_global_param_string("errstring");
    } catch (const std::exception& e) {
        message = e.what();
        value = HUGE_VAL;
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

// CoolProp keeps its error text in a global string; reading it also clears it.
std::string coolprop_message(const std::string& what) {
    std::string message = CoolProp::get_global_param_string("errstring");
    return message.empty() ? "CoolProp could not evaluate " + what : message;
}

}  // namespace

std::string phase_si(double T_K, double P_Pa, const std::string& fluid) {
    // Every entry waits for the library's one load (it may be running on the start-up thread).
    refuse_unshipped_backend(fluid);
    const auto lock = ready(fluid);
    std::string phase;
    try {
        phase = CoolProp::PhaseSI("T", T_K, "P", P_Pa, fluid);
    } catch (const std::exception& e) {
        throw Error(e.what());
    }
    // PhaseSI reports a failure as a text rather than an error.
    if (phase.empty() || phase.rfind("unknown", 0) == 0 || phase == "not_imposed")
        throw Error(coolprop_message("the phase of " + fluid));
    return phase;
}

double saturation_pressure_Pa(double T_K, const std::string& fluid) {
    refuse_unshipped_backend(fluid);
    const auto lock = ready(fluid);
    double value = HUGE_VAL;
    try {
        value = CoolProp::PropsSI("P", "T", T_K, "Q", 0.0, fluid);
    } catch (const std::exception& e) {
        throw Error(e.what());
    }
    if (!std::isfinite(value))
        throw Error(coolprop_message("the vapour pressure of " + fluid +
                                     " at T=" + std::to_string(T_K) + " K"));
    return value;
}

}  // namespace vantrel
