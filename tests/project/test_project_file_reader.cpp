// A project file read in pieces against the same file read whole: the same state, the same
// refusals with the same message, wherever the pieces are cut.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/file_io.h"
#include "project/project_file_reader.h"
#include "project/project_state.h"

namespace vantrel {
namespace {

const std::string kData = VANTREL_TEST_DATA;

// Items as a writer lays them out, one member a line, and the kinds a hand or another program
// puts there: strings with brackets, quotes and escapes, records nested in lists (lines that
// begin with '{' inside an item), entries that are no record, repeated keys, coordinates the
// compact form does not hold apart.
std::string items_text(int rounds) {
    std::string out;
    for (int r = 0; r < rounds; ++r) {
        const std::string x = std::to_string(r);
        out += R"(
      {
        "type": "line",
        "coords": [
          )" + x +
               R"(.5,
          -0.0,
          )" + x +
               R"(,
          1e-05
        ],
        "fill": "#111",
        "width": 2,
        "tags": [
          "imported",
          "edge"
        ]
      },
      {
        "type": "text",
        "coords": [)" +
               x + R"(, 2],
        "text": "a \"[{\" }], \\n [ {\"x\": 1},\n{, {\"y\": [2, {}]}, {",
        "tags": ["\u00e9\ud83d\ude00", "]"]
      },
      {
        "type": "poly",
        "points": [
          {
            "x": 1
          },
          {
            "x": [{"y": 2}]
          }
        ],
        "coords": [0, 0, 1, )" +
               x + R"(]
      },
      5, "{", [1, {"a": 1}], null, {},
      {"type": "line", "type": "oval", "coords": [0, 0, 1, 1]},
      {"coords": [1e-5, 0, 1, "1"], "x": {"a": 1, "a": 2}},
      {"coords": [123456789012345678901234567890, 1, 2, 3]},
      {"coords": [9007199254740993, 1, 2, 3], "type": "line"},
      {"type": "text", "coords": [1, 2, 3]},
      {"coords": [1.0, 2.0, 3.0, 4.0], "type": "line"},
      {"coords": [1, 2, 3, 4], "type": "line"})";
        out += r + 1 < rounds ? "," : "\n    ";
    }
    return out;
}

std::string project_text(const std::string& items, const std::string& segments = "[]") {
    return R"({
  "project_name": "Pieces",
  "drawing_state": {
    "zoom": [1, {"items": [7]}],
    "items": [)" +
           items + R"(],
    "after": "]"
  },
  "segments": )" +
           segments + R"(,
  "node_elevations": {
    "1": 0.5
  },
  "codebook": {
    "zz": "Mine"
  },
  "fluid_settings": {
    "fluid": "Water"
  }
})";
}

class PiecesTest : public ::testing::Test {
  protected:
    void TearDown() override {
        if (!written_.empty()) std::filesystem::remove(written_);
    }
    std::filesystem::path write(const std::string& text) {
        // One file per test: the suite's tests run side by side.
        const auto path =
            std::filesystem::path(::testing::TempDir()) /
            (std::string("pieces-") +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".nwk");
        save_file_atomic(path, text);
        written_ = path;
        return path;
    }

    // The state as a save writes it (every value as stored), or the refusal.
    static std::string outcome(const std::function<ProjectState(FittingTables&)>& read) {
        FittingTables tables = FittingTables::builtin();
        try {
            const ProjectState state = read(tables);
            return project_file_text(state, tables);
        } catch (const Error& e) {
            return std::string("refused: ") + e.what();
        }
    }
    static std::string whole(const std::filesystem::path& path) {
        return outcome([&](FittingTables& tables) {
            return read_project_state(read_file_bytes(path), FluidTexts{}, tables);
        });
    }
    static std::string pieces(const std::filesystem::path& path, std::size_t chunk,
                              std::size_t block, std::size_t* used = nullptr) {
        ChunkedReading how;
        how.pieces = used;
        how.min_file_bytes = 0;
        how.chunk_bytes = chunk;
        how.max_chunks = 100000;
        how.block_bytes = block;
        return outcome([&](FittingTables& tables) {
            return read_project_state_file(path, FluidTexts{}, tables, how);
        });
    }

    std::filesystem::path written_;
};

// Pieces cut at every byte of a small file, laid out a member a line and on one line (inside
// strings, between a record's members, in nested records), and at many places of the imported
// drawings.
TEST_F(PiecesTest, ReadsAsTheWholeTextWhereverThePiecesAreCut) {
    std::string laid_out = project_text(items_text(2));
    std::string one_line = laid_out;
    std::erase(one_line, '\n');  // a line break is never inside a string
    for (const std::string& text : {laid_out, one_line}) {
        const auto crafted = write(text);
        const std::string expected = whole(crafted);
        ASSERT_EQ(expected.rfind("refused", 0), std::string::npos) << expected;
        for (const std::size_t chunk : {1, 2, 3, 5, 16, 61, 400, 100000}) {
            for (const std::size_t block : {1, 16, 4096}) {
                std::size_t used = 0;
                EXPECT_EQ(pieces(crafted, chunk, block, &used), expected) << chunk << " " << block;
                // The 21 records after a comma start a piece each, after the list's own first
                // piece; the false starts (records nested in lists or in a string) start none.
                if (chunk == 1) {
                    EXPECT_EQ(used, 22u);
                } else if (chunk == 100000) {
                    EXPECT_EQ(used, 1u);
                }
                EXPECT_GE(used, 1u);
            }
        }
    }

    for (const char* name : {"/golden/dxf_entities.nwk", "/golden/dxf_one_of_each_r2018.nwk",
                             "/golden/dxf_supported_entities.nwk", "/worked_example.nwk"}) {
        const std::string path = kData + name;
        const std::string expected_file = whole(path);
        for (const std::size_t chunk : {997, 40000}) {
            std::size_t used = 0;
            EXPECT_EQ(pieces(path, chunk, 1 << 16, &used), expected_file) << name << " " << chunk;
            EXPECT_GE(used, 1u) << name;
        }
    }
}

