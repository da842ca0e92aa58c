/*
 * Drives the drawing editor as a user would and checks what it draws, exports and saves. The
 * fixture opens an editor on screen, sends mouse and key events to its canvas and toolbar, and
 * answers its dialogs from a script that must be filled before the action that asks. Results are
 * read back in two ways: from the canvas items, which include the overlay labels, and from the
 * exported records, which do not. Saved drawings arrive in a list through the save callback. An
 * editor can be opened several times within a test, each time replacing the one before, so a test
 * can load what it has just exported.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "core/error.h"
#include "editor/drawing_editor.h"
#include "tests/support/scripted_dialogs.h"

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace vantrel {
namespace {

using Ids = std::vector<ItemId>;
using Coords = std::vector<double>;

// Builds a stored node circle from its centre with radius 12: centre (100, 100) gives the box 88,
// 88, 112, 112. The label is not part of it, so a loaded node of this kind is one item, not two.
Record node_oval(double x, double y, Record tags) {
    return {{"type", "oval"}, {"coords", {x - 12, y - 12, x + 12, y + 12}}, {"tags", tags}};
}

// Segments 1->2 and 2->3 as the main window hands them over.
Record two_segments() {
    // i and j are node numbers, matched against the node_<number> tags. A segment gets a label
    // only once both of its nodes are in the drawing; the other three values make up the label's
    // text.
    return Record::array({{{"i", 1}, {"j", 2}, {"L", 12.5}, {"QLs", 1.25}, {"Dmm", 50.0}},
                          {{"i", 2}, {"j", 3}, {"L", 3.0}, {"QLs", 0.5}, {"Dmm", 25.0}}});
}

// An editor on screen, driven through its canvas viewport with real mouse events; every
// dialog is answered by the script.
class EditorTest : public ::testing::Test {
  protected:
    // The pointer is null if the test has already closed the editor, and deleting null does
    // nothing. Afterwards the script must be used up: an answer left over means that an expected
    // dialog did not appear.
    void TearDown() override {
        delete editor.data();
        dialogs->expect_all_answered();
    }

    // Replaces any editor still open, so a test may call this repeatedly. The dialog script and
    // the list of saved drawings belong to the fixture and carry over from one editor to the next.
    DrawingEditor* open(const Record& init = Record(), const Record& overlays = Record()) {
        delete editor.data();
        editor = new DrawingEditor(
            nullptr, dialogs,
            [this](const CompactDrawing& state) {
                // The flag is read when the callback runs, not when the editor is built, so a test
                // can set it after open().
                if (fail_save) throw Error("disk full");
                saved.push_back(state.to_record());
            },
            init, 1500, 600, overlays);
        editor->show();
        // Waits until the window is really on screen; before that its layout may not be final, and
        // mouse positions could miss their targets.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(editor.data()));
        return editor.data();
    }

    // In a Qt scroll area the viewport, not the area itself, receives the mouse events, so presses
    // have to be sent there.
    QWidget* vp() const { return editor->canvas->viewport(); }
    void press(int x, int y) { QTest::mousePress(vp(), Qt::LeftButton, {}, QPoint(x, y)); }
    void move(int x, int y) { QTest::mouseMove(vp(), QPoint(x, y)); }
    void release(int x, int y) { QTest::mouseRelease(vp(), Qt::LeftButton, {}, QPoint(x, y)); }
    // The motion before the release matters: lines end at the last motion and ignore the release
    // point, so press and release alone would give a line of length zero.
    void drag(int x1, int y1, int x2, int y2) {
        press(x1, y1);
        move(x2, y2);
        release(x2, y2);
    }
    void click(const char* button) {
        // Buttons are found by object name, not by their text. ASSERT leaves only this helper, so
        // after a wrong name the test goes on with the failure already recorded.
        auto* b = editor->findChild<QPushButton*>(QString::fromUtf8(button));
        ASSERT_NE(b, nullptr) << button;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Replaces a spin box's text by typing, as the user does.
    static void type_into(QSpinBox* box, const QString& text) {
        // Types into the line edit inside the spin box and does not press Return, so the box holds
        // uncommitted text afterwards. Several tests depend on that. The Delete key makes an empty
        // text possible, since typing nothing would leave the selection in place.
        auto* edit = box->findChild<QLineEdit*>();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    Record items() const { return editor->export_state()["items"]; }
    // The topmost item, normally the newest. While overlay labels are shown, a label is on top
    // instead, so this suits tests without segments. The canvas must not be empty.
    ItemId last_item() const { return editor->canvas->find_all().back(); }
    Ids anno() const { return editor->canvas->find_withtag(QStringLiteral("anno")); }
    // Each overlay label consists of a box and a text with the same tag; only the texts are
    // collected, in the order the canvas lists them.
    std::vector<QString> labels() const {
        std::vector<QString> out;
        for (ItemId id : anno())
            if (editor->canvas->type(id) == QStringLiteral("text"))
                out.push_back(editor->canvas->itemcget(id, QStringLiteral("text")));
        return out;
    }

    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    // Becomes null by itself when the editor is destroyed, which is how the closing tests see that
    // the window is gone.
    QPointer<DrawingEditor> editor;
    std::vector<Record> saved;
    bool fail_save = false;
};

TEST_F(EditorTest, WindowToolbarAndStartingValues) {
    open();
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Drawing Editor"));
    EXPECT_EQ(editor->size(), QSize(1500, 600));
    EXPECT_EQ(editor->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(QApplication::activeModalWidget(), editor.data());
    EXPECT_TRUE(editor->testAttribute(Qt::WA_DeleteOnClose));

    struct Widget {
        const char* kind;  // "label", "button", "separator", "spin"
        const char* text;
    };
    // Lists the toolbar from left to right. For spin boxes the text is the starting value.
    const Widget expected[] = {
        {"label", "Mode:"},
        {"button", "— Line —"},
        {"button", "● Node"},
        {"button", "▭ Rect+Text"},
        {"separator", ""},
        {"label", "Line width"},
        {"spin", "2"},
        {"separator", ""},
        {"label", "Node r"},
        {"spin", "12"},
        {"separator", ""},
        {"label", "Rect border"},
        {"spin", "2"},
        {"button", "Fill"},
        {"button", "Outline"},
        {"separator", ""},
        {"label", "Text size"},
        {"spin", "12"},
        {"button", "Text color"},
        {"separator", ""},
        {"label", "Overlay size"},
        {"spin", "8"},
        {"separator", ""},
        {"button", "Undo"},
        {"button", "Clear All"},
        {"separator", ""},
        {"button", "Save & Close"},
        {"button", "Cancel"},
    };
    std::vector<QWidget*> widgets;
    QLayout* bar = editor->toolbar->layout();
    // Layout entries without a widget, such as stretches, are passed over, so they do not count
    // against the expected list.
    for (int k = 0; k < bar->count(); ++k)
        if (QWidget* w = bar->itemAt(k)->widget()) widgets.push_back(w);
    ASSERT_EQ(widgets.size(), std::size(expected));
    for (size_t k = 0; k < widgets.size(); ++k) {
        QWidget* w = widgets[k];
        const QString want = QString::fromUtf8(expected[k].text);
        const std::string kind = expected[k].kind;
        EXPECT_FALSE(w->objectName().isEmpty()) << k;
        if (kind == "label") {
            auto* l = qobject_cast<QLabel*>(w);
            ASSERT_NE(l, nullptr) << k;
            EXPECT_EQ(l->text(), want);
            // A label directly before a spin box must be its buddy, which ties the two together
            // for keyboard and accessibility use. "Mode:" is followed by a button and is left out.
            if (k + 1 < widgets.size() && qobject_cast<QSpinBox*>(widgets[k + 1])) {
                EXPECT_EQ(l->buddy(), widgets[k + 1]) << k;
            }
        } else if (kind == "button") {
            auto* b = qobject_cast<QPushButton*>(w);
            ASSERT_NE(b, nullptr) << k;
            // Qt shows "&&" as one ampersand and would treat a single one as a shortcut mark, so
            // the doubled form is folded back before the comparison.
            EXPECT_EQ(b->text().replace(QStringLiteral("&&"), QStringLiteral("&")), want);
        } else if (kind == "spin") {
            auto* s = qobject_cast<QSpinBox*>(w);
            ASSERT_NE(s, nullptr) << k;
            EXPECT_EQ(s->text(), want) << k;
        } else {
            auto* f = qobject_cast<QFrame*>(w);
            ASSERT_NE(f, nullptr) << k;
            EXPECT_EQ(f->frameShape(), QFrame::VLine);
        }
    }
    struct Range {
        QSpinBox* box;
        int min, max, value;
    };
    // The border width alone may be 0, which means no border; the other boxes start at 1 or higher
    // so that an item cannot vanish.
    for (const Range& r :
         {Range{editor->line_width, 1, 12, 2}, Range{editor->node_radius, 6, 40, 12},
          Range{editor->rect_outline_width, 0, 12, 2}, Range{editor->text_size, 8, 48, 12},
          Range{editor->overlay_editor_size, 2, 48, 8}}) {
        EXPECT_EQ(r.box->minimum(), r.min) << r.box->objectName().toStdString();
        EXPECT_EQ(r.box->maximum(), r.max) << r.box->objectName().toStdString();
        EXPECT_EQ(r.box->value(), r.value) << r.box->objectName().toStdString();
    }

    EXPECT_EQ(editor->mode, QStringLiteral("line"));
    EXPECT_EQ(editor->node_color, QStringLiteral("#1e90ff"));
    EXPECT_EQ(editor->node_text_color, QStringLiteral("white"));
    EXPECT_EQ(editor->rect_fill, QStringLiteral("#f5f7ff"));
    EXPECT_EQ(editor->rect_outline, QStringLiteral("#2d3436"));
    EXPECT_EQ(editor->text_color, QStringLiteral("#2d3436"));
    EXPECT_EQ(editor->text_font.text(), QStringLiteral("TkDefaultFont 12 bold"));
    EXPECT_EQ(editor->next_node_id, 1);
    EXPECT_TRUE(editor->undo_stack.empty());
    EXPECT_TRUE(editor->_overlay_segments.is_array() && editor->_overlay_segments.empty());
    EXPECT_EQ(editor->canvas->background(), QStringLiteral("white"));
    EXPECT_EQ(editor->canvas->viewport()->cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(editor->canvas->requested_width(), 1500);
    EXPECT_EQ(editor->canvas->requested_height(), 600);
    // The canvas fills the window below the toolbar.
    EXPECT_EQ(editor->canvas->geometry().top(),
              editor->toolbar->mapTo(editor.data(), QPoint(0, editor->toolbar->height())).y());
    for (QWidget* w : widgets) {  // every text shows whole
        QString text;
        if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
        if (auto* b = qobject_cast<QPushButton*>(w))
            text = b->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
        // Compares the widget's width with the width of its text in its own font, so the check
        // holds for whatever font the platform uses. Widgets without text need a width of at least
        // 0.
        EXPECT_GE(w->width(), w->fontMetrics().horizontalAdvance(text))
            << w->objectName().toStdString();
    }
    EXPECT_EQ(editor->canvas->width(), 1500);
    // QRect::bottom() is top plus height minus 1, so 599 is the last pixel row of a window 600
    // high.
    EXPECT_EQ(editor->canvas->geometry().bottom(), 599);
}

TEST_F(EditorTest, LineSnappingFromAPressAt200x200) {
    open();
    struct Case {
        int x, y;       // pointer
        double ex, ey;  // end of the line
    };
    // With the shorter of |dx| and |dy| divided by the longer, a ratio below 0.2 snaps to the
    // horizontal or vertical and one above 0.7 to 45°, using the shorter distance. (300, 275) has
    // dx 100 and dy 75, so 0.75 gives (275, 275). (206, 201) gives 1/6 and becomes flat, while
    // (205, 201) is exactly 0.2 and stays.
    const Case cases[] = {
        {300, 210, 300, 200}, {300, 219, 300, 200}, {300, 220, 300, 220},  // 0.2 is not below 0.2
        {300, 275, 275, 275}, {150, 240, 160, 240}, {200, 170, 200, 170},
        {205, 201, 205, 201}, {206, 201, 206, 200}, {270, 300, 270, 300},  // 0.7 is not above 0.7
        {271, 300, 271, 271}, {300, 129, 271, 129}, {100, 100, 100, 100},
        {200, 300, 200, 300}, {130, 205, 130, 200},
    };
    for (const Case& c : cases) {
        press(200, 200);
        move(250, 260);  // only the last motion counts
        move(c.x, c.y);
        release(c.x, c.y);
        EXPECT_EQ(editor->canvas->coords(last_item()), (Coords{200, 200, c.ex, c.ey}))
            << c.x << "," << c.y;
    }
    // Each press and release makes exactly one undo entry, however many motions lie between them.
    EXPECT_EQ(editor->undo_stack.size(), std::size(cases));
    // The release clears the unfinished line and its starting point; if they stayed set, a later
    // motion could go on changing a finished line.
    EXPECT_FALSE(editor->temp_line || editor->start_x || editor->start_y);
}

TEST_F(EditorTest, LinesTakeTheWidthAtThePressAndKeepTheirLastMotion) {
    open();
    type_into(editor->line_width, QStringLiteral("5"));
    press(10, 20);
    EXPECT_TRUE(editor->temp_line && editor->start_x == 10 && editor->start_y == 20);
    // dx is 40 and dy 2, a ratio of 0.05, so the end snaps to y = 20. That is the end point
    // expected below.
    move(50, 22);
    editor->line_width->setValue(9);  // too late for this line
    release(80, 90);                  // the release point is not used
    press(400, 400);                  // no motion: a line of length zero
    release(400, 400);
    const Record expected = Record::array({{{"type", "line"},
                                            {"coords", {10.0, 20.0, 50.0, 20.0}},
                                            {"fill", "black"},
                                            {"width", 5.0},
                                            {"capstyle", "round"},
                                            {"tags", Record::array()}},
                                           {{"type", "line"},
                                            {"coords", {400.0, 400.0, 400.0, 400.0}},
                                            {"fill", "black"},
                                            {"width", 9.0},
                                            {"capstyle", "round"},
                                            {"tags", Record::array()}}});
    // Comparing the dumped text is stricter than comparing values: it also fixes the order of the
    // keys and tells 5.0 from 5.
    EXPECT_EQ(items().dump(), expected.dump());
    // A text that is not a number leaves the last valid width in force.
    type_into(editor->line_width, QStringLiteral(""));
    press(30, 30);
    release(30, 30);
    // The empty box falls back to the 9 set above. The canvas reports the option as text, with its
    // decimal place.
    EXPECT_EQ(editor->canvas->itemcget(last_item(), QStringLiteral("width")),
              QStringLiteral("9.0"));
}

TEST_F(EditorTest, NodesAreNumberedAndUndoNeverLowersTheNumber) {
    open();
    click("btn_node");
    EXPECT_EQ(editor->mode, QStringLiteral("node"));
    press(100, 100);
    move(150, 150);  // motion and release do nothing in this mode
    release(150, 150);
    // Applies to nodes placed from now on; node 1 keeps radius 12.
    type_into(editor->node_radius, QStringLiteral("20"));
    press(300, 100);
    release(300, 100);
    press(500, 100);
    release(500, 100);

    // Every node adds its circle and then its label, so node 1 takes entries 0 and 1 and node 2
    // starts at entry 2.
    const Record first = items()[0], label = items()[1];
    EXPECT_EQ(first.dump(), Record({{"type", "oval"},
                                    {"coords", {88.0, 88.0, 112.0, 112.0}},
                                    {"fill", "#1e90ff"},
                                    {"outline", ""},
                                    {"width", 1.0},
                                    {"tags", {"node", "node_1"}}})
                                .dump());
    EXPECT_EQ(label["coords"], Record({100.0, 100.0}));
    EXPECT_EQ(label["text"], "1");
    EXPECT_EQ(label["fill"], "white");
    // The node's number is drawn in size 10, although the text size box stands at 12; that box is
    // for rectangle texts.
    EXPECT_EQ(label["font"], "TkDefaultFont 10 bold");
    EXPECT_EQ(label["tags"], Record({"node", "node_1"}));
    // Typing 20 took effect without Return: 300 ± 20 and 100 ± 20.
    EXPECT_EQ(items()[2]["coords"], Record({280.0, 80.0, 320.0, 120.0}));
    EXPECT_EQ(items().size(), 6u);
    EXPECT_EQ(editor->next_node_id, 4);

    click("btn_undo");
    EXPECT_EQ(items().size(), 4u);  // circle and label of node 3
    EXPECT_EQ(editor->next_node_id, 4);
    press(700, 100);
    release(700, 100);
    // After the undo two nodes are left in entries 0 to 3, so the new label is entry 5. It reads 4
    // because the number 3 is not handed out again.
    EXPECT_EQ(items()[5]["text"], "4");

    click("btn_clear_all");
    EXPECT_EQ(editor->canvas->item_count(), 0);
    EXPECT_TRUE(editor->undo_stack.empty());
    // Only Clear All starts the numbering afresh, since no node is left that a new number 1 could
    // clash with.
    EXPECT_EQ(editor->next_node_id, 1);
    click("btn_undo");  // nothing left to undo
    EXPECT_EQ(editor->canvas->item_count(), 0);
}

TEST_F(EditorTest, RectanglesAskForATextCentredInThem) {
    open();
    click("btn_rect");
    // The answer must be queued before the mouse is released, because the release asks for the
    // text and returns only after the reply.
    dialogs->queue_string(QStringLiteral("Pump house"));
    press(100, 100);
    EXPECT_TRUE(editor->temp_rect.has_value());
    move(300, 200);
    release(300, 200);
    const DialogCall prompt = dialogs->last();
    EXPECT_EQ(prompt.kind, QStringLiteral("ask_string"));
    EXPECT_EQ(prompt.title, QStringLiteral("Textbox"));
    EXPECT_EQ(prompt.text, QStringLiteral("Write Text:"));
    EXPECT_FALSE(editor->temp_rect || editor->start_x);

    // The text sits at the middle of the corners: (100 + 300) / 2 = 200 and (100 + 200) / 2 = 150.
    const Record expected = Record::array({{{"type", "rectangle"},
                                            {"coords", {100.0, 100.0, 300.0, 200.0}},
                                            {"fill", "#f5f7ff"},
                                            {"outline", "#2d3436"},
                                            {"width", 2.0},
                                            {"tags", Record::array()}},
                                           {{"type", "text"},
                                            {"coords", {200.0, 150.0}},
                                            {"text", "Pump house"},
                                            {"fill", "#2d3436"},
                                            {"font", "TkDefaultFont 12 bold"},
                                            {"justify", "center"},
                                            {"tags", Record::array()}}});
    EXPECT_EQ(items().dump(), expected.dump());
    ASSERT_EQ(editor->undo_stack.size(), 1u);
    // Rectangle and text form one undo entry, so a single Undo removes both and cannot leave a
    // text without its box.
    EXPECT_EQ(editor->undo_stack[0].size(), 2u);

    // Cancelled and empty answers leave the rectangle alone, one undo entry each.
    dialogs->queue_string(std::nullopt);
    drag(400, 100, 450, 150);
    dialogs->queue_string(QStringLiteral(""));
    drag(500, 100, 550, 150);
    // The first rectangle with its text makes two items, and the two rectangles without text add
    // one each.
    EXPECT_EQ(items().size(), 4u);
    ASSERT_EQ(editor->undo_stack.size(), 3u);
    EXPECT_EQ(editor->undo_stack[2].size(), 1u);
    click("btn_undo");
    click("btn_undo");
    click("btn_undo");
    EXPECT_EQ(items().size(), 0u);
}

TEST_F(EditorTest, ColourChoosersAndTextSizeApplyToLaterItems) {
    open();
    click("btn_rect");
    dialogs->queue_color(QColor("#ff0000"));
    click("btn_fill");
    EXPECT_EQ(dialogs->last().initial_color, QColor("#f5f7ff"));  // the current one preselected
    // No value stands for a cancelled colour dialog; the outline must then keep its colour.
    dialogs->queue_color(std::nullopt);
    click("btn_outline");
    dialogs->queue_color(QColor(0, 128, 0));
    click("btn_text_color");
    EXPECT_EQ(editor->rect_fill, QStringLiteral("#ff0000"));
    EXPECT_EQ(editor->rect_outline, QStringLiteral("#2d3436"));  // cancelled
    EXPECT_EQ(editor->text_color, QStringLiteral("#008000"));

    // The arrows refresh the font at once; a typed size waits for the next release.
    QTest::keyClick(editor->text_size->findChild<QLineEdit*>(), Qt::Key_Up);
    EXPECT_EQ(editor->text_size->value(), 13);
    EXPECT_EQ(editor->text_font.text(), QStringLiteral("TkDefaultFont 13 bold"));
    type_into(editor->text_size, QStringLiteral("20"));
    // The font still has the size the arrow key set. It takes up the typed 20 when the rectangle
    // below is released, before its text is made, which is why that text has size 20.
    EXPECT_EQ(editor->text_font.size, 13);
    type_into(editor->rect_outline_width, QStringLiteral("0"));
    dialogs->queue_string(QStringLiteral("Tank"));
    drag(100, 100, 200, 200);
    const Record it = items();
    EXPECT_EQ(it[0]["fill"], "#ff0000");
    EXPECT_EQ(it[0]["outline"], "#2d3436");
    // A border of 0 is exported as 0.0 along with its colour, so the setting survives a reload.
    EXPECT_EQ(it[0]["width"], 0.0);
    EXPECT_EQ(it[1]["fill"], "#008000");
    EXPECT_EQ(it[1]["font"], "TkDefaultFont 20 bold");
}

TEST_F(EditorTest, OverlayLabelsFollowTheNodesAndAreNeverExported) {
    open(Record(), two_segments());
    click("btn_node");
    press(100, 100);
    release(100, 100);
    // One node gives no label, as both segments still lack at least one end.
    EXPECT_TRUE(anno().empty());
    press(300, 200);
    release(300, 200);
    // The length has two decimals (12.5 becomes 12.50) and the diameter none (50.0 becomes 50).
    // The segment from 2 to 3 has no label yet because node 3 does not exist.
    ASSERT_EQ(labels(), std::vector<QString>{QStringLiteral("L=12.50 m | Q=1.25 L/s | D=50 mm")});

    const Ids a = anno();
    ASSERT_EQ(a.size(), 2u);
    // Works out which of the two is the box instead of relying on the order in which the tag
    // search returns them.
    const ItemId box = editor->canvas->type(a[0]) == QStringLiteral("rectangle") ? a[0] : a[1];
    const ItemId label = box == a[0] ? a[1] : a[0];
    // The nodes' midpoint is (200, 150); the label is placed 10 higher so that it does not lie on
    // the line between them.
    EXPECT_EQ(editor->canvas->coords(label), (Coords{200, 140}));
    EXPECT_EQ(editor->canvas->itemcget(label, QStringLiteral("fill")), QStringLiteral("#222"));
    EXPECT_EQ(editor->canvas->itemcget(label, QStringLiteral("font")),
              QStringLiteral("TkDefaultFont 8 bold"));
    EXPECT_EQ(editor->canvas->itemcget(label, QStringLiteral("justify")), QStringLiteral("center"));
    // The text's size depends on the platform's fonts, so the box is checked against the measured
    // text with a margin of 4 on each side, not against constants.
    const QRectF b = *editor->canvas->bbox(label);
    EXPECT_EQ(editor->canvas->coords(box),
              (Coords{b.left() - 4, b.top() - 4, b.right() + 4, b.bottom() + 4}));
    EXPECT_EQ(editor->canvas->itemcget(box, QStringLiteral("fill")), QStringLiteral("#fff"));
    EXPECT_EQ(editor->canvas->itemcget(box, QStringLiteral("outline")), QStringLiteral("#999"));
    EXPECT_EQ(editor->canvas->gettags(box), QStringList{QStringLiteral("anno")});
    EXPECT_EQ(editor->canvas->find_all().back(), label);  // above its box and the drawing

    press(500, 200);
    release(500, 200);
    EXPECT_EQ(labels().size(), 2u);
    EXPECT_EQ(items().size(), 6u);  // three nodes, no labels
    // Undo removes node 3, and with it goes the label of the segment that ended there.
    click("btn_undo");
    EXPECT_EQ(labels().size(), 1u);

    // Not redrawn during a drag, only after it.
    click("btn_line");
    // A redraw deletes the labels and makes new ones with new ids, so equal ids prove that none
    // took place, even where the labels would look the same.
    const Ids before = anno();
    press(10, 300);
    move(60, 300);
    EXPECT_EQ(anno(), before);
    release(60, 300);
    EXPECT_NE(anno(), before);
    EXPECT_EQ(labels().size(), 1u);

    click("btn_clear_all");
    EXPECT_TRUE(anno().empty());
}

TEST_F(EditorTest, OverlaySizeIsCorrectedWhenTheEditIsCommitted) {
    Record items = Record::array(
        {node_oval(100, 100, {"node", "node_1"}), node_oval(300, 100, {"node", "node_2"})});
    open(Record{{"items", items}}, two_segments());
    // Reads the font from the label on the canvas, not from the spin box, to show that a committed
    // size reaches the drawing. Without a label it returns an empty string, which matches no
    // expected font.
    const auto label_font = [&] {
        for (ItemId id : anno())
            if (editor->canvas->type(id) == QStringLiteral("text"))
                return editor->canvas->itemcget(id, QStringLiteral("font"));
        return QString();
    };
    EXPECT_EQ(label_font(), QStringLiteral("TkDefaultFont 8 bold"));
    struct Case {
        const char* typed;
        const char* shown;
    };
    // Numbers outside 2 to 48 go to the nearer limit. Texts that are not whole numbers, 7.5 among
    // them, fall back to the starting size 8 and not to the size before: "ab" follows a committed
    // 2 and still gives 8.
    const Case cases[] = {{"60", "48"}, {"1", "2"},   {"ab", "8"}, {"", "8"},   {"0", "2"},
                          {"24", "24"}, {"7.5", "8"}, {"-3", "2"}, {"15", "15"}};
    QLineEdit* edit = editor->overlay_editor_size->findChild<QLineEdit*>();
    for (const Case& c : cases) {
        type_into(editor->overlay_editor_size, QString::fromUtf8(c.typed));
        EXPECT_EQ(editor->overlay_editor_size->text(), QString::fromUtf8(c.typed))
            << "corrected while typing";
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(editor->overlay_editor_size->text(), QString::fromUtf8(c.shown)) << c.typed;
        EXPECT_EQ(label_font(),
                  QStringLiteral("TkDefaultFont %1 bold").arg(QString::fromUtf8(c.shown)))
            << c.typed;
    }
    // Key by key, 10 to 19 can be typed: the first "1" waits for the commit.
    type_into(editor->overlay_editor_size, QStringLiteral("12"));
    // No Return was pressed: a typed number within the range is applied at once, and only texts
    // that need correcting wait for the commit.
    EXPECT_EQ(label_font(), QStringLiteral("TkDefaultFont 12 bold"));
    // An arrow commits the text first, then steps.
    type_into(editor->overlay_editor_size, QStringLiteral("90"));
    QTest::keyClick(edit, Qt::Key_Down);
    // 90 is first cut to 48, and the step down then gives 47. Stepping first would give 89 and end
    // at 48.
    EXPECT_EQ(editor->overlay_editor_size->text(), QStringLiteral("47"));
    EXPECT_EQ(label_font(), QStringLiteral("TkDefaultFont 47 bold"));
    // write() stands for a change made by the program, which has no later commit and so must be
    // corrected on the spot.
    editor->overlay_editor_size->write(
        QStringLiteral("100"));  // a write by the program is corrected too
    EXPECT_EQ(editor->overlay_editor_size->text(), QStringLiteral("48"));
    EXPECT_EQ(label_font(), QStringLiteral("TkDefaultFont 48 bold"));
}

TEST_F(EditorTest, PlainSpinBoxesShowTheValueTheyUse) {
    open();
    // Typed values out of range or unreadable are corrected when used, so the box shows what
    // the new item got.
    type_into(editor->line_width, QStringLiteral("13"));
    EXPECT_EQ(editor->line_width->text(), QStringLiteral("13"));
    drag(10, 10, 100, 10);
    // The box showed 13 until the line was drawn; using the value cut it to 12, the upper limit,
    // and wrote that back into the box.
    EXPECT_EQ(editor->line_width->text(), QStringLiteral("12"));
    EXPECT_EQ(editor->canvas->itemcget(last_item(), QStringLiteral("width")),
              QStringLiteral("12.0"));
    type_into(editor->line_width, QStringLiteral("0"));
    drag(10, 30, 100, 30);
    EXPECT_EQ(editor->line_width->text(), QStringLiteral("1"));
    EXPECT_EQ(editor->canvas->itemcget(last_item(), QStringLiteral("width")),
              QStringLiteral("1.0"));
    type_into(editor->line_width, QStringLiteral("x"));
    drag(10, 50, 100, 50);
    // Unlike the overlay size, a plain box returns to the value it last had, here the 1 from the
    // line before, and not to its starting value 2.
    EXPECT_EQ(editor->line_width->text(), QStringLiteral("1"));  // the value it had

    type_into(editor->node_radius, QStringLiteral("3"));
    click("btn_node");
    press(300, 300);
    release(300, 300);
    EXPECT_EQ(editor->node_radius->text(), QStringLiteral("6"));
    type_into(editor->text_size, QStringLiteral("60"));
    // Called directly so that the text size is corrected without drawing a rectangle, which would
    // need an answer for its dialog.
    editor->_sync_font();
    EXPECT_EQ(editor->text_size->text(), QStringLiteral("48"));
    EXPECT_EQ(editor->text_font.size, 48);
    type_into(editor->rect_outline_width, QStringLiteral("11"));  // two digits within the range
    QTest::keyClick(editor->rect_outline_width->findChild<QLineEdit*>(), Qt::Key_Return);
    EXPECT_EQ(editor->rect_outline_width->value(), 11);
}

TEST_F(EditorTest, ExportedDrawingLoadsBackToTheSameRecords) {
    open();
    drag(10, 10, 200, 15);
    click("btn_node");
    press(100, 100);
    release(100, 100);
    click("btn_rect");
    dialogs->queue_string(QStringLiteral("Pump\nhouse"));
    drag(300, 300, 400, 350);
    const Record first = editor->export_state();
    ASSERT_EQ(first["items"].size(), 5u);

    // One list for each exported item: the line, the node's circle and label, then the rectangle
    // and its text. The order of the keys counts too, as the export is compared as text elsewhere.
    const std::vector<std::vector<std::string>> keys = {
        {"type", "coords", "fill", "width", "capstyle", "tags"},
        {"type", "coords", "fill", "outline", "width", "tags"},
        {"type", "coords", "text", "fill", "font", "justify", "tags"},
        {"type", "coords", "fill", "outline", "width", "tags"},
        {"type", "coords", "text", "fill", "font", "justify", "tags"}};
    for (size_t k = 0; k < keys.size(); ++k) {
        std::vector<std::string> got;
        for (const auto& [key, value] : first["items"][k].items())
            got.push_back(key);
        EXPECT_EQ(got, keys[k]) << k;
        // Coordinates are exported as floating-point numbers even though the mouse gave whole
        // pixels, so that a reload gives the same text again.
        for (const Record& c : first["items"][k]["coords"])
            EXPECT_TRUE(c.is_number_float());
    }

    // Closes the first editor and loads its export into a new one. Any key the loader dropped or
    // changed would show in the comparison that follows.
    open(first);
    EXPECT_EQ(editor->export_state().dump(), first.dump());
    // The counter is not stored in the export; it is worked out from the tag node_1.
    EXPECT_EQ(editor->next_node_id, 2);
    click("btn_undo");  // loaded items belong to no undo entry
    EXPECT_EQ(editor->export_state().dump(), first.dump());
}

TEST_F(EditorTest, ImportedLinesKeepColourAndTagsAndLaterLinesFollow) {
    Record items = Record::array();
    for (int k = 0; k < 3; ++k)
        items.push_back({{"type", "line"},
                         {"coords", {0, 10 * k, 100, 10 * k}},
                         {"fill", "#111"},
                         {"width", 2},
                         {"capstyle", "round"},
                         {"tags", {"imported", "edge"}}});
    open(Record{{"items", items}});
    drag(10, 300, 90, 300);
    // this-> is needed because the local variable items hides the fixture's method of the same
    // name.
    const Record out = this->items();
    ASSERT_EQ(out.size(), 4u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(out[k]["coords"], Record({0.0, 10.0 * k, 100.0, 10.0 * k}));
        EXPECT_EQ(out[k]["fill"], "#111");
        // The input held whole numbers; loading turns widths and coordinates into floating-point
        // ones.
        EXPECT_TRUE(out[k]["width"].is_number_float());
        EXPECT_EQ(out[k]["width"], 2.0);
        EXPECT_EQ(out[k]["tags"], Record({"imported", "edge"}));
    }
    EXPECT_EQ(out[3]["fill"], "black");
    EXPECT_EQ(out[3]["tags"], Record::array());
}

TEST_F(EditorTest, LoaderFillsAbsentKeysAndKeepsOtherKindsAsRead) {
    // Each entry leaves out a different set of keys. The null fill must act like no fill, and the
    // entry with a number as its type must not stop those behind it from loading.
    const Record state = {{"items",
                           {{{"type", "line"}, {"coords", {0, 0, 10, 10}}},
                            {{"type", "oval"}, {"coords", {0, 0, 10, 10}}, {"fill", nullptr}},
                            {{"type", "polygon"}, {"coords", {0, 0}}, {"tags", {"node_50"}}},
                            {{"type", 7}},
                            {{"type", "rectangle"}, {"coords", {0, 0, 10, 10}}},
                            {{"type", "text"}, {"coords", {5, 5}}}}}};
    open(state);
    // Entries that can be drawn come first, with their defaults filled in; the two others follow
    // unchanged, still with whole-number coordinates. Their original places between the drawn
    // items are not kept.
    const Record expected =
        Record::array({{{"type", "line"},
                        {"coords", {0.0, 0.0, 10.0, 10.0}},
                        {"fill", "black"},
                        {"width", 2.0},
                        {"capstyle", "round"},
                        {"tags", Record::array()}},
                       {{"type", "oval"},
                        {"coords", {0.0, 0.0, 10.0, 10.0}},
                        {"fill", ""},
                        {"outline", ""},
                        {"width", 1.0},
                        {"tags", Record::array()}},
                       {{"type", "rectangle"},
                        {"coords", {0.0, 0.0, 10.0, 10.0}},
                        {"fill", ""},
                        {"outline", "#000"},
                        {"width", 1.0},
                        {"tags", Record::array()}},
                       {{"type", "text"},
                        {"coords", {5.0, 5.0}},
                        {"text", ""},
                        {"fill", "#000"},
                        {"font", "TkDefaultFont 12 bold"},
                        {"justify", "center"},
                        {"tags", Record::array()}},
                       // kept as read: not drawn, never lost
                       {{"type", "polygon"}, {"coords", {0, 0}}, {"tags", {"node_50"}}},
                       {{"type", 7}}});
    EXPECT_EQ(items().dump(), expected.dump());
    EXPECT_EQ(editor->next_node_id, 1);  // the skipped kind's tags do not count
    EXPECT_TRUE(dialogs->calls().empty());
}

TEST_F(EditorTest, NumberingGoesOnAfterTheHighestLoadedNodeTag) {
    struct Case {
        Record items;
        std::int64_t next;
    };
    // The next number is the highest one found plus 1. In the second case node_12_b counts as 12,
    // while node_x and node_ have no number and are passed over. The third shows that a tag counts
    // on a text as well as on a circle.
    const Case cases[] = {
        {Record::array({node_oval(0, 0, {"node", "node_2"}), node_oval(50, 0, {"node", "node_7"})}),
         8},
        {Record::array({node_oval(0, 0, {"node", "node_12_b", "node_x", "node_"})}), 13},
        {Record::array({{{"type", "text"}, {"coords", {0, 0}}, {"tags", {"node_5"}}}}), 6},
        {Record::array({{{"type", "line"}, {"coords", {0, 0, 1, 1}}}}), 1},
        {Record::array(), 1},
    };
    for (const Case& c : cases) {
        open(Record{{"items", c.items}});
        EXPECT_EQ(editor->next_node_id, c.next) << c.items.dump();
        editor->_set_mode(QStringLiteral("node"));
        press(200, 200);
        release(200, 200);
        // The new node's label is the topmost item here, as no segments were given. Its text
        // proves that the computed number is really used.
        EXPECT_EQ(editor->canvas->itemcget(last_item(), QStringLiteral("text")),
                  QString::number(c.next));
    }
}

TEST_F(EditorTest, LoadedAnnotationVanishesAtOnce) {
    const Record state = {
        {"items",
         {{{"type", "text"}, {"coords", {5, 5}}, {"text", "old label"}, {"tags", {"anno"}}},
          {{"type", "line"}, {"coords", {0, 0, 9, 9}}}}}};
    open(state);
    // Labels are rebuilt from the segments, so a stored one would be a stale duplicate. It is
    // removed from the canvas and does not come back in the export either.
    EXPECT_EQ(editor->canvas->item_count(), 1);
    EXPECT_EQ(items().size(), 1u);
    EXPECT_EQ(items()[0]["type"], "line");
}

TEST_F(EditorTest, ItemsThatCannotBeDrawnAreSkippedAndHandedBack) {
    // A line needs two points, four numbers; this one has a single point.
    const Record bad = {{"type", "line"}, {"coords", {10, 20}}};
    const Record state = {{"items", Record::array({node_oval(100, 100, {"node", "node_3"}), bad,
                                                   node_oval(200, 100, {"node", "node_5"})})}};
    open(state, two_segments());
    EXPECT_TRUE(dialogs->calls().empty());
    EXPECT_EQ(editor->canvas->find_withtag(QStringLiteral("node")).size(),
              2u);  // both readable items
    EXPECT_EQ(editor->next_node_id, 6);
    ASSERT_EQ(editor->load_problems().size(), 1u);
    // The reported position counts from 1, so the second entry of the list is number 2.
    EXPECT_EQ(editor->load_problems()[0].number, 2u);
    // Not drawn, but not lost: Save & Close hands it back unchanged.
    EXPECT_FALSE(editor->has_unsaved_changes());
    // The two circles keep their order and the item that was not drawn comes after them, so it
    // moves from index 1 to index 2.
    ASSERT_EQ(items().size(), 3u);
    EXPECT_EQ(items()[2], bad);
    // Clear All also discards the entries that were only kept, since otherwise an emptied drawing
    // would still save them.
    editor->clear_all();
    EXPECT_TRUE(items().empty());
    EXPECT_TRUE(editor->has_unsaved_changes());
}

TEST_F(EditorTest, NodeCentresTakeTheLastReadableTagAndTheLaterCircle) {
    const Record state = {
        {"items",
         {node_oval(100, 100, {"node", "node_4", "node_9"}),
          node_oval(200, 100, {"node", "node_x", "node_5"}),
          node_oval(300, 100, {"node_7"}),
          {{"type", "text"}, {"coords", {400, 100}}, {"tags", {"node", "node_8"}}},
          node_oval(500, 100, {"node", "node_5"}),
          {{"type", "oval"}, {"coords", {0, 0, 10, 20}}, {"tags", {"node", "node_1"}}}}}};
    open(state);
    // node_9 beats node_4 as the later tag, and node_x is unreadable. Number 5 is claimed twice
    // and the later circle at 500 wins. The third oval lacks the tag "node" and the text is no
    // circle, so 7 and 8 are absent. The last centre is the middle of an uneven box: (0 + 10) / 2
    // and (0 + 20) / 2.
    const NodeCenters expected = {{1, {5, 10}}, {5, {500, 100}}, {9, {100, 100}}};
    EXPECT_EQ(editor->_collect_node_centers(), expected);
}

TEST_F(EditorTest, SaveAndCloseHandsTheDrawingOverAndCloses) {
    open(Record(), two_segments());
    drag(10, 10, 100, 10);
    click("btn_node");
    press(50, 50);
    release(50, 50);
    // Taken before the click, because the editor may no longer be used once it has closed.
    const Record state = editor->export_state();
    click("btn_save_close");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].dump(), state.dump());
    EXPECT_TRUE(dialogs->calls().empty());
    // A window with WA_DeleteOnClose is destroyed through a posted event. The test runs no event
    // loop that would deliver it, so it is sent by hand; without this the pointer would still be
    // set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(editor.isNull());
}

TEST_F(EditorTest, FailedSaveCallbackIsReportedAndTheEditorClosesAnyway) {
    open();
    fail_save = true;
    click("btn_save_close");
    ASSERT_EQ(dialogs->calls_of(QStringLiteral("error")).size(), 1u);
    EXPECT_EQ(dialogs->last().title, QStringLiteral("Error"));
    // The text of the thrown Error must reach the user, because the window closes and nothing else
    // tells that the drawing was not stored.
    EXPECT_EQ(dialogs->last().text, QStringLiteral("Save callback failed: disk full"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(editor.isNull());
}

TEST_F(EditorTest, CancelAndTheCloseButtonDiscardTheWork) {
    for (const bool by_button : {true, false}) {
        open();
        drag(10, 10, 100, 10);
        if (by_button) {
            click("btn_cancel");
        } else {
            editor->close();  // what the window's close button does
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(editor.isNull());
    }
    // Neither way of closing calls the save callback, and neither asks for confirmation although a
    // line had been drawn.
    EXPECT_TRUE(saved.empty());
    EXPECT_TRUE(dialogs->calls().empty());
}

// An imported drawing's long runs of alike lines are one canvas item each; the export hands
// them back as their items, in place, Clear All removes them, and the labels still follow the
// nodes drawn between them.
TEST_F(EditorTest, RunsOfImportedLinesAreOneCanvasItemAndExportInPlace) {
    // Makes n connected short lines that agree in colour, width and tags and differ only in
    // coordinates, which is what lets the editor join them.
    const auto imported = [](int n, double y) {
        Record run = Record::array();
        for (int k = 0; k < n; ++k)
            run.push_back({{"type", "line"},
                           {"coords", {k * 0.5, y, k * 0.5 + 0.5, y + 1}},
                           {"fill", "#111"},
                           {"width", 2},
                           {"capstyle", "round"},
                           {"tags", {"imported", "edge"}}});
        return run;
    };
    // The list holds node 1 at index 0, 300 lines at 1 to 300, node 2 at 301, the spline at 302,
    // 256 lines at 303 to 558 and the red line at 559: 560 entries in all.
    Record list = Record::array();
    list.push_back(node_oval(100, 100, {"node", "node_1"}));
    for (Record& r : imported(300, 50))
        list.push_back(std::move(r));
    list.push_back(node_oval(400, 100, {"node", "node_2"}));
    list.push_back({{"type", "spline"}, {"coords", {1, 2}}});  // kept, not drawn
    for (Record& r : imported(256, 80))
        list.push_back(std::move(r));
    list.push_back({{"type", "line"}, {"coords", {0, 0, 5, 5}}, {"fill", "red"}});
    const Record state = {{"items", list}};
    open(state, two_segments());

    const Ids all = editor->canvas->find_all();
    std::vector<QString> kinds;
    for (ItemId id : all)
        if (!editor->canvas->gettags(id).contains(QStringLiteral("anno")))
            kinds.push_back(editor->canvas->type(id));
    // 558 drawn records become five canvas items. The second node parts the two runs, and the red
    // line stays an item of its own because it differs from the lines before it. Labels are left
    // out, as they belong to the overlay.
    EXPECT_EQ(kinds, (std::vector<QString>{"oval", "lines", "oval", "lines", "line"}));
    EXPECT_EQ(labels(), (std::vector<QString>{"L=12.50 m | Q=1.25 L/s | D=50 mm"}));
    EXPECT_FALSE(editor->has_unsaved_changes());

    // The export is the drawing as it was loaded, the undrawn item at the end as always.
    Record want = Record::array();
    for (const Record& item : list)
        if (item["type"] != "spline") want.push_back(item);
    // Index 302 is the spline: one node, 300 lines and one more node come before it.
    want.push_back(list[302]);
    Record out = items();
    ASSERT_EQ(out.size(), want.size());
    // Only the keys present in the input are compared, because the export adds defaults, such as
    // the circles' outline, that the input leaves out.
    for (size_t k = 0; k < want.size(); ++k)
        for (const auto& [key, value] : want[k].items())
            EXPECT_EQ(out[k][key], value) << k << " " << key;

    // A new line goes after them, before the undrawn item; Clear All leaves nothing.
    drag(600, 300, 700, 300);
    ASSERT_EQ(items().size(), want.size() + 1);
    // The new line takes index 559, where the spline was, and the spline moves on to 560.
    EXPECT_EQ(items()[want.size() - 1]["coords"], Record({600.0, 300.0, 700.0, 300.0}));
    EXPECT_TRUE(editor->has_unsaved_changes());
    click("btn_clear_all");
    EXPECT_EQ(editor->canvas->item_count(), 0);
    EXPECT_TRUE(items().empty());
}

}  // namespace
}  // namespace vantrel
