/*
 * Checks that a route analysed from typed segments and the same route analysed from JSON records
 * come out alike, warnings included. expect_same_through_both edits a stored project, reads it
 * back, recalculates its segments and then runs the analysis and the project checks both ways.
 * described turns each outcome into text, so one string comparison covers the whole result, and a
 * failure is compared by its message. The last test sets the results at another flow against those
 * of a recalculated copy.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/error.h"
#include "core/file_io.h"
#include "project/fluid_frame.h"
#include "project/project_checks.h"
#include "project/project_model.h"
#include "project/project_route.h"

namespace vantrel {
namespace {

// The route, its system curve and the warnings, as one text, so that two ways of getting them
// compare in full.
std::string described(const RouteAnalysis& r, const std::vector<CheckWarning>& warnings) {
    std::string out = r.is_tree ? "tree\n" : "no tree: " + r.problem + "\n";
    // std::to_string gives a double six decimals, so smaller differences do not show: two
    // pressures less than 0.000001 bar (0.1 Pa) apart can print the same.
    for (const RouteNode& n : r.nodes)
        out += std::to_string(n.id) + " " + std::to_string(n.path_DP_Pa) + " " +
               std::to_string(n.pressure_bar) + "\n";
    for (const std::int64_t id : r.critical_path)
        out += std::to_string(id) + ",";
    out += "\n";
    for (const SystemCurvePoint& p : r.system_curve)
        out += std::to_string(p.flow_factor) + " " + std::to_string(p.required_source_Pa) + "\n";
    for (const CheckWarning& w : warnings)
        out += warning_line(w) + "\n";
    return out;
}

// One project file, edited by `edit` before it is read, through the typed segments and through
// records: the window and the report still hold records, and both must show the same.
void expect_same_through_both(const std::function<void(Record&)>& edit, const char* name,
                              const char* expected_failure) {
    Record file = Record::parse(read_file_bytes(VANTREL_TEST_DATA "/branched_route.nwk"));
    edit(file);
    // The edit is made on the JSON and then goes through the reader, so an odd value such as a
    // node of 1.5 arrives as it would from a file.
    Project p = read_project(file.dump());
    FittingTables tables = FittingTables::builtin();
    // This must come before the records are made, so that both lists carry the same fresh results.
    // It also runs outside or_failure: an Error thrown here fails the test instead of being
    // compared.
    for (SegmentRecord& s : p.segments)
        recalc_segment(s, p.node_elevations, tables);
    Record listed = Record::array();
    for (const SegmentRecord& s : p.segments)
        listed.push_back(to_record(segment_to_value(s)));

    const FluidTexts frame = apply_fluid_settings(FluidTexts{}, to_record(p.fluid_settings));
    const double P_res = residual_pressure_bar(frame.P_res_bar);
    // A system curve that fails fails both.
    auto or_failure = [](const std::function<std::string()>& f) {
        try {
            return f();
        } catch (const Error& e) {
            // Only Error becomes text; another kind of exception leaves the lambda and fails the
            // test.
            return std::string("failed: ") + e.what();
        }
    };
    const std::string a = or_failure([&] {
        // A project without a route source passes a null pointer here and an empty Record in the
        // other call.
        const RouteAnalysis typed =
            analyse_route_segments(p.segments, P_res, p.route_source ? &*p.route_source : nullptr,
                                   p.node_elevations, tables, true);
        return described(typed,
                         project_checks(p.segments, frame, route_figures(typed, p.segments)));
    });
    const std::string b = or_failure([&] {
        const RouteAnalysis records = analyse_route_records(
            listed, P_res, p.route_source ? to_record(*p.route_source) : Record(),
            p.node_elevations, tables, true);
        return described(records, project_checks(listed, frame, route_figures(records, listed)));
    });
    EXPECT_EQ(a, b) << name;
    // Without an expected text only agreement is asked for, so a case in which both ways fail with
    // the same message passes too.
    if (expected_failure) {
        EXPECT_EQ(a, expected_failure) << name;
    }
    EXPECT_FALSE(a.empty());
}

TEST(ProjectRoute, TypedSegmentsGiveWhatRecordsGive) {
    const struct {
        const char* name;
        std::function<void(Record&)> edit;
        const char* failure = nullptr;
    } cases[] = {
        {"as stored", [](Record&) {}},
        {"fast and slow segments",
         [](Record& f) {
             f["segments"][0]["QLs"] = 20.0;
             f["segments"][1]["QLs"] = 0.1;
         }},
        {"gas",
         [](Record& f) {
             f["fluid_settings"]["fluid"] = "Air";
             f["fluid_settings"]["P_kPa"] = 150.0;
             f["segments"][0]["QLs"] = 200.0;
         }},
        {"hot water at the vapour pressure",
         [](Record& f) {
             f["fluid_settings"]["T_C"] = 110.0;
             f["fluid_settings"]["P_res_bar"] = 0.0;
         }},
        {"unknown fluid", [](Record& f) { f["fluid_settings"]["fluid"] = "NoSuchFluid"; }},
        {"node that is no number", [](Record& f) { f["segments"][0]["i"] = 1.5; }},
        {"source that is no number", [](Record& f) { f["route_source"] = "abc"; }},
        {"chosen source", [](Record& f) { f["route_source"] = 2; }},
        {"loop", [](Record& f) { f["segments"].push_back(f["segments"][0]); }},
        {"reversed flow", [](Record& f) { f["segments"][3]["QLs"] = -1.0; }},
        {"fittings by K and by L/D",
         [](Record& f) {
             f["segments"][1]["manual_fittings"] = Record::parse(
                 R"([{"type": "x", "method": "K", "value": 0.9, "count": 2},
                     {"type": "y", "method": "LeD", "value": 30}])");
         }},
        // A drop that is still a number at the design flow, not at half as much again.
        {"flow too large for the curve",
         [](Record& f) {
             // The design flow has to get through recalc_segment, which is not guarded. The
             // failure is expected at factor 1.3, where the flow is 1.56e154. Index 2 is reported
             // as segment 3, since the message counts from one.
             f["segments"][2]["QLs"] = 1.2e154;
             f["segments"][2]["rho"] = 1e-3;
         },
         "failed: System curve at flow factor 1.3: segment 3: The segment's inputs give a result "
         "that is not a finite number."},
    };
    // Each call reads the file afresh, so no edit carries over into the next case.
    for (const auto& c : cases)
        expect_same_through_both(c.edit, c.name, c.failure);
}

// What the system curve gives without touching the segments is what a recomputed copy gives.
TEST(ProjectRoute, ResultsAtAnotherFlowLeaveTheSegmentAsItIs) {
    Project p = read_project(read_file_bytes(VANTREL_TEST_DATA "/branched_route.nwk"));
    FittingTables tables = FittingTables::builtin();
    SegmentRecord s = p.segments.at(0);
    recalc_segment(s, p.node_elevations, tables);
    // Taken after the recalculation, so the text holds the stored results and would show if the
    // next call overwrote one.
    const std::string before = compact_text(segment_to_value(s));
    const SegmentResults r = segment_results_at_flow(s, 3.5, p.node_elevations, tables);
    EXPECT_EQ(compact_text(segment_to_value(s)), before);
    SegmentRecord copy = s;
    copy.set_real(SegmentKey::QLs, 3.5);
    recalc_segment(copy, p.node_elevations, tables);
    // The comparison is exact, with no tolerance: both ways must arrive at the very same double.
    EXPECT_EQ(r.DP_total, copy.real(SegmentKey::DP_total));
    EXPECT_EQ(r.v, copy.real(SegmentKey::v));
}

}  // namespace
}  // namespace vantrel
