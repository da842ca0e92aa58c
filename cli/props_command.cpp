/*
 * Computes a fluid's properties at one pressure and temperature and prints them, with the pipe
 * roughness, as one line of JSON. The options are placed as texts in the same structure that
 * project settings fill, and the shared project code reads them from there. Conflicting or missing
 * options are refused before the property library is touched.
 */
#include <ostream>

#include "cli/commands.h"
#include "core/error.h"
#include "core/numtext.h"
#include "project/fluid_frame.h"

namespace vantrel::cli {

int run_props(const std::vector<std::string>& args, std::ostream& out) {
    const ParsedArgs a = parse_args(
        args, {"--fluid", "--pressure-kpa", "--temperature-c", "--material", "--roughness-mm"}, {});
    if (!a.positional.empty()) throw UsageError{"props takes no file"};
    const std::string* fluid = a.option("--fluid");
    const std::string* pressure = a.option("--pressure-kpa");
    const std::string* temperature = a.option("--temperature-c");
    if (!fluid || !pressure || !temperature)
        throw UsageError{"props needs --fluid, --pressure-kpa and --temperature-c"};
    const std::string* material = a.option("--material");
    const std::string* roughness = a.option("--roughness-mm");
    if (material && roughness) throw UsageError{"give --material or --roughness-mm, not both"};

    FluidTexts texts;
    texts.fluid = *fluid;
    texts.P_kPa = *pressure;
    texts.T_C = *temperature;
    // A given roughness is used through the custom material, which takes its value from eps. With
    // neither option the default material of FluidTexts stays.
    if (roughness) {
        read_real(*roughness);  // a typo is refused rather than read as the default
        texts.material = CUSTOM_MATERIAL;
        texts.eps = *roughness;
    } else if (material) {
        if (!material_roughness(*material)) {
            std::string names;
            // Entries without a roughness of their own are left out of the list of known names.
            for (const auto& [name, eps] : PIPE_MATERIAL_ROUGHNESS_MM)
                if (eps) names += (names.empty() ? "" : ", ") + name;
            throw Error("Unknown material: " + *material + " (known: " + names + ")");
        }
        texts.material = *material;
    }
    // One pure library fluid is built on its own; anything else loads CoolProp's whole library.
    const std::string name = trimmed(texts.fluid);
    // A blank name prepares the default fluid. A library that fails to load is not reported here
    // but by the computation below.
    prepare_coolprop(name.empty() ? DEFAULT_FLUID : name);
    const PropertyTriple p = _compute_fluid_props(texts);
    out << "{\"rho\": " << plain_text(p.rho) << ", \"mu\": " << plain_text(p.mu)
        << ", \"epsmm\": " << plain_text(p.epsmm) << "}\n";
    return 0;
}

}  // namespace vantrel::cli
