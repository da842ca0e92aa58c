// The preview reads at a glance: segment labels inside it and apart, node numbers and text box
// texts inside their frames.
#include <QSpinBox>

#include "app/preview_panel.h"
#include "project/drawing_document.h"
#include "tests/app/app_fixture.h"
#include "ui/tk_canvas.h"

namespace vantrel {
namespace {

// A node is an oval given by its bounding box, so a centre of (100, 12) with radius 12 has coords
// 88, 0, 112, 24. The second tag names the single node; the tests find a circle again by it and by
// its count of exactly two tags.
Record node(int id, double x, double y, double r = 12) {
    const std::string tag = "node_" + std::to_string(id);
    return {{"type", "oval"},    {"coords", {x - r, y - r, x + r, y + r}},
            {"fill", "#1e90ff"}, {"outline", ""},
            {"width", 1.0},      {"tags", {"node", tag}}};
}

// Carries the same two tags as the circle, so only the item type tells number and circle apart;
// item_of depends on that.
Record node_label(int id, double x, double y) {
    return {{"type", "text"},
            {"coords", {x, y}},
            {"text", std::to_string(id)},
            {"fill", "white"},
            {"font", "TkDefaultFont 10 bold"},
            {"tags", {"node", "node_" + std::to_string(id)}}};
}

// Has no tags member, unlike the node items, so code that reads tags must first ask whether it is
// there.
Record line(double x1, double y1, double x2, double y2) {
    return {{"type", "line"}, {"coords", {x1, y1, x2, y2}}, {"width", 2.0}};
}

// The defaults give a label of ordinary length; a case passes its own numbers where the length of
// the text matters.
Record segment(int i, int j, double L = 100, double Q = 2.5, double D = 80) {
    return {{"i", i}, {"j", j}, {"L", L}, {"QLs", Q}, {"Dmm", D}};
}

// Feeds a drawing and its segments to the real window, then reads the result back from the preview
// canvas. The tests judge what was drawn, by item type, outline, tag and stacking order, not the
// panel's inner state.
class PreviewLabelsTest : public AppTest {
  protected:
    // Sets the overlay size first, then passes the drawing through the editor's save handler and
    // the segments through a document change. Both records are taken by value and moved on, so a
    // case's own copies stay intact for the later count checks.
    void show(Record items, Record segments, int overlay_size = 8) {
        app->findChild<QSpinBox*>("overlay_preview_size")->setValue(overlay_size);
        app->_on_editor_save(Record{{"items", std::move(items)}});
        app->document().change("", {.segments = std::move(segments)});
    }
    // Hides the base class's function of the same name, which returns a pointer. The qualified
    // call is needed: an unqualified one would call this function again without end.
    TkCanvas& canvas() const { return *AppTest::canvas(); }
    // Dereferences the canvas's answer unchecked, so the id must belong to an item that has an
    // extent.
    QRectF bbox(ItemId id) const { return *canvas().bbox(id); }
    // Each overlay label's box and text: a box, outlined "#999" (or in the critical path's
    // colour), right below its text.
    std::vector<std::pair<ItemId, ItemId>> labels() const {
        std::vector<std::pair<ItemId, ItemId>> out;
        const std::vector<ItemId> order = canvas().find_all();
        // Written as k + 1 < size because size - 1 would wrap round to a huge number on an empty
        // canvas. The pairing rests on stacking order: whatever is drawn directly after the box is
        // taken for its text.
        for (size_t k = 0; k + 1 < order.size(); ++k)
            if (canvas().type(order[k]) == "rectangle" &&
                (canvas().itemcget(order[k], "outline") == "#999" ||
                 canvas().itemcget(order[k], "outline") == "#c0392b"))
                out.emplace_back(order[k], order[k + 1]);
        return out;
    }
    // Several items can share a tag, so the first one of the wanted type is returned, or 0 when
    // there is none.
    ItemId item_of(const QString& kind, const QString& tag) const {
        for (ItemId id : canvas().find_withtag(tag))
            if (canvas().type(id) == kind) return id;
        return 0;
    }
};

TEST_F(PreviewLabelsTest, LabelsLieInsideThePreviewAndApart) {
    // Each case makes one placement hard. In the corner case the line at the origin stretches the
    // drawing to 1500 x 600, where node 1 at (1488, 588) with radius 12 just touches the corner.
    // In the one spot case the runs 1-2 and 2-1 both have their midpoint at (300, 100), so one
    // label has to give way.
    struct Case {
        const char* name;
        Record items, segments;
        int overlay_size = 8;
    };
    // Nodes along the top edge of a tall drawing, along its left edge, in its bottom right
    // corner; labels on one spot; labels of close parallel runs; a star of short runs; the
    // smallest overlay size.
    const Case cases[] = {
        {"top edge", Record::array({node(1, 100, 12), node(2, 300, 12), line(100, 12, 100, 600)}),
         Record::array({segment(1, 2)})},
        {"left edge", Record::array({node(1, 12, 100), node(2, 12, 500), line(12, 100, 1500, 100)}),
         Record::array({segment(1, 2)})},
        {"bottom right corner",
         Record::array({line(0, 0, 10, 10), node(1, 1488, 588), node(2, 1488, 500)}),
         Record::array({segment(1, 2, 1234.5, 123.45, 350)})},
        {"one spot", Record::array({node(1, 100, 100), node(2, 500, 100)}),
         Record::array({segment(1, 2), segment(2, 1, 12, 1, 50)})},
        {"parallel runs",
         Record::array({node(1, 100, 100), node(2, 900, 100), node(3, 100, 115), node(4, 900, 115),
                        node(5, 100, 130), node(6, 900, 130)}),
         Record::array({segment(1, 2), segment(3, 4), segment(5, 6)})},
        {"star",
         Record::array({node(1, 300, 300), node(2, 400, 300), node(3, 200, 300), node(4, 300, 200),
                        node(5, 300, 400), node(6, 380, 220), node(7, 220, 380)}),
         Record::array({segment(1, 2), segment(1, 3), segment(1, 4), segment(1, 5), segment(1, 6),
                        segment(1, 7)})},
        {"smallest overlay",
         Record::array(
             {node(1, 100, 100), node(2, 500, 100), node(3, 100, 104), node(4, 500, 104)}),
         Record::array({segment(1, 2), segment(2, 1), segment(3, 4)}), 2},
    };
    // The whole preview in canvas pixels, the frame no label box may leave.
    const QRectF view(0, 0, PreviewPanel::preview_w, PreviewPanel::preview_h);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.items, c.segments, c.overlay_size);
        // Taken before the checks, so a case that fails still leaves its picture.
        if (const QString dir = qEnvironmentVariable("VANTREL_SCREENSHOT_DIR"); !dir.isEmpty())
            canvas().grab().save(dir + "/preview " + c.name + ".png");
        const auto shown = labels();
        // Exactly one label per segment: a label dropped for want of room would otherwise pass the
        // overlap checks unnoticed. It is an ASSERT because the loop below proves nothing about a
        // wrong set.
        ASSERT_EQ(shown.size(), c.segments.size());
        for (size_t a = 0; a < shown.size(); ++a) {
            const QRectF box = bbox(shown[a].first);
            // Edges count as inside, so a box may lie flush with the border of the preview.
            EXPECT_TRUE(view.contains(box)) << a;
            EXPECT_TRUE(box.contains(bbox(shown[a].second))) << a;
            // Starting at a + 1 tests each pair once and never a box against itself. QRectF does
            // not count touching edges as an intersection, so neighbouring boxes may share a
            // border.
            for (size_t b = a + 1; b < shown.size(); ++b)
                EXPECT_FALSE(box.intersects(bbox(shown[b].first))) << a << " and " << b;
        }
    }
}

