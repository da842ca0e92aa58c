#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include <QTemporaryDir>

#include "core/file_io.h"
#include "core/numtext.h"
#include "dxf/project.h"
#include "project/fluid_frame.h"
#include "project/json_writer.h"
#include "test_dxf_support.h"

namespace vantrel::dxf {
namespace {

TEST(DxfProject, NumbersAsThePlainTextHelperWritesThem) {
    std::mt19937_64 rng(6);
    std::vector<double> values = {0.0,           -0.0,   20.0,   580.0,    1140.0, 1e-3,
                                  1e15,          1e-4,   1e16,   0.045,    1e-05,  101.325,
                                  123456789.125, -1e300, 5e-324, 1.0 / 3.0};
    for (int k = 0; k < 200000; ++k) {
        const int e = static_cast<int>(rng() % 44) - 22;
        values.push_back(std::ldexp(static_cast<double>(rng() >> 11), e * 3 - 53) *
                         (rng() % 2 ? 1 : -1));
        std::uint64_t bits = rng();
        double any;
        std::memcpy(&any, &bits, sizeof any);
        if (std::isfinite(any)) values.push_back(any);
    }
    for (double v : values) {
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
        ProjectModel with_state = model;
        with_state.drawing_state = dxf_drawing_state(pieces, {1500, 600});
        EXPECT_EQ(dxf_project_text(pieces, {1500, 600}, model, tables),
                  write_project_text(build_project_record(with_state, tables)))
            << name;
    }
    EXPECT_THROW(dxf_project_text({}, {1500, 600}, model, tables), Error);
}

// Large imports are formatted in blocks on several threads and written straight to the file:
// the blocks' seams, the order and the saved file must still be the writer's text exactly.
TEST(DxfProject, ManyPiecesSavedAsTheProjectWriterWritesThem) {
    std::mt19937_64 rng(14);
    std::uniform_real_distribution<double> coord(-1e6, 1e6);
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
        EXPECT_EQ(dxf_project_text(pieces, {1500, 600}, model, tables), expected) << count;
        QTemporaryDir dir;
        const std::string path = dir.filePath(QStringLiteral("big.nwk")).toStdString();
        save_dxf_project(path, pieces, {1500, 600}, model, tables);
        EXPECT_EQ(read_file_bytes(path), expected) << count;
    }
}

}  // namespace
}  // namespace vantrel::dxf
