/*
 * Feeds DXF text and sample drawings to the reader and compares the resulting document, or the
 * error message, with values written out by hand. Some inputs are built in memory, with groups()
 * for short pairs, lines() where exact characters matter and entities_file() for the section
 * frame; others come from the test data folder. Tests of successful reads look at model space,
 * blocks, layer names and the tally of types that are not kept, while tests of failure check the
 * message and its line number. One test reads the same large text with one and with eight threads
 * and demands equal results. The tests share no state, so they may run in any order.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <random>
#include <stdexcept>
#include <vector>

#include "core/error.h"
#include "core/file_io.h"
#include "dxf/reader.h"
#include "dxf/tokens.h"
#include "project/project_file.h"
#include "test_dxf_support.h"

namespace vantrel::dxf {
namespace {

using dxftest::entities_file;
using dxftest::fixture;
using dxftest::groups;
using dxftest::lines;
using dxftest::sample;

// Turns the outcome of a read into one string that can be compared. Only Error is caught, so
// another exception type escapes and fails the test. The text for a successful read does not start
// with "line ", so checks for that prefix fail when a bad input is accepted.
std::string error_of(const std::string& bytes) {
    try {
        read_dxf(bytes);
    } catch (const Error& e) {
        return e.what();
    }
    return "(read without error)";
}

// Counts matches from zero: nth is compared and lowered only when the layer matches, because &&
// stops early. With nth = 1 the first match sees 1 and lowers it to 0, and the second one is
// returned. The result refers into the document, which must outlive it.
const DxfEntity& on_layer(const DxfDocument& doc, const std::string& layer, int nth = 0) {
    for (const DxfEntity& e : doc.modelspace)
        if (e.layer == layer && nth-- == 0) return e;
    throw std::runtime_error("no entity on layer " + layer);
}

TEST(DxfReader, ReadsTheGeometryOfEveryEntityType) {
    const DxfDocument doc = read_dxf_file(fixture("one_of_each_r2018.dxf"));
    EXPECT_EQ(doc.version, "AC1032");

    const auto& line = std::get<DxfLine>(on_layer(doc, "LINES").geometry);
    EXPECT_EQ(line.end.x, 100.0);
    EXPECT_EQ(line.end.y, 50.0);

    const auto& lw = std::get<DxfLwPolyline>(on_layer(doc, "LWPOLY").geometry);
    // ASSERT rather than EXPECT, because the checks below index into the vector and must not run
    // if it is shorter than expected.
    ASSERT_EQ(lw.vertices.size(), 4u);
    EXPECT_TRUE(lw.closed);
    EXPECT_EQ(lw.elevation, 7.0);
    // A bulge is the tangent of a quarter of the arc's angle, so 1.0 is a half circle (tan 45°).
    // It belongs to the vertex where the part starts, here the part from vertex 1 to vertex 2.
    EXPECT_EQ(lw.vertices[1].bulge, 1.0);
    EXPECT_EQ(lw.vertices[3].bulge, 0.5);  // the closing part is an arc
    EXPECT_EQ(lw.vertices[2].x, 40.0);
    EXPECT_EQ(lw.vertices[2].y, 20.0);

    const auto& p2 = std::get<DxfPolyline>(on_layer(doc, "POLY2D").geometry);
    EXPECT_EQ(p2.kind, DxfPolyline::Kind::Polyline2d);
    EXPECT_TRUE(p2.closed);
    ASSERT_EQ(p2.vertices.size(), 3u);
    // The sign gives the direction: a negative bulge turns clockwise, so -1.0 is a half circle the
    // other way round from the LWPOLYLINE's 1.0 above.
    EXPECT_EQ(p2.vertices[0].bulge, -1.0);
    EXPECT_EQ(p2.vertices[2].location.y, -80.0);

    const auto& p3 = std::get<DxfPolyline>(on_layer(doc, "POLY3D").geometry);
    EXPECT_EQ(p3.kind, DxfPolyline::Kind::Polyline3d);
    ASSERT_EQ(p3.vertices.size(), 3u);
    EXPECT_EQ(p3.vertices[1].location.z, 10.0);

    const auto& mesh = std::get<DxfPolyline>(on_layer(doc, "MESH").geometry);
    EXPECT_EQ(mesh.kind, DxfPolyline::Kind::Mesh);
    // A mesh stays in the list as an entity with its kind, but its vertices are dropped, so code
    // that walks vertices finds nothing to draw.
    EXPECT_TRUE(mesh.vertices.empty());

    const auto& arc = std::get<DxfArc>(on_layer(doc, "ARCS").geometry);
    EXPECT_EQ(arc.center.x, 100.0);
    EXPECT_EQ(arc.radius, 10.0);
    EXPECT_EQ(arc.end_angle, 90.0);

    EXPECT_EQ(std::get<DxfCircle>(on_layer(doc, "CIRCLES").geometry).radius, 5.0);

    const auto& half = std::get<DxfEllipse>(on_layer(doc, "ELLIPSES").geometry);
    EXPECT_EQ(half.major_axis.x, 30.0);
    EXPECT_EQ(half.ratio, 0.5);
    // The end parameter is π, half a turn in radians, whereas the ARC above gives its end angle in
    // degrees. The comparison allows a few units in the last place.
    EXPECT_DOUBLE_EQ(half.end_param, 3.141592653589793);

    const auto& rational = std::get<DxfSpline>(on_layer(doc, "SPLINES").geometry);
    EXPECT_EQ(rational.degree, 3);
    // The knot count must fit the curve: four control points plus degree 3 plus 1 gives eight. The
    // repeated zeros and ones at the ends make the curve start and end on its outer control
    // points.
    EXPECT_EQ(rational.knots, (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(rational.weights, (std::vector<double>{1, 2, 2, 1}));
    ASSERT_EQ(rational.control_points.size(), 4u);
    EXPECT_EQ(rational.control_points[1].y, 150.0);
    // The second spline on the layer is defined by fit points alone, so the control points must
    // stay empty instead of being filled from the fit points.
    const auto& fitted = std::get<DxfSpline>(on_layer(doc, "SPLINES", 1).geometry);
    EXPECT_TRUE(fitted.control_points.empty());
    ASSERT_EQ(fitted.fit_points.size(), 4u);
    EXPECT_EQ(fitted.fit_points[3].x, 350.0);

    // Types that are read past are only counted.
    EXPECT_EQ(doc.other_types, (std::map<std::string, std::size_t>{{"MTEXT", 1}, {"TEXT", 1}}));
}

TEST(DxfReader, BlocksKeepNameBasePointAndEntities) {
    const DxfDocument doc = read_dxf_file(fixture("blocks.dxf"));
    const DxfBlock* pump = doc.find_block("pump");  // names compare without case
    ASSERT_NE(pump, nullptr);
    EXPECT_EQ(pump->base.x, 10.0);
    EXPECT_EQ(pump->base.y, 5.0);
    ASSERT_EQ(pump->entities.size(), 2u);  // the nested VALVE reference is not kept
    EXPECT_EQ(pump->entities[1].type, "CIRCLE");
    EXPECT_EQ(doc.find_block("NONE"), nullptr);

    // Model space keeps the order of the file, so the fixture's references can be addressed by
    // position: entry 3 is the grid of 3 by 2 copies, entry 1 the scaled reference.
    const auto& grid = std::get<DxfInsert>(doc.modelspace[3].geometry);
    EXPECT_EQ(grid.block, "PUMP");
    EXPECT_EQ(grid.columns, 3);
    EXPECT_EQ(grid.rows, 2);
    EXPECT_EQ(grid.column_spacing, 40.0);
    EXPECT_EQ(grid.row_spacing, 7.0);
    EXPECT_EQ(grid.rotation, 90.0);
    const auto& scaled = std::get<DxfInsert>(doc.modelspace[1].geometry);
    EXPECT_EQ(scaled.scale.x, 2.0);
    EXPECT_EQ(scaled.scale.y, 3.0);
    EXPECT_EQ(scaled.scale.z, 1.0);
}

TEST(DxfReader, PaperSpaceIsNotRead) {
    // R12 style: code 67 by its value; 0 is model space.
    const std::string r12 =
        entities_file(groups("0 LINE|67 0|10 1|11 2|"
                             "0 LINE|67 1|10 3|11 4|"
                             "0 POLYLINE|67 1|66 1|0 VERTEX|10 5|0 SEQEND|"
                             "0 CIRCLE|40 1"));
    // Of the four entities only the first LINE and the CIRCLE remain. The POLYLINE carries 67 1
    // but its VERTEX and SEQEND do not, so they have to be dropped along with their owner.
    const DxfDocument doc = read_dxf(r12);
    ASSERT_EQ(doc.modelspace.size(), 2u);
    EXPECT_EQ(std::get<DxfLine>(doc.modelspace[0].geometry).start.x, 1.0);
    EXPECT_EQ(doc.modelspace[1].type, "CIRCLE");

    // Later versions: layout entities in ENTITIES (67 1) and in *Paper_Space blocks.
    const DxfDocument layouts = read_dxf_file(fixture("paper_space.dxf"));
    ASSERT_EQ(layouts.modelspace.size(), 1u);
    EXPECT_EQ(std::get<DxfLine>(layouts.modelspace[0].geometry).end.x, 10.0);
    // The layout blocks themselves remain in the list, but without entities, so a lookup by name
    // can still find them.
    for (const DxfBlock& b : layouts.blocks)
        EXPECT_TRUE(b.entities.empty()) << b.name;
}

TEST(DxfReader, PolylineVerticesSkipSplineFramesAndMeshes) {
    const std::string text =
        entities_file(groups("0 POLYLINE|70 4|"                     // spline-fit 2-D
                             "0 VERTEX|70 16|10 100|20 100|"        // frame vertex: skipped
                             "0 VERTEX|70 8|10 1|20 2|"             //
                             "0 VERTEX|70 8|10 3|20 4|42 0.5|"      //
                             "0 SEQEND|"                            //
                             "0 POLYLINE|70 16|71 2|72 2|"          // polygon mesh
                             "0 VERTEX|70 64|10 9|0 SEQEND|"        //
                             "0 POLYLINE|70 9|10 0|20 0|30 0|"      // 3-D, closed, no SEQEND
                             "0 VERTEX|70 32|10 1|20 1|30 1|42 1|"  //
                             "0 LINE|"                              //
                             "0 VERTEX|10 5"));                     // stray: ignored
    const DxfDocument doc = read_dxf(text);
    // Three polylines and the LINE make four. The third polyline has no SEQEND and is ended by the
    // LINE that follows; the VERTEX after the LINE has no polyline to join and adds no entity.
    ASSERT_EQ(doc.modelspace.size(), 4u);
    const auto& fit = std::get<DxfPolyline>(doc.modelspace[0].geometry);
    // Three VERTEX records go in and two come out. Had the frame vertex been kept, the first x
    // would be 100 instead of 1.
    ASSERT_EQ(fit.vertices.size(), 2u);
    EXPECT_EQ(fit.vertices[0].location.x, 1.0);
    EXPECT_EQ(fit.vertices[1].bulge, 0.5);
    EXPECT_EQ(std::get<DxfPolyline>(doc.modelspace[1].geometry).kind, DxfPolyline::Kind::Mesh);
    const auto& p3 = std::get<DxfPolyline>(doc.modelspace[2].geometry);
    EXPECT_EQ(p3.kind, DxfPolyline::Kind::Polyline3d);
    // The flag value 9 is 8 for a 3-D polyline plus 1 for a closed one, so the reader has to test
    // single bits rather than compare the whole number.
    EXPECT_TRUE(p3.closed);
    ASSERT_EQ(p3.vertices.size(), 1u);
    EXPECT_EQ(p3.vertices[0].bulge, 0.0);  // 3-D polylines have no arcs
    EXPECT_EQ(doc.modelspace[3].type, "LINE");
}

TEST(DxfReader, GroupsThatMustNotBeMistakenForGeometry) {
    // Each group that is not geometry carries a code that would otherwise overwrite a coordinate
    // or a radius. The number forms go through lines() because groups() trims blanks at the end of
    // a pair and would lose those after "+1.5".
    const std::string text = entities_file(
        groups("0 LINE|5 1A|"
               "102 {ACAD_REACTORS|10 999|102 }|"  // application group
               "999 a comment|") +
        lines({"10", "  +1.5  ", "20", "-2e1", "11", "3.", "21", ".25"}) +  // number forms
        groups("1001 APP|1010 77|1020 77|"                                  // extended data
               "0 ARC|40 2|101 Embedded Object|40 99"));
    const DxfDocument doc = read_dxf(text);
    const auto& line = std::get<DxfLine>(doc.modelspace[0].geometry);
    // The start x is 1.5 only if both the 10 999 inside the braces and the 1010 77 of the extended
    // data were left out of the geometry. The blanks and the plus sign around the number are
    // accepted too.
    EXPECT_EQ(line.start.x, 1.5);
    EXPECT_EQ(line.start.y, -20.0);
    EXPECT_EQ(line.end.x, 3.0);
    EXPECT_EQ(line.end.y, 0.25);
    // The group 101 ends the entity's own data, so the 40 99 behind it must not replace the radius
    // 2.
    EXPECT_EQ(std::get<DxfArc>(doc.modelspace[1].geometry).radius, 2.0);
}

TEST(DxfReader, LineEndsAndByteOrderMark) {
    std::string text = read_file_bytes(fixture("square.dxf"));
    std::string crlf;
    // Expands every "\n" to "\r\n", so the fixture has to be stored with bare "\n" ends; one
    // already using "\r\n" would turn into "\r\r\n" here.
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // The third variant puts the three bytes of the UTF-8 byte order mark in front of the first
    // group code, which would not read as a number if they were kept.
    for (const std::string& variant : {text, crlf, "\xEF\xBB\xBF" + text}) {
        const DxfDocument doc = read_dxf(variant);
        ASSERT_EQ(doc.modelspace.size(), 1u);
        EXPECT_EQ(std::get<DxfLwPolyline>(doc.modelspace[0].geometry).vertices[2].x, 10.0);
    }
}

// Lines are scanned several bytes at a time: every length up to a few scans, and the cap, read
// the same with either line end, and the lines after them keep their numbers.
TEST(DxfReader, LineLengthsAroundTheScanWidthAndTheCap) {
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 40; ++n)
        lengths.push_back(n);
    // The messages give the cap as 65536, so these lengths are 65519, 65535 and 65536. The last
    // one is still allowed; one byte more is tried after the loop.
    for (size_t n : {kDxfMaxLineLength - 17, kDxfMaxLineLength - 1, kDxfMaxLineLength})
        lengths.push_back(n);
    for (const char* eol : {"\n", "\r\n"}) {
        for (const size_t n : lengths) {
            // The long line is used twice: as the value of a TEXT, which is read past, and as a
            // layer name, which must come back whole. This covers both the skipping and the
            // keeping of a value.
            const std::string pairs[] = {"0",  "TEXT", "1", std::string(n, 'x'),
                                         "0",  "LINE", "8", std::string(n, 'L'),
                                         "10", "1",    "0", "ENDSEC",
                                         "0",  "EOF"};
            std::string text =
                std::string("0") + eol + "SECTION" + eol + "2" + eol + "ENTITIES" + eol;
            for (const std::string& line : pairs)
                text += line + eol;
            const DxfDocument doc = read_dxf(text);
            ASSERT_EQ(doc.modelspace.size(), 1u) << n;
            EXPECT_EQ(doc.modelspace[0].line, 9u) << n;
            // With n = 0 the layer value is an empty line, and the reader gives the entity layer
            // "0" instead of an empty name.
            EXPECT_EQ(doc.modelspace[0].layer, n ? std::string(n, 'L') : "0") << n;
            // For "\r\n" this removes only the "\n", so the last line is "EOF\r" and must still
            // count as the end of the file.
            text.pop_back();  // the last line without its end
            EXPECT_EQ(read_dxf(text).modelspace.size(), 1u) << n;
        }
        const std::string longer = lines({"0", "SECTION", "2", "ENTITIES", "0", "TEXT", "1"}) +
                                   std::string(kDxfMaxLineLength + 1, 'x') + eol;
        EXPECT_EQ(error_of(longer), "line 8: the line is longer than 65536 bytes");
    }
}

TEST(DxfReader, LayerNamesAsUtf8) {
    // Builds a whole file around one LINE. The version, code page and layer are appended as raw
    // bytes, so a test can pass text in any encoding. An empty code page leaves out the
    // $DWGCODEPAGE variable altogether.
    auto layer_of = [](const std::string& version, const std::string& codepage,
                       const std::string& layer) {
        std::string header =
            lines({"0", "SECTION", "2", "HEADER", "9", "$ACADVER", "1"}) + version + "\n";
        if (!codepage.empty()) header += lines({"9", "$DWGCODEPAGE", "3"}) + codepage + "\n";
        header += lines({"0", "ENDSEC"});
        const std::string text = header + entities_file(lines({"0", "LINE", "8"}) + layer + "\n");
        return read_dxf(text).modelspace.at(0).layer;
    };
    // In Windows-1252 the byte D6 is Ö and 80 is €, and the result is UTF-8 whatever the input
    // encoding was.
    EXPECT_EQ(layer_of("AC1009", "ANSI_1252", "R\xD6HRE \x80"), "RÖHRE €");
    EXPECT_EQ(layer_of("AC1015", "", "\xC4ste"), "Äste");  // no code page: ANSI_1252
    EXPECT_EQ(layer_of("AC1018", "ANSI_1251", "\xD2\xD0\xD3\xC1\xC0"), "ТРУБА");
    // \U+ followed by four hex digits is the format's escape for characters the code page lacks;
    // it is decoded in addition to the code page.
    EXPECT_EQ(layer_of("AC1018", "ANSI_1252", "Pipe\\U+00DC\\U+4E2D"), "PipeÜ中");
    // Here the version outranks the declared code page: read as ANSI_1252, the two bytes C3 96
    // would become two characters instead of one Ö.
    EXPECT_EQ(layer_of("AC1032", "ANSI_1252", "R\xC3\x96HRE"), "RÖHRE");  // UTF-8 files
}

TEST(DxfReader, MalformedFilesFailWithTheLine) {
    const std::string head = lines({"0", "SECTION", "2", "ENTITIES"});
    // The expected texts are prefixes, so some stop before the group code. The binary signature
    // passes its length of 24 because it contains zero bytes, at which a plain literal would be
    // cut off. In the last case the unprintable first byte appears as a question mark.
    const std::pair<std::string, std::string> cases[] = {
        {"", "line 1: the file is empty"},
        {head + lines({"0", "LINE", "10"}), "line 8: the file ends where a group value should be"},
        {head + lines({"0", "LINE", "10", "1.0"}), "line 8: the file ends before its EOF group"},
        {head + lines({"0", "ENDSEC"}), "line 6: the file ends before its EOF group"},
        {head + lines({"abc", "LINE"}), "line 5: the group code 'abc' is not a whole number"},
        {head + lines({"1.5", "LINE"}), "line 5: the group code '1.5' is not a whole number"},
        {head + lines({"", "LINE"}), "line 5: the group code '' is not a whole number"},
        {head + lines({"5000", "x"}), "line 5: the group code 5000 is out of range"},
        {head + lines({"0", "LINE", "10", "1,5"}), "line 8: '1,5' is not a number (group code 10)"},
        {head + lines({"0", "LINE", "20", "nan"}), "line 8: 'nan' is not a number (group code 20)"},
        {head + lines({"0", "LINE", "20", "1e999"}), "line 8: '1e999' is not a number"},
        {head + lines({"0", "LINE", "20", ""}), "line 8: '' is not a number"},
        {head + lines({"0", "LWPOLYLINE", "70", "1.0"}),
         "line 8: '1.0' is not a whole number (group code 70)"},
        {head + lines({"0", "TEXT", "1", std::string(70000, 'x')}),
         "line 8: the line is longer than 65536 bytes"},
        {head + lines({"0", "SECTION", "2", "BLOCKS"}),
         "line 5: a SECTION begins before the previous one has ended"},
        {lines({"0", "LINE", "0", "EOF"}), "line 1: expected SECTION or EOF, found 'LINE'"},
        {lines({"10", "0.0", "0", "EOF"}), "line 1: expected a section, found group code 10"},
        {std::string("AutoCAD Binary DXF\r\n\x1a\0\0\0", 24),
         "line 1: binary DXF is not supported"},
        {"\x89PNG\r\n\x1a\n", "line 1: the group code '?PNG' is not a whole number"},
    };
    for (const auto& [bytes, message] : cases) {
        const std::string error = error_of(bytes);
        // Compares only as many characters as the table gives; the full message is shown on
        // failure.
        EXPECT_EQ(error.substr(0, message.size()), message) << error;
    }
}

TEST(DxfReader, RandomAndCutBytesNeverCrash) {
    // A fixed seed gives the same byte strings on every run, so a failure can be repeated.
    std::mt19937 rng(6);
    for (int k = 0; k < 300; ++k) {
        std::string bytes(static_cast<size_t>(rng() % 3000), '\0');
        // About one byte in four is made a line end. Purely random bytes would give few line ends
        // and seldom get past the first group code.
        for (char& c : bytes)
            c = static_cast<char>(rng() % 4 == 0 ? '\n' : rng());
        EXPECT_NE(error_of(bytes).rfind("line ", 0), std::string::npos);
    }
    // Every cut of a real file before its EOF fails with a line number.
    const std::string text = read_file_bytes(sample("skymakerolof-dxf__issue42.dxf"));
    // Cuts up to and including the start of the final EOF are tried, so even the longest piece
    // lacks the value that ends the file and has to be rejected.
    const size_t eof = text.rfind("EOF");
    for (size_t cut = 0; cut <= eof; cut += 211) {
        const std::string error = error_of(text.substr(0, cut));
        EXPECT_EQ(error.rfind("line ", 0), 0u) << cut << ": " << error;
    }
}

// A large ENTITIES section is read in stretches on several threads: the document and every
// message must be the one pass's, whatever the entities around the stretches' seams.
TEST(DxfReader, ThreadsReadLargeFilesAsOnePassDoes) {
    // Collects 9 MiB of random entities with a fixed seed. The counter k goes into coordinates and
    // layer names, so entities that were lost, doubled or swapped show up in the comparison.
    std::string entities;
    std::mt19937 rng(14);
    for (int k = 0; entities.size() < (size_t{9} << 20); ++k) {
        const std::string n = std::to_string(k);
        switch (rng() % 6) {
            case 0:
                entities += groups("0 LINE|8 PIPES|10 " + n + "|20 1.5|11 " + n + ".5|21 7|");
                break;
            case 1:  // vertices and their end, which no stretch may begin with
                entities += groups("0 POLYLINE|8 P" + n + "|66 1|70 1|0 VERTEX|10 " + n +
                                   "|20 0|0 VERTEX|10 1|20 " + n + "|0 VERTEX|10 2|20 2|0 SEQEND|");
                break;
            case 2:  // a reference with attributes; values "0" before group codes
                entities += groups("0 INSERT|2 B|10 " + n + "|20 0|66 1|0 ATTRIB|1 0|70 0|" +
                                   "0 ATTRIB|1 0|0 SEQEND|");
                break;
            case 3:
                entities += groups("999 a comment|0 LWPOLYLINE|8 0|90 2|70 0|10 0|20 " + n +
                                   "|42 0.5|10 3|20 4|");
                break;
            case 4:
                entities += groups("0 CIRCLE|67 1|10 " + n + "|20 0|40 2|");  // paper space
                break;
            default:
                entities += groups("0 TEXT|1 0|10 " + n + "|20 0|5 ABC|");
        }
    }
    const std::string blocks = groups("0 BLOCK|2 B|10 0|20 0|0 LINE|10 0|20 0|11 1|21 1|0 ENDBLK|");
    std::string objects = groups("0 SECTION|2 OBJECTS|");
    // Adds 6 MiB after the entities, so that the section ends well inside the file. Its values
    // "LINE" and "0" resemble the start of an entity but must add nothing to the document.
    while (objects.size() < (size_t{6} << 20))
        objects += groups("0 DICTIONARY|5 C|3 LINE|350 0|");
    objects += groups("0 ENDSEC|");
    const std::string body = groups("0 SECTION|2 BLOCKS|") + blocks + groups("0 ENDSEC|") +
                             groups("0 SECTION|2 ENTITIES|") + entities + groups("0 ENDSEC|") +
                             objects;
    const std::string file = body + groups("0 EOF|");
    // The second argument is the number of threads. The single-threaded result serves as the
    // reference for everything below.
    const DxfDocument one = read_dxf(file, 1);
    const DxfDocument many = read_dxf(file, 8);
    ASSERT_GT(one.modelspace.size(), 100000u);
    ASSERT_EQ(many.modelspace.size(), one.modelspace.size());
    ASSERT_GT(many.modelspace.runs().size(), 1u);  // the stretches' runs, kept apart
    size_t walked = 0;
    // Walking the list and indexing it must reach the very same objects, so addresses are
    // compared, not values. This checks that both ways cross the borders between runs alike.
    for (const DxfEntity& e : many.modelspace)
        ASSERT_EQ(&e, &many.modelspace[walked++]);
    ASSERT_EQ(walked, many.modelspace.size());
    for (size_t k = 0; k < one.modelspace.size(); ++k) {
        const DxfEntity &a = one.modelspace[k], &b = many.modelspace[k];
        ASSERT_EQ(b.type, a.type) << k;
        ASSERT_EQ(b.layer, a.layer) << k;
        // Equal line numbers show that each stretch counts its lines from the start of the file
        // and not from its own beginning.
        ASSERT_EQ(b.line, a.line) << k;
        if (const auto* p = std::get_if<DxfPolyline>(&a.geometry)) {
            ASSERT_EQ(std::get<DxfPolyline>(b.geometry).vertices.size(), p->vertices.size()) << k;
        }
        if (const auto* l = std::get_if<DxfLine>(&a.geometry)) {
            ASSERT_EQ(std::get<DxfLine>(b.geometry).end.x, l->end.x) << k;
        }
    }
    EXPECT_EQ(many.other_types, one.other_types);
    // Faults early, in the middle and at the end of the section give the one pass's message.
    for (const double at : {0.01, 0.5, 0.999}) {
        std::string bad = file;
        // Despite its name this is a byte offset. Entities fill about 9 of 15 MiB, hence the
        // factor 0.6, which turns a share of the section into a position in the file: 0.5 gives
        // 0.3 of the file, the middle of the entities.
        const size_t line =
            bad.find("\n10\n", static_cast<size_t>(static_cast<double>(bad.size()) * at * 0.6));
        // The replacement is as long as the original, so sizes and line numbers stay as they were
        // and only one group code becomes unreadable.
        bad.replace(line, 4, "\nxx\n");
        const auto error = [&](unsigned threads) {
            try {
                read_dxf(bad, threads);
            } catch (const Error& e) {
                return std::string(e.what());
            }
            return std::string("(read)");
        };
        EXPECT_EQ(error(8), error(1)) << at;
        // Equal strings alone would also pass if both reads had accepted the fault, so a
        // successful read is ruled out here.
        EXPECT_NE(error(1), "(read)");
    }
    EXPECT_THROW(read_dxf(body, 8), Error);  // without its EOF
}

TEST(DxfEntities, RunsReadAsOneListInOrder) {
    auto entity = [](size_t line) {
        DxfEntity e;
        e.line = line;
        return e;
    };
    // After the calls below the runs are {1, 2}, {3}, {}, {4}, {}. Empty runs lie in the middle
    // and at the end, and the iterator has to step over both kinds.
    DxfEntities list;
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.begin(), list.end());
    list.add_run({entity(1), entity(2)});
    list.add_run({});
    list.push_back(entity(3));  // onto the empty run, the last one
    list.add_run({});
    list.add_run({entity(4)});
    list.add_run({});
    std::vector<size_t> walked;
    for (const DxfEntity& e : list)
        walked.push_back(e.line);
    EXPECT_EQ(walked, (std::vector<size_t>{1, 2, 3, 4}));
    ASSERT_EQ(list.size(), 4u);
    // Indexing has to find the run first: index 2 lies in the second run and index 3 in the
    // fourth, past the empty one.
    for (size_t k = 0; k < list.size(); ++k)
        EXPECT_EQ(list[k].line, k + 1) << k;
    EXPECT_EQ(list.at(3).line, 4u);
    EXPECT_THROW((void)list.at(4), std::out_of_range);
}

TEST(DxfReader, DeclaredCountsAreIgnored) {
    const auto start = std::chrono::steady_clock::now();
    // Each entity announces far more data than follows. Reserving room for 2000000000 knots of
    // eight bytes would ask for 16 GB, so memory may grow only with the values actually read.
    const DxfDocument doc =
        read_dxf(entities_file(groups("0 LWPOLYLINE|90 2000000000|10 0|20 0|10 1|20 1|"
                                      "0 SPLINE|72 2000000000|73 2000000000|74 2000000000|71 3|"
                                      "0 POLYLINE|70 16|71 32767|72 32767")));
    // The time limit catches loops that run up to a declared count even when they store nothing.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(std::get<DxfLwPolyline>(doc.modelspace[0].geometry).vertices.size(), 2u);
    EXPECT_TRUE(std::get<DxfSpline>(doc.modelspace[1].geometry).knots.empty());
}

// Counts from the samples' manifest, which were taken from the files by other means.
TEST(DxfReader, RealSamplesReadWithTheirEntityCounts) {
    using Counts = std::map<std::string, int>;
    const std::pair<std::string, Counts> expected[] = {
        {"skymakerolof-dxf__lines.dxf", {{"LINE", 11}}},
        {"skymakerolof-dxf__issue21.dxf", {{"LWPOLYLINE", 3}}},
        {"skymakerolof-dxf__circlesellipsesarcs.dxf", {{"ARC", 2}, {"CIRCLE", 1}, {"ELLIPSE", 2}}},
        {"skymakerolof-dxf__splines.dxf", {{"SPLINE", 2}}},
        {"skymakerolof-dxf__issue42.dxf",
         {{"LINE", 10},
          {"POLYLINE", 1},
          {"ARC", 6},
          {"CIRCLE", 7},
          {"INSERT", 1},
          {"DIMENSION", 13}}},
        {"skymakerolof-dxf__issue52.dxf", {{"LWPOLYLINE", 50}, {"INSERT", 6}}},
        {"skymakerolof-dxf__polylines.dxf", {{"POLYLINE", 2}}},
        {"ezdxf__POLI-ALL210_12.DXF", {{"POLYLINE", 30}, {"3DFACE", 1}}},
        {"ezdxf__AC1003_LINE_Example.dxf", {{"LINE", 13}, {"ARC", 9}}},
        {"ezdxf__Leica_Disto_S910.dxf", {{"LINE", 10}, {"TEXT", 11}, {"POINT", 11}}},
        {"skymakerolof-dxf__supported_entities.dxf",
         {{"LINE", 13}, {"LWPOLYLINE", 13}, {"INSERT", 13}, {"MTEXT", 13}}},
        {"ezdxf__insert_bricscad_level_1.dxf", {{"LWPOLYLINE", 6}, {"INSERT", 6}, {"TEXT", 12}}},
    };
    // Kept entities and types that were only counted are merged into one map. Comparing whole maps
    // also fails on a type that is not expected, not just on a wrong number.
    for (const auto& [name, counts] : expected) {
        const DxfDocument doc = read_dxf_file(sample(name));
        Counts got;
        for (const DxfEntity& e : doc.modelspace)
            ++got[e.type];
        for (const auto& [type, n] : doc.other_types)
            got[type] += static_cast<int>(n);
        EXPECT_EQ(got, counts) << name;
    }
    // VERTEX records and non-zero bulges, summed over model space and blocks.
    auto bulges = [](const DxfDocument& doc) {
        int n = 0;
        // Adds the comparison result as 0 or 1. Both polyline forms are looked at because they
        // store their bulges in different vertex types; other entities add nothing.
        auto count = [&n](const DxfEntity& e) {
            if (const auto* lw = std::get_if<DxfLwPolyline>(&e.geometry))
                for (const auto& v : lw->vertices)
                    n += v.bulge != 0;
            if (const auto* p = std::get_if<DxfPolyline>(&e.geometry))
                for (const auto& v : p->vertices)
                    n += v.bulge != 0;
        };
        for (const DxfEntity& e : doc.modelspace)
            count(e);
        for (const DxfBlock& b : doc.blocks)
            for (const DxfEntity& e : b.entities)
                count(e);
        return n;
    };
    EXPECT_EQ(bulges(read_dxf_file(sample("skymakerolof-dxf__issue21.dxf"))), 8);
    EXPECT_EQ(bulges(read_dxf_file(sample("skymakerolof-dxf__issue39.dxf"))), 37);
    const DxfDocument poli = read_dxf_file(sample("ezdxf__POLI-ALL210_12.DXF"));
    EXPECT_EQ(bulges(poli), 37);
    size_t vertices = 0;
    for (const DxfEntity& e : poli.modelspace)
        if (const auto* p = std::get_if<DxfPolyline>(&e.geometry)) vertices += p->vertices.size();
    EXPECT_EQ(vertices, 101u);
}

TEST(DxfReader, VersionsOfTheSamples) {
    const std::pair<std::string, std::string> versions[] = {
        {"ezdxf__AC1003_LINE_Example.dxf", "AC1003"},
        {"ezdxf__Leica_Disto_S910.dxf", "AC1009"},
        {"skymakerolof-dxf__supported_entities.dxf", "AC1015"},
        {"skymakerolof-dxf__polylines.dxf", "AC1018"},
        {"skymakerolof-dxf__lines.dxf", "AC1021"},
        {"skymakerolof-dxf__entities.dxf", "AC1024"},
        {"ezdxf__insert_bricscad_level_1.dxf", "AC1027"},
        {"ezdxf__uncommon.dxf", "AC1032"},
    };
    // The samples cover versions before and after AC1021, from which on DXF text is UTF-8, so a
    // wrongly read version would also decode layer names wrongly.
    for (const auto& [name, version] : versions)
        EXPECT_EQ(read_dxf_file(sample(name)).version, version) << name;
}

}  // namespace
}  // namespace vantrel::dxf
