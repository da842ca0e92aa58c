#include <functional>

#include <QAction>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QUndoStack>

#include "core/file_io.h"
#include "project/project_state.h"
#include "tests/app/app_fixture.h"

namespace vantrel {
namespace {

class UndoTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        give_drawing({1, 2, 3});
        store(1, 2, "10", "50", "2", "1.5", "", "e90x2");
        store(2, 3, "20", "80", "3");
        entry("project_name")->tk_insert(0, "Plant");
        history().clear();  // each case starts from this project with no history
    }
    QUndoStack& history() { return app->document().undo_stack(); }
    std::string file_bytes() {
        return project_file_text(app->document().state(), app->document().tables());
    }
    QAction* action(const char* name) { return app->findChild<QAction*>(QString::fromUtf8(name)); }
    void click(const char* button) {
        QTest::mouseClick(app->findChild<QPushButton*>(QString::fromUtf8(button)), Qt::LeftButton);
    }
    QString write(const QString& name, const std::string& text) {
        const QString path = dir.filePath(name);
        save_file_atomic(path.toStdString(), text);
        return path;
    }
    QTemporaryDir dir;
};

// Each user action that changes the project is one step; undone it gives back the project as it
// was, the file's bytes and the views included, and redone the project as the action left it.
TEST_F(UndoTest, EveryActionUndoneAndRedoneExactly) {
    struct Case {
        const char* name;
        const char* step;  // what the Undo entry names
        std::function<void()> act;
    };
    const std::vector<Case> cases = {
        {"store a new segment", "Add/Update Segment",
         [&] {
             store(1, 3, QStringLiteral("5"), QStringLiteral("25"), QStringLiteral("1"),
                   QStringLiteral(""), QStringLiteral("2.5"));
         }},
        {"update a segment", "Add/Update Segment",
         [&] { store(1, 2, QStringLiteral("12"), QStringLiteral("50"), QStringLiteral("2")); }},
        {"delete the selected row", "Delete Selected",
         [&] {
             table()->selectRow(0);
             click("btn_delete_selected");
         }},
        {"clear segments", "Clear Segments", [&] { click("btn_clear_segments"); }},
        {"drawing from the editor", "Edit Drawing",
         [&] {
             Record items = app->document().state().drawing_state.to_record()["items"];
             items.push_back(
                 {{"type", "oval"}, {"coords", {388, 88, 412, 112}}, {"tags", {"node", "node_4"}}});
             app->_on_editor_save(Record{{"items", items}});
         }},
        {"DXF import", "Import DXF",
         [&] {
             dialogs->queue_open(
                 write(QStringLiteral("a.dxf"),
                       "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n5\n"
                       "21\n5\n0\nENDSEC\n0\nEOF\n"));
             app->import_dxf_file();
         }},
        {"project name typed", "Rename Project",
         [&] { type_into(entry("project_name"), "Pump house"); }},
        {"pressure typed", "Change Fluid", [&] { type_into(entry("ent_P_kPa"), "250"); }},
        {"material chosen", "Change Fluid", [&] { choose(choice("cb_material"), "Cast iron"); }},
        {"fluid chosen", "Change Fluid", [&] { choose(choice("cb_fluid"), "Ethanol"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        history().clear();
        const ProjectState before = app->document().state();
        const std::string bytes_before = file_bytes();
        const int rows_before = rows();
        const QString pressure_before = entry("ent_P_kPa")->text();

        c.act();
        ASSERT_EQ(history().count(), 1);  // one step, keystrokes merged
        EXPECT_EQ(action("Undo")->text(), QStringLiteral("Undo ") + QString::fromUtf8(c.step));
        const ProjectState after = app->document().state();
        const std::string bytes_after = file_bytes();
        EXPECT_NE(bytes_after, bytes_before);

        action("Undo")->trigger();
        EXPECT_TRUE(app->document().state() == before);
        EXPECT_EQ(file_bytes(), bytes_before);
        EXPECT_EQ(rows(), rows_before);
        EXPECT_EQ(entry("ent_P_kPa")->text(), pressure_before);
        EXPECT_EQ(action("Redo")->text(), QString("Redo ") + c.step);

        action("Redo")->trigger();
        EXPECT_TRUE(app->document().state() == after);
        EXPECT_EQ(file_bytes(), bytes_after);

        action("Undo")->trigger();  // back to the common start for the next case
        ASSERT_EQ(file_bytes(), bytes_before);
        dialogs->clear();
    }
}

TEST_F(UndoTest, EditMenuAndKeys) {
    QStringList menus;
    for (QAction* a : app->menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, (QStringList{QStringLiteral("File"), QStringLiteral("Edit"),
                                  QStringLiteral("Help")}));
    EXPECT_EQ(action("Undo")->shortcuts(),
              QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Z"))});
    EXPECT_EQ(action("Redo")->shortcuts(),
              (QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Shift+Z")),
                                   QKeySequence(QStringLiteral("Ctrl+Y"))}));
    EXPECT_FALSE(action("Undo")->isEnabled());  // nothing to undo yet

    click("btn_clear_segments");
    EXPECT_EQ(rows(), 0);
    // A focused entry with typing of its own takes the keys for that typing ...
    ValidatedEntry* length = entry("ent_L");
    length->setFocus();
    QTest::keyClick(length, Qt::Key_End);
    QTest::keyClick(length, Qt::Key_Left);
    QTest::keyClick(length, Qt::Key_5);
    ASSERT_EQ(length->text(), "250");
    QTest::keyClick(length, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(length->text(), "20");
    EXPECT_EQ(rows(), 0);
    QTest::keyClick(length, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(length->text(), "250");
    EXPECT_EQ(rows(), 0);
    // ... and the fluid entries' typing undone is a change of the fluid as typing is.
    ValidatedEntry* pressure = entry("ent_P_kPa");
    pressure->setFocus();
    QTest::keyClick(pressure, Qt::Key_End);
    QTest::keyClick(pressure, Qt::Key_0);
    EXPECT_EQ(app->document().state().fluid.P_kPa, "101.3250");
    QTest::keyClick(pressure, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(pressure->text(), "101.325");
    EXPECT_EQ(app->document().state().fluid.P_kPa, "101.325");
    EXPECT_EQ(action("Undo")->text(), "Undo Clear Segments");  // the typing left no step
    EXPECT_EQ(rows(), 0);

    // An entry with nothing of its own to undo leaves the keys to the window's undo.
    ValidatedEntry* zj = entry("ent_zj");  // only ever written by the program
    zj->setFocus();
    QTest::keyClick(zj, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rows(), 2);
    QTest::keyClick(zj, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(rows(), 0);
    QTest::keyClick(zj, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(rows(), 0);  // nothing left to redo
    QTest::keyClick(zj, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rows(), 2);
}

TEST_F(UndoTest, LoadAndNewProjectStartAFreshHistory) {
    click("btn_clear_segments");
    EXPECT_TRUE(app->document().is_modified());
    EXPECT_TRUE(history().canUndo());

    dialogs->queue_save(dir.filePath(QStringLiteral("p.nwk")));
    app->save_json_to_file();
    EXPECT_FALSE(app->document().is_modified());  // the saved state is the clean one
    action("Undo")->trigger();
    EXPECT_TRUE(app->document().is_modified());
    action("Redo")->trigger();
    EXPECT_FALSE(app->document().is_modified());

    dialogs->queue_open(dir.filePath(QStringLiteral("p.nwk")));
    app->load_json_from_file();
    EXPECT_FALSE(history().canUndo());
    EXPECT_FALSE(app->document().is_modified());

    type_into(entry("project_name"), "Other");
    EXPECT_TRUE(history().canUndo());
    dialogs->queue_yes_no(true);
    app->new_project();
    EXPECT_FALSE(history().canUndo());
    EXPECT_FALSE(history().canRedo());
    EXPECT_EQ(entry("project_name")->text(), "");
}

// The history and the snapshot of a user action share the segment list with the state: typing
// through a long list of segments then undoing it gives back each list exactly.
TEST(DocumentHistory, StepsShareTheSegmentListsAndGiveThemBackExactly) {
    ProjectDocument doc;
    const auto many = [](double rho) {
        Record segments = Record::array();
        for (int k = 0; k < 600; ++k)
            segments.push_back({{"i", k}, {"j", k + 1}, {"rho", rho}, {"note", "kept"}});
        return segments;
    };
    doc.change(QStringLiteral("Add"), {.segments = many(998.0)});
    const SegmentList start = doc.state().segments;
    EXPECT_TRUE(doc.snapshot(false).state.segments.shares(start));
    int signals = 0, announced = 0;
    QObject::connect(&doc, &ProjectDocument::segmentsChanged, [&] { ++signals; });
    QObject::connect(&doc, &ProjectDocument::changeAnnounced, [&] { ++announced; });
    for (int key = 1; key <= 5; ++key)
        EXPECT_TRUE(doc.change(QStringLiteral("Change Fluid"),
                               {.segments = many(998.0 + key), .fluid = FluidTexts{}},
                               ProjectDocument::FluidTyping));
    EXPECT_EQ(doc.undo_stack().count(), 2);  // the keys merged into one step
    EXPECT_EQ(signals, 5);
    EXPECT_EQ(announced, 5);  // once per change, whatever parts it held
    EXPECT_EQ(doc.state().segments, many(1003.0));

    doc.undo_stack().undo();
    EXPECT_TRUE(doc.state().segments.shares(start));
    EXPECT_EQ(doc.state().segments.records().dump(), many(998.0).dump());
    doc.undo_stack().redo();
    EXPECT_EQ(doc.state().segments.records().dump(), many(1003.0).dump());

    // A failed action goes back to the list it started from, shared as it was.
    const DocumentSnapshot before = doc.snapshot(false);
    doc.change(QStringLiteral("Clear Segments"), {.segments = Record::array()});
    doc.restore(before);
    EXPECT_EQ(doc.state().segments.records().dump(), many(1003.0).dump());
    EXPECT_EQ(doc.undo_stack().count(), 2);
}

}  // namespace
}  // namespace vantrel
