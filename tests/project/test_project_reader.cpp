// The indexed reader against the streaming one, and what a reader hands to its sinks.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "project/json_value.h"
#include "project/project_model.h"
#include "project/project_reader.h"
#include "project/segment_record.h"

namespace vantrel {
namespace {

// Everything a read gives, as one text (or the refusal's message).
std::string outcome(const std::function<Project()>& read) {
    try {
        const Project p = read();
        std::string out = "name " + p.project_name + (p.has_name ? " (set)" : "") + "\n";
        out += "drawing " + compact_text(p.drawing_state) + "\n";
        for (const SegmentRecord& s : p.segments)
            out += "segment " + compact_text(segment_to_value(s)) + "\n";
        for (const auto& [node, z] : p.node_elevations.entries())
            out += "z " + std::to_string(node) + " " + compact_text(JsonValue(z)) + "\n";
        out += "codebook " + compact_text(p.codebook) + "\ntable " + compact_text(p.table_nps) +
               "\nfluid " + compact_text(p.fluid_settings) + "\n";
        if (p.route_source) out += "source " + compact_text(*p.route_source) + "\n";
        if (p.fittings_method) out += "method " + compact_text(*p.fittings_method) + "\n";
        return out;
    } catch (const Error& e) {
        return std::string("refused: ") + e.what();
    }
}

std::string nested(int depth) {
    return "{\"drawing_state\": " + std::string(static_cast<size_t>(depth) - 1, '[') +
           std::string(static_cast<size_t>(depth) - 1, ']') + "}";
}

// Texts where the two parsers could part: numbers at and beyond the 64-bit and double ranges,
// escapes, encodings, repeated keys at every level, wrong types, nesting at the limit.
TEST(ProjectReader, IndexedAndStreamingReadersAgree) {
    const std::string seg = R"("i": 1, "j": 2, "L": 10.0, "Dmm": 50, "QLs": 2.0)";
    const std::vector<std::string> cases = {
        R"({"project_name": "Pump house", "segments": [{)" + seg + R"(}]})",
        R"({"segments": [{"i": 123456789012345678901234567890, "j": -99999999999999999999}]})",
        R"({"segments": [{"i": 18446744073709551615, "j": -9223372036854775808, "k": -0}]})",
        R"({"segments": [{"L": 1e400, "Dmm": -1e400, "QLs": 1e-400, "rho": 4.9e-324}]})",
        R"({"segments": [{"L": 1E5, "Dmm": 1e0, "QLs": -0.0, "mu": 0.1e1, "x": 12345678901234567})",
        R"({"segments": [{"L": 1E5, "Dmm": 1e0, "QLs": -0.0, "mu": 0.1e1}]})",
        R"({"drawing_state": {"items": [{"text": "\u00e9\ud83d\ude00\u0000\n\"\\"}]}})",
        R"({"drawing_state": {"items": [{"text": "\ud800"}]}})",
        R"({"drawing_state": {"items": [{"text": "\udc00x"}]}})",
        "{\"project_name\": \"\xed\xa0\x80\"}",
        "{\"project_name\": \"\xc0\x80\"}",
        "{\"project_name\": \"\xf4\x90\x80\x80\"}",
        "\xef\xbb\xbf{\"project_name\": \"bom\"}",
        std::string("{\"project_name\": \"a\0b\"}", 23),
        "{\"project_name\": \"tab\there\"}",
        R"({"project_name": "a", "project_name": 7, "segments": 5, "segments": []})",
        R"({"segments": [{)" + seg + R"(, "L": "12", "x": 1, "y": [], "x": {"a": 1, "a": 2}}]})",
        R"({"segments": [{"a1": 1, "a2": 2, "a3": 3, "a4": 4, "a5": 5, "a6": 6, "a7": 7, "a8": 8,
            "a9": 9, "a10": 10, "a11": 11, "a12": 12, "a13": 13, "a14": 14, "a15": 15, "a16": 16,
            "a17": 17, "a1": 18}]})",
        R"({"segments": [{}, 3]})",
        R"({"segments": {"a": {}}})",
        R"({"project_name": [1], "segments": 7})",
        R"({"segments": 7, "project_name": {"a": 1}})",
        R"({"project_name": 12.5, "segments": null, "drawing_state": null})",
        R"({"project_name": true})",
        R"({"node_elevations": {"1": 0.5, "01": 2, "2": "3.5", "3": true}})",
        R"({"node_elevations": {"1": "x", "1": 2.0, "2": 1}})",
        R"({"node_elevations": {"1": 1.0, "x": 2.0}})",
        R"({"node_elevations": {"-5": 1, "+6": 2, " 7 ": 3, "1_0": 4, "٣": 5, "-0": 6, "007": 7}})",
        R"({"node_elevations": {"1": 1.0, "99999999999999999999": 2.0}})",
        R"({"node_elevations": {"1": 1.0, "-": 2.0}})",
        R"({"node_elevations": [1, 2]})",
        R"j({"codebook": {"e90": "Elbow 90° (standard)"}, "table_nps": [1], "fluid_settings": 3})j",
        R"j({"route_source": 3, "fittings_method": "Resistance coefficient (Crane)"})j",
        R"({"route_source": null, "fittings_method": [1, {"b": 2, "a": 1}]})",
        "[1, 2, 3]",
        "\"just text\"",
        "",
        "   ",
        "not json at all",
        R"({"segments": [1,]})",
        R"({"a": 1} {"b": 2})",
        R"({"a": 01})",
        R"({"a": 1.})",
        R"({"a": .5})",
        R"({"a": +1})",
        R"({"a": NaN})",
        R"({"a": 1}   )",
        nested(255),
        nested(256),
        nested(257),
    };
    for (const std::string& text : cases) {
        const std::string indexed = outcome([&] { return read_project(text); });
        const std::string streaming =
            outcome([&] { return read_project_streaming(text, ReadOptions()); });
        EXPECT_EQ(indexed, streaming) << text;
    }
}

