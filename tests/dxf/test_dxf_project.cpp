/*
 * Checks that the DXF import's own text output matches, byte for byte, what the general project
 * writer produces for the same drawing. The tests build on one another: first single numbers, then
 * whole project texts held in memory, then saved files. The last test takes dxf_project_text as
 * its reference, which the two tests before it compare with write_project_text, so a failure there
 * should be settled first. Random input comes from fixed seeds, so a failing case comes back on
 * the next run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include <QFile>
#include <QTemporaryDir>

#include "core/file_io.h"
#include "core/numtext.h"
#include "dxf/project.h"
#include "project/fluid_frame.h"
#include "project/json_writer.h"
#include "test_dxf_support.h"

namespace vantrel::dxf {
namespace {

// Texts of many MB compared without gtest's line diff, whose memory grows with the product of
// their sizes: the first difference and a little around it.
testing::AssertionResult same_text(const std::string& got, const std::string& want) {
    if (got == want) return testing::AssertionSuccess();
    // Bounding the first range by the shorter size keeps mismatch from running past the end of
    // want. When one text is a prefix of the other, the result is the shorter length.
    const size_t at = static_cast<size_t>(
        std::mismatch(got.begin(), got.begin() + std::min(got.size(), want.size()), want.begin())
            .first -
        got.begin());
    // The offset is unsigned, so subtracting 40 from a smaller one would wrap to a huge start and
    // make substr throw.
    const size_t from = at < 40 ? 0 : at - 40;
    return testing::AssertionFailure() << "sizes " << got.size() << " and " << want.size()
                                       << ", first difference at byte " << at << ":\n"
                                       << got.substr(from, 80) << "\n---\n"
                                       << want.substr(from, 80);
}

// Comparing as text also tells -0.0 from 0.0, which a numeric comparison would treat as equal.
TEST(DxfProject, NumbersAsThePlainTextHelperWritesThem) {
    std::mt19937_64 rng(6);
    std::vector<double> values = {0.0,           -0.0,   20.0,   580.0,    1140.0, 1e-3,
                                  1e15,          1e-4,   1e16,   0.045,    1e-05,  101.325,
                                  123456789.125, -1e300, 5e-324, 1.0 / 3.0};
    for (int k = 0; k < 200000; ++k) {
        // e runs from -22 to 21. The 53 random bits scaled by 2^(3e - 53) give magnitudes below
        // 2^(3e), so the values reach from far under 1 up to nearly 2^63.
        const int e = static_cast<int>(rng() % 44) - 22;
        values.push_back(std::ldexp(static_cast<double>(rng() >> 11), e * 3 - 53) *
                         (rng() % 2 ? 1 : -1));
        // Random bit patterns reach exponents that the scaled values above miss, subnormals
        // included. Infinities and NaNs are dropped.
        std::uint64_t bits = rng();
        double any;
        std::memcpy(&any, &bits, sizeof any);
        if (std::isfinite(any)) values.push_back(any);
    }
    for (double v : values) {
        // A fresh string each round, because the helper appends to what is already there.
        std::string text;
        append_plain_text(v, text);
        ASSERT_EQ(text, plain_text(v)) << v;
    }
}

TEST(DxfProject, SameBytesAsTheProjectWriter) {
    ProjectModel model;
    model.fluid_settings = _get_fluid_settings(FluidTexts{});
    const FittingTables tables = FittingTables::builtin();
    for (const char* name : {"one_of_each_r2018.dxf", "blocks.dxf", "square.dxf"}) {
        const auto pieces =
            collect_from_layout(read_dxf_file(dxftest::fixture(name)), DxfImportOptions{});
        // The drawing goes only into the copy. The direct route gets the model without it and has
        // to supply the items from the pieces itself, with the same canvas size.
        ProjectModel with_state = model;
        with_state.drawing_state = dxf_drawing_state(pieces, {1500, 600});
        EXPECT_EQ(dxf_project_text(pieces, {1500, 600}, model, tables),
                  write_project_text(build_project_record(with_state, tables)))
            << name;
    }
    // An empty list of pieces is refused instead of giving a project without items.
    EXPECT_THROW(dxf_project_text({}, {1500, 600}, model, tables), Error);
}

// Large imports are formatted in blocks on several threads and written straight to the file:
// the blocks' seams, the order and the saved file must still be the writer's text exactly.
TEST(DxfProject, ManyPiecesSavedAsTheProjectWriterWritesThem) {
    std::mt19937_64 rng(14);
    std::uniform_real_distribution<double> coord(-1e6, 1e6);
    // 16385 is one more than 16384, and 120001 is no multiple of it, so the runs include uneven
    // remainders as well as a single piece.
    for (const size_t count : {size_t{1}, size_t{16384}, size_t{16385}, size_t{120001}}) {
        std::vector<DxfPiece> pieces(count);
        for (DxfPiece& p : pieces)
            p = {{coord(rng), coord(rng)}, {coord(rng), coord(rng)}};
        ProjectModel model;
        model.project_name = "Big";
        model.fluid_settings = _get_fluid_settings(FluidTexts{});
        const FittingTables tables = FittingTables::builtin();
        ProjectModel with_state = model;
        with_state.drawing_state = dxf_drawing_state(pieces, {1500, 600});
        const std::string expected = write_project_text(build_project_record(with_state, tables));
        // The text in memory is checked before the file, so a failure shows whether formatting or
        // saving went wrong.
        EXPECT_TRUE(same_text(dxf_project_text(pieces, {1500, 600}, model, tables), expected))
            << count;
        QTemporaryDir dir;
        const std::string path = dir.filePath(QStringLiteral("big.nwk")).toStdString();
        save_dxf_project(path, pieces, {1500, 600}, model, tables);
        EXPECT_TRUE(same_text(read_file_bytes(path), expected)) << count;
    }
}

// A model space large enough to be cut into stretches and parts: lines, bulged polylines, one
// polyline larger than a part, entities that give nothing, others on a filtered layer, and
// block references, in an order that puts each kind at stretch and part seams.
std::string many_entities_file() {
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> coord(-5e4, 5e4);
    // to_string keeps six decimals, so the reader sees rounded coordinates. That does no harm, as
    // both routes start from the same parsed document.
    auto num = [](double v) { return std::to_string(v); };
    std::string entities;
    for (int k = 0; k < 30000; ++k) {
        const std::string layer = k % 7 == 3 ? "OTHER" : "PIPES";
        // The order of the branches matters: multiples of 10 are taken first, so 9970 becomes a
        // polyline and not a POINT.
        if (k % 10 == 0) {
            entities += dxftest::lines({"0", "LWPOLYLINE", "8"}) + layer + "\n90\n6\n70\n" +
                        (k % 2 ? "1" : "0") + "\n";
            for (int v = 0; v < 6; ++v)
                entities += "10\n" + num(coord(rng) / 1e4) + "\n20\n" + num(coord(rng) / 1e4) +
                            (v % 2 ? "\n42\n0.4\n" : "\n");
        } else if (k % 997 == 0) {
            entities += dxftest::lines({"0", "POINT", "8", "PIPES", "10", "1", "20", "2"});
        } else if (k % 4999 == 0) {
            entities += dxftest::lines({"0", "INSERT", "8", "PIPES", "2", "PART", "10"}) +
                        num(coord(rng)) + "\n20\n" + num(coord(rng)) + "\n50\n30\n";
        } else if (k == 12345) {
            entities += dxftest::lines({"0", "LWPOLYLINE", "8", "PIPES"});
            // A zigzag without bulges: 20000 vertices give 19999 straight pieces at whatever
            // tolerance.
            for (int v = 0; v < 20000; ++v)
                entities += "10\n" + num(v) + "\n20\n" + num(v % 2 ? 3.0 : -3.0) + "\n";
        } else {
            entities += dxftest::line_entity(coord(rng), coord(rng), coord(rng), coord(rng), layer);
        }
    }
    // The circle makes the references depend on the tolerance: 64 chords on a radius of 200 stray
    // about 0.24 from the curve, which is within 1.5 but not within 0.1.
    const std::string block =
        dxftest::lines({"0", "BLOCK", "2", "PART", "10", "0", "20", "0"}) +
        dxftest::line_entity(0, 0, 10, 0) +
        dxftest::lines({"0", "CIRCLE", "8", "0", "10", "5", "20", "5", "40", "200"}) +
        dxftest::lines({"0", "ENDBLK"});
    return dxftest::entities_file(entities, block);
}

// The import written part by part as its pieces are made again must be the text of the
// pieces collected first, for every way of choosing them, and refuse what they refuse.
TEST(DxfProject, PiecesMadeWhileWritingGiveTheSameFile) {
    const DxfDocument doc = read_dxf(many_entities_file());
    ProjectModel model;
    model.fluid_settings = _get_fluid_settings(FluidTexts{});
    const FittingTables tables = FittingTables::builtin();
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("parts.nwk")).toStdString();
    struct Case {
        std::vector<std::string> layers;
        double tol;
    };
    // An empty layer list takes everything. POINT, INSERT and the long polyline are all on PIPES,
    // so the OTHER case has only lines and short polylines.
    for (const Case& c : {Case{{}, 1.5}, Case{{"PIPES"}, 0.1}, Case{{"OTHER"}, 100.0}}) {
        DxfImportOptions options;
        options.layers = c.layers;
        options.tol = c.tol;
        const std::vector<DxfPiece> pieces = collect_from_layout(doc, options);
        ASSERT_GT(pieces.size(), 5000u);
        // The returned count must equal the number of pieces collected. The path is reused, so
        // leftovers from a longer earlier save would show up in the comparison below.
        EXPECT_EQ(save_dxf_import(path, doc, options, model, tables), pieces.size());
        EXPECT_TRUE(
            same_text(read_file_bytes(path), dxf_project_text(pieces, {1500, 600}, model, tables)))
            << c.tol;
    }
    DxfImportOptions small;
    small.max_pieces = 50000;
    std::string refused;
    try {
        collect_from_layout(doc, small);
    } catch (const Error& e) {
        refused = e.what();
    }
    // Makes sure that collecting really was refused, so that the message compared below is a real
    // one.
    ASSERT_NE(refused, "");
    const std::string never = dir.filePath(QStringLiteral("never.nwk")).toStdString();
    try {
        save_dxf_import(never, doc, small, model, tables);
        ADD_FAILURE() << "not refused";
    } catch (const Error& e) {
        EXPECT_EQ(e.what(), refused);
    }
    DxfImportOptions none;
    none.layers = {"ABSENT"};
    EXPECT_THROW(save_dxf_import(never, doc, none, model, tables), Error);
    // Both refused saves were given this path, so one check shows that neither left a file behind.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(never)));
}

}  // namespace
}  // namespace vantrel::dxf
