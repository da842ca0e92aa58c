#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>

#include "core/file_io.h"
#include "dxf/import.h"
#include "project/project_file.h"
#include "test_dxf_support.h"

namespace vantrel::dxf {
namespace {

using dxftest::entities_file;
using dxftest::fixture;
using dxftest::groups;
using dxftest::line_entity;
using dxftest::sample;

std::vector<DxfPiece> pieces_of(const DxfDocument& doc, std::vector<std::string> layers = {},
                                double tol = 1.5) {
    DxfImportOptions options;
    options.layers = std::move(layers);
    options.tol = tol;
    return collect_from_layout(doc, options);
}

std::vector<DxfPiece> pieces_of(const std::string& text, double tol = 1.5) {
    return pieces_of(read_dxf(text), {}, tol);
}

double dist(const Point& a, const Point& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The pieces join into one chain.
void expect_chain(const std::vector<DxfPiece>& p) {
    for (size_t i = 1; i < p.size(); ++i)
        EXPECT_EQ(p[i].a, p[i - 1].b) << i;
}

std::vector<double> coords_of(const Record& item) {
    return item["coords"].get<std::vector<double>>();
}

TEST(DxfImport, WorkedExamples) {
    const Record state = import_dxf_items(read_dxf(entities_file(line_entity(0, 0, 100, 50))));
    const Record expected = Record::parse(R"({"items": [{"type": "line",
        "coords": [20.0, 580.0, 1140.0, 20.0], "fill": "#111", "width": 2,
        "capstyle": "round", "tags": ["imported", "edge"]}]})");
    EXPECT_EQ(state.dump(), expected.dump());  // key order and integer width included
    EXPECT_TRUE(state["items"][0]["width"].is_number_integer());

    const Record vertical = import_dxf_items(read_dxf(entities_file(line_entity(5, 0, 5, 200))));
    EXPECT_EQ(coords_of(vertical["items"][0]), (std::vector<double>{20.0, 580.0, 20.0, 20.0}));
}

TEST(DxfImport, ClosedSquareGivesFourPiecesFillingTheHeight) {
    const Record items = import_dxf_items(read_dxf_file(fixture("square.dxf")))["items"];
    ASSERT_EQ(items.size(), 4u);
    // 560 / 10 = 56 canvas units per drawing unit, y flipped, not centred.
    EXPECT_EQ(coords_of(items[0]), (std::vector<double>{20.0, 580.0, 580.0, 580.0}));
    EXPECT_EQ(coords_of(items[2]), (std::vector<double>{580.0, 20.0, 20.0, 20.0}));
    EXPECT_EQ(coords_of(items[3]), (std::vector<double>{20.0, 20.0, 20.0, 580.0}));
}

TEST(DxfImport, NothingToImport) {
    const std::string texts[] = {
        entities_file(""),
        entities_file(groups("0 TEXT|1 note|0 POINT|10 1|20 1")),
        entities_file(groups("0 LINE|67 1|10 0|11 5")),  // paper space
        entities_file(groups("0 CIRCLE|40 0")),          // no radius, no curve
        entities_file(groups("0 INSERT|2 MISSING")),
        read_file_bytes(fixture("one_of_each_r2018.dxf")),  // with a layer that holds nothing
    };
    for (const std::string& text : texts) {
        DxfImportOptions options;
        if (&text == &texts[5]) options.layers = {"TEXT", "MESH", "NO SUCH LAYER"};
        try {
            import_dxf_items(read_dxf(text), options);
            ADD_FAILURE() << "imported " << text.substr(0, 200);
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "Didn't find any items to import.");
        }
    }
}

TEST(DxfImport, CoincidentPointsAllMapToThePad) {
    const Record items = import_dxf_items(
        read_dxf(entities_file(line_entity(7, 7, 7, 7) + line_entity(7, 7, 7, 7))))["items"];
    ASSERT_EQ(items.size(), 2u);  // zero-length pieces are kept
    for (const Record& item : items)
        EXPECT_EQ(coords_of(item), (std::vector<double>{20.0, 20.0, 20.0, 20.0}));
}

TEST(DxfImport, ShiftedCopyGivesTheSameDrawing) {
    const Record a = import_dxf_items(read_dxf_file(fixture("one_of_each_r2018.dxf")))["items"];
    const Record b = import_dxf_items(read_dxf_file(fixture("one_of_each_shifted.dxf")))["items"];
    ASSERT_EQ(a.size(), b.size());
    double worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t k = 0; k < 4; ++k)
            worst = std::max(
                worst, std::abs(a[i]["coords"][k].get<double>() - b[i]["coords"][k].get<double>()));
    EXPECT_LT(worst, 1e-6);
}