// Collects the entries as they come.
struct Items : ItemSink {
    std::vector<std::string> taken;
    int restarts = 0;
    void restart() override {
        taken.clear();
        ++restarts;
    }
    void take(JsonValue item) override { taken.push_back(compact_text(item)); }
};

TEST(ProjectReader, DrawingItemsGoToTheSinkOneAtATime) {
    struct Case {
        std::string text;
        std::vector<std::string> items;
        std::string drawing;  // what stays in the project
    };
    const Case cases[] = {
        {R"({"drawing_state": {"zoom": 2, "items": [{"type": "line"}, 7, [1, 2]], "z": 1}})",
         {R"({"type":"line"})", "7", "[1,2]"},
         R"({"zoom":2,"items":[],"z":1})"},
        // A repeated member keeps its last value, in the first one's place.
        {R"({"drawing_state": {"items": [1], "x": 0, "items": [2, 3]}})",
         {"2", "3"},
         R"({"items":[],"x":0})"},
        {R"({"drawing_state": {"items": [1]}, "drawing_state": {"zoom": 1}})", {}, R"({"zoom":1})"},
        {R"({"drawing_state": {"items": "none"}})", {}, R"({"items":"none"})"},
        {R"({"drawing_state": [{"items": [1]}]})", {}, R"([{"items":[1]}])"},
        {R"({"segments": [], "items": [1]})", {}, "null"},
        // Beyond 64 bits: the streaming reader's road, with the same result.
        {R"({"drawing_state": {"items": [{"id": 123456789012345678901234567890}]}})",
         {R"({"id":123456789012345678901234567890})"},
         R"({"items":[]})"},
    };
    for (const Case& c : cases) {
        for (const bool streaming : {false, true}) {
            Items sink;
            ReadOptions options;
            options.drawing_items = &sink;
            const Project p =
                streaming ? read_project_streaming(c.text, options) : read_project(c.text, options);
            EXPECT_EQ(sink.taken, c.items) << c.text << (streaming ? " (streaming)" : "");
            EXPECT_EQ(compact_text(p.drawing_state), c.drawing) << c.text;
        }
    }
}

