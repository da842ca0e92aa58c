/*
 * Checks the rules that turn stored drawing items into node numbers, node centres, a bounding box,
 * a view transform and overlay labels. Items are built as small records in place, and malformed
 * ones are mixed in to show that they are skipped without disturbing their neighbours. The box
 * tests and the fitting tests belong together, since a box of stored points is what gets scaled
 * into a view.
 */
#include <gtest/gtest.h>

#include "core/error.h"
#include "project/drawing_document.h"

namespace vantrel {
namespace {

// The box reaches 12 to each side of (x, y), so its middle is the centre that _centers must
// return.
Record oval(double x, double y, Record tags) {
    return {{"type", "oval"}, {"coords", {x - 12, y - 12, x + 12, y + 12}}, {"tags", tags}};
}

TEST(NodeRule, TagsAndKinds) {
    struct Case {
        Record tags;
        std::optional<std::int64_t> first, last;
    };
    // An id needs the plain "node" tag plus a node_ tag that goes on with digits. Tags without
    // digits are passed over, text after the digits is ignored, and the flag chooses the first or
    // the last match.
    const Case cases[] = {
        {{"node", "node_7"}, 7, 7},
        {{"node_7"}, std::nullopt, std::nullopt},  // no "node" tag
        {{"node", "node_x", "node_4"}, 4, 4},
        {{"node", "node_4", "node_9"}, 4, 9},
        {{"node", "node_12_b"}, 12, 12},
        {{"node", "node_"}, std::nullopt, std::nullopt},
        {Record::array(), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const Record item = oval(0, 0, c.tags);
        EXPECT_EQ(node_id_of(item, true), c.first) << c.tags.dump();
        EXPECT_EQ(node_id_of(item, false), c.last) << c.tags.dump();
    }
}

TEST(NodeRule, CentersFromCirclesOnly) {
    // The text carries node tags as well, yet node 5 must not appear, because only ovals give
    // centres.
    const Record items = Record::array(
        {oval(100, 100, {"node", "node_1"}),
         {{"type", "text"}, {"coords", {100, 100}}, {"text", "1"}, {"tags", {"node", "node_5"}}},
         {{"type", "line"}, {"coords", {0, 0, 1, 1}}},
         {{"type", "arc"}},  // other kinds are skipped
         oval(300, 200, {"node", "node_2"}),
         oval(50, 60, {"node", "node_1"})});
    const NodeCenters c = _centers(items);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c.at(1), (Point{50, 60}));  // the later circle wins
    EXPECT_EQ(c.at(2), (Point{300, 200}));
    EXPECT_TRUE(_centers(drawing_items(Record{{"other", 1}})).empty());
}

TEST(NodeRule, MalformedItemsAreSkipped) {
    // The bad item comes first each time, so the test also shows that reading goes on after it.
    for (const Record& bad : {Record{{"coords", {1, 2}}}, Record{{"type", "oval"}},
                              Record{{"type", "oval"}, {"coords", {1, 2}}},
                              Record{{"type", "text"}, {"coords", {1, "x"}}}, Record(5)}) {
        const NodeCenters c = _centers(Record::array({bad, oval(30, 40, {"node", "node_4"})}));
        ASSERT_EQ(c.size(), 1u) << bad.dump();
        EXPECT_EQ(c.at(4), (Point{30, 40}));
    }
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

TEST(DrawingBox, StoredPointsOnly) {
    EXPECT_FALSE(_bbox(Record::array()));
    EXPECT_FALSE(_bbox(Record::array({{{"type", "arc"}, {"coords", {1, 2}}}})));
    // The text sets minx and maxy, the line maxx, and the rectangle miny, although its corners are
    // stored in reverse order.
    const auto b = _bbox(Record::array({{{"type", "line"}, {"coords", {100, 50, 300, 40}}},
                                        {{"type", "text"}, {"coords", {-5, 70}}},
                                        {{"type", "rectangle"}, {"coords", {10, 10, 0, 0}}}}));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->minx, -5);
    EXPECT_EQ(b->miny, 0);
    EXPECT_EQ(b->maxx, 300);
    EXPECT_EQ(b->maxy, 70);
    // An item that cannot be drawn adds nothing.
    EXPECT_FALSE(_bbox(Record::array({{{"type", "line"}, {"coords", {1, 2, 3}}}})));
    // Such large coordinates would expose a search that starts at 0 or at a fixed bound like 1e9:
    // minx would then not be 2e9.
    const auto far = _bbox(Record::array({{{"type", "line"}, {"coords", {1, 2, 3}}},
                                          {{"type", "line"}, {"coords", {2e9, 3e9, 4e9, 5e9}}}}));
    ASSERT_TRUE(far);
    EXPECT_EQ(far->minx, 2e9);
    EXPECT_EQ(far->maxy, 5e9);
}

TEST(FitToBox, WorkedExamples) {
    struct Case {
        Box box;
        double W, H, pad, scale, ox, oy;
    };
    // The scale is the smaller of (W - 2 pad) / width and (H - 2 pad) / height, with a zero extent
    // counted as 1, and the result is centred. For the line, 320 / 200 = 1.6 and oy = (260 - 1.6)
    // / 2 - 50 x 1.6 = 49.2. For the point, 240 is the smaller scale and ox = (340 - 240) / 2 -
    // 200 x 240 = -47950.
    const Case cases[] = {
        {{100, 50, 300, 50}, 340, 260, 10, 1.6, -150, 49.2},        // one horizontal line
        {{200, 150, 200, 150}, 340, 260, 10, 240, -47950, -35990},  // a single point
        {{0, 0, 1600, 1200}, 340, 260, 10, 0.2, 10, 10},
        {{0, 0, 1500, 600}, 340, 260, 10, 320.0 / 1500, 10, 66},
        {{0, 0, 100, 50}, 340, 260, 10, 3.2, 10, 50},
    };
    for (const auto& c : cases) {
        const FitTransform t = fit_to_box(c.box, c.W, c.H, c.pad);
        EXPECT_NEAR(t.scale, c.scale, 1e-12);
        EXPECT_NEAR(t.ox, c.ox, 1e-9);
        EXPECT_NEAR(t.oy, c.oy, 1e-9);
    }
    const FitTransform line = fit_to_box({100, 50, 300, 50}, 340, 260, 10);
    EXPECT_NEAR(line.map(100, 50).x, 10, 1e-12);
    EXPECT_NEAR(line.map(300, 50).x, 330, 1e-12);
    EXPECT_NEAR(line.map(300, 50).y, 129.2, 1e-12);
    const FitTransform point = fit_to_box({200, 150, 200, 150}, 340, 260, 10);
    EXPECT_NEAR(point.map(200, 150).x, 50, 1e-9);
    EXPECT_NEAR(point.map(200, 150).y, 10, 1e-9);
    // Stroke widths never drop below one pixel.
    EXPECT_EQ(fit_to_box({0, 0, 1600, 1200}, 340, 260, 10).width(0), 1);
    EXPECT_EQ(fit_to_box({0, 0, 1600, 1200}, 340, 260, 10).width(2), 1);
    // 2 x 3.2 = 6.4 comes out as the whole number 6.
    EXPECT_EQ(fit_to_box({0, 0, 100, 50}, 340, 260, 10).width(2), 6);
}

TEST(Overlay, RecordsAndLabelText) {
    const Record segs =
        Record::array({{{"i", 1}, {"j", 2}, {"L", 12.5}, {"QLs", 1.25}, {"Dmm", 50.0}, {"v", 1.0}},
                       {{"i", 2}, {"j", 3}, {"L", 100}, {"QLs", 2.5}, {"Dmm", 80}}});
    const Record overlay = _segments_for_overlay(segs);
    ASSERT_EQ(overlay.size(), 2u);
    // The field v is dropped, and the dumped text pins the key order and the number forms.
    EXPECT_EQ(overlay[0].dump(), R"({"i":1,"j":2,"L":12.5,"QLs":1.25,"Dmm":50.0})");
    EXPECT_EQ(overlay_label_text(overlay[0]), "L=12.50 m | Q=1.25 L/s | D=50 mm");
    EXPECT_EQ(overlay_label_text(overlay[1]), "L=100.00 m | Q=2.50 L/s | D=80 mm");
}

}  // namespace
}  // namespace vantrel