TEST(DxfImport, PiecesOfEachEntityType) {
    const DxfDocument doc = read_dxf_file(fixture("one_of_each_r2018.dxf"));
    const std::map<std::string, size_t> counts = {
        {"LINES", 1},
        // two straight parts, a half circle (1/2 turn: 32 chords), the closing arc of bulge
        // 0.5 (106.3 degrees: 19 chords)
        {"LWPOLY", 53},
        {"POLY2D", 34},  // half circle, straight part, straight closing part
        {"POLY3D", 2},   // open
        {"MESH", 0},
        // Curves within the tolerance: at least one chord every 1/64 turn.
        {"ARCS", 16},      // a quarter circle of radius 10
        {"CIRCLES", 64},   // radius 5, closed on its first point
        {"ELLIPSES", 96},  // half ellipse 32, full ellipse 64
        {"SPLINES", 22},
        {"TEXT", 0},
    };
    size_t total = 0;
    for (const auto& [layer, count] : counts) {
        EXPECT_EQ(pieces_of(doc, {layer}).size(), count) << layer;
        total += count;
    }
    EXPECT_EQ(pieces_of(doc).size(), total);

    const auto arc = pieces_of(doc, {"ARCS"});
    expect_chain(arc);
    EXPECT_NEAR(arc.front().a.x, 110.0, 1e-12);
    EXPECT_NEAR(arc.back().b.y, -90.0, 1e-12);
    for (const DxfPiece& p : arc)
        EXPECT_NEAR(dist(p.a, {100, -100}), 10.0, 1e-12);

    const auto circle = pieces_of(doc, {"CIRCLES"});
    expect_chain(circle);
    EXPECT_EQ(circle.back().b, circle.front().a);

    const auto ellipses = pieces_of(doc, {"ELLIPSES"});
    expect_chain({ellipses.begin(), ellipses.begin() + 32});
    EXPECT_NEAR(ellipses[0].a.x, 230.0, 1e-12);  // half ellipse: no closing chord
    EXPECT_NEAR(ellipses[31].b.x, 170.0, 1e-12);
    EXPECT_EQ(ellipses.back().b, ellipses[32].a);  // the full one is closed

    const auto lw = pieces_of(doc, {"LWPOLY"});
    expect_chain(lw);
    EXPECT_EQ(lw.back().b, lw.front().a);
    for (size_t i = 1; i <= 32; ++i)  // the half circle on (40, 0)-(40, 20)
        EXPECT_NEAR(dist(lw[i].b, {40, 10}), 10.0, 1e-9);
    EXPECT_NEAR(lw[16].b.x, 50.0, 1e-9);  // counter-clockwise: it bulges to +x

    const auto p2 = pieces_of(doc, {"POLY2D"});
    expect_chain(p2);
    EXPECT_NEAR(p2[15].b.y, -35.0, 1e-9);  // bulge -1 (clockwise) from (0,-50) to (30,-50)
}

TEST(DxfImport, SplinesByControlPointsAndByFitPoints) {
    const auto p = pieces_of(read_dxf_file(fixture("one_of_each_r2018.dxf")), {"SPLINES"});
    // The rational one has clamped ends; the fitted one runs from its first to its last fit
    // point, near the others. (Points along them: see the reference evaluation's tests.)
    EXPECT_EQ(p[0].a, (Point{0, 100}));
    const auto to_fitted = std::find_if(p.begin(), p.end(), [](const DxfPiece& s) {
        return s.a == Point{200, 100};
    });
    ASSERT_NE(to_fitted, p.end());
    EXPECT_NEAR((to_fitted - 1)->b.x, 150.0, 1e-12);  // the rational one ends at x = 150
    EXPECT_EQ(p.back().b, (Point{350, 140}));
    for (const Point fit : {Point{250, 140}, Point{300, 100}}) {
        double nearest = 1e9;
        for (const DxfPiece& s : p)
            nearest = std::min(nearest, dist(s.a, fit));
        EXPECT_LT(nearest, 2.0);
    }
}

