#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/error.h"
#include "hydraulics/coolprop_fluid.h"
#include "hydraulics/fluid.h"

namespace vantrel {
namespace {

std::string number_text(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

std::string value_text(const std::function<double()>& compute) {
    try {
        return number_text(compute());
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

// CoolProp's own answers (the reference program, whole library) to lines of "OUTPUT T P FLUID",
// one line each.
std::vector<std::string> reference_lines(const std::string& name, const std::string& input) {
    const std::string in = ::testing::TempDir() + "/" + name;
    {
        std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(in.c_str(), "w"), std::fclose);
        if (!f) return {};
        std::fputs(input.c_str(), f.get());
    }
    std::vector<std::string> lines;
    std::istringstream text(run(std::string(VANTREL_COOLPROP_REFERENCE) + " --errors < " + in));
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

// Every library fluid must compute exactly what CoolProp's own whole load computes: those the
// fast path builds on their own, and those computed from the library loaded without the
// superancillary curves, which it gives back on first use.
TEST(CoolPropProps, EveryFluidComputesWhatTheWholeLibraryComputes) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(VANTREL_COOLPROP_REFERENCE, "r"), pclose);
    ASSERT_TRUE(pipe);
    std::string text;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe.get())) > 0;)
        text.append(buf, n);
    std::istringstream lines(text);
    int fluids = 0;
    int fast_fluids = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::string fluid, psat, rho, mu, rho_gas, phase;
        double T = 0.0, P = 0.0;
        in >> fluid >> T >> P >> psat >> rho >> mu >> rho_gas >> phase;
        ASSERT_FALSE(in.fail()) << line;
        SCOPED_TRACE(line);
        const coolprop_data::FluidPiece* piece = find_fluid_piece(fluid);
        ASSERT_NE(piece, nullptr);
        EXPECT_EQ(fast_path_fluid(fluid) == piece, piece->self_contained);
        EXPECT_EQ(fast_path_fluid("HEOS::" + fluid) == piece, piece->self_contained);
        fast_fluids += piece->self_contained ? 1 : 0;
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
        EXPECT_EQ(value_text([&] { return props_si("D", T, P, "HEOS::" + fluid); }), rho);
        ++fluids;
    }
    EXPECT_GT(fluids, 100);
    // Those whose viscosity or conductivity model refers to another fluid need the library.
    EXPECT_GT(fast_fluids, 90);
}

// The names CoolProp's own lookup accepts for one library fluid take the fast path; everything
// else keeps CoolProp's high-level path; either way the values are CoolProp's.
TEST(CoolPropProps, EveryFluidTextComputesWhatTheWholeLibraryComputes) {
    struct Case {
        std::string fluid;
        const char* fast;  // the library fluid the fast path builds, or null
    };
    const std::vector<Case> cases = {
        {"Water", "Water"},
        {"water", "Water"},  // an alias
        {"R718", "Water"},
        {"7732-18-5", "Water"},  // CAS number
        {"HEOS::Water", "Water"},
        {"HEOS::WATER", "Water"},  // upper-case alias
        {"n-Butane", "n-Butane"},
        {"HEOS::R32", nullptr},  // viscosity by corresponding states with R134a
        {"R1234yf", nullptr},
        {"R32[0.5]&R125[0.5]", nullptr},
        {"Water[1.0]", nullptr},
        {"SRK::Propane", nullptr},
        {"Propane-SRK", nullptr},
        {"INCOMP::MEG-20%", nullptr},
        {"IF97::Water", nullptr},
        {"R410A", "R410A"},      // CoolProp's pseudo-pure fluid
        {"R407C.mix", nullptr},  // a predefined mixture
        {"Heos::Water", nullptr},
    };
    std::string command = VANTREL_COOLPROP_REFERENCE;
    for (const Case& c : cases)
        command += " '" + c.fluid + "'";
    std::istringstream lines(run(command));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fluid);
        std::string expected;
        lines >> expected;
        const coolprop_data::FluidPiece* piece = fast_path_fluid(c.fluid);
        EXPECT_EQ(piece ? std::string(piece->name) : "-", c.fast ? c.fast : "-");
        EXPECT_EQ(value_text([&] { return props_si("D", 280.0, 2e6, c.fluid); }), expected);
    }
    EXPECT_THROW(props_si("D", 293.15, 101325, "NoSuchFluid"), Error);
    EXPECT_EQ(fast_path_fluid(" Water"), nullptr);
}

