#include <gtest/gtest.h>

#include "project/drawing_items.h"
#include "project/label_layout.h"

namespace vantrel {
namespace {

const QRectF kView(0, 0, 340, 260);

void expect_apart(const std::vector<QRectF>& rects, double gap) {
    for (size_t a = 0; a < rects.size(); ++a)
        for (size_t b = a + 1; b < rects.size(); ++b)
            EXPECT_FALSE(rects[a].adjusted(-gap, -gap, gap, gap).intersects(rects[b]))
                << a << " and " << b;
}

TEST(LabelLayout, KeepInsideMovesTheLeastAndKeepsTheStartOfWhatIsTooLarge) {
    struct Case {
        QRectF r, want;
    } cases[] = {
        {{100, 100, 50, 20}, {100, 100, 50, 20}},  // inside already
        {{-30, 100, 50, 20}, {0, 100, 50, 20}},    // cut at the left
        {{320, -5, 50, 20}, {290, 0, 50, 20}},     // at the top right corner
        {{100, 250, 50, 20}, {100, 240, 50, 20}},  // at the bottom
        {{-100, 50, 500, 20}, {0, 50, 500, 20}},   // wider than the view: starts at its left
    };
    for (const Case& c : cases)
        EXPECT_EQ(keep_inside(c.r, kView), c.want) << c.r.x() << "," << c.r.y();
}

TEST(LabelLayout, LabelsStayWhereWantedUnlessTheyMeet) {
    const std::vector<QRectF> apart = {{10, 10, 100, 16}, {10, 40, 100, 16}, {200, 10, 100, 16}};
    EXPECT_EQ(place_labels(apart, kView, 2), apart);

    // The second of two labels at one place moves to the nearest free place: just below the
    // first (above it there is no room in the view).
    const auto two = place_labels({{20, 4, 100, 16}, {20, 4, 100, 16}}, kView, 2);
    EXPECT_EQ(two[0], QRectF(20, 4, 100, 16));
    EXPECT_EQ(two[1], QRectF(20, 22, 100, 16));

    // Half overlapping: the later one moves the short way, down by what overlaps plus the gap.
    const auto half = place_labels({{100, 100, 100, 16}, {150, 108, 100, 16}}, kView, 2);
    EXPECT_EQ(half[1], QRectF(150, 118, 100, 16));
}

TEST(LabelLayout, ACrowdIsSpreadInsideTheViewApartFromEachOther) {
    // Ten labels wanted at one spot in the middle, then ten cut at the right edge.
    std::vector<QRectF> wanted(10, QRectF(120, 120, 100, 14));
    for (int k = 0; k < 10; ++k)
        wanted.emplace_back(300, 20 * k, 100, 14);
    const auto placed = place_labels(wanted, kView, 2);
    ASSERT_EQ(placed.size(), wanted.size());
    for (const QRectF& r : placed) {
        EXPECT_TRUE(kView.contains(r)) << r.x() << "," << r.y();
        EXPECT_EQ(r.size(), QSizeF(100, 14));
    }
    expect_apart(placed, 2);
}

TEST(LabelLayout, MoreLabelsThanTheViewHoldsAreAllKeptInside) {
    std::vector<QRectF> wanted(500, QRectF(100, 100, 200, 20));
    const auto placed = place_labels(wanted, kView, 2);
    for (const QRectF& r : placed)
        EXPECT_TRUE(kView.contains(r));
    // The first ones found room: those are apart.
    expect_apart({placed.begin(), placed.begin() + 10}, 2);
}

DrawingItem item(DrawingKind kind, std::vector<double> coords, std::vector<std::string> tags = {},
                 std::string text = "") {
    DrawingItem it;
    it.kind = kind;
    it.coords = std::move(coords);
    it.tags = std::move(tags);
    it.text = std::move(text);
    return it;
}

TEST(LabelLayout, FramedTextsAreNodeNumbersAndTextBoxTexts) {
    using K = DrawingKind;
    const std::vector<DrawingItem> items = {
        item(K::oval, {0, 0, 24, 24}, {"node", "node_1"}),   // 0
        item(K::line, {0, 0, 100, 0}),                       // 1
        item(K::text, {12, 12}, {"node", "node_1"}, "1"),    // 2: over circle 0
        item(K::rectangle, {50, 50, 150, 90}),               // 3
        item(K::text, {100, 70}, {}, "Pump"),                // 4: over rectangle 3
        item(K::rectangle, {50, 50, 150, 90}),               // 5
        item(K::text, {400, 70}, {}, "Far"),                 // 6: outside rectangle 5
        item(K::text, {12, 12}, {"node", "node_7"}, "7"),    // 7: no circle 7
        item(K::oval, {30, 0, 54, 24}, {"node", "node_2"}),  // 8
        item(K::text, {42, 12}, {"node", "node_2"}, ""),     // 9: nothing to hold
        item(K::text, {100, 70}, {}, "Below"),               // 10: no rectangle before
    };
    const auto framed = framed_texts(items);
    ASSERT_EQ(framed.size(), 2u);
    EXPECT_EQ(framed[0].text, 2u);
    EXPECT_EQ(framed[0].frame, 0u);
    EXPECT_EQ(framed[1].text, 4u);
    EXPECT_EQ(framed[1].frame, 3u);
}

TEST(LabelLayout, FramesGrowAboutTheirCentreToHoldTheirText) {
    const QRectF text(-9, -7, 18, 14);  // "12" centred on the origin
    const QRectF small_circle(-3, -3, 6, 6);
    EXPECT_FALSE(frame_holds(small_circle, true, text, 1));
    const QRectF circle = frame_holding(small_circle, true, text, 1);
    EXPECT_EQ(circle, QRectF(-10, -10, 20, 20));
    EXPECT_TRUE(frame_holds(circle, true, text, 1));
    // A frame that holds its text already stays as it is.
    EXPECT_EQ(frame_holding(QRectF(-20, -20, 40, 40), true, text, 1), QRectF(-20, -20, 40, 40));

    // A rectangle grows only along the side that is short, about its own centre.
    const QRectF box(-20, -4, 40, 8);
    const QRectF wide_text(-5, -6, 50, 12);  // a text off the box's centre, to the right
    EXPECT_EQ(frame_holding(box, false, wide_text, 2), QRectF(-47, -8, 94, 16));
}

}  // namespace
}  // namespace vantrel
