/*
 * Exercises reading, recomputing and writing of project files, and the JSON writer beneath them,
 * by comparing whole texts, values and error messages. The segment tests feed one JSON text to two
 * routes, a typed segment and a generic record, and demand the same numbers, the same stored
 * members and the same refusal text. The golden tests instead compare saved text with files on
 * disk. Failures are turned into strings by message_of, where an empty string means success, so
 * succeeding and failing cases share one assertion. Fittings tables start from the built-in ones,
 * and the tests that load golden or malformed files merge the file's own tables on top before
 * saving.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/file_io.h"
#include "core/numtext.h"
#include "project/json_reader.h"
#include "project/json_writer.h"
#include "project/project_file.h"
#include "project/project_model.h"
#include "project/segment_json.h"
#include "project/segment_record.h"

namespace vantrel {
namespace {

// Joined to the macro at compile time, so VANTREL_TEST_DATA has to expand to a string literal.
const std::string kGolden = VANTREL_TEST_DATA "/golden";

std::string text_of(const std::string& path) {
    return read_file_bytes(path);
}

// Returns the text of an Error thrown by f, or an empty string if f finishes. Other exception
// types pass straight through and fail the test that called it.
std::string message_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

// Loads and saves the way the CLI does, and the way the window does (through records).
std::string typed_round_trip(const std::string& text) {
    const Project p = read_project(text);
    // The file's codebook and table go through to_record because merge takes records. They are
    // merged over the built-in tables so that the save is given the entries the file brought
    // along.
    FittingTables tables = FittingTables::builtin();
    tables.merge(to_record(p.codebook), to_record(p.table_nps));
    return project_text(p, tables);
}

std::string window_round_trip(const std::string& text) {
    const LoadedProject p = read_project_text(text);
    FittingTables tables = FittingTables::builtin();
    tables.merge(p.codebook, p.table_nps);
    // The codebook and table_nps have no place in the model here. They reach build_project_record
    // only through the merged tables, while the other five members are copied across one by one.
    ProjectModel m;
    m.project_name = p.project_name;
    m.drawing_state = p.drawing_state;
    m.segments = p.segments;
    m.node_elevations = p.node_elevations;
    m.fluid_settings = p.fluid_settings;
    return write_project_text(build_project_record(m, tables));
}

TEST(ProjectModel, GoldenFilesLoadAndSaveByteForByte) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kGolden)) {
        if (entry.path().extension() != ".nwk") continue;
        ++files;
        const std::string text = text_of(entry.path().string());
        EXPECT_EQ(typed_round_trip(text), text) << entry.path();
        EXPECT_EQ(window_round_trip(text), text) << entry.path();
    }
    // Guards against a loop that checked nothing: with an empty or wrong directory listing, the
    // expectations above would never run and the test would pass.
    EXPECT_GT(files, 10);
}

TEST(ProjectModel, RecomputeGivesTheExpectedFile) {
    // Load, recompute and save of a file holding only inputs, against the current program's.
    Project p = read_project(text_of(VANTREL_TEST_DATA "/worked_example.nwk"));
    const FittingTables tables = FittingTables::builtin();
    // Recomputes each segment in place, with the friction factor and fittings method left at their
    // defaults.
    for (SegmentRecord& s : p.segments)
        recalc_segment(s, p.node_elevations, tables);
    const std::string expected = text_of(kGolden + "/worked_example.calc.nwk");
    // The CLI writes the frame's settings; the file's own are the same members here.
    const Project want = read_project(expected);
    p.fluid_settings = want.fluid_settings;
    EXPECT_EQ(project_text(p, tables), expected);
}

// Each case in the JSON list holds an input text, the first error message to expect (empty when
// nothing is refused) and the text saved afterwards. The save is compared even when a segment was
// refused, so what a failed recomputation leaves behind in the segment is part of the expected
// result.
TEST(ProjectModel, MalformedRecordsThroughLoadRecomputeAndSave) {
    const auto cases = nlohmann::json::parse(text_of(kGolden + "/malformed_records.json"));
    ASSERT_GT(cases.size(), 50u);
    for (const auto& c : cases) {
        const std::string name = c["name"];
        Project p = read_project(c["input"].get<std::string>());
        FittingTables tables = FittingTables::builtin();
        tables.merge(to_record(p.codebook), to_record(p.table_nps));
        std::string first_message;
        // The loop goes on after a refusal, because the expected output also covers the segments
        // that follow the failing one.
        for (SegmentRecord& s : p.segments) {
            const std::string m = message_of([&] { recalc_segment(s, p.node_elevations, tables); });
            // A segment that succeeds gives an empty message and leaves the slot open for the
            // next. Once a failure has filled it, later failures are ignored.
            if (first_message.empty()) first_message = m;
        }
        EXPECT_EQ(first_message, c["message"].get<std::string>()) << name;
        EXPECT_EQ(project_text(p, tables), c["output"].get<std::string>()) << name;
    }
}

// Segments for the typed computations against the record one: short codes, K records (which
// need f first), a negative flow and the refusals.
const std::string kComputeBase = R"("i": 1, "j": 2, "L": 10.0, "Dmm": 50.0, "rho": 998.0,
    "mu": 0.001, "nps": "2")";
// Each entry is a run of members without braces, to be joined to kComputeBase. Beside the ordinary
// lists there is an entry with no count, a count of -1, a "Le" entry with no value, and a
// manual_fittings that is the number 5 instead of a list.
const std::string kComputeCases[] = {
    R"("QLs": 2.0, "epsmm": 0.045, "manual_fittings": [{"code": "e90", "count": 2},
        {"code": "cp", "count": 1}, {"code": "gv", "count": 1}])",
    R"("QLs": -2.0, "epsmm": 0.045, "manual_fittings": [{"type": "x", "method": "K",
        "value": 0.57, "count": 3}, {"type": "y", "method": "LeD", "value": 30}])",
    R"("QLs": 0.0, "epsmm": 0.045, "manual_fittings": [{"type": "x", "method": "K",
        "value": 0.57}])",
    R"("QLs": 2.0, "epsmm": 0.045, "manual_fittings": [{"type": "x", "method": "Le",
        "value": 1.5, "count": 2}, {"type": "y", "method": "LeD", "value": 30}])",
    R"("QLs": 2.0, "epsmm": 13.6, "manual_fittings": [])",
    R"("QLs": 2.0, "epsmm": 0.045, "manual_fittings": [{"type": "x", "method": "K",
        "value": 0.57, "count": -1}])",
    R"("QLs": 2.0, "epsmm": 0.045, "manual_fittings": [{"type": "x", "method": "Le"}])",
    R"("QLs": 2.0, "epsmm": 0.045, "manual_fittings": 5)",
};

// Each case under each fittings method: body(method, case, its segment's text), with the
// elevations and tables the cases are computed against.
const FittingTables& compute_tables() {
    // Built on the first call and kept for the rest of the run, so the tests that use it share one
    // set of tables by const reference.
    static const FittingTables tables = FittingTables::builtin();
    return tables;
}
const NodeElevations& compute_elevations() {
    static const NodeElevations elevations = [] {
        NodeElevations elev;
        // Only node 2 is given an elevation. The cases run from node 1 to node 2, so they also
        // cover a start node that has no entry.
        elev.set(2, 4.0);
        return elev;
    }();
    return elevations;
}

// Calls body once for each pairing of the two methods with the eight cases, sixteen calls in all.
// The text passed along is a complete JSON object; the bare case is passed too, so that failure
// output can name it briefly.
template <class Body>
void for_each_compute_case(Body body) {
    for (const FittingsMethod method : {FittingsMethod::equivalent_length, FittingsMethod::crane_k})
        for (const std::string& c : kComputeCases)
            body(method, c, "{" + kComputeBase + ", " + c + "}");
}

TEST(ProjectModel, TypedRecomputeFollowsTheRecordOneForEachFittingsMethod) {
    const FittingTables& tables = compute_tables();
    const NodeElevations& elev = compute_elevations();
    for_each_compute_case([&](FittingsMethod method, const std::string& c,
                              const std::string& text) {
        // Both forms are read from the same text, so a difference further down comes from the two
        // computations or from the conversion between the forms.
        Record rec = Record::parse(text);
        SegmentRecord typed = segment_from_value(parse_json(text));
        const std::string m_rec = message_of(
            [&] { _recalc_segment_inplace(rec, elev, tables, darcy_friction_factor, method); });
        const std::string m_typed =
            message_of([&] { recalc_segment(typed, elev, tables, darcy_friction_factor, method); });
        // The messages are compared first, then the contents, whether or not the computation was
        // refused. A typed computation that stops after writing a different set of members than
        // the record one is therefore caught.
        EXPECT_EQ(m_typed, m_rec) << c;
        EXPECT_EQ(to_record(segment_to_value(typed)), rec) << c;
    });
}

// The system curve reads a segment once for all its flows: each flow gives, bit for bit, what
// the record recomputation with that flow gives, or its failure.
TEST(ProjectModel, SegmentAtFlowsGivesTheRecordRecomputationAtEachFlow) {
    const FittingTables& tables = compute_tables();
    const NodeElevations& elev = compute_elevations();
    for_each_compute_case(
        [&](FittingsMethod method, const std::string& c, const std::string& text) {
            // Constructed outside message_of, so an Error thrown here would escape and fail the
            // test. For the refused cases the failure has to wait until at() is called.
            const SegmentAtFlows typed(segment_from_value(parse_json(text)), elev, tables, method);
            // Covers no flow, small and ordinary flows, a reversed flow, and 1e200, whose square
            // is beyond the range of a double.
            for (const double QLs : {0.0, 0.7, 2.0, -3.5, 1e200}) {
                // Parsed afresh for each flow because the recomputation writes its results into
                // the record, and those must not carry over into the next flow.
                Record rec = Record::parse(text);
                rec["QLs"] = QLs;
                const std::string m_rec = message_of([&] {
                    _recalc_segment_inplace(rec, elev, tables, darcy_friction_factor, method);
                });
                SegmentResults r{};
                const std::string m_typed = message_of([&] { r = typed.at(QLs); });
                // Stops this case at the first differing message. Past this point both sides have
                // either succeeded or failed alike, which is what lets the next line look at one
                // message only.
                ASSERT_EQ(m_typed, m_rec) << c << " at " << QLs;
                if (!m_rec.empty()) continue;
                // EXPECT_EQ on doubles is an exact comparison with no tolerance, so both routes
                // must arrive at the same rounded value.
                EXPECT_EQ(r.DP_total, rec["DP_total"].get<double>()) << c << " at " << QLs;
                EXPECT_EQ(r.f, rec["f"].get<double>()) << c << " at " << QLs;
                EXPECT_EQ(r.Le_manual, rec["Le_manual"].get<double>()) << c << " at " << QLs;
                EXPECT_EQ(r.h_static, rec["h_static"].get<double>()) << c << " at " << QLs;
            }
        });
}

// The calc's and the project file's segment text: reals straight from the typed segment, every
// other value as read, in the keys' order, as the generic writer writes the segment's value.
TEST(ProjectModel, SegmentTextIsTheGenericWritersText) {
    // The segments mix reals, an integer and a text in numeric members, a nested extra member, an
    // escaped quote, i and j in either order, and a record with no members at all.
    const Project p = read_project(R"({"segments": [
        {"i": 1, "j": 2.0, "L": 10, "Dmm": "50", "QLs": -2.5e-7, "extra": {"a": [1, null]},
         "rho": 998.2, "manual_fittings": [], "nps": "2 \"x\"", "z_i": 1e16},
        {"j": 3, "i": 2, "fit_short_raw": "e90x2", "Le_nodes": 0.0, "L_eq": true},
        {}]})");
    JsonWriter typed, generic;
    // Both writers are brought to the same nesting first, since indentation and separators depend
    // on it. The list is left open, and the unfinished texts are compared as they stand.
    for (JsonWriter* out : {&typed, &generic}) {
        out->begin_object();
        out->key("segments");
        out->begin_array();
    }
    for (const SegmentRecord& s : p.segments) {
        write_segment(typed, s);
        generic.value(segment_to_value(s));
    }
    EXPECT_EQ(typed.text(), generic.text());
    // Pins one spelling outright, because the comparison above would still hold if both writers
    // changed in the same way.
    EXPECT_NE(typed.text().find("\"z_i\": 1e+16"), std::string::npos);
}

TEST(ProjectModel, IntegersBeyondSixtyFourBitsKeepTheirText) {
    // a and b lie outside the 64-bit range and would lose digits if held as doubles. c is 2^64 - 1
    // and d is -2^63, the largest unsigned and the smallest signed 64-bit values.
    const std::string text =
        "{\"a\": 123456789012345678901234567890, \"b\": -99999999999999999999,"
        " \"c\": 18446744073709551615, \"d\": -9223372036854775808}";
    JsonWriter out;
    out.value(parse_json(text));
    EXPECT_EQ(out.text(),
              "{\n  \"a\": 123456789012345678901234567890,\n  \"b\": "
              "-99999999999999999999,\n  \"c\": 18446744073709551615,\n  \"d\": "
              "-9223372036854775808\n}");
}

TEST(ProjectModel, TopLevelMembersAndOptionalOnes) {
    const FittingTables tables = FittingTables::builtin();
    Project p;
    p.project_name = "Überdruck — 配管";
    std::string text = project_text(p, tables);
    // An optional member that was not set is left out of the text altogether, unlike
    // fluid_settings, which is written as null further down.
    EXPECT_EQ(text.find("route_source"), std::string::npos);
    EXPECT_EQ(text.back(), '}');  // no line break at the end
    p.route_source = JsonValue(JsonValue::Object{{"node", 1}});
    p.fittings_method = JsonValue("K");
    text = project_text(p, tables);
    // The line break and two spaces in front tie each match to the top level. The closing brace in
    // the third pattern also shows that fittings_method is the last member.
    const size_t fluid = text.find("\n  \"fluid_settings\": null");
    const size_t route = text.find("\n  \"route_source\": {\n    \"node\": 1\n  }");
    const size_t method = text.find("\n  \"fittings_method\": \"K\"\n}");
    ASSERT_NE(fluid, std::string::npos);
    ASSERT_NE(route, std::string::npos);
    ASSERT_NE(method, std::string::npos);
    EXPECT_LT(fluid, route);
    EXPECT_LT(route, method);
    const Project back = read_project(text);
    EXPECT_EQ(back.project_name, p.project_name);
    // Writing, reading and writing again must give the same text, which covers the two optional
    // members without comparing them one by one.
    EXPECT_EQ(project_text(back, tables), text);
}

TEST(ProjectModel, RefusedFiles) {
    const struct {
        // Messages are matched in full, and offsets count bytes from zero: in "{} x" the stray x
        // is at offset 3. The text with a NUL is built with an explicit length of 4, since a plain
        // literal would end at the NUL.
        std::string text, message;
    } cases[] = {
        {"", "Not a valid project file: The document is empty. (at offset 0)"},
        {"{} x",
         "Not a valid project file: The document root must not be followed by other "
         "values. (at offset 3)"},
        {std::string("{}\0{", 4), "Not a valid project file: a NUL character at offset 2."},
        {"{\"project_name\": \"\xff\"}",
         "Not a valid project file: Invalid encoding in string. "
         "(at offset 18)"},
        {"[]", "Not a project file: the top level is not a JSON object."},
        {"{\"segments\": {}}", "Not a project file: \"segments\" is not a list."},
        {"{\"segments\": [1]}", "Not a project file: an entry of \"segments\" is not a record."},
        {"{\"segments\": [{\"i\": 1}, null, {\"i\": 2}]}",
         "Not a project file: an entry of \"segments\" is not a record."},
        {"{\"segments\": [{\"i\": 1}], \"segments\": {}}",
         "Not a project file: \"segments\" is not a list."},
        {"{\"segments\": [{\"i\": 1}], \"x\": [}",
         "Not a valid project file: Invalid value. (at offset 31)"},
        {"{\"project_name\": [1]}", "Not a project file: \"project_name\" is not a text."},
        {"{\"segments\": [{\"i\": \"\xff\"}]}",
         "Not a valid project file: Invalid encoding in string. (at offset 21)"},
        {"{\"segments\": [{\"i\": 1, \"i\" 2}]}",
         "Not a valid project file: Missing a colon after a name of object member. "
         "(at offset 27)"},
        {"{\"segments\": [{\"x\": " + std::string(254, '[') + std::string(254, ']') + "}]}",
         "Not a valid project file: it is nested deeper than 256 levels."},
    };
    // A reader that drops the segments unbuilt refuses every file the same way.
    for (SegmentReading mode : {SegmentReading::keep, SegmentReading::drop})
        for (const auto& c : cases)
            EXPECT_EQ(message_of([&] { read_project(c.text, mode); }), c.message) << c.text;
    // The root object, the list and the segment take three levels, so 253 brackets reach exactly
    // 256, the deepest nesting allowed. The last refused case above has 254 and reaches 257.
    const std::string deepest =
        "{\"segments\": [{\"x\": " + std::string(253, '[') + std::string(253, ']') + "}]}";
    EXPECT_EQ(read_project(deepest, SegmentReading::keep).segments.size(), 1u);
    EXPECT_TRUE(read_project(deepest, SegmentReading::drop).segments.empty());
}

TEST(ProjectModel, DroppedSegmentsLeaveTheRestAsRead) {
    const std::string text = text_of(VANTREL_TEST_DATA "/worked_example.nwk");
    const Project all = read_project(text);
    const Project drawing = read_project(text, SegmentReading::drop);
    // Without segments in the file, the check that the second read dropped them would prove
    // nothing.
    ASSERT_FALSE(all.segments.empty());
    EXPECT_TRUE(drawing.segments.empty());
    EXPECT_EQ(drawing.project_name, all.project_name);
    EXPECT_EQ(drawing.drawing_state, all.drawing_state);
    EXPECT_EQ(drawing.node_elevations.entries(), all.node_elevations.entries());
    EXPECT_EQ(drawing.fluid_settings, all.fluid_settings);
    // Only the top-level list is dropped: one of the same name inside the drawing stays.
    const Project inner = read_project(
        "{\"drawing_state\": {\"segments\": [{\"i\": 9}]}, \"segments\": [{\"i\": 4}]}",
        SegmentReading::drop);
    EXPECT_EQ(compact_text(inner.drawing_state), "{\"segments\":[{\"i\":9}]}");
}

TEST(ProjectModel, SegmentsAreTakenOnlyFromTheLastTopLevelList) {
    const struct {
        std::string text;
        // The expected i of each segment, in file order. With a repeated "segments" key the later
        // value replaces the earlier one entirely, so a later null or empty list leaves no
        // segments.
        std::vector<std::int64_t> starts;
    } cases[] = {
        {"{\"segments\": [{\"i\": 1}], \"segments\": [{\"i\": 2}, {\"i\": 3}]}", {2, 3}},
        {"{\"segments\": [{\"i\": 1}], \"segments\": null}", {}},
        {"{\"segments\": [{\"i\": 1}], \"segments\": []}", {}},
        {"{\"drawing_state\": {\"segments\": [{\"i\": 9}]}, \"segments\": [{\"i\": 4}]}", {4}},
    };
    for (const auto& c : cases) {
        const Project p = read_project(c.text);
        std::vector<std::int64_t> starts;
        for (const SegmentRecord& s : p.segments)
            starts.push_back(std::get<std::int64_t>(s.held(SegmentKey::i).storage()));
        EXPECT_EQ(starts, c.starts) << c.text;
    }
    // A list of the same name deeper down stays where it is, records and all.
    const Project p = read_project("{\"drawing_state\": {\"segments\": [{\"i\": 9}, 1]}}");
    // The 1 in this list would be refused at the top level as an entry that is not a record.
    // Inside drawing_state it is plain data and passes.
    EXPECT_EQ(compact_text(p.drawing_state), "{\"segments\":[{\"i\":9},1]}");
}

TEST(ProjectModel, NestingDepthIsBoundedWithoutRecursion) {
    // The outer object counts as one level, so depth - 1 brackets give the requested total.
    auto nested = [](int depth) {
        return "{\"drawing_state\": " + std::string(static_cast<size_t>(depth - 1), '[') +
               std::string(static_cast<size_t>(depth - 1), ']') + "}";
    };
    const Project ok = read_project(nested(kMaxJsonDepth));
    EXPECT_EQ(project_text(ok, FittingTables::builtin()).size() > 0, true);
    const std::string refused = "Not a valid project file: it is nested deeper than 256 levels.";
    EXPECT_EQ(message_of([&] { read_project(nested(kMaxJsonDepth + 1)); }), refused);
    // Five million levels would exhaust the stack of a reader that called itself for each one, so
    // the refusal has to come from counting the depth.
    EXPECT_EQ(message_of([&] { read_project(nested(5'000'000)); }), refused);
}

TEST(ProjectModel, RepeatedKeysKeepTheFirstPlaceAndTheLastValue) {
    // Past 64 keys the object switches to an index; both ways give the same answer.
    for (int extra : {0, 100}) {
        std::string text = "{\"a\": 1, \"b\": 2";
        for (int k = 0; k < extra; ++k)
            text += ", \"k" + std::to_string(k) + "\": 0";
        text += ", \"a\": 3}";
        const JsonValue v = parse_json(text);
        // The repeated "a" adds no entry: the two runs hold 2 and 102 keys. The value 3 lands in
        // the first slot, where 1 was.
        ASSERT_EQ(v.object().size(), 2u + static_cast<size_t>(extra));
        EXPECT_EQ(v.object()[0].first, "a");
        EXPECT_EQ(v.object()[0].second, JsonValue(3));
    }
}

TEST(ProjectModel, ManyKeysReadInLinearTime) {
    auto object_of = [](int n) {
        std::string text = "{";
        for (int k = 0; k < n; ++k)
            text += (k ? ", \"key" : "\"key") + std::to_string(k) + "\": " + std::to_string(k);
        return text + "}";
    };
    // The thread's own processor time: other processes on a busy machine do not count.
    auto cpu_seconds = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    };
    // Times the parse alone: the difference is taken before v is destroyed, so freeing the object
    // is not counted.
    auto seconds = [&](const std::string& text) {
        const double t0 = cpu_seconds();
        const JsonValue v = parse_json(text);
        const double dt = cpu_seconds() - t0;
        EXPECT_TRUE(v.is_object());
        return dt;
    };
    // Interleaved, best of several: what is left of a busy machine slows both sizes alike.
    const std::string small = object_of(100'000), large = object_of(200'000);
    // Starts far above any real run, so the first measurement always replaces it.
    double t100 = 1e9, t200 = 1e9;
    for (int run = 0; run < 9; ++run) {
        t100 = std::min(t100, seconds(small));
        t200 = std::min(t200, seconds(large));
    }
    // Twice the keys outgrow the processor's caches: an optimised build measured 2.6x here.
    // A reader that searches the keys so far for each new one takes 4x.
    EXPECT_LT(t200, 3.0 * t100) << t100 << " s for 100 000 keys, " << t200 << " s for 200 000";
}

TEST(JsonWriter, TextRules) {
    JsonWriter out;
    out.begin_object();
    // Reals without a fraction keep a ".0", and the exponent form begins at 1e16 upwards and below
    // 0.0001 downwards. The key repeats on purpose of brevity; the writer does not check for
    // duplicates.
    for (double d : {0.045, 20.0, 101.325, 1e-05, 1e16, 1e15, 0.0001, -0.0, 5e-324, 1.0 / 3})
        out.key("n"), out.real(d);
    out.key("s");
    out.string("Elbow 90° \"std\" \\ \n\t\x01\x7f");
    out.key("e");
    out.begin_array();
    out.end_array();
    out.key("o");
    out.begin_object();
    out.end_object();
    out.end_object();
    EXPECT_EQ(out.text(),
              "{\n  \"n\": 0.045,\n  \"n\": 20.0,\n  \"n\": 101.325,\n  \"n\": 1e-05,\n"
              "  \"n\": 1e+16,\n  \"n\": 1000000000000000.0,\n  \"n\": 0.0001,\n  \"n\": -0.0,\n"
              "  \"n\": 5e-324,\n  \"n\": 0.3333333333333333,\n"
              "  \"s\": \"Elbow 90° \\\"std\\\" \\\\ \\n\\t\\u0001\x7f\",\n  \"e\": [],\n"
              "  \"o\": {}\n}");
    JsonWriter bad;
    EXPECT_THROW(bad.real(std::nan("")), Error);
    // A lead byte with no continuation byte is incomplete UTF-8 and is refused, not written
    // through.
    EXPECT_THROW(bad.string("\xc3"), Error);
    EXPECT_THROW(bad.string("\xed\xa0\x80"), Error);  // a UTF-16 surrogate
}

// Plain keys and names go in one piece, as do an entry's separator, indentation, key and real:
// texts about the length of that piece, and indentation beyond it, keep the same rules.
TEST(JsonWriter, PiecesAtTheirLimits) {
    const std::string plain62(62, 'a'), plain63(63, 'b');
    for (const std::string& s :
         {plain62, plain63, plain62 + "\"", "\"" + plain62, std::string("a\u00e9") + plain62}) {
        std::string expected = "\"";
        // Only the quote needs escaping in these texts. The two bytes of the accented letter are
        // copied one at a time, which gives the same text as copying them together.
        for (const char c : s)
            expected += c == '"' ? std::string("\\\"") : std::string(1, c);
        std::string written;
        append_json_string(s, written);
        EXPECT_EQ(written, expected + "\"");
    }
    // Forty lists deep, with an object at the bottom.
    JsonWriter out;
    std::string expected;
    // Puts a line break and the indentation before every line except the first, matching a writer
    // that starts with no leading break.
    auto line = [&](size_t indent, const char* text) {
        if (!expected.empty()) expected.append(1, '\n').append(indent, ' ');
        expected += text;
    };
    for (size_t d = 0; d < 40; ++d) {
        out.begin_array();
        line(2 * d, "[");
    }
    out.begin_object();
    // real_entry and quoted_key take the key already quoted and followed by its colon and space,
    // so the caller answers for any escaping in it.
    out.real_entry("\"a\": ", 1.5);
    out.quoted_key("\"b\": ");
    out.real(2.0);
    out.end_object();
    line(80, "{");
    line(82, "\"a\": 1.5,");
    line(82, "\"b\": 2.0");
    line(80, "}");
    // Counts from 39 down to 0. The test comes before the decrement because an unsigned d could
    // never fall below zero to end the loop.
    for (size_t d = 40; d-- > 0;) {
        out.end_array();
        line(2 * d, "]");
    }
    EXPECT_EQ(out.text(), expected);
    JsonWriter bad;
    bad.begin_object();
    EXPECT_THROW(bad.real_entry("\"x\": ", INFINITY), Error);
}

// Entries written in blocks on several threads and joined are the text of one run, around what
// the writer writes before and after them; a failure is the first one in order.
TEST(JsonWriter, EntryBlocksJoinAsOneRun) {
    auto entry = [](JsonWriter& out, size_t k) {
        // Gives entries of unequal shape and length. 1 and 2 are plain integers, 3 is an object
        // whose list holds "x", and 6 is an object with an empty list.
        if (k % 3) {
            out.integer(static_cast<std::int64_t>(k));
            return;
        }
        out.begin_object();
        out.real_entry("\"k\": ", static_cast<double>(k) / 7);
        out.key("list");
        out.begin_array();
        if (k % 2) out.string("x");
        out.end_array();
        out.end_object();
    };
    for (const size_t n : {size_t{0}, size_t{1}, size_t{100}, size_t{5000}}) {
        JsonWriter one, joined;
        for (JsonWriter* out : {&one, &joined}) {
            out->begin_object();
            out->key("before");
            out->null();
            out->key("entries");
            out->begin_array();
        }
        for (size_t k = 0; k < n; ++k)
            entry(one, k);
        // The depth is read after the list is opened, so the blocks are indented as entries of
        // that list. The second argument of append_entries tells the writer whether the block
        // holds any entry, which matters for n = 0, where the list must still close as an empty
        // one.
        for (const std::string& block : entry_blocks(joined.depth(), n, 64, entry))
            joined.append_entries(block, !block.empty());
        for (JsonWriter* out : {&one, &joined}) {
            out->end_array();
            out->key("after");
            out->integer(1);
            out->end_object();
        }
        EXPECT_EQ(joined.text(), one.text()) << n;
    }
    const std::string message = message_of([] {
        entry_blocks(2, 5000, 64, [](JsonWriter& out, size_t k) {
            // Two entries fail, and on several threads 4500 may well be reached before 3001. The
            // error that reaches the caller must still be the one with the lower index.
            if (k == 3001 || k == 4500) throw Error("entry " + std::to_string(k));
            out.integer(1);
        });
    });
    EXPECT_EQ(message, "entry 3001");
}

// The writer's own digit layout against plain_text's (std::to_chars): every kind of double,
// the drawing's coordinates, whole numbers and the edges of the two notations.
TEST(JsonWriter, RealsAreWrittenAsTheirPlainText) {
    // Holds both zeros, the smallest subnormal, the smallest normal and the largest finite double,
    // and neighbours on both sides of 1e-4. 9007199254740993 is 2^53 + 1, which no double can
    // hold, so it is stored as its even neighbour.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  5e-324,
                                  2.2250738585072014e-308,
                                  1.7976931348623157e308,
                                  9007199254740993.0,
                                  9999999999999998.0,
                                  1e-4,
                                  9.999999999999999e-5,
                                  0.1,
                                  1e15,
                                  123456789012345680.0,
                                  -1e100,
                                  1e-100,
                                  std::nan(""),
                                  INFINITY,
                                  -INFINITY};
    // The range runs past both ends of the double type: 10^-325 underflows to zero and 10^309
    // overflows to infinity. Each value is joined by its negative and by the doubles just below
    // and above it, where shortest-digit output is most likely to change length.
    for (int e = -325; e <= 309; ++e) {
        for (double m : {1.0, 1.5, 9.999999999999999, 1.0000000000000002}) {
            const double v = m * std::pow(10.0, e);
            values.insert(values.end(), {v, -v, std::nextafter(v, 0.0), std::nextafter(v, 1e308)});
        }
    }
    // A fixed seed makes every run test the same values, so a failure can be repeated.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> canvas(-2000.0, 2000.0);
    for (int k = 0; k < 100'000; ++k) {
        const std::uint64_t bits = random();
        double any;
        std::memcpy(&any, &bits, sizeof any);
        // any takes 64 raw bits and so may be a NaN, an infinity or a subnormal. The shift by k %
        // 64 spreads whole numbers over all magnitudes, and ldexp scales 53 random bits by powers
        // of two from -90 to 49.
        values.insert(values.end(),
                      {any, canvas(random), std::round(canvas(random) * 1e6) / 1e6,
                       static_cast<double>(static_cast<std::int64_t>(random() >> (k % 64))),
                       std::ldexp(static_cast<double>(random() >> 11), k % 140 - 90)});
    }
    for (const double v : values) {
        char text[kPlainTextMax];
        // write_plain_text returns the number of characters written, and the string is built from
        // that count, so no terminating NUL is needed in the buffer.
        const std::string written(text, write_plain_text(v, text));
        // Comparing texts, not numbers, lets NaN match itself and keeps -0.0 apart from 0.0. On
        // failure the value is shown in hexadecimal, which identifies the double exactly.
        ASSERT_EQ(written, plain_text(v)) << std::hexfloat << v;
    }
}

}  // namespace
}  // namespace vantrel
