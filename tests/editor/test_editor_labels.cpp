// The editor's segment labels stay on its canvas and apart, as in the preview.
#include <gtest/gtest.h>

#include <QTest>

#include "editor/drawing_editor.h"
#include "tests/support/scripted_dialogs.h"

namespace vantrel {
namespace {

TEST(EditorLabels, LabelsAtTheCanvasEdgeOrOnOneSpotAreMovedInsideAndApart) {
    auto dialogs = std::make_shared<ScriptedDialogs>();
    // 1 -> 2 runs down the left edge, 3 -> 4 along the bottom edge, 5 -> 6 and 6 -> 5 share
    // one midpoint, 7 -> 8 has room and stays 10 pixels above its midpoint.
    const Record segments =
        Record::array({{{"i", 1}, {"j", 2}, {"L", 1.0}, {"QLs", 1.0}, {"Dmm", 10.0}},
                       {{"i", 3}, {"j", 4}, {"L", 2.0}, {"QLs", 1.0}, {"Dmm", 10.0}},
                       {{"i", 5}, {"j", 6}, {"L", 3.0}, {"QLs", 1.0}, {"Dmm", 10.0}},
                       {{"i", 6}, {"j", 5}, {"L", 4.0}, {"QLs", 1.0}, {"Dmm", 10.0}},
                       {{"i", 7}, {"j", 8}, {"L", 5.0}, {"QLs", 1.0}, {"Dmm", 10.0}}});
    DrawingEditor editor(
        nullptr, dialogs, [](const CompactDrawing&) {}, Record(), 1500, 600, segments);
    editor.setAttribute(Qt::WA_DeleteOnClose, false);
    for (const auto& [x, y] : {std::pair{12, 100},
                               {12, 400},
                               {600, 598},
                               {900, 598},
                               {700, 300},
                               {1000, 300},
                               {300, 200},
                               {500, 200}})
        editor._create_node(x, y);
    TkCanvas& canvas = *editor.canvas;
    std::vector<std::pair<QRectF, QRectF>> labels;  // box and text
    const std::vector<ItemId> order = canvas.find_all();
    for (size_t k = 0; k + 1 < order.size(); ++k)
        if (canvas.type(order[k]) == "rectangle" && canvas.gettags(order[k]) == QStringList{"anno"})
            labels.emplace_back(*canvas.bbox(order[k]), *canvas.bbox(order[k + 1]));
    ASSERT_EQ(labels.size(), 5u);
    const QRectF area(0, 0, 1500, 600);
    for (size_t a = 0; a < labels.size(); ++a) {
        EXPECT_TRUE(area.contains(labels[a].first)) << a;
        EXPECT_TRUE(labels[a].first.contains(labels[a].second)) << a;
        for (size_t b = a + 1; b < labels.size(); ++b)
            EXPECT_FALSE(labels[a].first.intersects(labels[b].first)) << a << " and " << b;
    }
    EXPECT_EQ(labels[4].second.center(), QPointF(400, 190));
}

}  // namespace
}  // namespace vantrel
