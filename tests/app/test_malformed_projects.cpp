// Malformed project files against every control of the main window, and the values that must
// never enter the model.
#include <cmath>
#include <functional>

#include <fmt/format.h>

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>

#include "app/guard.h"
#include "core/error.h"
#include "core/file_io.h"
#include "project/project_file.h"
#include "tests/app/app_fixture.h"

namespace vantrel {
namespace {

// A segment record with inputs the program can compute. It comes first in the text built by
// project(), so row 0 of the table exists for the tests that select or delete it.
const char* kSound12 = R"({"i": 1, "j": 2, "z_i": 0.0, "z_j": 0.0, "L": 10.0, "Dmm": 50.0,
  "QLs": 2.0, "rho": 998.2, "mu": 0.001, "epsmm": 0.0015, "nps": "2", "manual_fittings": []})";

// Both arguments are spliced straight into the JSON after an existing entry, so a non-empty one
// must begin with a comma. The six items here make an added drawing item number 7, and kSound12
// makes an added segment number 2; the messages checked below count from 1 in this way. Just nodes
// 1 to 3 are drawn, so a segment to node 10 has no drawn end.
std::string project(const std::string& items, const std::string& extra_segments) {
    return R"({"project_name": "m", "drawing_state": {"items": [
      {"type": "oval", "coords": [88, 88, 112, 112], "tags": ["node", "node_1"]},
      {"type": "text", "coords": [100, 100], "text": "1", "tags": ["node", "node_1"]},
      {"type": "oval", "coords": [188, 88, 212, 112], "tags": ["node", "node_2"]},
      {"type": "text", "coords": [200, 100], "text": "2", "tags": ["node", "node_2"]},
      {"type": "oval", "coords": [288, 88, 312, 112], "tags": ["node", "node_3"]},
      {"type": "text", "coords": [300, 100], "text": "3", "tags": ["node", "node_3"]})" +
           items + R"(]}, "segments": [)" + kSound12 + extra_segments + "]}";
}

class MalformedProjectTest : public AppTest {
  protected:
    // The directory check comes after the base SetUp, which has to build the window and the
    // dialogs first. Without a valid directory the test stops here rather than failing later on a
    // file path.
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_TRUE(dir.isValid());
    }
    // Each call overwrites the same p.nwk, so a returned path stands for the text written last. A
    // test that needs an earlier file afterwards must use another name, as out.nwk does.
    QString write(const std::string& text) {
        const QString file = dir.filePath(QStringLiteral("p.nwk"));
        save_file_atomic(file.toStdString(), text);
        return file;
    }
    // The path is queued before the load starts, because the load asks the dialogs for it while it
    // runs.
    void load(const QString& file) {
        dialogs->queue_open(file);
        app->load_json_from_file();
    }
    // findChild matches the object name exactly, so the ellipsis character in names such as "Load
    // Project…" is part of the key.
    QAction* action(const QString& name) { return app->findChild<QAction*>(name); }
    // The ASSERT returns from this helper alone, not from the test that called it. It keeps the
    // click from using a null button, and the failure is still recorded.
    void press(const char* name) {
        auto* button = app->findChild<QPushButton*>(QString::fromUtf8(name));
        ASSERT_TRUE(button) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Some controls open windows of their own. They are closed after the control has run so that
    // they do not pile up over the loop, and the pending events are handled before the checks that
    // follow.
    void close_other_windows() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != app.get() && w->isVisible()) w->close();
        QCoreApplication::processEvents();
    }
    QTemporaryDir dir;
};

