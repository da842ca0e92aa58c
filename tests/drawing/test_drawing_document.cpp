/*
 * Checks how node numbers and node centres are read from drawing items held as JSON records.
 * node_id_of takes the number from an item's tags, and _centers uses such numbers as keys for the
 * midpoints of ovals. The items are built by hand, so no drawing file is needed.
 */
#include <gtest/gtest.h>

#include "drawing/drawing_document.h"
#include "hydraulics/error.h"

namespace vantrel {
namespace {

Record oval(double x, double y, Record tags) {
    // The box is 24 wide around the point, so its midpoint gives the point back: (100, 100)
    // becomes 88, 88, 112, 112.
    return {{"type", "oval"}, {"coords", {x - 12, y - 12, x + 12, y + 12}}, {"tags", tags}};
}

TEST(NodeRule, TagsAndKinds) {
    struct Case {
        Record tags;
        std::optional<std::int64_t> first, last;
    };
    // The second argument of node_id_of picks the first or last tag that yields a number: "node_x"
    // is passed over, and "node_12_b" counts as 12.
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

TEST(NodeRule, MalformedItemsFail) {
    // A text item gives no centre, yet its bad coordinates still fail.
    for (const Record& bad : {Record{{"coords", {1, 2}}}, Record{{"type", "oval"}},
                              Record{{"type", "oval"}, {"coords", {1, 2}}},
                              Record{{"type", "text"}, {"coords", {1, "x"}}}, Record(5)}) {
        EXPECT_THROW(_centers(Record::array({bad})), Error) << bad.dump();
    }
}

}  // namespace
}  // namespace vantrel
