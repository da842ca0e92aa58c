/*
 * Feeds small drawing states to the item readers and checks which items survive, which defaults
 * they get and how refused ones are reported. Some tests also render the state they read, which
 * ties what a reader accepts to the pixels that appear. States are built as records, and the last
 * test starts from JSON text instead and holds the two routes equal, item by item and picture by
 * picture. Each test builds its own state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <tuple>

#include <QImage>

#include "core/error.h"
#include "project/drawing_document.h"
#include "project/drawing_items.h"
#include "project/json_reader.h"
#include "render/drawing_image.h"

namespace vantrel {
namespace {

// Sets nothing but type and coords, so tests that use it also rely on a missing fill, width or
// capstyle being accepted.
Record line(double x1, double y1, double x2, double y2) {
    return {{"type", "line"}, {"coords", {x1, y1, x2, y2}}};
}

TEST(DrawingItems, BadItemsAreNamedAndSkippedByEveryReader) {
    struct Case {
        Record bad;
        const char* why;
    };
    // Each text is a fragment that must occur somewhere in the reported message, so the wording
    // around it may change freely.
    const Case cases[] = {
        {{{"coords", {0, 0, 1, 1}}}, "a drawing item has no \"type\""},
        {{{"type", 5}, {"coords", {0, 0, 1, 1}}}, "\"type\" is not a text"},
        {{{"type", "line"}}, "has no \"coords\""},
        {{{"type", "line"}, {"coords", {10, 20}}},
         "a drawing item's \"coords\" does not hold 4 numbers"},
        {{{"type", "text"}, {"coords", {0, "a"}}}, "non-number"},
        {{{"type", "line"}, {"coords", {0, 0, 1, 1}}, {"fill", "no such colour"}},
         "unknown colour"},
        {{{"type", "oval"}, {"coords", {0, 0, 1, 1}}, {"outline", 3}}, "\"outline\" is not a text"},
        {{{"type", "line"}, {"coords", {0, 0, 1, 1}}, {"width", "wide"}}, "width"},
        {{{"type", "line"}, {"coords", {0, 0, 1, 1}}, {"capstyle", "square"}}, "capstyle"},
        {{{"type", "text"}, {"coords", {0, 0}}, {"font", "Arial big"}}, "font"},
        {{{"type", "text"}, {"coords", {0, 0}}, {"justify", "middle"}}, "justify"},
        {{{"type", "oval"}, {"coords", {0, 0, 1, 1}}, {"tags", "node"}}, "tags"},
        {"just text", "not a record"},
    };
    for (const Case& c : cases) {
        // The bad item stands second and an unknown kind third, between two good lines. Unknown
        // kinds are dropped without a report, so one problem is expected and not two.
        const Record state = {
            {"items",
             Record::array({line(0, 0, 10, 0), c.bad, {{"type", "arc"}}, line(0, 5, 10, 5)})}};
        const std::vector<std::string> problems = drawing_item_problems(state);
        ASSERT_EQ(problems.size(), 1u) << c.bad.dump();
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // test for the prefix. Items are numbered from 1, so the second entry is item 2.
        EXPECT_EQ(problems[0].rfind("drawing item 2: ", 0), 0u) << problems[0];
        EXPECT_NE(problems[0].find(c.why), std::string::npos) << problems[0];
        for (ItemReader reader : {ItemReader::editor, ItemReader::preview, ItemReader::image}) {
            const DrawingRead read = read_drawing_state(state, reader);
            // Must stop the test on failure, because the next check indexes the second item.
            ASSERT_EQ(read.items.size(), 2u) << c.bad.dump();
            // Skipped entries keep their place in the count: the second surviving line is still
            // item 4.
            EXPECT_EQ(read.items[1].number, 4u);
        }
        // The last line lies at y 5, so the box has to go on past the skipped entries. It must not
        // take them in either: the line with only {10, 20} would raise maxy to 20.
        EXPECT_EQ(_bbox(state["items"])->maxy, 5.0);
    }
    // A null state counts as having no drawing, which is no problem. A list that is a number is
    // one problem for the whole state.
    EXPECT_TRUE(drawing_item_problems(Record()).empty());
    EXPECT_EQ(drawing_item_problems(Record{{"items", 3}}).size(), 1u);
}

TEST(DrawingItems, DefaultsComeFromOneTablePerReader) {
    // The text item gives its text as the number 12, which must come out as the string "12".
    const Record items = Record::array({{{"type", "line"}, {"coords", {0, 0, 1, 1}}},
                                        {{"type", "rectangle"}, {"coords", {0, 0, 1, 1}}},
                                        {{"type", "text"}, {"coords", {0, 0}}, {"text", 12}}});
    const DrawingRead editor = read_drawing_items(items, ItemReader::editor);
    const DrawingRead preview = read_drawing_items(items, ItemReader::preview);
    ASSERT_EQ(editor.items.size(), 3u);
    EXPECT_EQ(editor.items[0].fill, "black");
    // Editor and preview spell the default line colour differently, so the two strings must not be
    // merged into one default.
    EXPECT_EQ(preview.items[0].fill, "#000");
    EXPECT_EQ(editor.items[0].width, 2.0);
    EXPECT_EQ(editor.items[0].capstyle, "round");
    EXPECT_EQ(editor.items[1].outline, "#000");
    EXPECT_EQ(editor.items[1].width, 1.0);
    EXPECT_EQ(editor.items[1].fill, "");
    EXPECT_EQ(editor.items[2].text, "12");
    EXPECT_EQ(editor.items[2].font, "TkDefaultFont 12 bold");
    EXPECT_EQ(editor.items[2].justify, "center");
}

TEST(DrawingItems, BoxStartsFromTheFirstItem) {
    // Wholly beyond 1e9: a box started from +-1e9 would hold the start point and squash the
    // drawing into a corner.
    const Record items = Record::array({line(3e9, 3e9, 3e9 + 100, 3e9 + 50)});
    // Whole numbers of this size are exact in a double, so the corners can be compared without a
    // tolerance.
    const auto box = _bbox(items);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->minx, 3e9);
    EXPECT_EQ(box->maxx, 3e9 + 100);
    EXPECT_EQ(box->miny, 3e9);
    const QImage img = render_state_image(Record{{"items", items}}, 300, 200);
    int black = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            black += img.pixel(x, y) == qRgb(0, 0, 0);
    // With a pad of 20 the usable area is 260 x 160, and the 100 x 50 line is scaled by 2.6 to 260
    // x 130 pixels. Even one black pixel per column passes 200, while a line squashed into a
    // corner would not.
    EXPECT_GT(black, 200);  // the line spans the image
}

TEST(DrawingItems, EmptyFillIsAcceptedByTheImage) {
    const Record state = {
        {"items",
         Record::array({{{"type", "text"}, {"coords", {50, 50}}, {"text", "hidden"}, {"fill", ""}},
                        {{"type", "rectangle"},
                         {"coords", {0, 0, 100, 100}},
                         {"fill", ""},
                         {"outline", ""}}})}};
    EXPECT_TRUE(drawing_item_problems(state).empty());
    // The 100 x 100 box is scaled by 1.6 into the 200 x 200 image, so its left edge falls on x 20
    // and the text's centre on (100, 100).
    const QImage img = render_state_image(state, 200, 200);
    // The rectangle's outline (black) is drawn, the text with no colour is not.
    EXPECT_EQ(img.pixel(20, 100), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(100, 100), qRgb(255, 255, 255));
}

// The command line draws from the parsed file, the window from records: every item, default
// and refusal must come out the same both ways, and so must the picture.
TEST(DrawingItems, ParsedValuesReadAsRecordsDo) {
    // The adjacent literals join into one array. It mixes values that could change on the way into
    // a record (a quoted number, a boolean, integers at and beyond the 64-bit limit, 1e999) with
    // entries that are refused or of unknown kind.
    const std::string items =
        R"([{"type": "line", "coords": [0, 0, 10, 5], "width": "3", "fill": null},)"
        R"( {"type": "oval", "coords": [1, 1, 4.5, 4], "fill": "#1e90ff", "tags": ["node", "node_7"]},)"
        R"( {"type": "rectangle", "coords": [2, 2, 8, 8], "outline": "", "width": true},)"
        R"( {"type": "text", "coords": [5, 5], "text": 123456789012345678901234567890},)"
        R"( {"type": "text", "coords": [6, 6], "text": 2.5, "font": "TkDefaultFont 9 bold"},)"
        R"( {"type": "text", "coords": [7, 7], "text": 18446744073709551615, "justify": "left"},)"
        R"( {"type": "line", "coords": [0, 0, 1, 1], "width": "wide"},)"
        R"( {"type": "line", "coords": [0, 0, 1, 1], "capstyle": "square"},)"
        R"( {"type": "oval", "coords": [0, 0, 1, 1], "width": "1e999"}, {"type": "arc"}, 5, {"coords": []},)"
        R"( {"type": "text", "coords": [0, 0], "fill": "bluish"}, {"type": 3}])";
    for (const std::string& state :
         {"{\"items\": " + items + "}", std::string("{\"items\": 3}"), std::string("{}"),
          std::string("null"), std::string("{\"items\": null, \"x\": 1}")}) {
        // Both sides come from this one parse, so a difference can arise only in the conversion to
        // a record or in the readers.
        const JsonValue parsed = parse_json(state);
        const Record record = to_record(parsed);
        for (ItemReader reader : {ItemReader::editor, ItemReader::preview, ItemReader::image}) {
            const DrawingRead a = read_drawing_state(record, reader);
            const DrawingRead b = read_drawing_state(parsed, reader);
            // Equal counts are required before the loop, which uses the indices of one list on the
            // other.
            ASSERT_EQ(a.items.size(), b.items.size()) << state;
            for (size_t k = 0; k < a.items.size(); ++k) {
                const DrawingItem &x = a.items[k], &y = b.items[k];
                EXPECT_EQ(x.number, y.number);
                EXPECT_EQ(x.kind, y.kind);
                EXPECT_EQ(x.type, y.type);
                EXPECT_EQ(x.coords, y.coords);
                EXPECT_EQ(x.width, y.width);
                EXPECT_EQ(x.tags, y.tags);
                EXPECT_EQ(std::tie(x.fill, x.outline, x.capstyle, x.text, x.font, x.justify),
                          std::tie(y.fill, y.outline, y.capstyle, y.text, y.font, y.justify))
                    << "item " << x.number;
            }
            ASSERT_EQ(a.problems.size(), b.problems.size()) << state;
            for (size_t k = 0; k < a.problems.size(); ++k) {
                EXPECT_EQ(a.problems[k].number, b.problems[k].number);
                EXPECT_EQ(a.problems[k].message, b.problems[k].message);
            }
        }
        // A list of the wrong type makes rendering throw, while bad single items are merely
        // skipped and null or missing lists still give a picture.
        if (state == "{\"items\": 3}") {
            EXPECT_THROW(render_state_image(parsed, 120, 80), Error);
            EXPECT_THROW(render_state_image(record, 120, 80), Error);
        } else {
            EXPECT_EQ(render_state_image(parsed, 120, 80), render_state_image(record, 120, 80))
                << state;
        }
    }
}

}  // namespace
}  // namespace vantrel
