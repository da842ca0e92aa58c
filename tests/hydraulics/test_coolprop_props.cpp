#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/error.h"
#include "hydraulics/fluid.h"

namespace vantrel {
namespace {

std::string value_text(const std::function<double()>& compute) {
    try {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.17g", compute());
        return buf;
    } catch (const Error&) {
        return "-";
    }
}

std::string run(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string text;
    char buf[4096];
    if (pipe)
        for (size_t n; (n = fread(buf, 1, sizeof buf, pipe.get())) > 0;)
            text.append(buf, n);
    return text;
}

// The library loads without the fluids' superancillary curves and gives each back on first
// use: every fluid must compute exactly what CoolProp's own whole load computes.
TEST(CoolPropProps, EveryFluidComputesWhatTheWholeLibraryComputes) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(VANTREL_COOLPROP_REFERENCE, "r"), pclose);
    ASSERT_TRUE(pipe);
    std::string text;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe.get())) > 0;)
        text.append(buf, n);
    std::istringstream lines(text);
    int fluids = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::string fluid, psat, rho, mu, rho_gas, phase;
        double T = 0.0, P = 0.0;
        in >> fluid >> T >> P >> psat >> rho >> mu >> rho_gas >> phase;
        ASSERT_FALSE(in.fail()) << line;
        SCOPED_TRACE(line);
        EXPECT_EQ(value_text([&] { return saturation_pressure_Pa(T, fluid); }), psat);
        EXPECT_EQ(value_text([&] { return props_si("D", T, P, fluid); }), rho);
        EXPECT_EQ(value_text([&] { return props_si("V", T, P, fluid); }), mu);
        EXPECT_EQ(value_text([&] { return props_si("D", T, std::stod(psat) / 2, fluid); }),
                  rho_gas);
        std::string ours = "-";
        try {
            ours = phase_si(T, P, fluid);
        } catch (const Error&) {
        }
        EXPECT_EQ(ours, phase);
        ++fluids;
    }
    EXPECT_GT(fluids, 100);
}

TEST(CoolPropProps, MixturesAndOtherBackendsComputeWhatTheWholeLibraryComputes) {
    const std::vector<std::string> fluids = {"HEOS::R32", "R32[0.5]&R125[0.5]", "SRK::Propane",
                                             "INCOMP::MEG-20%"};
    std::string command = VANTREL_COOLPROP_REFERENCE;
    for (const std::string& fluid : fluids)
        command += " '" + fluid + "'";
    std::istringstream lines(run(command));
    for (const std::string& fluid : fluids) {
        std::string expected;
        lines >> expected;
        EXPECT_EQ(value_text([&] { return props_si("D", 280.0, 2e6, fluid); }), expected) << fluid;
    }
    EXPECT_THROW(props_si("D", 293.15, 101325, "NoSuchFluid"), Error);
}

}  // namespace
}  // namespace vantrel