TEST_F(MalformedProjectTest, EveryControlSurvivesEveryMalformedFile) {
    // The label goes into the trace of a failure, beside the name of the control.
    struct File {
        const char* what;
        std::string text;
    };
    // Each text is valid JSON with one fault in its content: absent fields, a value of the wrong
    // type, too few coordinates, or a segment whose two ends are the same node. So the load gets
    // past parsing, and the controls meet the bad record in the model.
    const File files[] = {
        {"segment without inputs", project("", R"(, {"i": 3, "j": 10})")},
        {"segment with a text length",
         project("", R"(, {"i": 2, "j": 3, "L": "abc", "Dmm": 50, "QLs": 1})")},
        {"drawing item with two coords", project(R"(, {"type": "line", "coords": [10, 20]})", "")},
        {"drawing item of unknown type", project(R"(, {"type": 5, "coords": "x"})", "")},
        {"segment that names one node twice",
         project("", R"(, {"i": 2, "j": 2, "L": 1, "Dmm": 1, "QLs": 1, "rho": 1, "mu": 1,
                    "epsmm": 0, "h_f": "abc"})")},
    };
    // The lambdas look their widgets up when they run, not when this table is built, so they act
    // on the window as the latest load left it.
    const std::pair<const char*, std::function<void()>> controls[] = {
        {"Add/Update Segment", [&] { press("btn_add_update"); }},
        {"Delete Selected",
         [&] {
             table()->selectRow(0);
             press("btn_delete_selected");
         }},
        {"Clear Segments", [&] { press("btn_clear_segments"); }},
        {"fittings legend", [&] { press("btn_fittings_legend"); }},
        {"Add / Edit Drawing", [&] { press("btn_open_editor"); }},
        {"Overlay size",
         [&] {
             // setText bypasses the key handling of the entry; the Return that follows is what
             // commits the 9.
             auto* spin = app->findChild<QSpinBox*>(QStringLiteral("overlay_preview_size"));
             spin->findChild<QLineEdit*>()->setText(QStringLiteral("9"));
             QTest::keyClick(spin->findChild<QLineEdit*>(), Qt::Key_Return);
         }},
        {"table row", [&] { table()->selectRow(0); }},
        {"start node", [&] { choose(choice("cb_start"), "3"); }},
        {"end node", [&] { choose(choice("cb_end"), "1"); }},
        {"fluid", [&] { choose(choice("cb_fluid"), "Water"); }},
        {"material",
         [&] { choose(choice("cb_material"), QString::fromStdString(CUSTOM_MATERIAL)); }},
        {"pressure key", [&] { type_into(entry("ent_P_kPa"), "200"); }},
        {"residual key", [&] { type_into(entry("ent_P_res_bar"), "1"); }},
        {"Return", [&] { QTest::keyClick(app.get(), Qt::Key_Return); }},
        {"Ctrl+S", [&] { QTest::keyClick(app.get(), Qt::Key_S, Qt::ControlModifier); }},
        {"Ctrl+O", [&] { QTest::keyClick(app.get(), Qt::Key_O, Qt::ControlModifier); }},
        {"Ctrl+N", [&] { QTest::keyClick(app.get(), Qt::Key_N, Qt::ControlModifier); }},
        {"New Project", [&] { action(QStringLiteral("New Project"))->trigger(); }},
        {"Load Project", [&] { action(QStringLiteral("Load Project…"))->trigger(); }},
        {"Save Project", [&] { action(QStringLiteral("Save Project…"))->trigger(); }},
        {"Import DXF", [&] { action(QStringLiteral("Import DXF File…"))->trigger(); }},
        {"Save PDF Report", [&] { action(QStringLiteral("Save PDF Report…"))->trigger(); }},
        {"About", [&] { action(QStringLiteral("About…"))->trigger(); }},
    };
    for (const File& f : files) {
        // The file is loaded again for each control, so one control, such as Clear Segments,
        // cannot remove the bad record before the next one meets it. Five files and 23 controls
        // give 115 runs.
        for (const auto& [name, run] : controls) {
            SCOPED_TRACE(std::string(f.what) + " / " + name);
            dialogs->clear();
            load(write(f.text));
            // A bad record does not make the load fail: the file must still be reported as loaded.
            // Without this check the control would run against the state left by the previous
            // pass.
            ASSERT_EQ(dialogs->calls_of(QStringLiteral("info")).back().text,
                      QStringLiteral("Project Loaded"));
            dialogs->clear();
            run();  // an exception leaving a handler would end this process
            close_other_windows();
            // What failed said so in a box; nothing was left half done.
            for (const DialogCall& c : dialogs->calls()) {
                // An error box is allowed here, since some controls cannot succeed on such data.
                // It just has to carry a text.
                if (c.kind == QStringLiteral("error")) {
                    EXPECT_FALSE(c.text.isEmpty());
                }
            }
            EXPECT_TRUE(app->document().state().segments.is_array());
        }
    }
    dialogs->clear();
}

