// The editor's segment labels stay on its canvas and apart, as in the preview.
#include <gtest/gtest.h>

#include <cmath>

#include <QImage>
#include <QTest>

#include "editor/canvas_loader.h"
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

// A fitted view drawn again for the same drawing at the same size keeps the drawing's items
// and draws only the labels again; another drawing or size draws everything again.
TEST(EditorLabels, TheSameDrawingIsKeptWhileOnlyTheLabelsChange) {
    Record list = Record::array();
    for (int k = 0; k < 300; ++k)
        list.push_back({{"type", "line"}, {"coords", {k, 0, k + 1, 5}}, {"fill", "#111"}});
    for (int n = 1; n <= 2; ++n)
        list.push_back({{"type", "oval"},
                        {"coords", {n * 100 - 5, 50, n * 100 + 5, 60}},
                        {"tags", {"node", "node_" + std::to_string(n)}}});
    const CompactDrawing drawing = Record{{"items", list}};
    const auto segment = [](double L) {
        return Record::array({{{"i", 1}, {"j", 2}, {"L", L}, {"QLs", 1.0}, {"Dmm", 10.0}}});
    };
    const auto label = [](TkCanvas& c) {
        for (const ItemId id : c.find_all())
            if (c.type(id) == QStringLiteral("text")) return c.itemcget(id, QStringLiteral("text"));
        return QString();
    };
    TkCanvas canvas(340, 260);
    DrawnLayer layer;
    render_drawing(canvas, drawing, segment(1.0), 340, 260, 10, {}, &layer);
    const std::vector<ItemId> first = canvas.find_all();
    ASSERT_EQ(first.size(), 5u);  // the run, two nodes, a label and its box
    EXPECT_EQ(canvas.type(first[0]), QStringLiteral("lines"));
    EXPECT_EQ(label(canvas), QStringLiteral("L=1.00 m | Q=1.00 L/s | D=10 mm"));

    render_drawing(canvas, drawing, segment(2.0), 340, 260, 10, {}, &layer);
    const std::vector<ItemId> second = canvas.find_all();
    ASSERT_EQ(second.size(), 5u);
    EXPECT_EQ(std::vector<ItemId>(second.begin(), second.begin() + 3),
              std::vector<ItemId>(first.begin(), first.begin() + 3));
    EXPECT_EQ(label(canvas), QStringLiteral("L=2.00 m | Q=1.00 L/s | D=10 mm"));

    // The same items in a new drawing, or a new size: drawn again.
    render_drawing(canvas, Record{{"items", list}}, segment(2.0), 340, 260, 10, {}, &layer);
    EXPECT_GT(canvas.find_all().front(), second.back());
    const ItemId before = canvas.find_all().front();
    render_drawing(canvas, drawing, segment(2.0), 300, 260, 10, {}, &layer);
    EXPECT_GT(canvas.find_all().front(), before);
    canvas.delete_all();
    render_drawing(canvas, drawing, segment(3.0), 300, 260, 10, {}, &layer);
    EXPECT_EQ(canvas.find_all().size(), 5u);
}

// A run drawn as one item looks like its lines drawn one by one: chains of short connected
// pieces (arcs flattened finely) and separate lines, round caps, 2 pixels wide.
TEST(EditorLabels, ARunOfLinesLooksLikeItsLinesDrawnOneByOne) {
    Record list = Record::array();
    const auto line = [&](double x1, double y1, double x2, double y2) {
        list.push_back({{"type", "line"},
                        {"coords", {x1, y1, x2, y2}},
                        {"fill", "#111"},
                        {"width", 2},
                        {"capstyle", "round"}});
    };
    for (int c = 0; c < 12; ++c) {
        const double cx = 60 + 70 * (c % 6), cy = 80 + 120 * (c / 6), r = 10 + 3 * c;
        const int n = 200 + 100 * c;
        for (int k = 0; k < n; ++k) {
            const double a = 6.283185307179586 * k / n, b = 6.283185307179586 * (k + 1) / n;
            line(cx + r * std::cos(a), cy + r * std::sin(a), cx + r * std::cos(b),
                 cy + r * std::sin(b));
        }
    }
    for (int k = 0; k < 300; ++k)
        line(20 + k * 1.3, 290, 24 + k * 1.3, 300 - (k % 7));
    // A connected zigzag of short pieces: its corners must stay where they are.
    for (int k = 0; k < 300; ++k)
        line(20 + k * 1.0, 250 + (k % 2) * 3, 21 + k * 1.0, 250 + ((k + 1) % 2) * 3);
    const CompactDrawing drawing = Record{{"items", list}};
    const auto picture = [&](std::size_t min_run) {
        TkCanvas canvas(480, 320);
        const LoadedDrawing loaded = load_drawing(canvas, drawing, CanvasView::editor(), min_run);
        EXPECT_EQ(loaded.runs.empty(), min_run > list.size());
        canvas.show();
        return canvas.viewport()->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
    };
    const QImage one_by_one = picture(list.size() + 1);
    const QImage as_runs = picture(256);
    ASSERT_EQ(one_by_one.size(), as_runs.size());
    // Ink in one picture with no ink within a pixel of it in the other: antialiased pieces that
    // overlap one by one look a little darker, but the strokes lie in the same place.
    const auto near_ink = [](const QImage& img, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int u = x + dx, v = y + dy;
                if (u >= 0 && v >= 0 && u < img.width() && v < img.height() &&
                    qGray(img.pixel(u, v)) < 192)
                    return true;
            }
        return false;
    };
    int inked = 0, apart = 0;
    for (int y = 0; y < as_runs.height(); ++y)
        for (int x = 0; x < as_runs.width(); ++x) {
            const bool a = qGray(one_by_one.pixel(x, y)) < 128;
            const bool b = qGray(as_runs.pixel(x, y)) < 128;
            inked += a;
            apart += (a && !near_ink(as_runs, x, y)) || (b && !near_ink(one_by_one, x, y));
        }
    if (const QByteArray dir = qgetenv("VANTREL_SCREENSHOT_DIR"); !dir.isEmpty()) {
        one_by_one.save(QString::fromLocal8Bit(dir) + QStringLiteral("/lines_one_by_one.png"));
        as_runs.save(QString::fromLocal8Bit(dir) + QStringLiteral("/lines_as_runs.png"));
    }
    EXPECT_GT(inked, 5000);
    EXPECT_LT(apart, inked / 200) << apart << " of " << inked;
}

}  // namespace
}  // namespace vantrel