TEST_F(PreviewLabelsTest, ALabelWithRoomStaysAboveTheMidpoint) {
    // With radius 12 the circles span 88 to 312 both ways, and the two runs lie 200 apart, which
    // leaves each label free room.
    const Record items =
        Record::array({node(1, 100, 100), node(2, 300, 100), node(3, 100, 300), node(4, 300, 300)});
    show(items, Record::array({segment(1, 2), segment(3, 4)}));
    // Works out the transform the preview is expected to use from the same items, so the expected
    // positions follow the preview's size instead of being fixed numbers.
    const FitTransform t =
        fit_to_box(*_bbox(items), PreviewPanel::preview_w, PreviewPanel::preview_h, 10);
    const auto shown = labels();
    ASSERT_EQ(shown.size(), 2u);
    // The midpoints of the runs, for example x = (100 + 300) / 2 = 200, mapped to canvas pixels.
    // Canvas y grows downwards, so y - 10 below is ten pixels above the line.
    const Point top = t.map(200, 100), bottom = t.map(200, 300);
    EXPECT_EQ(canvas().coords(shown[0].second), (std::vector<double>{top.x, top.y - 10}));
    EXPECT_EQ(canvas().coords(shown[1].second), (std::vector<double>{bottom.x, bottom.y - 10}));
    // The box: the text's extent with 3 and 2 pixels to spare.
    EXPECT_EQ(bbox(shown[0].first),
              bbox(shown[0].second).adjusted(-3.5, -2.5, 3.5, 2.5).toAlignedRect());
}