// The fast path fails with the very texts CoolProp's PropsSI leaves in its error string; the
// phase's failure carries it too.
TEST(CoolPropProps, FailuresSayWhatCoolPropSays) {
    struct Case {
        const char* output;  // "Q": saturation_pressure_Pa; "Phase": phase_si
        double T;
        double P;
        const char* fluid;
    };
    const std::vector<Case> cases = {
        {"D", 5000.0, 101325.0, "Water"},    // above the equation's range
        {"V", 200.0, 101325.0, "water"},     // below the triple point
        {"D", 293.15, -5.0, "HEOS::Water"},  // negative pressure
        {"Q", 700.0, 0.0, "Water"},          // above the critical temperature
        {"Q", 200.0, 0.0, "Nitrogen"},
        {"Phase", 200.0, 101325.0, "Water"},
        {"Phase", 293.15, -5.0, "Water"},
        {"Phase", 5000.0, 101325.0, "Water"},
        {"D", 293.15, 101325.0, "Water"},
        {"D", 5000.0, 101325.0, "R32"},  // the library's path, for comparison
        {"Q", 400.0, 0.0, "R32"},
    };
    std::string input;
    for (const Case& c : cases)
        input += std::string(c.output) + " " + std::to_string(c.T) + " " + std::to_string(c.P) +
                 " " + c.fluid + "\n";
    const std::vector<std::string> answers = reference_lines("coolprop_errors.txt", input);
    ASSERT_EQ(answers.size(), cases.size());
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(std::string(c.output) + " " + c.fluid);
        std::string expected = answers[k];
        const double T = std::stod(std::to_string(c.T));
        const double P = std::stod(std::to_string(c.P));
        const std::string output = c.output;
        std::string ours;
        try {
            if (output == "Phase")
                ours = phase_si(T, P, c.fluid);
            else if (output == "Q")
                ours = number_text(saturation_pressure_Pa(T, c.fluid));
            else
                ours = number_text(props_si(c.output, T, P, c.fluid));
        } catch (const Error& e) {
            ours = e.what();
        }
        // PhaseSI's failure is "unknown: " and PropsSI's message; phase_si fails with the message.
        if (output == "Phase" && expected.rfind("unknown: ", 0) == 0) expected.erase(0, 9);
        EXPECT_EQ(ours, expected);
    }
}

// Run alone (ctest runs each test in its own process): a library fluid computes without the
// whole library, and a fluid the fast path leaves to CoolProp loads it.
TEST(CoolPropProps, ALibraryFluidComputesWithoutTheWholeLibrary) {
    if (whole_library_loaded()) GTEST_SKIP() << "an earlier test in this process loaded it";
    prepare_coolprop("Water");
    EXPECT_GT(props_si("D", 293.15, 101325.0, "water"), 998.0);
    EXPECT_EQ(phase_si(293.15, 101325.0, "HEOS::Water"), "liquid");
    EXPECT_GT(saturation_pressure_Pa(293.15, "R718"), 2000.0);
    EXPECT_FALSE(whole_library_loaded());
    prepare_coolprop("R32");
    EXPECT_TRUE(whole_library_loaded());
}