TEST(DxfImport, R12AndR2018OfTheSameDrawingAgree) {
    const DxfDocument r12 = read_dxf_file(fixture("one_of_each_r12.dxf"));
    const DxfDocument r2018 = read_dxf_file(fixture("one_of_each_r2018.dxf"));
    EXPECT_EQ(r12.version, "AC1009");
    for (const std::string layer : {"LINES", "POLY2D", "POLY3D", "MESH", "ARCS", "CIRCLES"}) {
        const auto a = pieces_of(r12, {layer}), b = pieces_of(r2018, {layer});
        ASSERT_EQ(a.size(), b.size()) << layer;
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].a, b[i].a) << layer << i;
            EXPECT_EQ(a[i].b, b[i].b) << layer << i;
        }
    }
}

TEST(DxfImport, FlippedExtrusionMirrorsOcsGeometry) {
    const DxfDocument doc = read_dxf_file(fixture("mirrored.dxf"));
    std::vector<DxfPiece> arc, lw, ellipse, line;
    entity_to_segments(doc.modelspace[0], 1.5, arc);
    entity_to_segments(doc.modelspace[1], 1.5, lw);
    entity_to_segments(doc.modelspace[2], 1.5, ellipse);
    entity_to_segments(doc.modelspace[3], 1.5, line);
    // ARC centre (10, 0) in its OCS is (-10, 0); 0 to 90 degrees runs from (-15, 0) to (-10, 5).
    EXPECT_NEAR(arc.front().a.x, -15.0, 1e-12);
    EXPECT_NEAR(arc.back().b.x, -10.0, 1e-12);
    EXPECT_NEAR(arc.back().b.y, 5.0, 1e-12);
    ASSERT_EQ(lw.size(), 2u);
    EXPECT_EQ(lw[0].a, (Point{-10, 0}));
    EXPECT_EQ(lw[1].b, (Point{-20, 5}));
    // ELLIPSE (WCS): the minor axis follows the normal, so a quarter runs to (0, -5).
    EXPECT_NEAR(ellipse.back().b.x, 0.0, 1e-12);
    EXPECT_NEAR(ellipse.back().b.y, -5.0, 1e-12);
    ASSERT_EQ(line.size(), 1u);
    EXPECT_EQ(line[0].b, (Point{1, 1}));
}

TEST(DxfImport, FlatteningStaysWithinTheTolerance) {
    // A half circle of radius 10000 as one bulge: the tolerance, not the minimum density, rules.
    const std::string text = entities_file(groups("0 LWPOLYLINE|10 0|20 0|42 1|10 20000|20 0"));
    for (double tol : {1.5, 0.1}) {
        const auto p = pieces_of(text, tol);
        const double half_angle = std::acos(1 - tol / 10000.0);
        EXPECT_EQ(p.size(), static_cast<size_t>(std::ceil(std::numbers::pi / (2 * half_angle))));
        for (const DxfPiece& s : p) {
            const Point mid{(s.a.x + s.b.x) / 2, (s.a.y + s.b.y) / 2};
            EXPECT_LE(10000.0 - dist(mid, {10000, 0}), tol * (1 + 1e-9));
            EXPECT_NEAR(dist(s.b, {10000, 0}), 10000.0, 1e-6);
        }
    }
    EXPECT_THROW(pieces_of(text, 1e-30), Error);  // 1e17 chords: refused, not made
}

TEST(DxfImport, BlockReferencesPlacedOneLevelDeep) {
    const DxfDocument doc = read_dxf_file(fixture("blocks.dxf"));
    const auto p = pieces_of(doc);
    // Model LINE first, then PUMP at (100, 0), PUMP scaled (2, 3) and turned 90 degrees at
    // (0, 100), a 2 x 3 MINSERT of PUMP at (0, -100), VALVE at (500, 500). PUMP: a LINE and a
    // CIRCLE (64 chords) from its base point (10, 5), and a VALVE reference that adds nothing.
    ASSERT_EQ(p.size(), 1 + 65 + 65 + 6 * 65 + 1u);
    EXPECT_EQ(p[0].a, (Point{-50, -50}));
    EXPECT_EQ(p[1].a, (Point{100, 0}));
    EXPECT_EQ(p[1].b, (Point{110, 0}));
    for (size_t i = 2; i < 66; ++i)
        EXPECT_NEAR(dist(p[i].a, {100, 0}), 2.0, 1e-12);

    EXPECT_NEAR(p[66].a.x, 0.0, 1e-12);  // 10 along x, scaled by 2, turned to +y
    EXPECT_NEAR(p[66].a.y, 100.0, 1e-12);
    EXPECT_NEAR(p[66].b.x, 0.0, 1e-12);
    EXPECT_NEAR(p[66].b.y, 120.0, 1e-12);
    for (size_t i = 67; i < 131; ++i) {  // the circle (radius 2) becomes an ellipse 12 x 8
        const double u = p[i].a.x / 6.0, v = (p[i].a.y - 100.0) / 4.0;
        EXPECT_NEAR(u * u + v * v, 1.0, 1e-12);
    }

    // MINSERT cells row by row, the block scaled by 2 in x; offsets (40 per column, 7 per row)
    // turned, not scaled.
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 3; ++col) {
            const DxfPiece& s = p[131 + 65 * static_cast<size_t>(row * 3 + col)];
            EXPECT_NEAR(s.a.x, -7.0 * row, 1e-9) << row << col;
            EXPECT_NEAR(s.a.y, -100.0 + 40.0 * col, 1e-9) << row << col;
            EXPECT_NEAR(s.b.y - s.a.y, 20.0, 1e-9);
        }
    }
    EXPECT_EQ(p.back().a, (Point{500, 500}));

    // The filter tests the reference's own layer, not the layers of the block's entities.
    const auto refs = pieces_of(doc, {"REFS"});
    ASSERT_EQ(refs.size(), 130u);
    EXPECT_EQ(refs[0].a, (Point{100, 0}));
}

