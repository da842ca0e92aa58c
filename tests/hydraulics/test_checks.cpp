/*
 * These tests run the engineering checks on small hand-made segment records and compare the
 * warnings raised, mostly at and just beside each limit, so that a change from "above" to "at or
 * above" shows up. The small builders make one-segment records and fluid states, which go through
 * run_checks together with a residual pressure and, in some cases, route figures. Fluid states
 * computed by CoolProp are tested apart from the warnings. The pipe catalogue tests look up
 * dimensions by size and schedule, then the exact refusals. The tests share no state and can run
 * in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hydraulics/checks.h"
#include "core/error.h"
#include "hydraulics/pipe_catalogue.h"

namespace vantrel {
namespace {

// Keeps the order of the warnings, so comparing with an expected list also fails on an extra,
// missing or reordered warning.
std::vector<std::string> codes(const std::vector<CheckWarning>& ws) {
    std::vector<std::string> out;
    for (const auto& w : ws)
        out.push_back(w.code);
    return out;
}

Record seg(double v, double Re, double DP_fric = 0.0) {
    return Record{{"i", 1}, {"j", 2}, {"v", v}, {"Re", Re}, {"DP_fric", DP_fric}};
}

// The vapour pressure stays empty, so cases built with this cannot raise a vapour_pressure
// warning.
FluidState state(const char* phase, double P_Pa = 101325.0) {
    return {phase, P_Pa, std::nullopt};
}

TEST(Checks, VelocityAndReynoldsAtAndAroundTheirLimits) {
    using V = std::vector<std::string>;
    struct Case {
        const char* phase;
        double v, Re;
        V expected;
    };
    // A liquid is fine from 0.5 to 3.0 m/s with both ends included, while the transitional range
    // takes in 2300 but not 4000. The two-phase row expects no velocity warning even at 30 m/s.
    const Case cases[] = {
        {"liquid", 3.0, 1e5, V{}},
        {"liquid", 3.0001, 1e5, V{"velocity_high"}},
        {"supercritical_liquid", 3.5, 1e5, V{"velocity_high"}},
        {"liquid", 0.5, 1e5, V{}},
        {"liquid", 0.4999, 1e5, V{"velocity_low"}},
        {"liquid", 0.0, 0.0, V{}},  // no flow, no warning
        {"liquid", 0.3, 2300.0, V{"velocity_low", "transitional"}},
        {"liquid", 1.0, 2299.9, V{}},
        {"liquid", 1.0, 3999.9, V{"transitional"}},
        {"liquid", 1.0, 4000.0, V{}},
        {"gas", 25.0, 1e5, V{}},
        {"gas", 25.01, 1e5, V{"velocity_high"}},
        {"supercritical_gas", 30.0, 1e5, V{"velocity_high"}},
        {"supercritical", 30.0, 1e5, V{"velocity_high"}},
        {"gas", 0.1, 1e5, V{}},  // no lower limit for a gas
        {"gas", 4.0, 1e5, V{}},  // 4 m/s is fast only for a liquid
        {"twophase", 30.0, 3000.0, V{"transitional", "twophase"}},
    };
    for (const Case& c : cases) {
        const auto ws = run_checks(Record::array({seg(c.v, c.Re)}), state(c.phase), 0.0);
        EXPECT_EQ(codes(ws), c.expected) << c.phase << " v=" << c.v << " Re=" << c.Re;
    }
    // A segment drawn against the flow is checked by the magnitude.
    EXPECT_EQ(codes(run_checks(Record::array({seg(-3.5, -1e5)}), state("liquid"), 0.0)),
              V{"velocity_high"});
}

// The second segment has no Re or friction drop, so the checks must accept records lacking them.
// The segment field is a zero-based index, here 1, while i and j are the node numbers 4 and 7.
TEST(Checks, WarningsNameTheirSegment) {
    const Record segs = Record::array({seg(1.0, 1e5), Record{{"i", 4}, {"j", 7}, {"v", 3.2}}});
    const auto ws = run_checks(segs, state("liquid"), 0.0);
    ASSERT_EQ(ws.size(), 1u);
    EXPECT_EQ(ws[0].segment, 1u);
    EXPECT_EQ(ws[0].i, 4);
    EXPECT_EQ(ws[0].j, 7);
    EXPECT_NE(ws[0].message.find("3.20 m/s"), std::string::npos) << ws[0].message;
}

// The drop is measured against the absolute pressure of 200000 Pa: 20000 Pa is exactly 10 % and
// still accepted, 80000 Pa is exactly 40 % and still gets the milder warning.
TEST(Checks, CompressibleAtTenAndFortyPercent) {
    struct Case {
        double dp;
        const char* phrase;  // nullptr: no warning
    };
    const double P = 200000.0;
    for (const Case c :
         {Case{20000.0, nullptr}, Case{20001.0, "loses accuracy above 10 %"},
          Case{80000.0, "loses accuracy above 10 %"}, Case{80001.0, "is not valid above 40 %"}}) {
        // Two segments: the whole route's sum is what counts when no path is given.
        const Record segs = Record::array({seg(10, 1e5, c.dp / 2), seg(10, 1e5, c.dp / 2)});
        // Halving the drop makes the sum matter: 20001 Pa is 10000.5 Pa per segment, about 5 %
        // each, which would pass if segments were judged singly.
        const auto ws = run_checks(segs, state("gas", P), 0.0);
        if (!c.phrase) {
            EXPECT_TRUE(ws.empty()) << c.dp;
            continue;
        }
        // Above 40 % the stronger warning replaces the milder one, so there is exactly one. It
        // concerns the route and therefore names no segment.
        ASSERT_EQ(ws.size(), 1u) << c.dp;
        EXPECT_EQ(ws[0].code, "compressible");
        EXPECT_FALSE(ws[0].segment);
        EXPECT_NE(ws[0].message.find(c.phrase), std::string::npos) << ws[0].message;
    }
    // The critical path's drop replaces the route's sum; a liquid is never compressible.
    const Record big = Record::array({seg(10, 1e5, 150000.0)});
    // The route's own 150000 Pa would be 75 %, but the given 10000 Pa is only 5 %. At 10 m/s a gas
    // is below its velocity limit, so the list must be empty.
    EXPECT_TRUE(run_checks(big, state("gas", P), 0.0, {10000.0, std::nullopt}).empty());
    EXPECT_EQ(codes(run_checks(big, state("liquid", P), 0.0)),
              std::vector<std::string>{"velocity_high"});
}

TEST(Checks, VapourPressureAgainstGaugePlusOneAtmosphere) {
    FluidState water{"liquid", 101325.0, 4000.0};
    const Record segs = Record::array({seg(1.0, 1e5), seg(1.0, 1e5)});
    // Residual pressure alone: -0.98 bar gauge is 3.325 kPa absolute, below 4 kPa.
    EXPECT_EQ(codes(run_checks(segs, water, -0.98)), std::vector<std::string>{"vapour_pressure"});
    EXPECT_TRUE(run_checks(segs, water, -0.9732).empty());  // 4.005 kPa: not below
    // Node pressures of the route analysis.
    RouteFigures route;
    // Node pressures are gauge values in Pa, unlike the residual pressure in bar. Node 3 has
    // 101325 - 99000 = 2325 Pa absolute, below the 4000 Pa vapour pressure; node 2 is far above
    // it. The last value is the segment index the warning must carry.
    route.node_pressures =
        std::vector<NodePressure>{{Record(2), 50000.0, 0u}, {Record(3), -99000.0, 1u}};
    const auto ws = run_checks(segs, water, 0.0, route);
    ASSERT_EQ(ws.size(), 1u);
    EXPECT_EQ(ws[0].segment, 1u);
    EXPECT_NE(ws[0].message.find("Node 3"), std::string::npos) << ws[0].message;
    EXPECT_NE(ws[0].message.find("1.01325 bar"), std::string::npos);
    FluidState air{"gas", 101325.0, std::nullopt};
    EXPECT_TRUE(run_checks(segs, air, -0.99).empty());
}

// A vapour pressure is expected for the liquid but not for the steam. Carbon dioxide at 320 K and
// 8 MPa lies above both its critical temperature and its critical pressure.
TEST(Checks, PhaseFromCoolProp) {
    // Water at 80 °C and 5 kPa is steam (saturation at about 47.4 kPa), at 20 °C and 1 atm liquid.
    const FluidState steam = fluid_state("Water", 353.15, 5000.0);
    EXPECT_EQ(phase_class(steam.phase), PhaseClass::gas);
    EXPECT_EQ(phase_label(steam.phase), "gas");
    EXPECT_FALSE(steam.p_vap_Pa);
    const FluidState water = fluid_state("Water", 293.15, 101325.0);
    EXPECT_EQ(phase_label(water.phase), "liquid");
    ASSERT_TRUE(water.p_vap_Pa);
    EXPECT_NEAR(*water.p_vap_Pa, 2339.0, 1.0);
    EXPECT_EQ(phase_label(fluid_state("CarbonDioxide", 320.0, 8e6).phase), "supercritical");
    EXPECT_EQ(phase_label("twophase"), "two-phase");
    EXPECT_THROW(fluid_state("NoSuchFluid", 293.15, 101325.0), Error);
}

TEST(PipeCatalogue, RowsOfTheStandards) {
    struct Row {
        const char* nps;
        const char* schedule;
        double od, wall, id;
    };
    // ASME B36.10M and B36.19M, in mm.
    const Row rows[] = {
        {"1/8", "40", 10.3, 1.73, 6.84},     {"2", "40", 60.3, 3.91, 52.48},
        {"2", "STD", 60.3, 3.91, 52.48},     {"1", "160", 33.4, 6.35, 20.70},
        {"6", "80", 168.3, 10.97, 146.36},   {"3", "XXS", 88.9, 15.24, 58.42},
        {"8", "20", 219.1, 6.35, 206.40},    {"12", "XS", 323.8, 12.70, 298.40},
        {"16", "40", 406.4, 12.70, 381.00},  {"24", "10", 610.0, 6.35, 597.30},
        {"4", "5S", 114.3, 2.11, 110.08},    {"1/2", "10S", 21.3, 2.11, 17.08},
        {"1 1/4", "80S", 42.2, 4.85, 32.50}, {"20", "30", 508.0, 12.70, 482.60},
    };
    // The inner diameter is the outer less two walls: for NPS 2 schedule 40, 60.3 - 2 * 3.91 =
    // 52.48 mm.
    for (const Row& r : rows) {
        const PipeDimensions d = pipe_dimensions(r.nps, r.schedule);
        EXPECT_EQ(d.nps, r.nps);
        EXPECT_NEAR(d.od_mm, r.od, 0.005) << r.nps << " " << r.schedule;
        EXPECT_NEAR(d.wall_mm, r.wall, 0.005) << r.nps << " " << r.schedule;
        EXPECT_NEAR(d.id_mm, r.id, 0.005) << r.nps << " " << r.schedule;
    }
    // Other spellings of a size or schedule must come back in the catalogue's own form.
    EXPECT_EQ(pipe_dimensions("1-1/4", "80s").schedule, "80S");
    EXPECT_EQ(pipe_dimensions("1.25", "std").nps, "1 1/4");
    EXPECT_EQ(pipe_sizes(PipeKind::steel).front(), "1/8");
    EXPECT_EQ(pipe_sizes(PipeKind::steel).back(), "24");
    // 2.375 in * 25.4 = 60.325 mm; the tight tolerance tells it from steel's 60.3 mm.
    EXPECT_NEAR(pipe_dimensions("2", "40", PipeKind::pvc).od_mm, 60.325, 1e-9);  // D1785: 2.375 in
}

TEST(PipeCatalogue, UndefinedPairsAndUnknownNamesAreRefused) {
    // A pair that is wrongly accepted gives the text "accepted", so the comparison fails and shows
    // why.
    auto message = [](const char* nps, const char* sch) {
        try {
            pipe_dimensions(nps, sch);
        } catch (const Error& e) {
            return std::string(e.what());
        }
        return std::string("accepted");
    };
    EXPECT_EQ(message("1/8", "160"), "NPS 1/8 has no schedule 160");
    EXPECT_EQ(message("1/8", "5S"), "NPS 1/8 has no schedule 5S");
    EXPECT_EQ(message("24", "XXS"), "NPS 24 has no schedule XXS");
    EXPECT_NE(message("7", "40").find("NPS 7 is not in"), std::string::npos);
    EXPECT_NE(message("30", "10").find("not in"), std::string::npos);  // beyond 24
    EXPECT_NE(message("2", "41").find("Unknown schedule: 41"), std::string::npos);
}

}  // namespace
}  // namespace vantrel