// Follows two bad records through load, table, delete and save. They are reported and left out of
// the table, yet come back unchanged from the saved file, including the "note" field.
TEST_F(MalformedProjectTest, LoadReportsKeepsAndWritesBackRecordsItCannotCompute) {
    load(write(project(R"(, {"type": "line", "coords": [10, 20]})",
                       R"(, {"i": 3, "j": 10, "note": "old"})")));
    // One box names both kinds of record.
    const auto warnings = dialogs->calls_of(QStringLiteral("warning"));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].title, QStringLiteral("Records kept as they are"));
    const std::string text = warnings[0].text.toStdString();
    EXPECT_NE(text.find("segment 2 (3 -> 10): missing field"), std::string::npos) << text;
    EXPECT_NE(text.find("drawing item 7: a drawing item's \"coords\" does not hold 4 numbers"),
              std::string::npos)
        << text;
    // Segments are reported before drawing items, whatever their order in the file, where the
    // drawing comes first.
    EXPECT_LT(text.find("segment 2"), text.find("drawing item 7"));
    EXPECT_EQ(rows(), 1);  // the sound segment only
    EXPECT_NE(label("lbl_total_hf")->text(), "Σh_f: 0.000 m");

    // Deleting the sound row leaves the kept record alone.
    table()->selectRow(0);
    QTest::mouseClick(app->findChild<QPushButton*>("btn_delete_selected"), Qt::LeftButton);
    EXPECT_EQ(rows(), 0);
    // The one record left is the segment from 3 to 10. The model keeps it although the table has
    // no row for it, so the number of rows and the number of segments differ here.
    ASSERT_EQ(app->document().state().segments.size(), 1u);

    const QString out = dir.filePath(QStringLiteral("out.nwk"));
    dialogs->queue_save(out);
    app->save_json_to_file();
    EXPECT_EQ(dialogs->last().title, QStringLiteral("Saved"));
    // The saved bytes are read with the project reader and compared as parsed records, so spacing
    // and key order in the text do not matter.
    const LoadedProject back = read_project_text(read_file_bytes(out.toStdString()));
    EXPECT_EQ(back.segments[0], Record::parse(R"({"i": 3, "j": 10, "note": "old"})"));
    EXPECT_EQ(back.drawing_state["items"].back(),
              Record::parse(R"({"type": "line", "coords": [10, 20]})"));
}

// A record left out of the table is left out of its totals, also when the residual pressure
// alone changes them.
TEST_F(MalformedProjectTest, TotalsCountOnlyTheRowsShown) {
    // The extra record lacks its inputs but carries a stored DP_total. If it were counted, the
    // totals would be 5000 Pa above the one row shown.
    load(write(project("", R"(, {"i": 3, "j": 10, "DP_total": 5000.0})")));
    ASSERT_EQ(rows(), 1);
    // The first pass leaves the residual entry untouched and checks the totals made by the load.
    // The second types 1.5 and checks those made by the change of residual pressure alone.
    for (const char* residual : {"", "1.5"}) {
        SCOPED_TRACE(residual);
        if (*residual) type_into(entry("ent_P_res_bar"), residual);
        const double shown = app->document().state().segments[0]["DP_total"].get<double>();
        // 1.5 bar is 1.5e5 Pa. It enters the grand total but not ΣΔP_total, so the second pass
        // raises the grand total by 1.500 bar, or 150.00 kPa, and leaves the other label as it
        // was.
        const double P_res = *residual ? 1.5e5 : 0.0;
        EXPECT_EQ(label("lbl_total_dp_total")->text().toStdString(),
                  fmt::format("ΣΔP_total: {:.1f} Pa ({:.3f} kPa)", shown, shown / 1000.0));
        EXPECT_EQ(label("lbl_grand_total_p")->text().toStdString(),
                  fmt::format("Grand Total P: {:.3f} bar ({:.2f} kPa)", (shown + P_res) / 1e5,
                              (shown + P_res) / 1000.0));
    }
}

// An older record that cannot be computed must not block a new one. The new segment gets its row,
// and the box names segment 2, not the one just entered.
TEST_F(MalformedProjectTest, StoreNamesTheOlderRecordThatFailsAndShowsTheNewOne) {
    load(write(project("", R"(, {"i": 3, "j": 10})")));
    dialogs->clear();
    store(2, 3, QStringLiteral("5"), QStringLiteral("40"), QStringLiteral("1"));
    EXPECT_EQ(rows(), 2);  // the new row is shown
    const DialogCall& w = dialogs->last();
    EXPECT_EQ(w.kind, QStringLiteral("warning"));
    // "Input error" would blame the values just typed, which are good.
    EXPECT_NE(w.title, QStringLiteral("Input error"));
    EXPECT_TRUE(w.text.contains(QStringLiteral("segment 2 (3 -> 10): missing field")))
        << w.text.toStdString();
}