TEST(DxfImport, AFailingReferenceEndsOnlyItsOwnContribution) {
    const std::string blocks = groups(
        "0 BLOCK|2 B|10 0|20 0|"
        "0 LINE|10 1|20 1|11 2|21 2|"
        "0 LINE|10 1e10|20 0|11 0|21 0|"  // overflows when scaled by 1e300
        "0 LINE|10 3|20 3|11 4|21 4|"
        "0 ENDBLK");
    const std::string refs = groups(
        "0 INSERT|2 B|41 1e300|42 1e300|"
        "0 INSERT|2 NOT DEFINED|"
        "0 INSERT|2 b|10 100|20 0");
    const auto p = pieces_of(entities_file(refs, blocks));
    ASSERT_EQ(p.size(), 1u + 3u);
    EXPECT_EQ(p[0].a, (Point{1e300, 1e300}));  // taken before the failure: stays
    EXPECT_EQ(p[1].a, (Point{101, 1}));
    EXPECT_EQ(p[3].b, (Point{104, 4}));
}

TEST(DxfImport, LayerFilterAndOrderOfPasses) {
    const std::string blocks =
        groups("0 BLOCK|2 B") + line_entity(0, 0, 1, 0, "HIDDEN") + groups("0 ENDBLK");
    const std::string ents = groups("0 INSERT|8 A|2 B|10 50") + line_entity(0, 0, 0, 1, "A") +
                             line_entity(0, 0, 0, 2, "B") + line_entity(0, 0, 0, 3, "a");
    const DxfDocument doc = read_dxf(entities_file(ents, blocks));
    const auto all = pieces_of(doc);
    ASSERT_EQ(all.size(), 4u);  // entities first, references after
    EXPECT_EQ(all[3].b, (Point{51, 0}));
    const auto a = pieces_of(doc, {"A"});  // exact names; block entities are not filtered
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].b, (Point{0, 1}));
    EXPECT_EQ(a[1].b, (Point{51, 0}));
}

TEST(DxfImport, FailuresOutsideTheGuardedSteps) {
    auto error_of = [](const std::string& text, std::size_t max_pieces = 10'000'000) {
        DxfImportOptions options;
        options.max_pieces = max_pieces;
        try {
            import_dxf_items(read_dxf(text), options);
        } catch (const Error& e) {
            return std::string(e.what());
        }
        return std::string("(imported)");
    };
    // Tilted OCS: the vertices themselves overflow, so even the vertex walk cannot place them.
    EXPECT_EQ(error_of(entities_file(groups("0 LWPOLYLINE|10 1.7e308|20 1.7e308|10 0|20 0|"
                                            "210 0.6|220 0.6|230 0.5"))),
              "line 5: the LWPOLYLINE entity's coordinates are out of range");
    EXPECT_EQ(error_of(entities_file(line_entity(-1.7e308, 0, 1.7e308, 0))),
              "The drawing's extents are too large to scale into the canvas.");
    // A grid of a billion cells stops at the limit instead of running for hours.
    const std::string blocks = groups("0 BLOCK|2 B") + line_entity(0, 0, 1, 0) + groups("0 ENDBLK");
    const std::string grid = groups("0 INSERT|2 B|70 32767|71 32767");
    EXPECT_EQ(error_of(entities_file(grid, blocks), 100000),
              "The drawing is too large to import: it would make 1073676289 pieces, and at "
              "most 100000 can be imported.");
    DxfImportOptions bad;
    bad.tol = 0;
    EXPECT_THROW(collect_from_layout(read_dxf(entities_file("")), bad), Error);
}