// Fluids built on several threads while another loads the whole library (which sets and unsets
// CoolProp's superancillary variable around its load) still get their curves: the vapour
// pressures, which come from them, are CoolProp's.
TEST(CoolPropProps, FastFluidsBuildWhileTheWholeLibraryLoads) {
    const std::vector<std::pair<const char*, double>> fluids = {
        {"Water", 373.15},   {"Nitrogen", 100.0}, {"Propane", 300.0}, {"Ammonia", 300.0},
        {"Methane", 150.0},  {"Ethanol", 350.0},  {"Argon", 120.0},   {"CarbonDioxide", 280.0},
        {"n-Butane", 300.0}, {"R134a", 300.0},
    };
    std::string input;
    for (const auto& [fluid, T] : fluids)
        input += "Q " + std::to_string(T) + " 0 " + fluid + "\n";
    const std::vector<std::string> expected = reference_lines("coolprop_psat.txt", input);
    ASSERT_EQ(expected.size(), fluids.size());

    constexpr size_t kThreads = 4;
    std::vector<std::vector<std::string>> got(kThreads, std::vector<std::string>(fluids.size()));
    std::vector<std::thread> threads;
    threads.emplace_back(load_coolprop);
    for (size_t t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (size_t k = 0; k < fluids.size(); ++k) {
                const size_t i = (k + t * 3) % fluids.size();
                got[t][i] = value_text(
                    [&] { return saturation_pressure_Pa(fluids[i].second, fluids[i].first); });
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (size_t t = 0; t < kThreads; ++t)
        for (size_t i = 0; i < fluids.size(); ++i)
            EXPECT_EQ(got[t][i], expected[i]) << fluids[i].first << " on thread " << t;
}

// Near their triple points CoolProp finds a liquid's phase from its saturation temperature at
// the pressure, solving its curves backwards; what that needs of the curves is found on first
// use, so several threads reach it at once here: each gets CoolProp's values.
TEST(CoolPropProps, CurvesSolvedBackwardsOnSeveralThreadsAtOnce) {
    // Densities at 1 atm as CoolProp 7.2.0 gives them as released, every curve made at load.
    const struct {
        const char* fluid;
        double T;
        const char* rho;
    } liquids[] = {
        {"Water", 293.15, "998.20715046792839"},  {"Ethanol", 190.0, "878.61306951529264"},
        {"Propane", 100.0, "718.18301599071856"}, {"Ammonia", 200.0, "728.70359036666844"},
        {"R134a", 180.0, "1564.3630937716498"},   {"n-Butane", 150.0, "720.92498889126148"},
    };
    constexpr size_t kLiquids = std::size(liquids);
    constexpr size_t kThreads = 6;
    std::vector<std::vector<std::string>> got(kThreads, std::vector<std::string>(kLiquids));
    std::vector<std::thread> threads;
    for (size_t t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (size_t k = 0; k < kLiquids; ++k) {
                const size_t i = (k + t) % kLiquids;
                got[t][i] = value_text(
                    [&] { return props_si("D", liquids[i].T, 101325.0, liquids[i].fluid); });
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (size_t t = 0; t < kThreads; ++t)
        for (size_t i = 0; i < kLiquids; ++i)
            EXPECT_EQ(got[t][i], liquids[i].rho) << liquids[i].fluid << " on thread " << t;
}

// Failures of fluids the whole library computes, on several threads at once: each call gets
// its own message, although CoolProp keeps the last one in a single global text.
TEST(CoolPropProps, WholeLibraryFailuresOnSeveralThreadsKeepTheirOwnMessages) {
    struct Case {
        const char* output;
        double T, P;
    };
    // Quick failures (parsing, invalid pressures) and a success, so that the calls overlap.
    const std::vector<Case> cases = {
        {"XYZ", 300.0, 1e5}, {"H", 300.0, -5.0}, {"D", 300.0, 0.0}, {"Hmass", 300.0, 1e5}};
    std::string input;
    for (const Case& c : cases)
        input += std::string(c.output) + " " + std::to_string(c.T) + " " + std::to_string(c.P) +
                 " R32\n";
    const std::vector<std::string> expected = reference_lines("coolprop_thread_errors.txt", input);
    ASSERT_EQ(expected.size(), cases.size());

    constexpr size_t kThreads = 4, kRounds = 150;
    std::vector<std::vector<std::string>> wrong(kThreads);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (size_t k = 0; k < kRounds * cases.size(); ++k) {
                const size_t i = (k + t) % cases.size();
                const Case& c = cases[i];
                const double T = std::stod(std::to_string(c.T));
                const double P = std::stod(std::to_string(c.P));
                std::string got;
                try {
                    got = number_text(props_si(c.output, T, P, "R32"));
                } catch (const Error& e) {
                    got = e.what();
                }
                if (got != expected[i]) wrong[t].push_back(got + " for " + expected[i]);
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (size_t t = 0; t < kThreads; ++t)
        EXPECT_TRUE(wrong[t].empty()) << "thread " << t << ": " << wrong[t].front();
}

}  // namespace
}  // namespace vantrel
