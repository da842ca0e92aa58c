/*
 * Checks the pipe segment calculation, from velocity and friction factor to head losses and
 * pressures, against hand-worked figures and at its limits. A shared fixture supplies the fitting
 * tables and two node elevations, and its helper computes one reference pipe that tests vary by
 * friction routine or flow. The friction routine is an argument, so a test can force the fallback
 * formulas or compare with the real factor. Other tests recalculate stored records in place and
 * look at key order, failures and short code expansion.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/error.h"
#include "hydraulics/segment.h"

namespace vantrel {
namespace {

// Throws on every call, so a segment computed with it must take its friction factor from the
// fallback formulas, which can be worked by hand.
double failing_routine(double, double) {
    throw Error("no routine");
}

// Googletest builds a new fixture for each test, so moving node 2 in one test does not reach the
// next. Node 2 lies 3 m above node 1, which gives a segment from 1 to 2 a static head of +3.
struct SegmentTest : ::testing::Test {
    FittingTables tables = FittingTables::builtin();
    NodeElevations elev;
    void SetUp() override {
        elev.set(1, 0.0);
        elev.set(2, 3.0);
    }
    // The elbow code is parsed and then expanded with the row for size "2", so the segment
    // receives full fitting records.
    Record example(const FrictionRoutine& routine, double QLs = 2.0) {
        const Record fits =
            _expand_manual_short_codes(tables, _parse_short_codes(tables, "e90x2"), "2");
        return _compute_segment(1, 2, 10, 50, QLs, 998.0, 0.001, 0.045, fits, "2", elev, tables,
                                routine);
    }
};

// at() throws on an absent key, so a missing field fails the test instead of reading as zero.
// Integers convert too, so the stored number type needs its own check.
double num(const Record& r, const char* key) {
    return r.at(key).get<double>();
}

// 0.002 m³/s through 0.0019635 m² gives v = 1.0186 and Re = 998 x 1.0186 x 0.05 / 0.001. The
// elbows add 2 x 5.5 ft x 0.3048 = 3.3528 m to the 10 m of pipe. Swamee-Jain gives f, h_f is f x
// 13.3528 / 0.05 x v² / (2 x 9.80665), and each pressure is its head times 998 x 9.80665.
TEST_F(SegmentTest, WorkedExampleWithTheFallbackFactor) {
    const Record s = example(failing_routine);
    EXPECT_NEAR(num(s, "v"), 1.018592, 5e-7);
    EXPECT_NEAR(num(s, "Re"), 50827.7, 0.05);
    EXPECT_NEAR(num(s, "Le_manual"), 3.3528, 1e-12);
    EXPECT_NEAR(num(s, "L_eq"), 13.3528, 1e-12);
    EXPECT_NEAR(num(s, "f"), 0.0238322, 5e-8);
    EXPECT_NEAR(num(s, "h_f"), 0.336679, 5e-7);
    EXPECT_EQ(num(s, "h_static"), 3.0);
    EXPECT_NEAR(num(s, "h_total"), 3.336679, 5e-7);
    EXPECT_NEAR(num(s, "DP_fric"), 3295.09, 0.005);
    EXPECT_NEAR(num(s, "DP_static"), 29361.11, 0.005);
    EXPECT_NEAR(num(s, "DP_total"), 32656.20, 0.005);

    Record segs = Record::array({s});
    // The residual pressure is added to the segment sum: 1.5 bar is 150000 Pa, and with 32656.20
    // Pa that makes 182656.20 Pa.
    const SegmentTotals t = segment_totals(segs, residual_pressure_bar("1.5"));
    EXPECT_EQ(t.P_res_Pa, 150000.0);
    EXPECT_NEAR(t.grand_total_Pa, 182656.20, 0.005);
    EXPECT_NEAR(t.grand_total_bar, 1.826562, 5e-7);
}

TEST_F(SegmentTest, RecordKeysInOrderWithInputsAsReals) {
    const Record s = _compute_segment(1, 2, 10, 50, 2, 998, 1, 0, Record(), "1", elev, tables);
    std::vector<std::string> keys;
    for (const auto& [k, v] : s.items())
        keys.push_back(k);
    // Records iterate in insertion order, so comparing the whole list pins the order as well as
    // the names.
    EXPECT_EQ(keys, SEGMENT_KEYS);
    EXPECT_EQ(keys.size(), 25u);
    EXPECT_TRUE(s["i"].is_number_integer());
    for (const char* k : {"L", "Dmm", "QLs", "rho", "mu", "epsmm", "Le_nodes", "Le_manual"})
        EXPECT_TRUE(s[k].is_number_float()) << k;
    EXPECT_EQ(s["manual_fittings"], Record::array());
    EXPECT_EQ(s["nps"], "1");
    EXPECT_EQ(s["dh"], s["h_static"]);
}

TEST_F(SegmentTest, RealColebrookFactorFeedsTheArithmetic) {
    const Record s = example(darcy_friction_factor);
    const double f = darcy_friction_factor(num(s, "Re"), 0.045e-3 / 0.05);
    // Exact equality holds because both calls get the same Re and the same relative roughness,
    // 0.045e-3 / 0.05; the routine expects that ratio, not millimetres.
    EXPECT_EQ(num(s, "f"), f);
    const double v = num(s, "v");
    const double h_f = f * (13.3528 / 0.05) * v * v / (2 * 9.80665);
    EXPECT_NEAR(num(s, "h_f"), h_f, 1e-12);
    EXPECT_NEAR(num(s, "DP_total"), 998.0 * 9.80665 * (h_f + 3.0), 1e-9);
}

// The fallback chooses by Reynolds number: 0 at no flow, 64/Re below 2300 and Swamee-Jain from
// 2300 up.
TEST_F(SegmentTest, FallbackBranches) {
    // Laminar: 0.02 L/s gives Re 508.3 and 64/Re.
    const Record lam = example(failing_routine, 0.02);
    EXPECT_NEAR(num(lam, "Re"), 508.277, 1e-3);
    EXPECT_NEAR(num(lam, "f"), 0.125916, 5e-7);
    // Re exactly 2300 takes Swamee-Jain, not 64/Re: D 1 m, v 1 m/s, rho/mu 2300.
    const Record at = _compute_segment(1, 2, 10, 1000, 0.7853981633974483 * 1000, 2300.0, 1.0, 0.0,
                                       Record(), "8", elev, tables, failing_routine);
    // Asserted exactly and first, because a Re one rounding step lower would take the laminar
    // branch, where 64/2300 is 0.0278 and not 0.0487. With zero roughness only the 5.74 / Re^0.9
    // term is left in the logarithm.
    ASSERT_EQ(num(at, "Re"), 2300.0);
    EXPECT_NEAR(num(at, "f"), 0.25 / std::pow(std::log10(5.74 / std::pow(2300.0, 0.9)), 2), 1e-15);
    EXPECT_NEAR(num(at, "f"), 0.0487, 1e-4);
    // No flow: everything from friction is zero and the fallback factor is 0.
    const Record still = example(failing_routine, 0.0);
    EXPECT_EQ(num(still, "v"), 0.0);
    EXPECT_EQ(num(still, "Re"), 0.0);
    EXPECT_EQ(num(still, "f"), 0.0);
    EXPECT_EQ(num(still, "h_f"), 0.0);
    EXPECT_EQ(num(still, "h_total"), num(still, "h_static"));
    // A routine that answers with something that is not a number is replaced too.
    const Record nan_routine = example([](double, double) { return std::nan(""); });
    EXPECT_NEAR(num(nan_routine, "f"), 0.0238322, 5e-8);
}

TEST_F(SegmentTest, ElevationsFromTheMap) {
    elev.set(2, -3.0);
    const Record down = example(failing_routine);
    // Static head is z_j minus z_i, here -3 - 0, so a falling segment lowers the total.
    EXPECT_EQ(num(down, "h_static"), -3.0);
    EXPECT_NEAR(num(down, "DP_static"), -3.0 * 998.0 * 9.80665, 1e-9);
    const Record unknown =
        _compute_segment(7, 8, 10, 50, 2, 998, 0.001, 0.045, Record(), "2", elev, tables);
    // Nodes 7 and 8 are not in the map and count as elevation 0 instead of raising an error.
    EXPECT_EQ(num(unknown, "z_i"), 0.0);
    EXPECT_EQ(num(unknown, "z_j"), 0.0);
}

TEST_F(SegmentTest, RefusedInputs) {
    struct Case {
        Record i, j;
        double L, Dmm, rho, mu, eps;
        const char* message;
    };
    const char* invalid = "Invalid inputs: L, Dmm, rho, mu must be > 0.";
    // Node ids compare by value, so 1 and 1.0 are the same node. In the last case L is itself
    // finite, but the friction pressure would be about 2.5e310 Pa, beyond the largest double of
    // about 1.8e308, so results need a check as well as inputs.
    const Case cases[] = {
        {1, 1, 10, 50, 998, 0.001, 0.045, "Start and End nodes must be different."},
        {1, 1.0, 10, 50, 998, 0.001, 0.045, "Start and End nodes must be different."},
        {1, 2, 0, 50, 998, 0.001, 0.045, invalid},
        {1, 2, 10, -1, 998, 0.001, 0.045, invalid},
        {1, 2, 10, 50, 0, 0.001, 0.045, invalid},
        {1, 2, 10, 50, 998, 0, 0.045, invalid},
        {1, 2, 10, 50, 998, 0.001, -1000,
         "Invalid roughness: ε = -1000.0 mm must not be negative."},
        {1, 2, 1e308, 50, 998, 0.001, 0.045,
         "The segment's inputs give a result that is not a finite number."},
    };
    for (const auto& c : cases) {
        // ADD_FAILURE records a failure without throwing, so an accepted input does not land in
        // the catch below.
        try {
            _compute_segment(c.i, c.j, c.L, c.Dmm, 2, c.rho, c.mu, c.eps, Record(), "2", elev,
                             tables);
            ADD_FAILURE() << "accepted " << c.message;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // Zero flow and zero roughness are fine.
    EXPECT_NO_THROW(_compute_segment(1, 2, 10, 50, 0, 998, 0.001, 0, Record(), "2", elev, tables));
}

// Known keys are updated where they stand, unknown ones stay, and lacking ones go to the end.
// Le_nodes is erased after fit_short_raw was added, so it must come back behind it.
TEST_F(SegmentTest, RecalcKeepsOrderAndForeignKeysAndAppendsMissingOnes) {
    Record s = example(failing_routine);
    s["fit_short_raw"] = "e90x2";
    s.erase("Le_nodes");
    Record loaded = Record::object();
    loaded["note"] = "kept";
    for (auto& [k, v] : s.items())
        loaded[k] = v;
    elev.set(2, 5.0);
    _recalc_segment_inplace(loaded, elev, tables);
    std::vector<std::string> keys;
    for (const auto& [k, v] : loaded.items())
        keys.push_back(k);
    EXPECT_EQ(keys.front(), "note");
    EXPECT_EQ(keys[keys.size() - 2], "fit_short_raw");
    EXPECT_EQ(keys.back(), "Le_nodes");
    EXPECT_EQ(loaded["note"], "kept");
    EXPECT_EQ(loaded["fit_short_raw"], "e90x2");
    EXPECT_EQ(num(loaded, "z_j"), 5.0);  // taken anew from the map
}

TEST_F(SegmentTest, RecalcLeavesTheRecordUntouchedOnFailure) {
    const Record good = example(failing_routine);
    for (const char* broken : {"L", "rho", "i"}) {
        Record s = good;
        if (std::string(broken) == "i")
            s.erase("i");
        else
            s[broken] = "abc";
        const Record before = s;
        EXPECT_THROW(_recalc_segment_inplace(s, elev, tables), Error) << broken;
        // The dumped text also reveals a number changed from 1 to 1.0, which record equality would
        // let pass.
        EXPECT_EQ(s.dump(), before.dump()) << broken;
    }
    // A zero length is a proper number but out of range, and this refusal must leave the record
    // alone too.
    Record zero = good;
    zero["L"] = 0;
    const Record before = zero;
    EXPECT_THROW(_recalc_segment_inplace(zero, elev, tables), Error);
    EXPECT_EQ(zero, before);
}

// The stored fitting has just a code and a count, so its type and length come from the table. Row
// 4 gives 2 x 12.5 ft x 0.3048 = 7.62 m, where row 2 would give 3.3528 m.
TEST_F(SegmentTest, RecalcExpandsStoredShortCodesWithItsOwnNps) {
    Record s = {
        {"i", 1},      {"j", 2},
        {"L", 10},     {"Dmm", 50},
        {"QLs", 2},    {"rho", 998.0},
        {"mu", 0.001}, {"epsmm", 0.045},
        {"nps", "4"},  {"manual_fittings", Record::array({{{"code", "e90"}, {"count", 2}}})}};
    _recalc_segment_inplace(s, elev, tables);
    EXPECT_EQ(s["manual_fittings"][0]["type"], "Elbow 90° (standard)");
    EXPECT_DOUBLE_EQ(num(s, "Le_manual"), 2 * 12.5 * 0.3048);  // row 4, not row 2
    s.erase("nps");
    _recalc_segment_inplace(s, elev, tables);
    EXPECT_EQ(s["nps"], "2");  // from the diameter
}

// With no segments the grand total is the residual pressure alone, 2 bar or 200000 Pa. Text that
// holds no number reads as 0 bar.
TEST(SegmentTotals, ResidualPressureText) {
    const Record none = Record::array();
    EXPECT_EQ(segment_totals(none, residual_pressure_bar("2")).grand_total_Pa, 200000.0);
    EXPECT_EQ(segment_totals(none, residual_pressure_bar("2")).grand_total_bar, 2.0);
    for (const char* text : {"", ".", "+", "abc"})
        EXPECT_EQ(residual_pressure_bar(text), 0.0);
    // Absent fields count as zero.
    const Record partial = Record::array({{{"DP_total", 5.0}}, Record::object()});
    EXPECT_EQ(segment_totals(partial, 0.0).DP_total, 5.0);
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

// Zero is accepted and the upper limit itself is refused: 13.5 mm passes, 50/3.7 mm does not. Both
// the normal path and the catch check the flag, so a case fails whichever way it goes wrong.
TEST_F(SegmentTest, RoughnessThatIsNoPipeIsRefusedNamingTheField) {
    struct Case {
        double eps;
        bool refused;
    };
    // 50 mm / 3.7 = 13.5135 mm
    for (const Case c : {Case{-0.045, true}, Case{-1e-9, true}, Case{0.0, false}, Case{13.5, false},
                         Case{50.0 / 3.7, true}, Case{185.0, true}}) {
        try {
            _compute_segment(1, 2, 10, 50, 2, 998, 0.001, c.eps, Record(), "2", elev, tables);
            EXPECT_FALSE(c.refused) << c.eps;
        } catch (const Error& e) {
            EXPECT_TRUE(c.refused) << c.eps;
            EXPECT_NE(std::string(e.what()).find("roughness"), std::string::npos) << e.what();
        }
    }
}

// From 1 to 2 the static head is +3 and the reversed friction about -0.34, in total near +2.66.
// Drawn from 2 to 1 the signs swap, giving near -2.66, while v, Re and f stay positive and equal.
TEST_F(SegmentTest, NegativeFlowMirrorsTheSegmentDrawnTheOtherWay) {
    const Record fits =
        _expand_manual_short_codes(tables, _parse_short_codes(tables, "e90x2"), "2");
    const Record back =
        _compute_segment(1, 2, 10, 50, -2, 998, 0.001, 0.045, fits, "2", elev, tables);
    const Record mirror =
        _compute_segment(2, 1, 10, 50, 2, 998, 0.001, 0.045, fits, "2", elev, tables);
    EXPECT_EQ(num(back, "v"), num(mirror, "v"));
    EXPECT_GT(num(back, "v"), 0.0);
    EXPECT_EQ(num(back, "Re"), num(mirror, "Re"));
    EXPECT_EQ(num(back, "f"), num(mirror, "f"));
    EXPECT_GT(num(mirror, "h_f"), 0.0);
    EXPECT_EQ(num(back, "h_f"), -num(mirror, "h_f"));
    EXPECT_EQ(num(back, "h_static"), 3.0);  // the elevations are not mirrored by the flow
    EXPECT_EQ(num(back, "h_total"), -num(mirror, "h_total"));
    EXPECT_EQ(num(back, "DP_total"), -num(mirror, "DP_total"));
    EXPECT_EQ(num(back, "QLs"), -2.0);
}

// A K value becomes a length of K x D / f, here about 1.2 m per fitting, and the count doubles it.
// Multiplying by f / D cancels f again, so the check does not depend on its exact value. At zero
// flow f is 0 and that division must not happen.
TEST_F(SegmentTest, KRecordsAddKTimesDOverF) {
    // K = 0.57 (a 2" elbow after Crane): f x Le / D must give K back.
    const Record k =
        Record::array({{{"type", "x"}, {"method", "K"}, {"value", 0.57}, {"count", 2}}});
    const Record s = _compute_segment(1, 2, 10, 50, 2, 998, 0.001, 0.045, k, "2", elev, tables);
    EXPECT_NEAR(num(s, "f") * num(s, "Le_manual") / 0.05, 2 * 0.57, 1e-12);
    const Record still = _compute_segment(1, 2, 10, 50, 0, 998, 0.001, 0.045, k, "2", elev, tables);
    EXPECT_EQ(num(still, "Le_manual"), 0.0);  // no flow, f = 0: the fittings add nothing
}

}  // namespace
}  // namespace vantrel