// Extents of the samples from their coordinates as written (and python3-ezdxf's bounding box).
TEST(DxfImport, EveryRealSampleImports) {
    const std::map<std::string, std::array<double, 4>> extents = {
        {"skymakerolof-dxf__lines.dxf", {0, 100, 0, 99.2820323027551}},
        {"skymakerolof-dxf__polylines.dxf", {0, 300, 0, 300}},
        {"ezdxf__Leica_Disto_S910.dxf", {-0.116359, 1.080163, -0.827625, 0.066894}},
        {"skymakerolof-dxf__issue42.dxf",
         {-178.8542017396275, 105.1457982603725, -211.9085616826003, -3.9085616826001}},
        {"skymakerolof-dxf__entities.dxf", {15, 735, 15, 1005}},
    };
    const std::string names[] = {
        "ezdxf__AC1003_LINE_Example.dxf",
        "ezdxf__Leica_Disto_S910.dxf",
        "ezdxf__POLI-ALL210_12.DXF",
        "ezdxf__insert_bricscad_level_1.dxf",
        "ezdxf__uncommon.dxf",
        "skymakerolof-dxf__blocks2.dxf",
        "skymakerolof-dxf__circlesellipsesarcs.dxf",
        "skymakerolof-dxf__entities.dxf",
        "skymakerolof-dxf__issue21.dxf",
        "skymakerolof-dxf__issue39.dxf",
        "skymakerolof-dxf__issue42.dxf",
        "skymakerolof-dxf__issue52.dxf",
        "skymakerolof-dxf__lines.dxf",
        "skymakerolof-dxf__polylines.dxf",
        "skymakerolof-dxf__splines.dxf",
        "skymakerolof-dxf__supported_entities.dxf",
    };
    for (const std::string& name : names) {
        const DxfDocument doc = read_dxf_file(sample(name));
        const auto pieces = pieces_of(doc);
        ASSERT_FALSE(pieces.empty()) << name;
        const Record state = dxf_drawing_state(pieces, {1500, 600});
        ASSERT_EQ(state["items"].size(), pieces.size());
        double maxx = 0, maxy = 0;
        for (const Record& item : state["items"]) {
            const auto c = coords_of(item);
            for (size_t k = 0; k < 4; ++k)
                ASSERT_GE(c[k], 20.0 - 1e-9) << name;
            maxx = std::max({maxx, c[0], c[2]});
            maxy = std::max({maxy, c[1], c[3]});
        }
        // One axis fills its side of the canvas, the other fits.
        EXPECT_TRUE(std::abs(maxx - 1480) < 1e-9 || std::abs(maxy - 580) < 1e-9) << name;
        EXPECT_LE(maxx, 1480 + 1e-9);
        EXPECT_LE(maxy, 580 + 1e-9);

        if (const auto it = extents.find(name); it != extents.end()) {
            const auto [x0, x1, y0, y1] = it->second;
            const CanvasMap map = canvas_map(pieces, {1500, 600});
            EXPECT_NEAR(map.minx, x0, 1e-9) << name;
            EXPECT_NEAR(map.maxy, y1, 1e-9) << name;
            EXPECT_NEAR(map.scale, std::min(1460 / (x1 - x0), 560 / (y1 - y0)), 1e-9 * map.scale)
                << name;
        }
    }
    // issue21: closed polylines whose last vertex carries a bulge close with an arc.
    const DxfDocument issue21 = read_dxf_file(sample("skymakerolof-dxf__issue21.dxf"));
    for (const DxfEntity& e : issue21.modelspace) {
        const auto& lw = std::get<DxfLwPolyline>(e.geometry);
        std::vector<DxfPiece> p;
        entity_to_segments(e, 1.5, p);
        expect_chain(p);
        EXPECT_EQ(p.back().b, p.front().a);
        const Point last{lw.vertices.back().x, lw.vertices.back().y};
        const auto from_last =
            std::find_if(p.begin(), p.end(), [&](const DxfPiece& s) { return s.a == last; });
        ASSERT_NE(from_last, p.end());
        EXPECT_EQ(p.end() - from_last > 1, lw.vertices.back().bulge != 0.0);
    }
}

}  // namespace
}  // namespace vantrel::dxf
