/*
 * Checks how a parsed settings record becomes the texts of the fluid entries, and how the
 * roughness text follows the chosen material. Every case applies one JSON object to a default
 * FluidTexts and compares all six texts, so a member the record leaves out shows as its default.
 * The second test runs the roughness step alone, on a frame it fills by hand.
 */
#include <gtest/gtest.h>

#include "project/fluid_frame.h"

namespace vantrel {
namespace {

TEST(FluidFrame, SettingsWrittenThroughTheEntriesRules) {
    struct Case {
        const char* settings;
        FluidTexts expected;
    };
    auto texts = [](const char* fluid, const char* p, const char* t, const char* res,
                    const char* material,
                    const char* eps) { return FluidTexts{fluid, p, t, res, material, eps}; };
    // The texts show what became of each member: T_C 20.0 is written "20.0", while a record
    // without T_C leaves the default "20". A refused P_res_bar of -1 leaves an empty text, not the
    // default "0.0".
    const Case cases[] = {
        {R"({"P_kPa": 250, "T_C": 20.0, "P_res_bar": 1.5})",
         texts("Water", "250", "20.0", "1.5", "PVC", "0.0015")},
        // A small number is written in plain decimals the entry accepts; a negative residual
        // pressure is refused by its entry's rule.
        {R"({"P_kPa": 1e-05, "P_res_bar": -1})",
         texts("Water", "0.00001", "20", "", "PVC", "0.0015")},
        {R"({"fluid": "Nitrogen", "material": "Copper"})",
         texts("Nitrogen", "101.325", "20", "0.0", "Copper", "0.0015")},
        {R"({"material": "Custom…", "epsmm_custom": 0.2})",
         texts("Water", "101.325", "20", "0.0", "Custom…", "0.2")},
        {R"({"material": "Custom…"})",  // keeps the roughness text it had
         texts("Water", "101.325", "20", "0.0", "Custom…", "0.0015")},
        {R"({"material": "Unobtainium"})",
         texts("Water", "101.325", "20", "0.0", "Unobtainium", "0.045")},
        {R"({"material": "Cast iron", "epsmm_custom": 0.2})",
         texts("Water", "101.325", "20", "0.0", "Cast iron", "0.26")},
        {R"({"T_C": -5.5})", texts("Water", "101.325", "-5.5", "0.0", "PVC", "0.0015")},
    };
    for (const auto& c : cases) {
        const FluidTexts got = apply_fluid_settings(FluidTexts{}, Record::parse(c.settings));
        EXPECT_EQ(got.fluid, c.expected.fluid) << c.settings;
        EXPECT_EQ(got.P_kPa, c.expected.P_kPa) << c.settings;
        EXPECT_EQ(got.T_C, c.expected.T_C) << c.settings;
        EXPECT_EQ(got.P_res_bar, c.expected.P_res_bar) << c.settings;
        EXPECT_EQ(got.material, c.expected.material) << c.settings;
        EXPECT_EQ(got.eps, c.expected.eps) << c.settings;
    }
}

// Only an empty text is replaced by 0.045; in the cases above, a custom material without
// epsmm_custom keeps its 0.0015.
TEST(FluidFrame, CustomMaterialWithEmptyEntryShowsTheDefault) {
    FluidTexts frame;
    frame.eps = "";
    frame.material = "Custom…";
    sync_eps_text(frame);
    EXPECT_EQ(frame.eps, "0.045");
}

}  // namespace
}  // namespace vantrel
