/*
 * Checks what is derived from the fluid texts: the density, viscosity and roughness, the settings
 * record that is saved, and the search for that record near the end of a project text. The two
 * consumers of the texts treat bad input differently: _compute_fluid_props throws an Error, while
 * _get_fluid_settings always returns a record in these cases, if need be the default one. The
 * search returns an empty optional when it finds no usable object.
 */
#include <gtest/gtest.h>

#include "core/error.h"
#include "project/fluid_frame.h"
#include "project/json_reader.h"
#include "project/settings_near_end.h"

namespace vantrel {
namespace {

TEST(FluidProps, EveryOfferedFluidAtTheDefaultState) {
    for (const std::string& fluid : COMMON_FLUIDS) {
        FluidTexts t;
        t.fluid = fluid;
        const PropertyTriple p = _compute_fluid_props(t);
        EXPECT_GT(p.rho, 0.0) << fluid;
        EXPECT_GT(p.mu, 0.0) << fluid;
        // The bound also guards the unit: water is about 0.001 Pa·s, so a value in mPa·s, about
        // 1.0, would fail here.
        EXPECT_LT(p.mu, 1e-2) << fluid;
    }
}

TEST(FluidProps, WaterFromCoolProp) {
    const PropertyTriple p = _compute_fluid_props(FluidTexts{});
    EXPECT_NEAR(p.rho, 998.20715, 1e-4);
    EXPECT_NEAR(p.mu, 1.0015961e-3, 1e-9);
    EXPECT_EQ(p.epsmm, 0.0015);  // PVC
    // The label rounds the viscosity 0.0010015961 to 0.001002; the tooltip gives it in exponent
    // form with five decimals.
    EXPECT_EQ(property_label_text(p), "ρ=998.207 kg/m³,  μ=0.001002 Pa·s,  ε=0.0015 mm");
    EXPECT_EQ(property_tooltip_text(p), "ρ=998.207 kg/m³\nμ=1.00160e-03 Pa·s\nε=0.0015 mm");
    FluidTexts blank;
    blank.fluid = "  ";  // an empty name means water
    EXPECT_EQ(_compute_fluid_props(blank).rho, p.rho);
}

TEST(FluidProps, FailuresCarryTheReadersOrCoolPropsMessage) {
    for (const char* bad : {"", "-", ".", "-."}) {
        FluidTexts t;
        t.P_kPa = bad;
        try {
            _compute_fluid_props(t);
            // Without this line a text that raised no error would pass the test unnoticed.
            ADD_FAILURE() << "accepted pressure '" << bad << "'";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("could not convert string to float: '") + bad + "'");
        }
    }
    FluidTexts unknown;
    unknown.fluid = "NotAFluid";
    try {
        _compute_fluid_props(unknown);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("NotAFluid"), std::string::npos) << e.what();
    }
    FluidTexts too_cold;
    too_cold.T_C = "-300";  // below absolute zero
    EXPECT_THROW(_compute_fluid_props(too_cold), Error);
}

TEST(FluidProps, Roughness) {
    struct Case {
        const char* material;
        const char* eps;
        double epsmm;
    };
    // A listed material uses its table value whatever is typed, so Copper with "9" gives 0.0015.
    // The custom material takes the typed number, even -0.1, and falls back to 0.045 when the text
    // is empty or no number. An unlisted name gives 0.045 too.
    const Case cases[] = {
        {"Copper", "9", 0.0015},    {"Cast iron", "", 0.26}, {"Custom…", "0.2", 0.2},
        {"Custom…", "", 0.045},     {"Custom…", ".", 0.045}, {"Custom…", "-0.1", -0.1},
        {"Unobtainium", "", 0.045}, {" PVC", "", 0.045},  // looked up without trimming
    };
    for (const auto& c : cases) {
        FluidTexts t;
        t.material = c.material;
        t.eps = c.eps;
        EXPECT_EQ(_compute_fluid_props(t).epsmm, c.epsmm) << c.material << " " << c.eps;
    }
    EXPECT_EQ(PIPE_MATERIAL_ROUGHNESS_MM.size(), 10u);
    EXPECT_EQ(PIPE_MATERIAL_ROUGHNESS_MM.back().first, "Custom…");
}

TEST(FluidSettings, RecordAndWholeRecordFallback) {
    FluidTexts t;
    EXPECT_EQ(_get_fluid_settings(t).dump(),
              R"({"fluid":"Water","P_kPa":101.325,"T_C":20.0,"P_res_bar":0.0,"material":"PVC"})");
    // An empty pressure is stored as 0.0 here, though _compute_fluid_props throws for the same
    // text. The fluid name loses its outer blanks.
    t.P_kPa = "";
    t.fluid = " Air ";
    t.material = "Custom…";
    t.eps = "";
    EXPECT_EQ(
        _get_fluid_settings(t).dump(),
        R"({"fluid":"Air","P_kPa":0.0,"T_C":20.0,"P_res_bar":0.0,"material":"Custom…","epsmm_custom":0.045})");
    // A lone point is no number, so the member is left out; an empty text above stored 0.045
    // instead.
    t.eps = ".";
    EXPECT_FALSE(_get_fluid_settings(t).contains("epsmm_custom"));
    t.eps = "0.3";
    EXPECT_EQ(_get_fluid_settings(t)["epsmm_custom"], 0.3);
    // One unreadable pressure gives up the whole record: Air and the custom material set above are
    // lost too, and the defaults come back.
    for (const char* partial : {"-", "."}) {
        FluidTexts p = t;
        p.P_res_bar = partial;
        EXPECT_EQ(
            _get_fluid_settings(p).dump(),
            R"({"fluid":"Water","P_kPa":101.325,"T_C":20.0,"P_res_bar":0.0,"material":"PVC"})");
    }
}

// The settings found from the text's end alone: the last such member, whatever surrounds it, or
// nothing when the tail does not hold a whole object under that key.
TEST(FluidSettings, FoundNearTheEndOfTheText) {
    // Braces and an escaped quote inside the strings, so a search that counted brackets without
    // regard to strings would cut the object at the wrong place.
    const std::string settings = R"({"fluid": "R}32{", "T_C": [1, {"a": "\"}"}]})";
    // Enough blanks to push the settings out of the part that is searched: the member is there,
    // yet nothing is expected.
    const std::string far(20000, ' ');
    const std::pair<std::string, std::string> cases[] = {
        {R"({"segments": [], "fluid_settings" :)" + settings + "}", settings},
        {R"({"fluid_settings": {"fluid": "A"}, "x": {"fluid_settings": {"fluid": "B"}}})",
         R"({"fluid": "B"})"},
        {R"({"fluid_settings": {"fluid": "A"},)" + far + R"("x": 1})", ""},
        {R"({"fluid_settings": 3})", ""},
        {R"({"fluid_settings": {"fluid": "A")", ""},
        {R"({"fluid_settings": {"fluid": "A",}})", ""},
        {R"({"project_name": "x"})", ""},
    };
    for (const auto& [text, expected] : cases) {
        const std::optional<JsonValue> found = fluid_settings_near_end(text);
        // Both sides go through compact_text, so spacing does not matter; an empty text stands for
        // nothing found.
        EXPECT_EQ(found ? compact_text(*found) : "",
                  expected.empty() ? "" : compact_text(parse_json(expected)))
            << text;
    }
}

}  // namespace
}  // namespace vantrel
