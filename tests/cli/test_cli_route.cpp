/*
 * Runs the command-line tool on a branched pipe route and on variants of it, and checks what calc,
 * plot and pipe report. Most tests parse the JSON output into a Record and then look for the same
 * facts in the plain table, so the two forms cannot drift apart. Variants are written by
 * riser_with() into a temporary folder that has to live as long as the runs that read them. Exit
 * statuses are part of the contract: 0 for a result, even with a route that cannot be analysed, 1
 * for a request that fails, 2 for arguments that are refused.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "core/file_io.h"
#include "core/record.h"
#include "project/project_file.h"
#include "tests/cli/cli_run.h"

namespace vantrel {
namespace {

// A tree fed from node 1: one branch ends at node 3, the longer one runs through node 4 to node 5.
const QString kRiser = QStringLiteral(VANTREL_TEST_DATA "/branched_route.nwk");
const QString kExample = QStringLiteral(VANTREL_TEST_DATA "/worked_example.nwk");

// The riser with its fluid settings changed, written to `dir`.
QString riser_with(const QTemporaryDir& dir, const char* name, const Record& fluid,
                   const Record& extra = Record::object()) {
    // Read afresh for each variant, so a change made for one case cannot leak into the next.
    Record doc = Record::parse(read_file_bytes(kRiser.toStdString()));
    // Fluid settings are merged key by key and those not named keep the riser's values. The keys
    // of `extra` below replace whole top-level values instead: passing "segments" swaps the
    // complete list.
    for (const auto& [k, v] : fluid.items())
        doc["fluid_settings"][k] = v;
    for (const auto& [k, v] : extra.items())
        doc[k] = v;
    const QString path = dir.filePath(QString::fromUtf8(name));
    // The same name in the same folder overwrites the earlier variant, so cases that must exist
    // side by side need names of their own.
    save_file_atomic(path.toStdString(), doc.dump());
    return path;
}

TEST(CliRoute, BranchedRouteInJsonAndTable) {
    const CliRun r =
        cli({QStringLiteral("calc"), kRiser, QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(r.status, 0) << r.err;
    // `route` and `segs` are references into this record, which therefore has to stay alive and
    // unchanged to the end of the test.
    const Record j = Record::parse(r.out);
    const Record& route = j["route"];
    const Record& segs = j["segments"];
    EXPECT_EQ(route["source"], 1);
    EXPECT_EQ(route["is_tree"], true);
    EXPECT_TRUE(route["problem"].is_null());
    EXPECT_EQ(route["critical_node"], 5);
    EXPECT_EQ(route["critical_path"], Record::parse("[1, 2, 4, 5]"));
    // The source needs its longest path, not the sum of both branches.
    const double path = segs[0]["DP_total"].get<double>() + segs[2]["DP_total"].get<double>() +
                        segs[3]["DP_total"].get<double>();
    // Compared without a tolerance, so the sum above is formed in path order with the residual
    // pressure of 100,000 Pa added last; floating-point addition in another order could differ in
    // the last digit.
    EXPECT_EQ(route["required_source_Pa"].get<double>(), path + 100000.0);
    EXPECT_EQ(route["required_source_bar"].get<double>(), (path + 100000.0) / 100000.0);
    // The grand total also counts the branch to node 3, which the critical path leaves out, so it
    // must be strictly larger.
    EXPECT_LT(route["required_source_Pa"].get<double>(),
              j["totals"]["grand_total_Pa"].get<double>());

    // The order of the keys is compared as well as their names: a key added, dropped or moved in
    // the output has to be changed here too.
    std::vector<std::string> keys;
    for (const auto& [k, v] : route.items())
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "source", "is_tree", "problem", "nodes", "critical_node", "critical_path",
                        "required_source_Pa", "required_source_bar", "system_curve"}));
    // Fatal, because the checks below index into the list.
    ASSERT_EQ(route["nodes"].size(), 5u);
    for (const Record& n : route["nodes"]) {
        // The route ends at nodes 3 and 5. Excess pressure has a meaning just there, and the nodes
        // in between must carry null rather than 0.
        const bool terminal = n["id"] == 3 || n["id"] == 5;
        EXPECT_EQ(n["excess_bar"].is_null(), !terminal) << n.dump();
    }
    // Node 5 gets exactly the residual pressure; the shorter branch to 3 has some to throttle.
    EXPECT_NEAR(route["nodes"][4]["excess_bar"].get<double>(), 0.0, 1e-15);
    // Makes sure that index 2 is the shorter branch's end before its excess is judged.
    EXPECT_EQ(route["nodes"][2]["id"], 3);
    EXPECT_GT(route["nodes"][2]["excess_bar"].get<double>(), 0.0);

    const Record& curve = route["system_curve"];
    // Index 0 is no flow and index 10 the design flow, where the curve must give exactly the
    // pressure the route's analysis gave. For index 0 the expected value is 12 × 998.2 × 9.80665 =
    // 117,468 Pa of static head plus 100,000 Pa, about 2.175 bar, against 2.321 bar at the design
    // flow.
    ASSERT_EQ(curve.size(), 16u);
    EXPECT_EQ(curve[10]["flow_factor"], 1.0);
    EXPECT_EQ(curve[10]["required_source_Pa"], route["required_source_Pa"]);
    // At no flow only the static head of the riser and the residual pressure remain.
    EXPECT_NEAR(curve[0]["required_source_Pa"].get<double>(), 12.0 * 998.2 * 9.80665 + 1e5, 1e-6);

    const CliRun table = cli({QStringLiteral("calc"), kRiser});
    ASSERT_EQ(table.status, 0) << table.err;
    // A totals line that is not found gives npos, the largest size_t, so the EXPECT_LT below also
    // fails when the line is missing. The critical path is searched from `required` on, which
    // fixes the order totals, required pressure, path.
    const size_t totals = table.out.find("Σh_total:");
    const size_t required =
        table.out.find("Required at source: 2.321 bar (critical path to node 5)\n");
    ASSERT_NE(required, std::string::npos) << table.out;
    EXPECT_LT(totals, required);
    EXPECT_NE(table.out.find("Critical path: 1 -> 2 -> 4 -> 5\n", required), std::string::npos);

    // A single series route needs exactly the grand total.
    const Record one = Record::parse(
        cli({QStringLiteral("calc"), kExample, QStringLiteral("--format"), QStringLiteral("json")})
            .out);
    EXPECT_EQ(one["route"]["required_source_Pa"], one["totals"]["grand_total_Pa"]);
}

// The system curve is made beside the route's analysis and the segments' text: when a segment
// cannot take a flow factor, json fails with the curve's message and writes nothing, while the
// table, which has no curve, still comes out.
TEST(CliRoute, ASystemCurveThatFailsWritesNoJson) {
    QTemporaryDir dir;
    Record segments = Record::parse(read_file_bytes(kRiser.toStdString()))["segments"];
    // The drop grows roughly with the square of the flow, so a factor of 1.3 asks for about 1.69
    // times the design value and passes the range of a double. The tiny density set next scales
    // the drop down enough to stay finite at the design flow.
    segments[2]["QLs"] = 1.2e154;  // a finite drop at the design flow, not at 1.3 times it
    segments[2]["rho"] = 1e-3;
    // No fluid setting changes; the edited list replaces the riser's segments as a whole.
    const QString path =
        riser_with(dir, "overflow.nwk", Record::object(), Record{{"segments", segments}});
    const CliRun json =
        cli({QStringLiteral("calc"), path, QStringLiteral("--format"), QStringLiteral("json")});
    // The message counts segments from 1, so index 2 is reported as segment 3. Stdout must be
    // empty: half a JSON document would be worse for a reader than none.
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.out, "");
    EXPECT_EQ(json.err,
              "vantrel-cli: System curve at flow factor 1.3: segment 3: The segment's inputs "
              "give a result that is not a finite number.\n");
    EXPECT_EQ(cli({QStringLiteral("calc"), path}).status, 0);
}

TEST(CliRoute, RoutesThatAreNoTreeShowOnlyTheTotals) {
    QTemporaryDir dir;
    // `problem` is the exact text expected in the JSON, and the table must show the same text
    // after "Route not analysed: ".
    struct Case {
        const char* name;
        Record extra;
        const char* problem;
    };
    Record doc = Record::parse(read_file_bytes(kRiser.toStdString()));
    // The copy of the last segment starts at node 3 instead of 4, so two segments now flow into
    // node 5 and the route is no tree.
    Record looped = doc["segments"];
    looped.push_back(looped[3]);
    looped.back()["i"] = 3;  // 3 -> 5 as well as 4 -> 5
    // A chain long enough to be recomputed on several threads, with two segments the route
    // cannot read: the first in order is named, and the source before any segment.
    Record chain = Record::array();
    // Segment k runs from node k to k + 1, so apart from the two entries spoilt below this is a
    // plain series route from node 1 to node 3001.
    for (int k = 1; k <= 3000; ++k) {
        Record seg = doc["segments"][0];
        seg["i"] = k;
        seg["j"] = k + 1;
        chain.push_back(seg);
    }
    // Index 700 is segment 701 and index 2400 is segment 2401. The lower one must be reported
    // whichever thread meets its bad entry first, or the message would change from run to run.
    chain[2400]["i"] = "x";
    chain[700]["j"] = nullptr;
    // Node 7 reads as a number but belongs to no segment, while "abc" does not read at all; the
    // two get different messages. The last case has a bad source and bad segments together, and
    // the source is named.
    const Case cases[] = {
        {"looped.nwk", Record{{"segments", looped}},
         "node 5 has two incoming segments: looped routes are not analysed"},
        {"source.nwk", Record{{"route_source", 7}},
         "the source node 7 is not a node of any segment"},
        {"unread.nwk", Record{{"segments", chain}},
         "segment 701: the end node id null does not read as a node number"},
        {"unread_source.nwk", Record{{"segments", chain}, {"route_source", "abc"}},
         "the source node \"abc\" does not read as a node number"},
    };
    for (const Case& c : cases) {
        const QString path = riser_with(dir, c.name, Record::object(), c.extra);
        const CliRun r =
            cli({QStringLiteral("calc"), path, QStringLiteral("--format"), QStringLiteral("json")});
        // A route that cannot be analysed is no failure of calc: the segments are still computed
        // and the reason goes into the output.
        ASSERT_EQ(r.status, 0) << r.err;
        const Record route = Record::parse(r.out)["route"];
        EXPECT_EQ(route["is_tree"], false) << c.name;
        EXPECT_EQ(route["problem"], c.problem);
        // The keys stay present in this state too: lists become empty arrays and single values
        // null, so a reader of the JSON needs no test for missing keys.
        for (const char* key : {"nodes", "critical_path", "system_curve"})
            EXPECT_EQ(route[key], Record::array()) << key;
        for (const char* key : {"critical_node", "required_source_Pa", "required_source_bar"})
            EXPECT_TRUE(route[key].is_null()) << key;
        const CliRun table = cli({QStringLiteral("calc"), path});
        EXPECT_NE(table.out.find(std::string("Route not analysed: ") + c.problem),
                  std::string::npos)
            << table.out;
        EXPECT_NE(table.out.find("Grand Total P:"), std::string::npos);
        // A pressure profile has nothing to draw without the analysis, so plot fails with 1. The
        // arguments themselves are in order, hence not 2.
        EXPECT_EQ(cli({QStringLiteral("plot"), path, dir.filePath(QStringLiteral("x.png")),
                       QStringLiteral("--kind"), QStringLiteral("profile")})
                      .status,
                  1);
    }
}

// Both kinds of plot are made in both formats, chosen by the target's extension. Only the PNG is
// given a size, which it must match to the pixel.
TEST(CliRoute, PlotsAsPngAndSvg) {
    QTemporaryDir dir;
    for (const char* kind : {"profile", "system"}) {
        const QString png = dir.filePath(QString::fromUtf8(kind) + QStringLiteral(".png"));
        const CliRun r =
            cli({QStringLiteral("plot"), kRiser, png, QStringLiteral("--kind"),
                 QString::fromUtf8(kind), QStringLiteral("--size"), QStringLiteral("640x420")});
        ASSERT_EQ(r.status, 0) << r.err;
        const QImage image(png);
        ASSERT_EQ(image.size(), QSize(640, 420)) << kind;
        // Something besides the background is drawn: axes, lines and text.
        int dark = 0;
        // Every second pixel in both directions gives 320 × 210 = 67,200 samples. More than 500
        // dark ones is under one percent: thin lines and text reach it, an empty picture does not.
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                if (qGray(image.pixel(x, y)) < 128) ++dark;
        EXPECT_GT(dark, 500) << kind;
        const QString svg = dir.filePath(QString::fromUtf8(kind) + QStringLiteral(".svg"));
        ASSERT_EQ(cli({QStringLiteral("plot"), kRiser, svg, QStringLiteral("--kind"),
                       QString::fromUtf8(kind)})
                      .status,
                  0);
        QFile f(svg);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll().contains("<svg"));
    }
    // One fault in each: no kind, an unknown kind, an extension that is not supported, a width of
    // zero. Each is refused as a wrong argument with status 2.
    for (const QStringList& args :
         {QStringList{QStringLiteral("plot"), kRiser, dir.filePath(QStringLiteral("a.png"))},
          QStringList{QStringLiteral("plot"), kRiser, dir.filePath(QStringLiteral("a.png")),
                      QStringLiteral("--kind"), QStringLiteral("pie")},
          QStringList{QStringLiteral("plot"), kRiser, dir.filePath(QStringLiteral("a.jpg")),
                      QStringLiteral("--kind"), QStringLiteral("system")},
          QStringList{QStringLiteral("plot"), kRiser, dir.filePath(QStringLiteral("a.png")),
                      QStringLiteral("--kind"), QStringLiteral("system"), QStringLiteral("--size"),
                      QStringLiteral("0x9")}})
        EXPECT_EQ(cli(args).status, 2) << args.join(u' ').toStdString();
}

TEST(CliRoute, WarningsUseTheRoutesNodePressures) {
    QTemporaryDir dir;
    // Water at 100 °C boils at 101.42 kPa: only node 5, left with 0 bar gauge, lies below it.
    const QString hot = riser_with(dir, "hot.nwk", Record{{"T_C", 100.0}, {"P_res_bar", 0.0}});
    const CliRun r =
        cli({QStringLiteral("calc"), hot, QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(r.status, 0) << r.err;
    const Record w = Record::parse(r.out)["warnings"];
    // Exactly one warning: the nodes nearer the source have more pressure and must not be
    // reported.
    ASSERT_EQ(w.size(), 1u) << w.dump();
    EXPECT_EQ(w[0]["code"], "vapour_pressure");
    // The JSON counts segments from 0 and the table from 1, so this segment appears as "segment 4
    // (4 -> 5)" in the text below.
    EXPECT_EQ(w[0]["segment"], 3);
    EXPECT_EQ(w[0]["i"], 4);
    EXPECT_EQ(w[0]["j"], 5);
    // rfind() with position 0 can match only at the start, so this tests a prefix. Zero gauge
    // pressure is one atmosphere, 101.33 kPa, just under the boiling pressure.
    EXPECT_EQ(w[0]["message"].get<std::string>().rfind("Node 5: 101.33 kPa absolute", 0), 0u);
    const CliRun table = cli({QStringLiteral("calc"), hot});
    EXPECT_NE(table.out.find("\n1 warning:\nsegment 4 (4 -> 5) vapour_pressure: Node 5:"),
              std::string::npos)
        << table.out;
    // Without anything to warn about, the key is still there and holds an empty array.
    EXPECT_EQ(Record::parse(cli({QStringLiteral("calc"), kRiser, QStringLiteral("--format"),
                                 QStringLiteral("json")})
                                .out)["warnings"],
              Record::array());
}

// The inside diameter follows from the other two values: 60.3 − 2 × 3.91 = 52.48 mm. Both sides
// are parsed before the comparison, so spacing does not matter.
TEST(CliPipe, CatalogueRowsAndRefusals) {
    const CliRun r = cli({QStringLiteral("pipe"), QStringLiteral("--nps"), QStringLiteral("2"),
                          QStringLiteral("--schedule"), QStringLiteral("40")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Record::parse(r.out), Record::parse(R"({"nps": "2", "schedule": "40",
        "od_mm": 60.3, "wall_mm": 3.91, "id_mm": 52.48})"));
    // Size and schedule are valid words that the catalogue does not combine: a failed lookup,
    // status 1. A missing schedule or an unknown kind below is a wrong command line, status 2.
    const CliRun none = cli({QStringLiteral("pipe"), QStringLiteral("--nps"), QStringLiteral("1/8"),
                             QStringLiteral("--schedule"), QStringLiteral("160")});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("NPS 1/8 has no schedule 160"), std::string::npos) << none.err;
    EXPECT_EQ(cli({QStringLiteral("pipe"), QStringLiteral("--nps"), QStringLiteral("2")}).status,
              2);
    EXPECT_EQ(cli({QStringLiteral("pipe"), QStringLiteral("--nps"), QStringLiteral("2"),
                   QStringLiteral("--schedule"), QStringLiteral("40"), QStringLiteral("--kind"),
                   QStringLiteral("copper")})
                  .status,
              2);
}

}  // namespace
}  // namespace vantrel
