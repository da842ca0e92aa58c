/*
 * Tests the analysis of a pipe route as a tree: segments are turned to follow their flow, pressure
 * drops are added up from the source, and the branch end that needs most pressure sets the
 * pressure required there. The first tests build segments by hand with plain numbers, so sums can
 * be compared exactly. Later ones use records from the segment computation and also check the
 * system curve, which repeats the analysis at several flow factors. Routes that are not trees must
 * give a reason and no results.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/error.h"
#include "hydraulics/route.h"

namespace vantrel {
namespace {

using Ids = std::vector<std::int64_t>;

// i, j, DP_total and flow are all the structure needs.
RouteSegment seg(std::int64_t i, std::int64_t j, double DP, double QLs = 1.0) {
    RouteSegment s;
    s.i = i;
    s.j = j;
    s.DP_total = DP;
    s.QLs = QLs;
    // Every hand-built segment is 10 m long unless a test changes it, so the distance along a
    // chain of n segments is 10 * n.
    s.L = 10.0;
    s.rho = 1000.0;
    return s;
}

RouteInput route(std::vector<RouteSegment> segs, std::optional<std::int64_t> source = {},
                 double P_res_bar = 0.0) {
    // Without a source the analysis has to find it, as the node that has outgoing segments but no
    // incoming one. The residual pressure is in bar, while the drops are in Pa.
    return RouteInput{std::move(segs), P_res_bar, source};
}

struct TreeCase {
    // The required pressure is the drop summed along the critical path plus the residual pressure,
    // in Pa.
    const char* name;
    RouteInput input;
    std::int64_t source, critical;
    Ids path;
    double required_Pa;
};

TEST(RouteTree, CriticalPathAndRequiredPressure) {
    // Only the ends of the route compete for the critical node. In the falling branch node 3
    // stands at 300 Pa, but it feeds node 4, which ends at 50 Pa, so node 5 with 160 Pa decides.
    // In the tee, 100 + 80 = 180 Pa beats 150 Pa.
    const TreeCase cases[] = {
        {"tee", route({seg(1, 2, 100), seg(2, 3, 50), seg(2, 4, 80)}), 1, 4, {1, 2, 4}, 180},
        {"branch listed before its feed",
         route({seg(2, 3, 50), seg(1, 2, 100), seg(2, 4, 30)}),
         1,
         3,
         {1, 2, 3},
         150},
        // Nodes 5 and 6 tie at 140 Pa: the one whose segment comes first wins, not the lower id.
        {"two levels, tie",
         route({seg(1, 2, 100), seg(2, 3, 10), seg(2, 4, 20), seg(4, 6, 20), seg(3, 5, 30)}),
         1,
         6,
         {1, 2, 4, 6},
         140},
        {"two levels, tie in the other order",
         route({seg(1, 2, 100), seg(2, 3, 10), seg(2, 4, 20), seg(3, 5, 30), seg(4, 6, 20)}),
         1,
         5,
         {1, 2, 3, 5},
         140},
        // A branch that falls gains pressure: the short branch needs more.
        {"falling branch",
         route({seg(1, 2, 100), seg(2, 3, 200), seg(3, 4, -250), seg(2, 5, 60)}),
         1,
         5,
         {1, 2, 5},
         160},
        {"chosen source agrees", route({seg(1, 2, 100), seg(2, 3, 50)}, 1), 1, 3, {1, 2, 3}, 150},
        {"residual pressure added", route({seg(1, 2, 100)}, {}, 1.5), 1, 2, {1, 2}, 150100},
        // 3 -> 2 with a negative flow runs 2 -> 3: its drop from 3 to 2 is -40 Pa, so 40 Pa along
        // the flow; node 1 -> 2 given as 2 -> 1 with negative flow makes 1 the source.
        {"negative flow",
         route({seg(2, 1, -100, -2.0), seg(3, 2, -40, -1.0), seg(2, 4, 30)}),
         1,
         3,
         {1, 2, 3},
         140},
    };
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RouteAnalysis r = analyse_route(c.input);
        ASSERT_TRUE(r.is_tree) << r.problem;
        EXPECT_EQ(r.problem, "");
        EXPECT_EQ(r.source, c.source);
        EXPECT_EQ(r.critical_node, c.critical);
        EXPECT_EQ(r.critical_path, c.path);
        EXPECT_EQ(r.required_source_Pa, c.required_Pa);
        // A tree has one node more than it has segments; a node listed twice or left out would
        // show here.
        ASSERT_EQ(r.nodes.size(), c.input.segments.size() + 1);
        EXPECT_EQ(r.nodes[0].id, c.source);
        EXPECT_EQ(r.nodes[0].path_DP_Pa, 0.0);
        // The pressure at the source is the required pressure itself, converted from Pa to bar.
        EXPECT_DOUBLE_EQ(r.nodes[0].pressure_bar, c.required_Pa / 1e5);
        EXPECT_EQ(r.walk.steps.size(), c.input.segments.size());
    }
}

TEST(RouteTree, NodePressuresAndExcessOfEachBranch) {
    // Source 1 feeds 2; 2 feeds 3 (50 Pa) and 4 (80 Pa); 4 feeds nothing, 3 feeds 5 (10 Pa).
    const RouteAnalysis r = analyse_route(
        route({seg(1, 2, 100), seg(2, 3, 50), seg(2, 4, 80), seg(3, 5, 10)}, {}, 0.5));
    ASSERT_TRUE(r.is_tree) << r.problem;
    struct Want {
        std::int64_t id;
        double path, pressure;
        std::optional<double> excess;
    };
    // Node 4 has the largest drop, so the source needs 50000 + 180 = 50180 Pa, or 0.5018 bar, and
    // each node has that less its own path drop. The excess over the residual exists only at the
    // ends: 0 at the critical node 4 and 20 Pa, or 0.0002 bar, at node 5. Nodes 1 to 3 feed others
    // and have none.
    const Want want[] = {{1, 0, 0.5018, {}},
                         {2, 100, 0.5008, {}},
                         {3, 150, 0.5003, {}},
                         {4, 180, 0.5, 0.0},
                         {5, 160, 0.5002, 0.0002}};
    ASSERT_EQ(r.nodes.size(), std::size(want));
    for (size_t n = 0; n < std::size(want); ++n) {
        SCOPED_TRACE(want[n].id);
        // Nodes are compared by position, so their order in the result is part of what is tested:
        // node 4 comes before node 5, which lies one level deeper.
        EXPECT_EQ(r.nodes[n].id, want[n].id);
        EXPECT_EQ(r.nodes[n].path_DP_Pa, want[n].path);
        EXPECT_NEAR(r.nodes[n].pressure_bar, want[n].pressure, 1e-15);
        ASSERT_EQ(r.nodes[n].excess_bar.has_value(), want[n].excess.has_value());
        if (want[n].excess) {
            EXPECT_NEAR(*r.nodes[n].excess_bar, *want[n].excess, 1e-15);
        }
    }
    EXPECT_EQ(r.source_flow_Ls, 1.0);
}

struct ProblemCase {
    const char* name;
    RouteInput input;
    std::string problem;
    // The source is reported even when the analysis stops, if it was found or validly chosen by
    // then. It stays empty when it is ambiguous or names no node.
    std::optional<std::int64_t> source;
};

TEST(RouteTree, RoutesThatAreNotTreesSayWhy) {
    // Segments are numbered from 1 in the messages, with their ids as stored. With several sources
    // the first two are named and the rest counted. In the last case the negative flow turns 2 ->
    // 3 into 3 -> 2, so node 2 is fed from both 1 and 3. A closed ring gives a different message
    // once a source is chosen, because the walk then starts and comes back to it.
    const ProblemCase cases[] = {
        {"no segments", route({}), "there are no segments", {}},
        {"two feeds",
         route({seg(1, 2, 1), seg(2, 5, 1), seg(3, 4, 1), seg(4, 5, 1)}),
         "node 5 has two incoming segments: looped routes are not analysed",
         {}},
        {"loop back into the route",
         route({seg(1, 2, 1), seg(2, 3, 1), seg(3, 4, 1), seg(4, 2, 1)}),
         "node 2 has two incoming segments: looped routes are not analysed",
         {}},
        {"closed ring",
         route({seg(1, 2, 1), seg(2, 3, 1), seg(3, 1, 1)}),
         "node 1 lies on a loop: looped routes are not analysed",
         {}},
        {"closed ring, chosen source", route({seg(1, 2, 1), seg(2, 3, 1), seg(3, 1, 1)}, 1),
         "node 1 is reached again from node 3: looped routes are not analysed", 1},
        {"segment to itself",
         route({seg(1, 2, 1), seg(2, 2, 1)}),
         "segment 2 (2 -> 2) runs from node 2 to itself: looped routes are not analysed",
         {}},
        {"two sources",
         route({seg(1, 2, 1), seg(3, 4, 1)}),
         "several sources: nodes 1 and 3 have outgoing segments but no incoming one; choose the "
         "source node",
         {}},
        {"four sources",
         route({seg(1, 2, 1), seg(3, 4, 1), seg(5, 6, 1), seg(7, 8, 1)}),
         "several sources: nodes 1 and 3 (and 2 more) have outgoing segments but no incoming "
         "one; choose the source node",
         {}},
        {"chosen source leaves a route out", route({seg(1, 2, 1), seg(3, 4, 1)}, 1),
         "segment 2 (3 -> 4) cannot be reached from the source node 1: separate routes are not "
         "analysed",
         1},
        {"a ring apart from the route", route({seg(1, 2, 1), seg(3, 4, 1), seg(4, 3, 1)}),
         "segment 2 (3 -> 4) cannot be reached from the source node 1: separate routes are not "
         "analysed",
         1},
        {"chosen source inside the route", route({seg(1, 2, 1), seg(2, 3, 1)}, 2),
         "segment 1 (1 -> 2) cannot be reached from the source node 2: separate routes are not "
         "analysed",
         2},
        {"chosen source names no node",
         route({seg(1, 2, 1)}, 9),
         "the source node 9 is not a node of any segment",
         {}},
        {"negative flow makes two feeds",
         route({seg(1, 2, 1), seg(2, 3, 1, -1.0)}),
         "node 2 has two incoming segments: looped routes are not analysed",
         {}},
    };
    for (const ProblemCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RouteAnalysis r = analyse_route(c.input);
        EXPECT_FALSE(r.is_tree);
        EXPECT_EQ(r.problem, c.problem);
        EXPECT_EQ(r.source, c.source);
        // After a problem every result is empty, so a caller cannot pick up figures from a walk
        // that was cut short.
        EXPECT_TRUE(r.nodes.empty());
        EXPECT_TRUE(r.critical_path.empty());
        EXPECT_FALSE(r.critical_node);
        EXPECT_FALSE(r.required_source_Pa);
        EXPECT_TRUE(r.walk.steps.empty());
    }
}

TEST(RouteTree, ProfileAlongTheCriticalPath) {
    // The side branch ends at 20100 Pa against 29000 Pa at node 3, so it stays out of the critical
    // path and its profile.
    RouteSegment a = seg(1, 2, 20000), b = seg(2, 3, 9000), side = seg(2, 4, 100);
    a.L = 12.5;
    a.z_i = 1.0;
    a.z_j = 3.0;
    // Stored against the flow: its i end is the downstream node 3.
    b = seg(3, 2, -9000, -1.0);
    b.L = 7.5;
    // The i end is node 3 here, so this is the elevation of node 3. The profile has to swap the
    // two ends along with the direction.
    b.z_i = 2.0;
    b.z_j = 3.0;
    // A density unlike that of the first segment shows which one is used to turn pressure into
    // head.
    b.rho = 800.0;
    const RouteAnalysis r = analyse_route(route({a, b, side}, {}, 1.0));
    ASSERT_TRUE(r.is_tree) << r.problem;
    EXPECT_EQ(r.critical_path, (Ids{1, 2, 3}));
    ASSERT_EQ(r.profile.size(), 3u);
    const double g = 9.80665;
    // 20000 + 9000 Pa of drop plus the residual 1 bar gives 129000 Pa at the source.
    const double required = 29000 + 100000;
    struct Want {
        std::int64_t id;
        double x, z, hgl;
    } want[] = {{1, 0.0, 1.0, 1.0 + required / (1000 * g)},
                {2, 12.5, 3.0, 3.0 + (required - 20000) / (1000 * g)},
                {3, 20.0, 2.0, 2.0 + 100000 / (800 * g)}};
    for (size_t n = 0; n < 3; ++n) {
        EXPECT_EQ(r.profile[n].id, want[n].id);
        EXPECT_EQ(r.profile[n].x_m, want[n].x);
        EXPECT_EQ(r.profile[n].z_m, want[n].z);
        EXPECT_NEAR(r.profile[n].hgl_m, want[n].hgl, 1e-12);
    }
}

TEST(RouteTree, LongChainsAndWideFansWithoutRecursion) {
    // A walk that called itself for each node would go 10000 levels deep on the chain; the fan
    // instead puts all segments on one node.
    constexpr int n = 10000;
    std::vector<RouteSegment> chain, fan;
    for (int k = 1; k <= n; ++k) {
        chain.push_back(seg(k, k + 1, 0.1 * k));
        // One branch takes 1e6 Pa and the others at most 96 Pa, so the critical node is known to
        // be 4321 + 1.
        fan.push_back(seg(1, k + 1, k == 4321 ? 1e6 : k % 97));
    }
    // Stored from the far end back: the walk must not depend on the order of the list.
    std::vector<RouteSegment> reversed_chain(chain.rbegin(), chain.rend());
    for (const auto* segs : {&chain, &reversed_chain}) {
        const RouteAnalysis r = analyse_route(route(*segs));
        ASSERT_TRUE(r.is_tree) << r.problem;
        EXPECT_EQ(r.critical_node, n + 1);
        EXPECT_EQ(r.critical_path.size(), size_t{n + 1});
        // The sum of 10 m steps is exact in double, which allows a comparison without a tolerance.
        EXPECT_EQ(r.profile.back().x_m, 10.0 * n);
    }
    const RouteAnalysis r = analyse_route(route(fan));
    ASSERT_TRUE(r.is_tree) << r.problem;
    EXPECT_EQ(r.critical_node, 4322);
    EXPECT_EQ(r.critical_path, (Ids{1, 4322}));
    EXPECT_EQ(r.required_source_Pa, 1e6);
    // The source flow is the sum over the segments that leave the source, here 10000 times 1 L/s.
    EXPECT_EQ(r.source_flow_Ls, double{n});
}

// Records made by the segment computation, as the project holds them.
struct RecordRoute : ::testing::Test {
    // A new fixture object is made for each test, so tables, elevations and segments start fresh.
    // Set the elevations before calling add, because the segment is computed from them at that
    // moment.
    FittingTables tables = FittingTables::builtin();
    NodeElevations elev;
    Record segments = Record::array();

    void add(std::int64_t i, std::int64_t j, double L, double Dmm, double QLs,
             const char* fits = "") {
        // Without fittings an empty list is passed on. Otherwise the codes are expanded for the
        // nominal size found from the diameter, the same size that is given to the segment
        // computation.
        const Record codes = *fits
                                 ? _expand_manual_short_codes(
                                       tables, _parse_short_codes(tables, fits), _nps_from_dmm(Dmm))
                                 : Record::array();
        segments.push_back(_compute_segment(i, j, L, Dmm, QLs, 998.2, 0.001, 0.045, codes,
                                            _nps_from_dmm(Dmm), elev, tables));
    }
};

TEST_F(RecordRoute, SeriesRouteInPathOrderEqualsTheGrandTotalExactly) {
    struct Chain {
        const char* name;
        std::vector<double> z;  // elevation of node k + 1
        double P_res_bar;
    };
    const Chain chains[] = {
        {"one segment", {0.0, 3.0}, 1.5},
        {"up and down", {0.0, 7.25, -1.5, 2.0, 2.0}, 0.3},
        {"falling", {30.0, 20.0, 10.0, 0.0}, 0.0},
        {"long", std::vector<double>(400, 0.0), 2.0},
    };
    for (const Chain& c : chains) {
        SCOPED_TRACE(c.name);
        // All chains share one fixture, so the segments and elevations of the chain before must be
        // cleared or they would join the next route.
        segments = Record::array();
        elev.clear();
        for (size_t k = 0; k < c.z.size(); ++k)
            elev.set(static_cast<std::int64_t>(k + 1), c.z[k] + 0.01 * double(k % 7));
        for (size_t k = 0; k + 1 < c.z.size(); ++k) {
            const auto i = static_cast<std::int64_t>(k + 1);
            // Lengths, diameters, flows and fittings vary along the chain so that the drops differ
            // and do not add up to round numbers. The flows need not balance at the nodes for this
            // test.
            add(i, i + 1, 3.7 + double(k % 5), k % 2 ? 52.5 : 40.0, 1.3 + 0.1 * double(k % 3),
                k % 3 ? "e90x2, gv" : "");
        }
        const SegmentTotals t = segment_totals(segments, c.P_res_bar);
        const RouteAnalysis r =
            analyse_route_records(segments, c.P_res_bar, Record(), elev, tables, true);
        ASSERT_TRUE(r.is_tree) << r.problem;
        // Compared without a tolerance on purpose. Floating-point sums depend on the order of the
        // additions, so adding the residual or a segment at another point could change the last
        // digits.
        EXPECT_EQ(r.required_source_Pa, t.grand_total_Pa);
        EXPECT_EQ(*r.required_source_Pa / 100000.0, t.grand_total_bar);
        EXPECT_EQ(r.critical_path.size(), c.z.size());
        // The curve runs from factor 0.0 to 1.5 in steps of 0.1, which makes 16 points; index 10
        // is the flow as given.
        ASSERT_EQ(r.system_curve.size(), 16u);
        EXPECT_EQ(r.system_curve[10].required_source_Pa, t.grand_total_Pa);
    }
}

TEST_F(RecordRoute, SystemCurveRecomputesEverySegmentAtEachFlowFactor) {
    elev.set(1, 0.0);
    elev.set(2, 4.0);
    elev.set(3, 9.0);
    elev.set(4, 2.0);
    // The first segment carries 6.0 L/s and splits into 2.5 and 3.5, so the source flow is that of
    // the first segment alone.
    add(1, 2, 20, 80, 6.0, "e90x2, gv");
    add(2, 3, 15, 50, 2.5, "e90");
    add(2, 4, 40, 50, 3.5, "tb, e90x3");
    const RouteAnalysis r = analyse_route_records(segments, 0.8, Record(), elev, tables, true);
    ASSERT_TRUE(r.is_tree) << r.problem;
    EXPECT_EQ(r.source_flow_Ls, 6.0);
    ASSERT_EQ(r.system_curve.size(), 16u);
    for (int k = 0; k <= 15; ++k) {
        EXPECT_EQ(r.system_curve[k].flow_factor, k / 10.0);
        if (k) {
            // The static part is the same at every point, so the strict rise comes from the flow
            // losses.
            EXPECT_GT(r.system_curve[k].required_source_Pa,
                      r.system_curve[k - 1].required_source_Pa);
        }
    }
    EXPECT_EQ(r.system_curve[10].required_source_Pa, r.required_source_Pa);
    // No flow leaves only the static part: the highest node, 9 m up, plus the residual.
    EXPECT_NEAR(r.system_curve[0].required_source_Pa, 998.2 * 9.80665 * 9.0 + 80000.0, 1e-9);
    // At 1.5 times the flow each segment is recomputed: compare with a route built that way.
    Record scaled = segments;
    for (Record& s : scaled) {
        // Multiplying the stored drops would not do: the static part does not change with flow,
        // and the friction factor changes with the Reynolds number. So the flow is scaled and each
        // segment computed again.
        s["QLs"] = s["QLs"].get<double>() * 1.5;
        _recalc_segment_inplace(s, elev, tables);
    }
    const RouteAnalysis at_15 = analyse_route_records(scaled, 0.8, Record(), elev, tables, false);
    EXPECT_EQ(r.system_curve[15].required_source_Pa, at_15.required_source_Pa);
    // The last argument asks for the curve; with false it stays empty although the route is a
    // tree.
    EXPECT_TRUE(at_15.system_curve.empty());
}

TEST_F(RecordRoute, NegativeFlowKeepsItsDirectionAtEveryFactor) {
    elev.set(1, 0.0);
    elev.set(2, 5.0);
    elev.set(3, 1.0);
    // The route climbs to 5 m at node 2 and then falls to 1 m at node 3, so the end of the route
    // lies lower than its middle.
    add(1, 2, 20, 50, 2.0);
    add(3, 2, 20, 50, -2.0);  // drawn against the flow: 2 -> 3
    const RouteAnalysis r = analyse_route_records(segments, 0.0, Record(), elev, tables, true);
    ASSERT_TRUE(r.is_tree) << r.problem;
    EXPECT_EQ(r.critical_path, (Ids{1, 2, 3}));
    const double up = segments[0]["DP_total"].get<double>();
    const double back = segments[1]["DP_total"].get<double>();
    // The second drop is stored from 3 to 2, and following the flow reverses its sign, so it is
    // subtracted. A flow factor of 0 leaves no sign to read, which is why the direction has to
    // come from the original flow.
    EXPECT_EQ(r.required_source_Pa, up - back);
    // With no flow the direction stays 2 -> 3 (the other way node 2 would have two feeds): the
    // static part is that of node 3, 1 m up.
    EXPECT_NEAR(r.system_curve[0].required_source_Pa, 998.2 * 9.80665 * 1.0, 1e-9);
}

TEST(RouteRecords, NodeIdsAndSourceThatDoNotRead) {
    // An id stored as 2.0 has a whole value and reads as node 2. Only these few keys are given, so
    // the other segment values may be absent when records are read.
    const Record good = Record::array({{{"i", 1}, {"j", 2.0}, {"QLs", 1.0}, {"DP_total", 5.0}}});
    const RouteInput in = route_input_from_records(good, 0.0, Record(2));
    EXPECT_EQ(in.segments[0].j, 2);
    EXPECT_EQ(in.source, 2);

    struct Bad {
        Record segments, source;
        std::string problem;
    };
    // A good first segment, then one with these ids (none: the key is absent).
    auto one = [](std::optional<Record> i, Record j) {
        Record s = Record::object();
        // An absent key and a key holding null are different cases with different messages, so the
        // key is set only when there is an id.
        if (i) s["i"] = *i;
        s["j"] = j;
        s["DP_total"] = 1.0;
        return Record::array({{{"i", 1}, {"j", 2}}, s});
    };
    const std::optional<Record> missing;
    // Ids are refused when they have a fraction, are text or a boolean, or do not fit a 64-bit
    // integer, as 1e30 does not. The message shows the value as it is stored, with quotes around
    // text. The last two cases have good segments, so the source is what fails.
    const Bad cases[] = {
        {one("abc", 3), Record(),
         "segment 2: the start node id \"abc\" does not read as a node number"},
        {one(2, 2.5), Record(), "segment 2: the end node id 2.5 does not read as a node number"},
        {one(2, true), Record(), "segment 2: the end node id true does not read as a node number"},
        {one(2, Record()), Record(),
         "segment 2: the end node id null does not read as a node number"},
        {one(1e30, 3), Record(),
         "segment 2: the start node id 1e+30 does not read as a node number"},
        {one(missing, 3), Record(), "segment 2: the start node is missing"},
        {Record::array({{{"i", 1}, {"j", 2}, {"DP_total", "x"}}}), Record(),
         "segment 1: \"DP_total\" is not a number: \"x\""},
        {Record::array({5}), Record(), "segment 1 is not a record"},
        {good, "first", "the source node \"first\" does not read as a node number"},
        {good, 1.5, "the source node 1.5 does not read as a node number"},
    };
    const FittingTables tables = FittingTables::builtin();
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.problem);
        // Unreadable records come back as a problem text in the result, not as an exception, and
        // no curve is made even though it was asked for.
        const RouteAnalysis r =
            analyse_route_records(c.segments, 0.0, c.source, NodeElevations(), tables, true);
        EXPECT_FALSE(r.is_tree);
        EXPECT_EQ(r.problem, c.problem);
        EXPECT_TRUE(r.system_curve.empty());
    }
}

}  // namespace
}  // namespace vantrel
