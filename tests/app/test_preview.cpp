/*
 * Puts drawings and segment records into the window and reads back what the preview canvas holds:
 * item types, coordinates, colours, widths and fonts. The drawing enters through the handler that
 * takes an edited drawing, the segments through a document change, and the canvas is expected to
 * follow both. Segment labels are told from the drawing's own texts by their colour. The last test
 * takes the full path instead, opening the drawing editor, adding a node, and saving or
 * cancelling.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "tests/app/app_fixture.h"
#include "ui/tk_canvas.h"

namespace vantrel {
namespace {

class PreviewTest : public AppTest {
  protected:
    // Keeps the order of find_all, in which later items lie above earlier ones.
    std::vector<ItemId> of_kind(const QString& kind) const {
        std::vector<ItemId> out;
        for (ItemId id : canvas()->find_all())
            if (canvas()->type(id) == kind) out.push_back(id);
        return out;
    }
    // The two colours are those of segment labels: "#c0392b" marks one on the critical path,
    // "#222" the others. Texts in another colour, such as those of the drawing, are left out.
    QStringList label_texts() const {
        QStringList out;
        for (ItemId id : of_kind("text"))
            if (const QString fill = canvas()->itemcget(id, "fill");
                fill == "#222" || fill == "#c0392b")
                out << canvas()->itemcget(id, "text");
        return out;
    }
    // The handler expects the whole drawing state, so the bare array is wrapped in an object under
    // "items".
    void set_drawing(Record items) { app->_on_editor_save(Record{{"items", std::move(items)}}); }
    // Records as a loaded file could hold them; the preview follows the document.
    void set_segments(Record segments) {
        // Names the segments alone, so the drawing in the document stays. The records bypass the
        // form and its checks, which lets a test use fields the form would refuse.
        app->document().change(QStringLiteral(""), {.segments = std::move(segments)});
    }
    void type_overlay_size(const QString& text) {
        QLineEdit* edit = app->findChild<QSpinBox*>(QStringLiteral("overlay_preview_size"))
                              ->findChild<QLineEdit*>();
        // With the old text selected, the first key replaces it; otherwise the digits would be
        // added to the size already there.
        edit->selectAll();
        // Typing an empty string sends no key at all, so Delete has to remove the selected text.
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, text);  // typing replaces the selection
    }
};

// An oval of 24 by 24 around the centre, so node(1, 100, 100) has the coordinates 88, 88, 112,
// 112. The tag "node_1" ties it to segments whose "i" or "j" is 1.
Record node(int id, double x, double y) {
    const std::string tag = "node_" + std::to_string(id);
    return {{"type", "oval"},    {"coords", {x - 12, y - 12, x + 12, y + 12}},
            {"fill", "#1e90ff"}, {"outline", ""},
            {"width", 1.0},      {"tags", {"node", tag}}};
}

TEST_F(PreviewTest, PanelAndEmptyCanvas) {
    EXPECT_EQ(canvas()->requested_width(), 340);
    EXPECT_EQ(canvas()->requested_height(), 260);
    EXPECT_EQ(canvas()->background(), "#fafafa");
    EXPECT_EQ(app->findChild<QSpinBox*>("overlay_preview_size")->value(), 8);
    EXPECT_TRUE(app->findChild<QPushButton*>("btn_open_editor"));
    EXPECT_EQ(canvas()->item_count(), 0);
    // An item of unknown type that also has too few coordinates adds nothing to the canvas.
    set_drawing(Record::array({{{"type", "arc"}, {"coords", {0, 0}}}}));
    EXPECT_EQ(canvas()->item_count(), 0);
}

// With a margin of 10, the canvas of 340 by 260 leaves 320 by 240. The scale is the smaller of 320
// / 1500 = 0.2133 and 240 / 600 = 0.4, so the drawing becomes 320 by 128. Centred, it starts at x
// = 10 and y = (260 - 128) / 2 = 66.
TEST_F(PreviewTest, WholeCanvasDrawingIsScaledDown) {
    set_drawing(Record::array({{{"type", "line"}, {"coords", {0, 0, 1500, 600}}, {"width", 2.0}},
                               {{"type", "text"}, {"coords", {750, 300}}, {"text", "Pump"}}}));
    const auto lines = of_kind(QStringLiteral("line"));
    ASSERT_EQ(lines.size(), 1u);
    const std::vector<double> c = canvas()->coords(lines[0]);
    EXPECT_NEAR(c[0], 10, 1e-9);
    EXPECT_NEAR(c[1], 66, 1e-9);
    // Scaled, the width would be 2.0 * 0.2133 = 0.43; the line is kept at 1.0 so that it stays
    // visible.
    EXPECT_EQ(canvas()->itemcget(lines[0], "width"), "1.0");
    // The record gives no fill, so this is the default colour.
    EXPECT_EQ(canvas()->itemcget(lines[0], "fill"), "#000");
    EXPECT_EQ(canvas()->itemcget(of_kind("text")[0], "font"), "TkDefaultFont 8 bold");
}

TEST_F(PreviewTest, SmallDrawingIsEnlarged) {
    set_drawing(Record::array({{{"type", "line"}, {"coords", {0, 0, 100, 50}}, {"width", 2.0}},
                               {{"type", "text"}, {"coords", {50, 25}}, {"text", "x"}}}));
    EXPECT_EQ(canvas()->itemcget(of_kind("line")[0], "width"), "6.0");
    EXPECT_EQ(canvas()->itemcget(of_kind("text")[0], "font"), "TkDefaultFont 38 bold");
}

TEST_F(PreviewTest, SegmentLabelsBetweenDrawnNodes) {
    set_drawing(Record::array({node(1, 100, 100), node(2, 300, 200), node(3, 500, 100)}));
    // The second segment ends at node 9, which is not drawn. It has no place for a label, so one
    // label and one box are expected for two records.
    set_segments(Record::array({{{"i", 1}, {"j", 2}, {"L", 100}, {"QLs", 2.5}, {"Dmm", 80}},
                                {{"i", 2}, {"j", 9}, {"L", 1}, {"QLs", 1}, {"Dmm", 10}}}));
    EXPECT_EQ(label_texts(), QStringList{QStringLiteral("L=100.00 m | Q=2.50 L/s | D=80 mm")});
    // The label lies on a white box with a grey outline, raised above it.
    const auto boxes = of_kind(QStringLiteral("rectangle"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(canvas()->itemcget(boxes[0], "fill"), "#fff");
    // The one segment from the source is the critical path: its box has the marked colour.
    EXPECT_EQ(canvas()->itemcget(boxes[0], "outline"), "#c0392b");
    const auto order = canvas()->find_all();
    // The last item is the topmost. Were the box raised after the text, it would cover the label.
    EXPECT_EQ(canvas()->type(order.back()), "text");

    set_segments(Record::array());
    EXPECT_TRUE(label_texts().isEmpty());
    EXPECT_EQ(of_kind(QStringLiteral("oval")).size(), 3u);  // the drawing stays
}

TEST_F(PreviewTest, OverlaySizeIsCorrectedAndRedrawn) {
    set_drawing(Record::array({node(1, 100, 100), node(2, 300, 200)}));
    set_segments(Record::array({{{"i", 1}, {"j", 2}, {"L", 10}, {"QLs", 2}, {"Dmm", 50}}}));
    // Gives the font of the first segment label, or an empty string when there is none, which then
    // fails the comparison with the expected font.
    auto label_font = [&] {
        for (ItemId id : of_kind("text"))
            if (const QString fill = canvas()->itemcget(id, "fill");
                fill == "#222" || fill == "#c0392b")
                return canvas()->itemcget(id, "font");
        return QString();
    };
    QSpinBox* spin = app->findChild<QSpinBox*>(QStringLiteral("overlay_preview_size"));
    // Sizes are held between 2 and 48, so 60 becomes 48 and 1 becomes 2. A text that is no number
    // gives the default 8, not the size before it: "ab" follows a 2 and still yields 8.
    for (auto [typed, size] : {std::pair{"60", 48}, std::pair{"1", 2}, std::pair{"ab", 8},
                               std::pair{"", 8}, std::pair{"20", 20}, std::pair{"15", 15}}) {
        type_overlay_size(QString::fromUtf8(typed));
        QTest::keyClick(spin->findChild<QLineEdit*>(), Qt::Key_Return);  // commits
        EXPECT_EQ(app->overlay_preview_size(), size) << typed;
        // The entry must show the corrected size too, not the text that was typed.
        EXPECT_EQ(spin->text(), QString::number(size)) << typed;
        EXPECT_EQ(label_font(), QStringLiteral("TkDefaultFont %1 bold").arg(size)) << typed;
    }
}

TEST_F(PreviewTest, OverlayArrowsRedrawAndTheSizeIsUsedLater) {
    set_drawing(Record::array({node(1, 100, 100), node(2, 300, 200)}));
    set_segments(Record::array({{{"i", 1}, {"j", 2}, {"L", 10}, {"QLs", 2}, {"Dmm", 50}}}));
    QSpinBox* spin = app->findChild<QSpinBox*>(QStringLiteral("overlay_preview_size"));
    // Steps from the initial 8 to 11; the Up key below adds one more. Neither needs Return to take
    // effect.
    spin->stepBy(3);
    EXPECT_EQ(app->overlay_preview_size(), 11);
    QTest::keyClick(spin->findChild<QLineEdit*>(), Qt::Key_Up);
    EXPECT_EQ(app->overlay_preview_size(), 12);
    app->_render_preview();  // a later redraw keeps the shown size
    // Without this flag the test would pass with no label on the canvas, since the loop would
    // check nothing.
    bool found = false;
    for (ItemId id : of_kind("text"))
        if (canvas()->itemcget(id, "fill") == "#c0392b") {  // on the critical path
            EXPECT_EQ(canvas()->itemcget(id, "font"), "TkDefaultFont 12 bold");
            found = true;
        }
    EXPECT_TRUE(found);
}

TEST_F(PreviewTest, ItemsThatCannotBeDrawnAreSkippedByEveryControl) {
    // A short line and an item whose type is not a text: the rest is drawn and labelled, and
    // Clear Segments and the overlay size redraw without failing.
    set_drawing(Record::array({node(1, 100, 100),
                               {{"type", "line"}, {"coords", {10, 20}}},
                               {{"type", 7}, {"coords", {0, 0, 1, 1}}},
                               node(2, 300, 200)}));
    set_segments(Record::array({{{"i", 1}, {"j", 2}, {"L", 10}, {"QLs", 2}, {"Dmm", 50}}}));
    EXPECT_EQ(of_kind(QStringLiteral("oval")).size(), 2u);
    EXPECT_EQ(label_texts().size(), 1);
    // No Return is sent: a valid size takes effect as it is typed.
    type_overlay_size("9");
    EXPECT_EQ(app->overlay_preview_size(), 9);
    QTest::mouseClick(app->findChild<QPushButton*>("btn_clear_segments"), Qt::LeftButton);
    EXPECT_TRUE(label_texts().isEmpty());
    EXPECT_EQ(of_kind(QStringLiteral("oval")).size(), 2u);
    EXPECT_TRUE(dialogs->calls().empty());
}

TEST_F(PreviewTest, NewProjectEmptiesTheCanvas) {
    set_drawing(Record::array({node(1, 100, 100)}));
    EXPECT_GT(canvas()->item_count(), 0);
    // The answer is queued first because new_project asks for confirmation while it runs.
    dialogs->queue_yes_no(true);
    app->new_project();
    EXPECT_EQ(canvas()->item_count(), 0);
}

}  // namespace
}  // namespace vantrel

#include "editor/drawing_editor.h"

namespace vantrel {
namespace {

// Finds the editor among the application's top-level windows. The visibility test passes over one
// that was closed but not yet destroyed, which matters when a test opens a second editor. Gives
// null if none is shown.
DrawingEditor* open_editor_of(MainApp& app) {
    app.open_editor();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<DrawingEditor*>(w); e && e->isVisible()) return e;
    return nullptr;
}

TEST_F(PreviewTest, EditorSaveAndCloseFeedsPreviewAndNodeLists) {
    give_drawing({1, 2});
    store(1, 2, QStringLiteral("10"), QStringLiteral("50"), QStringLiteral("2"));
    DrawingEditor* editor = open_editor_of(*app);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Drawing Editor"));
    EXPECT_EQ(editor->next_node_id, 3);  // numbering goes on after the loaded nodes
    editor->_create_node(700, 300);
    editor->_save_and_close();
    // Lets the events posted by the closing run before the window's lists and canvas are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(choice("cb_start")->count(), 3);
    EXPECT_EQ(app->nodes().count(3), 1u);
    EXPECT_EQ(of_kind("oval").size(), 3u);
    EXPECT_EQ(label_texts(), QStringList{"L=10.00 m | Q=2.00 L/s | D=50 mm"});
    EXPECT_EQ(rows(), 1);  // segments are left alone

    // Cancel keeps the drawing the window has.
    editor = open_editor_of(*app);
    ASSERT_TRUE(editor);
    // The editor is emptied before the cancel, so a cancel that still handed its drawing over
    // would show as zero nodes instead of three.
    editor->clear_all();
    editor->_cancel();
    QCoreApplication::processEvents();
    EXPECT_EQ(app->nodes().size(), 3u);
}

}  // namespace
}  // namespace vantrel