TEST_F(MalformedProjectTest, AFailingActionShowsErrorAndRestoresTheModel) {
    load(write(project(R"(, {"type": "line", "coords": [10, 20]})", "")));
    ProjectDocument& doc = app->document();
    // Copies taken before the action, for comparison with the model after the rollback.
    const Record segments = doc.state().segments, drawing = doc.state().drawing_state.to_record();
    // The load may or may not leave a step to undo, so the state before the action is recorded
    // instead of assuming one.
    const bool could_undo = doc.undo_stack().canUndo();
    dialogs->clear();
    // The action changes the model first and throws afterwards, so there is a real change to take
    // back. Keep::drawing_too is passed because the action replaces the drawing as well as the
    // segments.
    guarded(
        *app,
        [&] {
            Record more = doc.state().segments;
            // Doubles the one segment. A model that was not restored would hold two records and
            // show in both the segment and the row checks.
            more.push_back(more[0]);
            doc.change(QStringLiteral("Half Done"),
                       {.drawing_state = Record::object(), .segments = more});
            throw Error("half done");
        },
        Keep::drawing_too);
    EXPECT_EQ(dialogs->last().title, QStringLiteral("Error"));
    EXPECT_EQ(dialogs->last().text, QStringLiteral("half done"));
    EXPECT_EQ(doc.state().segments, segments);
    EXPECT_EQ(doc.state().drawing_state, drawing);
    EXPECT_EQ(rows(), 1);  // the views show the restored model
    // The failed action leaves no step to undo or redo.
    EXPECT_EQ(doc.undo_stack().canUndo(), could_undo);
    // Undoing the half-done change in the ordinary way would leave it on the stack as a redo step,
    // and the user could bring it back.
    EXPECT_FALSE(doc.undo_stack().canRedo());
    EXPECT_NE(doc.undo_stack().undoText(), QStringLiteral("Half Done"));

    // The preview skips the bad item: a redraw at a new overlay size is no failure.
    dialogs->clear();
    QLineEdit* size =
        app->findChild<QSpinBox*>(QStringLiteral("overlay_preview_size"))->findChild<QLineEdit*>();
    size->setText(QStringLiteral("9"));
    QTest::keyClick(size, Qt::Key_Return);
    EXPECT_TRUE(dialogs->calls_of("error").empty());
    EXPECT_EQ(app->overlay_preview_size(), 9);
}

TEST_F(MalformedProjectTest, DeeplyNestedFileIsRefusedWithoutCrashing) {
    // The brackets balance, so depth alone is wrong with this text. At 100000 levels a reader that
    // calls itself for each level could exhaust the stack, which is why the refusal has to come at
    // a fixed limit.
    const std::string deep = R"({"project_name": "d", "drawing_state": {"items": [], "deep": )" +
                             std::string(100000, '[') + std::string(100000, ']') +
                             R"(}, "segments": []})";
    load(write(deep));
    EXPECT_EQ(dialogs->last().kind, QStringLiteral("error"));
    EXPECT_TRUE(dialogs->last().text.contains(QStringLiteral("nested deeper than 256 levels")));
}

TEST_F(MalformedProjectTest, NumbersTooLargeForADoubleNeverEnterTheModel) {
    // A 1 followed by 400 zeros is 1e400, while the largest double is about 1.8e308. The text is a
    // well-formed number that has no finite double.
    const QString huge = QStringLiteral("1") + QString(400, u'0');
    give_drawing({1, 2});
    dialogs->clear();
    store(1, 2, QStringLiteral("10"), QStringLiteral("50"), QStringLiteral("2"), huge);
    EXPECT_EQ(dialogs->last().text, QStringLiteral("z_i is invalid"));
    EXPECT_EQ(rows(), 0);
    // find gives a null pointer when node 1 has no stored elevation. That and a stored 0 are both
    // accepted; what must not appear is a value from the refused entry.
    const double* z1 = app->document().state().node_elevations.find(1);
    EXPECT_EQ(z1 ? *z1 : 0.0, 0.0);
    // Now the length is the huge value and both elevations are good, so the message must name L.
    store(1, 2, huge, QStringLiteral("50"), QStringLiteral("2"), QStringLiteral("0"),
          QStringLiteral("0"));
    EXPECT_EQ(dialogs->last().text, QStringLiteral("L is invalid"));
    EXPECT_EQ(rows(), 0);

    dialogs->clear();
    type_into(entry("ent_P_kPa"), huge);
    ASSERT_FALSE(dialogs->calls_of("error").empty());
    EXPECT_EQ(dialogs->last().text, "Failed to compute properties: P_kPa is invalid");
    dialogs->clear();
    // The pressure is made valid again first, so that the error from the save can come from the
    // residual pressure alone.
    type_into(entry("ent_P_kPa"), "101.325");
    type_into(entry("ent_P_res_bar"), huge);
    app->save_json_to_file();
    EXPECT_EQ(dialogs->last().title, QStringLiteral("Error"));
    EXPECT_EQ(dialogs->last().text, QStringLiteral("P_res_bar is invalid"));
    dialogs->clear();
}

