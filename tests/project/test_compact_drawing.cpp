/*
 * Checks that a drawing held in compact form, where alike items share one shape, is written, read
 * and compared like the JSON value it came from. Most checks take the same input along two routes,
 * the plain JSON tree and the compact drawing, and demand the same text, items and problems from
 * both. The input is project files from the test data and a list of unusual states, which serves
 * again for the load that builds the drawing item by item. Sharing, line runs and appended ranges
 * are tested on small drawings made in place.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "core/file_io.h"
#include "project/compact_drawing.h"
#include "project/drawing_document.h"
#include "project/drawing_items.h"
#include "project/json_writer.h"
#include "project/project_model.h"
#include "project/project_state.h"

namespace vantrel {
namespace {

const std::string kData = VANTREL_TEST_DATA;

// Starts from the built-in tables and merges in the project's own codebook and size table, so
// writing uses the tables that belong to that project.
FittingTables tables_of(const Project& p) {
    FittingTables tables = FittingTables::builtin();
    tables.merge(to_record(p.codebook), to_record(p.table_nps));
    return tables;
}

// The file written with its drawing converted to the compact form and written from it.
std::string compact_round_trip(const std::string& text) {
    // take_drawing_state leaves p.drawing_state null, so the drawing exists in the compact form
    // alone and write_project has to get it through the callback.
    Project p = read_project(text);
    const CompactDrawing drawing = take_drawing_state(p);
    EXPECT_TRUE(p.drawing_state.is_null());  // the parsed value is dropped
    JsonWriter out;
    write_project(out, p, tables_of(p), [&](JsonWriter& w) { drawing.write(w); });
    return std::move(out.text());
}

// Text of the plain JSON tree, the reference that the compact form's own writer is held against.
std::string written(const JsonValue& v) {
    JsonWriter out;
    out.value(v);
    return std::move(out.text());
}

// Wraps the state in a minimal project, so it passes through the project reader and not through a
// separate JSON parser.
JsonValue parsed_state(const std::string& state) {
    return read_project(R"({"drawing_state": )" + state + "}").drawing_state;
}

TEST(CompactDrawing, ProjectFilesAndMalformedRecordsWriteBackByteForByte) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kData + "/golden")) {
        if (entry.path().extension() != ".nwk") continue;
        ++files;
        const std::string text = read_file_bytes(entry.path());
        EXPECT_EQ(compact_round_trip(text), text) << entry.path();
    }
    // Without a lower bound, a directory with no matching files would let the loop above pass
    // having compared nothing.
    EXPECT_GT(files, 20);
    const auto cases =
        nlohmann::json::parse(read_file_bytes(kData + "/golden/malformed_records.json"));
    for (const auto& c : cases) {
        const std::string input = c["input"];
        const Project p = read_project(input);
        // The reference is what the uncompacted project writes, not the input, since malformed
        // input need not come back unchanged.
        EXPECT_EQ(compact_round_trip(input), project_text(p, tables_of(p))) << c["name"];
    }
}

// States whose items a compact form could get wrong: integer and real coordinates side by side,
// -0.0, integers no double holds, wrong counts, foreign keys, members around "items".
const std::string kUnusualStates[] = {
    R"(null)",
    R"({})",
    R"([])",
    R"({"items": 7})",
    R"({"items": null, "zoom": 2})",
    R"({"before": [1, 2.5], "items": [], "after": {"k": null}})",
    R"({"items": [{"type": "line", "coords": [1, 2.0, -0.0, 3e-05], "fill": "red"},
                  {"type": "line", "coords": [1.0, 2, 0.0, 3e-05], "fill": "red"},
                  {"coords": [9007199254740993, 1, 2, 3], "type": "line"},
                  {"coords": [123456789012345678901234567890, 1, 2, 3]},
                  {"coords": [18446744073709551615, 1, 2, 3]},
                  {"type": "text", "coords": [1, 2, 3]},
                  {"type": "oval", "coords": "1 2 3 4"},
                  {"type": "oval"},
                  "not a record", 5, null,
                  {"type": "rectangle", "coords": [0, 0, 4, 4], "mine": {"deep": [[1]]},
                   "width": 2.0, "tags": ["a", "b"]},
                  {"type": "rectangle", "coords": [0, 0, 4, 4], "mine": {"deep": [[1]]},
                   "width": 2, "tags": ["a", "b"]}], "extra": true})",
};

TEST(CompactDrawing, UnusualStatesKeepEveryValueAsWritten) {
    for (const std::string& state : kUnusualStates) {
        const JsonValue v = parsed_state(state);
        const CompactDrawing d = CompactDrawing::from_json(v);
        JsonWriter out;
        d.write(out);
        // Comparing text catches differences that numeric equality hides, such as 1 against 1.0 or
        // -0.0 against 0.0.
        EXPECT_EQ(out.text(), written(v)) << state;
        EXPECT_TRUE(same_json(d.to_json(), v)) << state;
        EXPECT_EQ(d.is_null(), v.is_null()) << state;
        EXPECT_EQ(d.has_drawing(), has_drawing(v)) << state;
        // Records and the compact form read alike, problems included.
        for (const ItemReader reader : {ItemReader::editor, ItemReader::preview}) {
            const DrawingRead a = read_drawing_state(v, reader);
            const DrawingRead b = read_drawing_state(d, reader);
            // ASSERT ends the test on unequal sizes, because the loop below indexes both lists
            // with one counter.
            ASSERT_EQ(a.items.size(), b.items.size()) << state;
            for (size_t k = 0; k < a.items.size(); ++k) {
                EXPECT_EQ(a.items[k].number, b.items[k].number);
                EXPECT_EQ(a.items[k].coords, b.items[k].coords);
                EXPECT_EQ(a.items[k].fill, b.items[k].fill);
                EXPECT_EQ(a.items[k].width, b.items[k].width);
                EXPECT_EQ(a.items[k].tags, b.items[k].tags);
            }
            ASSERT_EQ(a.problems.size(), b.problems.size()) << state;
            for (size_t k = 0; k < a.problems.size(); ++k) {
                EXPECT_EQ(a.problems[k].number, b.problems[k].number);
                EXPECT_EQ(a.problems[k].message, b.problems[k].message);
            }
        }
    }
}

// The 1000 lines differ in their coordinates alone, so type, fill, width, capstyle and tags are
// stored as one shape and the oval brings the second. Coordinates stay per item: item 999 starts
// at 999.5.
TEST(CompactDrawing, AlikeItemsShareOneShapeAndCopiesShareTheData) {
    std::string items;
    for (int k = 0; k < 1000; ++k)
        items += std::string(k ? "," : "") + R"({"type": "line", "coords": [)" + std::to_string(k) +
                 R"(.5, 1.0, 2.0, 3.0], "fill": "#111", "width": 2,
                 "capstyle": "round", "tags": ["imported", "edge"]})";
    items += R"(, {"type": "oval", "coords": [0, 0, 10, 10], "tags": ["node", "node_4"]})";
    const CompactDrawing d =
        CompactDrawing::from_json(parsed_state(R"({"items": [)" + items + "]}"));
    EXPECT_EQ(d.size(), 1001u);
    EXPECT_EQ(d.shapes().size(), 2u);
    EXPECT_EQ(d.coords(999)[0], 999.5);
    const CompactDrawing copy = d;
    // A copy refers to the same storage, which is a stronger claim than equality; the drawings
    // compared next are equal without sharing anything.
    EXPECT_TRUE(copy.same_data(d));
    // Equal by value, as records compare (2 and 2.0 alike), though written apart.
    const CompactDrawing ints = CompactDrawing::from_json(
        parsed_state(R"({"items": [{"type": "line", "coords": [1, 2, 3, 4]}]})"));
    const CompactDrawing reals = CompactDrawing::from_json(
        parsed_state(R"({"items": [{"type": "line", "coords": [1.0, 2.0, 3.0, 4.0]}]})"));
    EXPECT_EQ(ints, reals);
    EXPECT_FALSE(ints == CompactDrawing::from_json(parsed_state(
                             R"({"items": [{"type": "line", "coords": [1, 2, 3, 5]}]})")));
    const auto circles = node_circles(d, true);
    ASSERT_EQ(circles.size(), 1u);
    // The number comes from the tag node_4 and the centre from the middle of the box 0 to 10,
    // which is (5, 5).
    EXPECT_EQ(circles[0].first, 4);
    EXPECT_EQ(circles[0].second, (Point{5.0, 5.0}));
    // A run of alike lines, found for the views, and the node circle outside it.
    const std::vector<LineRun> runs = line_runs(d, read_drawing_shapes(d, ItemReader::editor), 256);
    ASSERT_EQ(runs.size(), 1u);
    // The run covers items 0 to 999 and ends before the oval at index 1000, which has another
    // shape.
    EXPECT_EQ(runs[0].first, 0u);
    EXPECT_EQ(runs[0].count, 1000u);
}

TEST(CompactDrawing, AppendedRangesKeepTheirItemsInOrder) {
    const CompactDrawing from = CompactDrawing::from_json(parsed_state(
        R"({"items": [{"type": "line", "coords": [0, 0, 1, 1]}, {"type": "text", "coords": [5, 5],
            "text": "a"}, {"type": "line", "coords": [2, 2, 3, 3]}, {"type": "x"}]})"));
    CompactDrawingBuilder b;
    b.add(parsed_state(R"({"type": "oval", "coords": [1, 1, 2, 2]})"));
    // The end of a range is exclusive: 2, 4 takes items 2 and 3, and 0, 1 takes item 0. The text
    // at index 1 is left out, and items follow the order of the calls, not their order in the
    // source.
    b.append(from, 2, 4);
    b.append(from, 0, 1);
    const CompactDrawing d = b.finish();
    const std::string want =
        R"({"items": [{"type": "oval", "coords": [1, 1, 2, 2]}, {"type": "line", "coords": [2, 2,
            3, 3]}, {"type": "x"}, {"type": "line", "coords": [0, 0, 1, 1]}]})";
    // Both sides go through the same writer, so the line break and spacing inside the expected
    // text do not count.
    EXPECT_EQ(written(d.to_json()), written(parsed_state(want)));
}

// The window's load builds the compact drawing item by item as the reader meets them: the same
// drawing as one converted from the whole tree, through both readers (a number no double
// holds sends the file to the streaming one) and with repeated members.
TEST(CompactDrawing, TheWindowsLoadBuildsTheDrawingItemByItem) {
    const std::string earlier = R"({"items": [{"type": "line", "coords": [0, 0, 1, 1]}]})";
    for (const std::string& state : kUnusualStates) {
        // Each state is loaded plainly, behind a number too large for a double, after an earlier
        // drawing_state that it replaces, and as a second "items" member. In the last form the
        // state itself stands where the item list belongs, so null, an object or a number can
        // follow items already collected.
        for (const std::string& text :
             {R"({"drawing_state": )" + state + "}",
              R"({"big": 123456789012345678901234567890, "drawing_state": )" + state + "}",
              R"({"drawing_state": )" + earlier + R"(, "drawing_state": )" + state + "}",
              R"({"drawing_state": {"items": [{"type": "oval"}], "z": 1, "items": )" + state +
                  "}}"}) {
            // The tree reading sets the expected result, so the outcome for repeated members is
            // not spelled out here a second time.
            const CompactDrawing whole =
                CompactDrawing::from_json(read_project(text).drawing_state);
            // Built anew for each text, so no load can see tables touched by an earlier one.
            FittingTables tables = FittingTables::builtin();
            const ProjectState loaded = read_project_state(text, FluidTexts{}, tables);
            JsonWriter a, b;
            whole.write(a);
            loaded.drawing_state.write(b);
            // The text check covers number forms and member order; the comparison after it covers
            // equality by value.
            EXPECT_EQ(b.text(), a.text()) << text;
            EXPECT_TRUE(loaded.drawing_state == whole) << text;
        }
    }
}

}  // namespace
}  // namespace vantrel