TEST(ProjectReader, ALeftOutDrawingIsStillChecked) {
    const std::string good =
        R"({"drawing_state": {"items": [{"type": "line", "coords": [0, 0, 1, 1]}]},
            "segments": [{"i": 1, "j": 2, "L": 3.5}], "node_elevations": {"2": 1.5}})";
    for (const bool streaming : {false, true}) {
        ReadOptions skip;
        skip.drawing = DrawingReading::skip;
        const Project p = streaming ? read_project_streaming(good, skip) : read_project(good, skip);
        EXPECT_TRUE(p.drawing_state.is_null());
        ASSERT_EQ(p.segments.size(), 1u);
        EXPECT_EQ(p.segments[0].real(SegmentKey::L), 3.5);
        EXPECT_EQ(*p.node_elevations.find(2), 1.5);
        // Malformed JSON inside the drawing refuses the file as it always did.
        for (const std::string& bad :
             std::vector<std::string>{R"({"drawing_state": {"items": [{"type": "line",}]}})",
                                      R"({"drawing_state": {"items": [1 2]}})",
                                      "{\"drawing_state\": \"\xff\"}", nested(257)}) {
            const std::string expected = outcome([&] { return read_project(bad); });
            EXPECT_EQ(expected.rfind("refused: Not a valid project file", 0), 0u) << expected;
            EXPECT_EQ(outcome([&] {
                          return streaming ? read_project_streaming(bad, skip)
                                           : read_project(bad, skip);
                      }),
                      expected);
        }
    }
}

// The text is read where it lies when the buffer has room after it.
TEST(ProjectReader, ReadsInPlaceWithSpareBytes) {
    std::string text = R"({"project_name": "x", "segments": [{"i": 1, "j": 2}]})";
    const size_t size = text.size();
    text.reserve(size + 64);
    ReadOptions options;
    options.spare = text.capacity() - size;
    const Project p = read_project(std::string_view(text.data(), size), options);
    EXPECT_EQ(p.project_name, "x");
    EXPECT_EQ(p.segments.size(), 1u);
}

// Megabytes of text: the reader's index is taken on several threads before the parse, and each
// thread keeps its parser for the next read, smaller or larger. Compact text holds more
// structure per byte than the indented text the taking is sized for.
TEST(ProjectReader, LargeTextsOneAfterAnother) {
    auto project = [](int segments, bool compact) {
        const std::string gap = compact ? "" : "\n    ";
        std::string text = "{\"project_name\": \"big\", \"segments\": [";
        for (int k = 0; k < segments; ++k)
            text += (k ? "," : "") + gap + "{\"i\":" + std::to_string(k) +
                    ",\"j\":" + std::to_string(k + 1) + ",\"L\":" + std::to_string(k % 97) +
                    ".5,\"QLs\":[1,[2,{\"a\":[]}]],\"x\":\"s" + std::to_string(k) + "\"}";
        return text + "]}";
    };
    for (const auto& [segments, compact] : {std::pair{30000, false}, std::pair{2000, true},
                                            std::pair{60000, true}, std::pair{30000, false}}) {
        const std::string text = project(segments, compact);
        const std::string indexed = outcome([&] { return read_project(text); });
        EXPECT_EQ(indexed, outcome([&] { return read_project_streaming(text, ReadOptions()); }))
            << segments;
        EXPECT_EQ(read_project(text).segments.size(), static_cast<size_t>(segments));
    }
}

// A project text laid out as the program writes it: a record a line-block, fittings records
// nested one level deeper. `odd` takes the place of the record numbered `odd_at` when given.
std::string written(const std::string& before, const std::string& after,
                    const std::string& odd = "", int odd_at = 20) {
    std::string text = "{\n  \"project_name\": \"P\",\n" + before + "  \"segments\": [\n";
    for (int k = 0; k < 48; ++k) {
        if (k) text += ",\n";
        if (k == odd_at && !odd.empty()) {
            text += odd;
            continue;
        }
        const std::string id = std::to_string(k);
        text += "    {\n      \"i\": " + id + ",\n      \"j\": " + std::to_string(k + 1) +
                ",\n      \"L\": " + id + ".25,\n      \"manual_fittings\": [\n        {\n" +
                "          \"type\": \"Elbow 90° (standard)\",\n          \"count\": 2\n" +
                "        },\n        {\n          \"type\": \"gv\"\n        }\n      ]\n    }";
    }
    return text + "\n  ]" + after + ",\n  \"node_elevations\": {\n    \"1\": 0.5\n  }\n}";
}