TEST_F(MalformedProjectTest, SmallStoredNumbersReloadIntoTheirEntries) {
    // 1e-05 and 5e-05 are numbers that default formatting would write with an exponent. The
    // entries must show them as plain decimals, and the save must read the same values back from
    // those entries.
    const std::string text = R"({"project_name": "s", "drawing_state": {"items": []},
      "segments": [], "fluid_settings": {"fluid": "Water", "P_kPa": 101.325, "T_C": 1e-05,
      "P_res_bar": -1.0, "material": "Custom…", "epsmm_custom": 5e-05}})";
    load(write(text));
    EXPECT_EQ(entry("ent_eps_header")->text(), "0.00005");
    EXPECT_EQ(entry("ent_T_C")->text(), "0.00001");
    EXPECT_EQ(entry("ent_P_res_bar")->text(), "");  // a negative residual pressure is refused
    const QString out = dir.filePath("again.nwk");
    dialogs->queue_save(out);
    app->save_json_to_file();
    const LoadedProject back = read_project_text(read_file_bytes(out.toStdString()));
    // Compared exactly, with no tolerance: "0.00005" and 5e-05 denote the same decimal number and
    // so parse to the same double.
    EXPECT_EQ(back.fluid_settings["epsmm_custom"].get<double>(), 5e-05);
    EXPECT_EQ(back.fluid_settings["T_C"].get<double>(), 1e-05);
    dialogs->clear();
}

TEST_F(MalformedProjectTest, IncompletePressureWaitsAndARefusedStateIsShownOnce) {
    // The values stay; the phase of a state being typed is not known.
    const QString shown = label("lbl_props")->text().section(",  phase", 0, 0);
    // Texts a user passes through on the way to a number, none of which is a number yet. They must
    // bring up no box; the label keeps its values and asks for a complete number.
    for (const char* partial : {"", "-", ".", "+"}) {
        SCOPED_TRACE(partial);
        dialogs->clear();
        type_into(entry("ent_P_kPa"), partial);
        EXPECT_TRUE(dialogs->calls().empty());
        EXPECT_TRUE(label("lbl_props")->text().startsWith(shown));
        EXPECT_TRUE(label("lbl_props")->text().contains("complete number"));
    }
    // A valid pressure is put back and the boxes are cleared, so what is counted next comes from
    // the temperature.
    type_into(entry("ent_P_kPa"), "101.325");
    dialogs->clear();
    type_into(entry("ent_T_C"), "-300");  // "-3", "-30" and "-300" are refused by CoolProp
    // "-" alone is incomplete and opens no box. The three longer texts can be refused one by one,
    // hence at most three boxes.
    const size_t boxes = dialogs->calls_of("error").size();
    EXPECT_GE(boxes, 1u);
    EXPECT_LE(boxes, 3u);
    // Left and Shift reach the entry without changing its text, so the refused state must not be
    // reported again.
    QTest::keyClick(entry("ent_T_C"), Qt::Key_Left);  // the same text again: no second box
    QTest::keyClick(entry("ent_T_C"), Qt::Key_Shift);
    EXPECT_EQ(dialogs->calls_of("error").size(), boxes);
    EXPECT_TRUE(entry("ent_T_C")->hasFocus());
    // Left has put the cursor before the last zero of "-300"; one more zero there still gives
    // "-3000". The key arrives only if the boxes did not take the focus from the entry.
    QTest::keyClicks(entry("ent_T_C"), "0");
    EXPECT_EQ(entry("ent_T_C")->text(), "-3000");  // no key was lost
    dialogs->clear();
}

}  // namespace
}  // namespace vantrel
