/*
 * Checks that a drawing built directly from imported DXF pieces serialises to the same bytes as
 * the record-based state, and that the import job gives that drawing too. Each fixture is read,
 * flattened to pieces and written by both routes through the same JsonWriter.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "dxf/compact_import.h"
#include "dxf/import_job.h"
#include "project/json_writer.h"
#include "test_dxf_support.h"

namespace vantrel::dxf {
namespace {

std::string written(const CompactDrawing& d) {
    JsonWriter out;
    d.write(out);
    // Moving the text out is fine because the writer is local and ends here.
    return std::move(out.text());
}

std::string written(const Record& r) {
    JsonWriter out;
    out.value(r);
    return std::move(out.text());
}

// The window's import makes its drawing straight from the pieces: the same state, byte for byte,
// as the records the project writer was given, every line sharing one shape.
TEST(DxfCompact, TheImportsDrawingIsTheRecordsDrawing) {
    for (const char* name :
         {"one_of_each_r2018.dxf", "blocks.dxf", "square.dxf", "skymakerolof-dxf__entities.dxf"}) {
        const auto pieces =
            collect_from_layout(read_dxf_file(dxftest::fixture(name)), DxfImportOptions{});
        const CompactDrawing d = dxf_compact_drawing(pieces, {1500, 600});
        EXPECT_EQ(written(d), written(dxf_drawing_state(pieces, {1500, 600}))) << name;
        EXPECT_EQ(d.size(), pieces.size());
        // One shape however many pieces there are; a shape per line would still write the same
        // text, so the comparison above cannot show it.
        EXPECT_EQ(d.shapes().size(), 1u);

        const std::atomic<bool> cancel{false};
        const DxfImportOutcome job =
            run_dxf_import(dxftest::fixture(name), DxfImportOptions{}, cancel);
        EXPECT_EQ(job.kind, DxfImportOutcome::Kind::Imported);
        EXPECT_EQ(job.count, pieces.size());
        EXPECT_EQ(written(job.state), written(d)) << name;
    }
    // No pieces is an error, not an empty drawing.
    EXPECT_THROW(dxf_compact_drawing({}, {1500, 600}), Error);
    // The flag is set before the call, so the function must look at it while building.
    const std::atomic<bool> cancelled{true};
    const auto pieces = collect_from_layout(read_dxf_file(dxftest::fixture("square.dxf")), {});
    EXPECT_THROW(dxf_compact_drawing(pieces, {1500, 600}, &cancelled), DxfCancelled);
}

}  // namespace
}  // namespace vantrel::dxf