std::string record_with(const std::string& member) {
    return "    {\n      \"i\": 90,\n      \"j\": 91,\n      " + member + "\n    }";
}

// The list cut into pieces gives what the whole text gives, and where the cuts cannot be proved
// right (a cut inside a record, a list that is not the one the file keeps, a refused file) the
// reader steps back for the whole read.
TEST(ProjectReader, SegmentsReadInPiecesAsFromTheWholeText) {
    struct Case {
        std::string text;
        std::optional<bool> cut;  // whether the pieces must be taken; unset: either way
    };
    const std::string deep = std::string(253, '[') + std::string(253, ']');
    const Case cases[] = {
        {written("", ""), true},
        {written("  \"drawing_state\": {\"segments\": [1], \"items\": [{\"a\": 1}]},\n", ""), true},
        {written("", ",\n  \"route_source\": 3"), true},
        // Records nested at the records' own indentation: a cut may fall inside one.
        {written("", "", record_with("\"x\": [\n    {\"a\": 1},\n    {\"b\": [2]}\n    ]")), {}},
        {written("", "", record_with("\"note\": \"a,\\n    {\\\"i\\\": 1}\"")), true},
        {written("", "", record_with("\"marker\": \"\\u0000vantrel segments\\u0000\"")), true},
        {written("", "", record_with("\"deep\": " + deep)), true},
        {written("", "", record_with("\"deep\": [" + deep + "]")), false},
        {written("", "", record_with("\"text\": \"\xff\"")), false},
        // Brackets that close the record early, or not in kind.
        {written("", "", record_with("\"x\": [1}")), false},
        {written("", "", record_with("\"x\": \"}\"}")), false},
        {written("", "", record_with("\"x\": [\"]\", \"{\"]")), true},
        // A nested list closing at the list's own indentation, in the last record.
        {written("", "", record_with("\"x\": [1,\n  2\n  ]"), 47), {}},
        {written("", "", record_with("\"x\": [1,\n  ],"), 47), false},
        {written("", "", "    3"), false},
        {written("", ",\n  \"segments\": []"), false},
        {written("", ",\n  \"project_name\": [1]"), false},
        {written("", "").substr(0, 1500), false},
        {R"({"segments": [{"i": 1}, {"i": 2}, {"i": 3}, {"i": 4}]})", false},
    };
    for (const Case& c : cases) {
        const std::string whole = outcome([&] { return read_project_streaming(c.text, {}); });
        std::optional<Project> pieces = read_project_in_pieces(c.text, {});
        if (c.cut) {
            EXPECT_EQ(pieces.has_value(), *c.cut) << c.text;
        }
        if (pieces) {
            EXPECT_EQ(outcome([&] { return std::move(*pieces); }), whole) << c.text;
        }
    }
    // The drawing's items reach a sink only from a read that holds; dropped segments are
    // still checked.
    const std::string text =
        written("  \"drawing_state\": {\"items\": [{\"type\": \"line\"}, 7]},\n", "");
    Items sink;
    ReadOptions options;
    options.drawing_items = &sink;
    options.segments = SegmentReading::drop;
    ASSERT_TRUE(read_project_in_pieces(text, options));
    EXPECT_EQ(sink.taken, (std::vector<std::string>{R"({"type":"line"})", "7"}));
    EXPECT_TRUE(read_project_in_pieces(text, options)->segments.empty());
    Items untouched;
    options.drawing_items = &untouched;
    EXPECT_FALSE(read_project_in_pieces(written("", "", "    3"), options));
    EXPECT_EQ(untouched.restarts, 0);
}

}  // namespace
}  // namespace vantrel