TEST_F(PreviewLabelsTest, NodeNumbersAndTextBoxTextsStayInsideTheirFrames) {
    // The empty tags array keeps the text box out of the search for circles, which wants two tags;
    // its frame is found by stacking order instead.
    const Record textbox_rect = {{"type", "rectangle"}, {"coords", {600, 300, 720, 340}},
                                 {"fill", "#f5f7ff"},   {"outline", "#2d3436"},
                                 {"width", 2.0},        {"tags", Record::array()}};
    const Record textbox_text = {{"type", "text"},
                                 {"coords", {660, 320}},
                                 {"text", "Pump station"},
                                 {"fill", "#2d3436"},
                                 {"font", "TkDefaultFont 12 bold"},
                                 {"justify", "center"}};
    struct Case {
        const char* name;
        Record items;
        // At scale 0.21, 12 x 0.21 = 2.52 is raised to 8; at scale 3.2, 12 x 3.2 = 38.4 becomes
        // 38.
        int text_size;  // max(8, 12 x scale): the texts' size at this scale before any fitting
    };
    const Case cases[] = {
        // The whole editor canvas: scale 0.21, circles of 5 pixels, texts at the smallest size.
        {"scaled down",
         Record::array({line(0, 0, 1500, 600), node(1, 300, 300), node_label(1, 300, 300),
                        node(12, 900, 300, 6), node_label(12, 900, 300), node(123, 1200, 500),
                        node_label(123, 1200, 500), textbox_rect, textbox_text}),
         8},
        // A box of 100 x 50: scale 3.2, texts at 38 would not fit a circle of 77 pixels.
        {"enlarged",
         Record::array({node(123, 12, 12),
                        node_label(123, 12, 12),
                        node(4, 88, 38),
                        node_label(4, 88, 38),
                        {{"type", "rectangle"}, {"coords", {30, 20, 60, 30}}},
                        {{"type", "text"}, {"coords", {45, 25}}, {"text", "Tank T-1"}}}),
         38},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without segments there are no overlay labels, so the rectangles found on the canvas
        // below are those of the text boxes.
        show(c.items, Record::array());
        if (const QString dir = qEnvironmentVariable("VANTREL_SCREENSHOT_DIR"); !dir.isEmpty())
            canvas().grab().save(dir + "/preview " + c.name + ".png");
        std::vector<std::pair<ItemId, ItemId>> frames;  // (frame, text)
        // Circles are matched to their numbers through the node's own tag, the second of the two.
        for (const Record& item : c.items)
            if (item.contains("tags") && item["tags"].size() == 2 && item["type"] == "oval") {
                const QString tag = QString::fromStdString(item["tags"][1].get<std::string>());
                frames.emplace_back(item_of("oval", tag), item_of("text", tag));
            }
        const std::vector<ItemId> order = canvas().find_all();
        // A text box shares no tag with its text, so the item drawn directly after the rectangle
        // is taken as its text.
        for (size_t k = 0; k + 1 < order.size(); ++k)
            if (canvas().type(order[k]) == "rectangle") frames.emplace_back(order[k], order[k + 1]);
        // Each frame and its text make two items. The scaled case has nine items with the lone
        // line, and 9 / 2 = 4 drops it: three circles and one box. The enlarged case gives 6 / 2 =
        // 3.
        ASSERT_EQ(frames.size(), c.items.size() / 2);
        for (const auto& [frame, text] : frames) {
            const QRectF f = bbox(frame), t = bbox(text);
            SCOPED_TRACE(canvas().itemcget(text, "text").toStdString());
            EXPECT_GE(f.width(), t.width());
            if (canvas().type(frame) == "rectangle") {
                EXPECT_TRUE(f.contains(t));
            } else {
                EXPECT_GE(f.height(), 0.7 * t.height());           // as high as the digits
                EXPECT_NEAR(f.center().x(), t.center().x(), 1.0);  // grown about its centre
            }
            // The size is the second word of the font; if it were missing, value(1) would be
            // empty, toInt would give 0 and the lower bound below would fail.
            const int size =
                canvas().itemcget(text, "font").split(' ').value(1).toInt();  // "TkDefaultFont N
                                                                              // bold"
            EXPECT_GE(size, 8);
            // Fitting may shrink a text but not enlarge it. In the scaled down case both bounds
            // are 8, so only the frame can make room there.
            EXPECT_LE(size, c.text_size);
        }
    }
}

}  // namespace
}  // namespace vantrel