// Files the pieces cannot take for certain on their own: every one reads as the whole text.
TEST_F(PiecesTest, UnusualPlacesOfTheListReadAsTheWholeText) {
    const std::string items = items_text(1);
    const std::vector<std::string> texts = {
        // A later list or state counts instead of the first.
        R"({"drawing_state": {"items": [)" + items + R"(], "items": [1]}})",
        R"({"drawing_state": {"items": [)" + items + R"(]}, "drawing_state": {"items": []}})",
        R"({"drawing_state": {"items": [], "items": [)" + items + "]}}",
        R"({"drawing_state": {"items": [)" + items +
            R"(]}, "big": 123456789012345678901234567890})",
        R"({"drawing\u005fstate": {"items": [)" + items + "]}}",
        R"({"segments": [{"items": [1]}], "drawing_state": {"items": [)" + items + "]}}",
        R"({"drawing_state": [{"items": [)" + items + "]}]}",
        R"({"drawing_state": {"items": []}})",
        // A minified list: one piece.
        R"({"drawing_state":{"items":[{"type":"line","coords":[0,0,1,1]},{"type":"line","coords":[1,1,2,2]}]}})",
    };
    for (const std::string& text : texts) {
        const auto path = write(text);
        const std::string expected = whole(path);
        for (const std::size_t chunk : {1, 7, 100000})
            EXPECT_EQ(pieces(path, chunk, 64), expected) << text;
    }
}

// A refusal anywhere, in an early or a late piece or outside the list, is the one the whole
// text gives, with its place; the tables are left as they were.
TEST_F(PiecesTest, RefusesAsTheWholeTextWithTheSamePlace) {
    const std::string good = project_text(items_text(6));
    const size_t late = good.rfind("\"edge\"");
    const size_t early = good.find("\"edge\"");
    auto with = [&](size_t at, size_t erase, const std::string& insert) {
        std::string t = good;
        return t.replace(at, erase, insert);
    };
    const std::string deep = std::string(254, '[') + std::string(254, ']');
    const std::string deepest_allowed = std::string(253, '[') + std::string(253, ']');
    const size_t last_item = good.rfind("{\"coords\": [1, 2, 3, 4]");
    std::vector<std::string> texts = {
        with(late + 6, 0, ","),                               // a list's trailing comma, late
        with(early + 6, 0, " 1"),                             // a missing comma, early
        with(late + 1, 1, "\xff"),                            // not UTF-8, late
        with(late + 1, 1, std::string(1, '\0')),              // a NUL, late
        with(last_item, 0, deep + ", "),                      // too deep, the last piece
        with(last_item, 0, deepest_allowed + ", "),           // as deep as allowed: read
        with(good.rfind("},"), 2, "}"),                       // items without a comma
        good.substr(0, late),                                 // cut short inside the list
        good + " x",                                          // after the end
        project_text(items_text(6), "5"),                     // wrong type after the list
        with(good.find("\"Pieces\""), 0, "\"x\" "),           // broken before the list
        with(good.find("\"items\": [") + 10, 0, "\xc0\x80"),  // first byte of the list
    };
    // A NUL is named before any fault of the text, wherever it stands: here past the first
    // megabyte, which the reader takes in more than one block.
    std::string big = project_text(items_text(1500));
    big.insert(big.rfind("\"edge\"") + 1, std::string(1, '\0'));
    big.insert(big.find("\"edge\"") + 6, " 1");
    ASSERT_GT(big.size(), size_t{1} << 20);
    texts.push_back(big);
    for (const std::string& text : texts) {
        const auto path = write(text);
        const std::string expected = whole(path);
        for (const std::size_t chunk : {1, 300, 100000})
            EXPECT_EQ(pieces(path, chunk, 512), expected) << chunk;
        if (expected.rfind("refused", 0) != 0) continue;
        FittingTables tables = FittingTables::builtin();
        ChunkedReading how;
        how.min_file_bytes = 0;
        how.chunk_bytes = 300;
        EXPECT_THROW(read_project_state_file(path, FluidTexts{}, tables, how), Error);
        EXPECT_EQ(tables.codebook, FittingTables::builtin().codebook);
    }
    EXPECT_EQ(whole(write(texts[0])).rfind("refused: Not a valid project file: ", 0), 0u);
    EXPECT_NE(whole(write(big)).find("a NUL character at offset"), std::string::npos);
}

}  // namespace
}  // namespace vantrel
