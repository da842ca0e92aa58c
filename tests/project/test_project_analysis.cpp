/*
 * Checks the helpers between the stored project records and the analysis: changing the fittings
 * method of existing segments, turning settings into stored members and display texts, and
 * reporting the critical route and the warnings. The first test builds segments from expanded
 * short codes, switches them to Crane and back, and expects edited or foreign fittings to survive
 * both ways. The others pass small hand-made inputs, with the expected numbers and texts written
 * out.
 */
#include <gtest/gtest.h>

#include "core/error.h"
#include "hydraulics/segment.h"
#include "project/project_analysis.h"

namespace vantrel {
namespace {

const FittingTables kTables = FittingTables::builtin();

// The typed text goes into fit_short_raw, one of the two sources from which re-expansion tells the
// codes; when it is empty, only the descriptions in the fittings are left.
Record segment_with(const char* typed, const Record& fittings) {
    Record s = _compute_segment(1, 2, 10.0, 50.0, 2.0, 998.2, 0.001, 0.045, fittings, "2",
                                NodeElevations(), kTables);
    s["fit_short_raw"] = typed;
    return s;
}

Record expanded(const char* codes, FittingsMethod method) {
    return _expand_manual_short_codes(kTables, _parse_short_codes(kTables, codes), "2", method);
}

TEST(ProjectAnalysis, ReexpandingChangesOnlyRecordsMadeFromShortCodes) {
    const Record le = expanded("e90x2, gv, cp", FittingsMethod::equivalent_length);
    const Record k = expanded("e90x2, gv, cp", FittingsMethod::crane_k);
    // A copy of the expanded list with one value changed, so its typed codes still parse but no
    // longer account for what is stored.
    Record custom = le;
    custom[0]["value"] = 1.25;  // edited in the file: no expansion gives it
    Record foreign = Record::array({{{"type", "Strainer"}, {"method", "Le"}, {"value", 2.0}}});
    struct Case {
        const char* name;
        const char* typed;
        Record stored;
        bool ours;  // made by an expansion: expanded again, else kept
    };
    const std::vector<Case> cases = {
        {"typed codes", "e90x2, gv, cp", le, true},
        {"codes told by the descriptions", "", le, true},
        {"already in the method", "e90x2, gv, cp", k, true},
        {"an edited value", "e90x2, gv, cp", custom, false},
        {"a fitting no code names", "", foreign, false},
        {"codes that no longer parse", "zz9", le, false},
        {"no fittings", "", Record::array(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record segments = Record::array({segment_with(c.typed, c.stored)});
        // Sets the stored list directly, so the comparison starts from exactly these records
        // whatever _compute_segment made of them.
        segments[0]["manual_fittings"] = c.stored;
        const Record crane = reexpand_fittings(segments, kTables, FittingsMethod::crane_k);
        EXPECT_EQ(crane[0]["manual_fittings"], c.ours ? k : c.stored);
        // And back: the records the equivalent-length expansion gives, or those kept.
        const Record back = reexpand_fittings(crane, kTables, FittingsMethod::equivalent_length);
        // A segment that starts in Crane form also ends as le, since the way back follows the
        // requested method and not the form first stored.
        EXPECT_EQ(back[0]["manual_fittings"], c.ours ? le : c.stored);
        // Nothing but the fittings changes (the next computation gives the results).
        Record rest = crane[0];
        // The fittings are taken out of both copies, so the comparison covers all the other
        // members, including results that are now out of date.
        rest.erase("manual_fittings");
        Record before = segments[0];
        before.erase("manual_fittings");
        EXPECT_EQ(rest, before);
    }
    // The coupling, which Crane does not list, keeps its equivalent length.
    EXPECT_EQ(k[2]["method"], "Le");
    // Short-code entries are left for the computation to expand.
    Record entries = Record::array({segment_with("", Record())});
    // These entries are parsed but not yet expanded, and must come back equal even though another
    // method is asked for.
    entries[0]["manual_fittings"] = _parse_short_codes(kTables, "e90");
    EXPECT_EQ(reexpand_fittings(entries, kTables, FittingsMethod::crane_k), entries);
}

TEST(ProjectAnalysis, SettingMembersAndTheirTexts) {
    // The automatic choice is stored as null, and an empty text counts as automatic; a text that
    // is neither that nor a number is an error.
    EXPECT_TRUE(route_source_member("automatic").is_null());
    EXPECT_TRUE(route_source_member("").is_null());
    EXPECT_EQ(route_source_member("12"), Record(12));
    EXPECT_THROW(route_source_member("twelve"), Error);
    EXPECT_EQ(route_source_text(Record()), "automatic");
    EXPECT_EQ(route_source_text(Record(7)), "7");
    EXPECT_EQ(route_source_text(Record("pump")), "pump");  // a file's odd value is shown as it is

    // The equivalent-length method is the default and is likewise stored as null. Reading is
    // lenient: whatever is not the exact Crane text, even the number 3, means equivalent length.
    EXPECT_TRUE(fittings_method_member(FittingsMethod::equivalent_length).is_null());
    EXPECT_EQ(fittings_method_member(FittingsMethod::crane_k), "Resistance coefficient (Crane)");
    for (const Record& m :
         {Record(), Record("Equivalent length by NPS"), Record("other"), Record(3)})
        EXPECT_EQ(fittings_method_of(m), FittingsMethod::equivalent_length) << m.dump();
    EXPECT_EQ(fittings_method_of(Record("Resistance coefficient (Crane)")),
              FittingsMethod::crane_k);

    EXPECT_EQ(warnings_count_text(0), "");
    EXPECT_EQ(warnings_count_text(1), "1 warning");
    EXPECT_EQ(warnings_count_text(12), "12 warnings");

    // Node 1 occurs twice but is offered once, and the order is numeric: as texts, "20" would come
    // before "3". The text "x", the fraction 2.5 and the entry that is no record offer nothing.
    const Record segments = Record::array({{{"i", 3}, {"j", 1}},
                                           {{"i", 1}, {"j", 20}},
                                           {{"i", "x"}, {"j", 2.5}},
                                           Record("not a record")});
    EXPECT_EQ(route_source_choices(segments),
              (std::vector<std::string>{"automatic", "1", "3", "20"}));
}

TEST(ProjectAnalysis, CriticalSegmentsAndTheTotalsLine) {
    // A tee: 1 -> 2, then 2 -> 3 (the larger drop) and 2 -> 4.
    RouteInput in;
    in.P_res_bar = 1.0;
    in.segments = {{1, 2, 1000.0, 2.0, 10, 0, 0, 998},
                   {2, 4, 500.0, 1.0, 10, 0, 0, 998},
                   {2, 3, 3000.0, 1.0, 10, 0, 0, 998}};
    const RouteAnalysis tree = analyse_route(in);
    ASSERT_TRUE(tree.is_tree);
    // The flags follow the order of in.segments, where the critical branch 2 -> 3 stands last. The
    // drops on that path are 1000 + 3000 = 4000 Pa, or 0.04 bar, which with the residual 1.0 bar
    // gives the 1.040 below.
    EXPECT_EQ(critical_segments(tree, 3), (std::vector<bool>{true, false, true}));
    const Record three = Record::array({Record::object(), Record::object(), Record::object()});
    EXPECT_EQ(route_totals_text(tree, three),
              "Required at source: 1.040 bar (critical path to node 3)");

    // The segment from 3 back to 1 closes a loop, so there is no tree to follow: no segment is
    // critical, and the totals line gives the problem instead.
    in.segments.push_back({3, 1, 10.0, 1.0, 10, 0, 0, 998});
    const RouteAnalysis loop = analyse_route(in);
    ASSERT_FALSE(loop.is_tree);
    EXPECT_EQ(critical_segments(loop, 4), std::vector<bool>(4, false));
    EXPECT_EQ(route_totals_text(loop, three), "Route not analysed: " + loop.problem);
    // With no segments the line stays empty, even though the analysis holds a problem.
    EXPECT_EQ(route_totals_text(loop, Record::array()), "");
}

TEST(ProjectAnalysis, WarningTextsGoToTheirSegments) {
    // The first member is the position in the segment list. Two warnings at 0 are joined by a line
    // break in their order; the one without a position and the one at 9, past three segments,
    // appear in no text.
    const std::vector<CheckWarning> warnings = {
        {0, 1, 2, "velocity_high", "fast"},
        {std::nullopt, Record(), Record(), "compressible", "the route"},
        {0, 1, 2, "transitional", "uncertain"},
        {2, 3, 4, "velocity_low", "slow"},
        {9, 3, 4, "velocity_low", "beyond the list"}};
    EXPECT_EQ(segment_warning_texts(warnings, 3),
              (std::vector<std::string>{"fast\nuncertain", "", "slow"}));
}

}  // namespace
}  // namespace vantrel
