/*
 * Checks how a project is written as JSON text, read back and saved to disk. A sample model goes
 * through build_project_record and write_project_text, and the tests look at the layout, the round
 * trip through read_project_text and the merging of a file's fitting tables into the built-in
 * ones. The rest covers refusals: malformed files, nesting beyond 256 levels and numbers that are
 * not finite, each with a message the user can act on. The last test checks that a failed save
 * leaves the earlier file as it was.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/error.h"
#include "core/file_io.h"
#include "project/project_file.h"

namespace vantrel {
namespace {

// A model with one segment whose fittings come from typed codes. The fluid settings hold a
// character outside ASCII and the number 1e-05, so the tests see how both are written.
ProjectModel sample_model(const FittingTables& tables) {
    ProjectModel m;
    m.project_name = "Pump house";
    m.drawing_state = Record{{"items", Record::array()}};
    m.node_elevations.set(1, 0.0);
    m.node_elevations.set(12, 3.5);
    const Record fits =
        _expand_manual_short_codes(tables, _parse_short_codes(tables, "e90x2, gv"), "2");
    Record seg = _compute_segment(1, 12, 10, 50, 2, 998.0, 0.001, 0.045, fits, "2",
                                  m.node_elevations, tables);
    seg["fit_short_raw"] = "e90x2, gv";
    m.segments.push_back(seg);
    m.fluid_settings = Record{{"fluid", "Water"}, {"P_kPa", 101.325},      {"T_C", 20.0},
                              {"P_res_bar", 0.0}, {"material", "Custom…"}, {"epsmm_custom", 1e-05}};
    return m;
}

TEST(ProjectFile, WritingRules) {
    const auto tables = FittingTables::builtin();
    const std::string text = write_project_text(build_project_record(sample_model(tables), tables));
    // Members in order, two-space indentation, UTF-8 as is, integers stay integers.
    size_t at = 0;
    // Each search starts where the last member was found, so a member out of order fails. The line
    // break and exactly two blanks before the name match only members of the top object.
    for (const char* member :
         {"\n  \"project_name\": \"Pump house\"", "\n  \"drawing_state\": {", "\n  \"segments\": [",
          "\n  \"node_elevations\": {", "\n  \"codebook\": {", "\n  \"table_nps\": {",
          "\n  \"fluid_settings\": {"}) {
        const size_t found = text.find(member, at);
        ASSERT_NE(found, std::string::npos) << member;
        at = found;
    }
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with the brace and a line break.
    EXPECT_EQ(text.rfind("{\n", 0), 0u);
    EXPECT_NE(text.find("\"items\": []"), std::string::npos);
    EXPECT_NE(text.find("\n      \"i\": 1,\n      \"j\": 12,\n"), std::string::npos);
    EXPECT_NE(text.find("\"e90\": \"Elbow 90° (standard)\""), std::string::npos);
    EXPECT_NE(text.find("\"material\": \"Custom…\""), std::string::npos);
    EXPECT_NE(text.find("\"epsmm_custom\": 1e-05"), std::string::npos);
    EXPECT_NE(text.find("\"12\": 3.5"), std::string::npos);
    // A decimal with a whole value keeps its ".0", which tells it from an integer when the file is
    // read again.
    EXPECT_NE(text.find("\"Le_nodes\": 0.0"), std::string::npos);
    EXPECT_NE(text.find("\"1 1/4\": {\n      \"e90\": 3.0,\n      \"e45\": 1.0,\n      \"t\": 5.5"),
              std::string::npos);
    EXPECT_EQ(text.find("\\u"), std::string::npos);
    // The text ends at the closing brace, without a final line break.
    EXPECT_EQ(text.back(), '}');
}

TEST(ProjectFile, ReadsBackToTheSameMembersAndBytes) {
    const auto tables = FittingTables::builtin();
    const ProjectModel model = sample_model(tables);
    const std::string text = write_project_text(build_project_record(model, tables));
    const LoadedProject p = read_project_text(text);
    EXPECT_EQ(p.project_name, "Pump house");
    EXPECT_EQ(p.drawing_state, model.drawing_state);
    // The dumps are compared because they also tell 10 from 10.0 and show the order of the
    // members.
    EXPECT_EQ(p.segments.dump(), model.segments.dump());
    EXPECT_EQ(p.node_elevations.entries(), model.node_elevations.entries());
    EXPECT_EQ(p.codebook, tables.codebook);
    EXPECT_EQ(p.table_nps, tables.equiv_table_ft);
    EXPECT_EQ(p.fluid_settings.dump(), model.fluid_settings.dump());

    ProjectModel again;
    again.project_name = p.project_name;
    again.drawing_state = p.drawing_state;
    again.segments = p.segments;
    again.node_elevations = p.node_elevations;
    again.fluid_settings = p.fluid_settings;
    FittingTables merged = FittingTables::builtin();
    // The file's tables are merged into the built-in ones before writing. Since they came from
    // those same tables, the merge must change neither a value nor the order of the rows, or the
    // bytes would differ.
    merged.merge(p.codebook, p.table_nps);
    EXPECT_EQ(write_project_text(build_project_record(again, merged)), text);
}

TEST(ProjectFile, RouteSourceOnlyWhenSetAndLast) {
    const auto tables = FittingTables::builtin();
    ProjectModel model = sample_model(tables);
    const std::string without = write_project_text(build_project_record(model, tables));
    EXPECT_EQ(without.find("route_source"), std::string::npos);
    EXPECT_TRUE(read_project_text(without).route_source.is_null());

    model.route_source = 12;
    const std::string with = write_project_text(build_project_record(model, tables));
    // Finds the brace that closes fluid_settings by its two-blank indentation. Everything from
    // there to the end is then compared, which proves that route_source comes last.
    const size_t fluid_end = with.find("\n  }", with.find("\"fluid_settings\""));
    EXPECT_EQ(with.substr(fluid_end), "\n  },\n  \"route_source\": 12\n}");
    EXPECT_EQ(read_project_text(with).route_source, 12);
    // A value that names no node still loads and is written back as it was.
    EXPECT_EQ(read_project_text(R"({"route_source": "pump"})").route_source, "pump");
}

TEST(ProjectFile, LoadConversions) {
    // The key " 3 " is read without its blanks and the text "1.25" as a number, and the entries
    // keep the order of the file. The unknown member "extra" does no harm.
    const LoadedProject p = read_project_text(
        R"({"node_elevations": {"12": 3.5, " 3 ": "1.25"}, "codebook": [1], "table_nps": 5,
            "fluid_settings": "x", "extra": 1})");
    EXPECT_FALSE(p.has_name);
    EXPECT_EQ(p.project_name, "");
    EXPECT_TRUE(p.drawing_state.is_null());
    // Missing segments give an empty list and not null, unlike the missing drawing state above.
    EXPECT_EQ(p.segments, Record::array());
    const std::vector<std::pair<std::int64_t, double>> elev = {{12, 3.5}, {3, 1.25}};
    EXPECT_EQ(p.node_elevations.entries(), elev);
    EXPECT_TRUE(p.codebook.is_null());  // members of another type are ignored
    EXPECT_TRUE(p.table_nps.is_null());
    EXPECT_TRUE(p.fluid_settings.is_null());

    // Elevations are all or nothing.
    for (const char* bad :
         {R"({"node_elevations": {"1": 2.0, "x": 1.0}})",
          R"({"node_elevations": {"1": 2.0, "2": "high"}})", R"({"node_elevations": [1, 2]})"})
        EXPECT_TRUE(read_project_text(bad).node_elevations.empty()) << bad;
}

TEST(ProjectFile, MergeReplacesWholeRowsAndKeepsTheRest) {
    FittingTables t = FittingTables::builtin();
    const LoadedProject p = read_project_text(
        R"({"codebook": {"gv": "Schieber", "rv": "Relief valve"},
            "table_nps": {"2": {"e90": 6.0}, "10": {"e90": 40.0}}})");
    t.merge(p.codebook, p.table_nps);
    EXPECT_EQ(t.codebook["gv"], "Schieber");
    // The code gv exists already and only changes its name, while rv is new: the nine built-in
    // codes become ten.
    EXPECT_EQ(t.codebook.size(), 10u);
    EXPECT_EQ(t.codebook.items().begin().key(), "e90");
    // The file's row for size 2 has only e90, so the other codes of the built-in row are gone;
    // rows are not merged code by code.
    EXPECT_EQ(t.equiv_table_ft["2"], Record({{"e90", 6.0}}));
    EXPECT_EQ(t.equiv_table_ft["1/2"]["e90"], 1.0);
    EXPECT_EQ(t.equiv_table_ft.size(), 15u);
}

TEST(ProjectFile, MalformedFilesAreRefusedWithAMessage) {
    // The cases fail at different stages: text that is no JSON, JSON whose top is not an object,
    // members of a wrong type, a byte that is not UTF-8, and NaN, which JSON does not have.
    for (const char* bad : {"", "not json", "{\"a\": ", "[1, 2]", "\"text\"", "42",
                            R"({"segments": {}})", R"({"segments": [1]})",
                            R"({"project_name": {"a": 1}})", "{\"a\": \"\xff\"}", "{\"a\": NaN}"}) {
        try {
            read_project_text(bad);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const Error& e) {
            EXPECT_FALSE(std::string(e.what()).empty());
        }
    }
}

// Builds a valid project whose "deep" member holds the given number of lists, one inside the
// other.
std::string nested(int levels) {
    return R"({"project_name": "d", "drawing_state": {"items": [], "deep": )" +
           std::string(static_cast<size_t>(levels), '[') +
           std::string(static_cast<size_t>(levels), ']') + R"(}, "segments": []})";
}

TEST(ProjectFile, NestingDepthIsBoundedForReaderAndWriter) {
    // The top object and drawing_state are two levels; 254 more reach the limit.
    EXPECT_NO_THROW(read_project_text(nested(254)));
    // With 255 lists the depth is 2 + 255 = 257, just past the limit. The 100000 show that the
    // limit acts in time: a reader that went down without a bound could run out of stack.
    for (int levels : {255, 100000}) {
        try {
            read_project_text(nested(levels));
            ADD_FAILURE() << "accepted " << levels << " levels";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(),
                         "Not a valid project file: it is nested deeper than 256 levels.");
        }
    }
    // Brackets inside texts are no nesting.
    EXPECT_NO_THROW(read_project_text(R"({"project_name": ")" + std::string(1000, '[') +
                                      R"(\"[", "segments": []})"));

    // After 300 rounds there are 301 lists inside one another, and the object around them makes
    // 302 levels. Moving the inner list avoids copying the growing nest in each round.
    Record deep = Record::array();
    for (int k = 0; k < 300; ++k) {
        Record outer = Record::array();
        outer.push_back(std::move(deep));
        deep = std::move(outer);
    }
    EXPECT_THROW(
        {
            try {
                write_project_text(Record{{"deep", std::move(deep)}});
            } catch (const Error& e) {
                EXPECT_STREQ(e.what(), "Cannot write a project nested deeper than 256 levels.");
                // Passed on after its message is checked, because EXPECT_THROW must still see the
                // Error leave the block.
                throw;
            }
        },
        Error);
}

TEST(ProjectFile, ANumberThatIsNotFiniteIsNamedWhereItStands) {
    const double inf = std::numeric_limits<double>::infinity();
    Record project = {{"segments", Record::array({Record{{"i", 1}, {"j", 2}},
                                                  Record{{"i", 3}, {"j", 10}, {"z_i", inf}}})},
                      {"fluid_settings", {{"P_res_bar", inf}}}};
    // Both members hold an infinite number, and the one in the segments is reported. The message
    // counts segments from 1, so the record at index 1 is "segment 2", and it names the end nodes
    // 3 and 10.
    try {
        write_project_text(project);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(),
                     "segment 2 (3 -> 10): field \"z_i\" is not a finite number and cannot be "
                     "written.");
    }
    // With the segments gone the other infinite number is reached; outside the segments the
    // message gives the path of member names.
    project.erase("segments");
    try {
        write_project_text(project);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(),
                     "Cannot write a number that is not finite (\"fluid_settings\" > "
                     "\"P_res_bar\").");
    }
}

TEST(ProjectFile, AtomicSaveNeverTruncates) {
    // The directory and what is in it are removed when this object goes out of scope, so it must
    // live until the last check.
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("p.nwk")).toStdString();
    save_file_atomic(path, "first");
    EXPECT_EQ(read_file_bytes(path), "first");
    save_file_atomic(path, "second");
    EXPECT_EQ(read_file_bytes(path), "second");

    // A document that cannot be written fails before the file is touched.
    Record broken = {{"x", std::numeric_limits<double>::infinity()}};
    // The argument is evaluated before the call, so write_project_text throws and save_file_atomic
    // never starts.
    EXPECT_THROW(save_file_atomic(path, write_project_text(broken)), Error);
    EXPECT_EQ(read_file_bytes(path), "second");

    // A missing folder is not created; the save fails. In the same way, reading an absent file is
    // an error and not an empty text.
    EXPECT_THROW(save_file_atomic(dir.filePath(QStringLiteral("missing/p.nwk")).toStdString(), "x"),
                 Error);
    EXPECT_THROW(read_file_bytes(dir.filePath(QStringLiteral("absent.nwk")).toStdString()), Error);
}

}  // namespace
}  // namespace vantrel
