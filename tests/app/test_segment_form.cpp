/*
 * Exercises the segment form of the main window: values are typed, a segment is stored, and the
 * result is read back from the table, the labels, the dialogs and the document state. The fixture
 * starts from a drawing with four nodes, since the node lists are filled from it. A store writes
 * the elevations to the nodes and the rest to a segment keyed by its start and end, so later steps
 * in a test often depend on elevations left by earlier ones. Deleting, clearing and starting a new
 * project are checked for what they reset and what they must keep.
 */
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>

#include "tests/app/app_fixture.h"

namespace vantrel {
namespace {

class SegmentFormTest : public AppTest {
  protected:
    // The base set-up must run first, because the drawing is given to the window it prepares. Node
    // 10 is there to tell numeric order from text order.
    void SetUp() override {
        AppTest::SetUp();
        give_drawing({1, 2, 3, 10});
    }
    // Each select() adds to the selection, so the old one is cleared first. The Rows flag extends
    // the single index to its whole row.
    void select_rows(std::initializer_list<int> rs) {
        auto* sel = table()->selectionModel();
        sel->clearSelection();
        for (int r : rs)
            sel->select(table()->model()->index(r, 0),
                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Buttons are found by object name, so a changed caption does not break the tests.
    void click(const char* name) {
        QTest::mouseClick(app->findChild<QPushButton*>(QString::fromUtf8(name)), Qt::LeftButton);
    }
};

TEST_F(SegmentFormTest, NodeListsFollowTheDrawingInNumericOrder) {
    QStringList ids;
    for (int k = 0; k < choice("cb_start")->count(); ++k)
        ids << choice("cb_start")->itemText(k);
    // Sorted as text, 10 would come directly after 1.
    EXPECT_EQ(ids, QStringList({"1", "2", "3", "10"}));
    EXPECT_EQ(choice("cb_end")->count(), 4);
    // The drawing alone gives every node an elevation entry, before a segment is stored.
    EXPECT_EQ(app->document().state().node_elevations.entries().size(), 4u);
}

TEST_F(SegmentFormTest, StoringComputesAndShowsTheSegment) {
    store(1, 2, QStringLiteral("10"), QStringLiteral("50"), QStringLiteral("2"), QStringLiteral(""),
          QStringLiteral("5"), QStringLiteral(" e90x2 , gv "));
    EXPECT_TRUE(dialogs->calls().empty()) << dialogs->last().text.toStdString();
    ASSERT_EQ(rows(), 1);
    // The typed "5" is rewritten from the stored number as "5.0". The start elevation was left
    // empty, which keeps the node's existing 0.
    EXPECT_EQ(entry("ent_zj")->text(), "5.0");
    EXPECT_EQ(entry("ent_zi")->text(), "0.0");
    EXPECT_EQ(*app->document().state().node_elevations.find(2), 5.0);
    // Columns 0 and 1 hold the node ids, 2 and 3 the elevations, 5 to 7 length, diameter and flow,
    // and 15 the fitting codes. Each has its own number of decimals.
    const std::vector<QString> cells = row(0);
    EXPECT_EQ(cells[0], QStringLiteral("1"));
    EXPECT_EQ(cells[3], QStringLiteral("5.000"));
    EXPECT_EQ(cells[6], QStringLiteral("50.0"));
    EXPECT_EQ(cells[7], QStringLiteral("2.00"));
    EXPECT_EQ(cells[15], QStringLiteral("e90x2 , gv"));
    const Record& s = app->document().state().segments[0];
    // The typed codes are kept with the outer spaces trimmed and the inner ones untouched, while
    // the expansion yields one entry per code: e90x2 is a single entry, so there are two in all.
    EXPECT_EQ(s["fit_short_raw"], "e90x2 , gv");
    EXPECT_EQ(s["nps"], "2");
    EXPECT_EQ(s["manual_fittings"].size(), 2u);
    EXPECT_NEAR(s["rho"].get<double>(), 998.207, 1e-3);
    EXPECT_EQ(s["epsmm"], 0.0015);
    EXPECT_TRUE(label("lbl_grand_total_p")->text().contains("kPa"));
}

TEST_F(SegmentFormTest, ReplacesTheSamePairInPlace) {
    store(1, 2, QStringLiteral("10"), QStringLiteral("50"), QStringLiteral("2"));
    // The pair is ordered: 2 to 1 is a segment of its own beside 1 to 2. The fourth store matches
    // the first exactly and replaces it in row 0, with the other rows staying where they are.
    store(2, 1, QStringLiteral("20"), QStringLiteral("50"), QStringLiteral("2"));
    store(3, 10, QStringLiteral("5"), QStringLiteral("25"), QStringLiteral("1"));
    store(1, 2, QStringLiteral("12"), QStringLiteral("50"), QStringLiteral("2"));
    ASSERT_EQ(rows(), 3);
    EXPECT_EQ(row(0)[5], QStringLiteral("12.000"));
    EXPECT_EQ(row(1)[0], QStringLiteral("2"));
    EXPECT_EQ(row(2)[1], QStringLiteral("10"));
}

TEST_F(SegmentFormTest, RefusedInputsAndTheirBoxes) {
    struct Case {
        int i, j;
        const char *L, *D, *zi, *zj, *fits;
        const char* kind;
        const char* title;
        const char* text;
    };
    // A lone "." or "-" can be typed on the way to a number, so it is refused when storing. A
    // length of 0 does parse and fails later, for not being positive. After the z_j case the start
    // elevation is left empty, so node 1 keeps its 4 until the check at the end.
    const Case cases[] = {
        {1, 2, ".", "50", "", "", "", "warning", "Input error",
         "A  all required values in correct formula"},
        {1, 2, "", "50", "", "", "", "warning", "Input error",
         "A  all required values in correct formula"},
        {2, 2, "10", "50", "", "", "", "warning", "Input", "Choose two different nodes"},
        {1, 2, "10", "50", ".", "", "", "warning", "Elevation", "z_i is invalid"},
        {1, 3, "10", "50", "4", "-", "", "warning", "Elevation", "z_j is invalid"},
        {1, 2, "10", "50", "", "", "gv, elbow", "error", "Fitting codes error",
         "Unknown code: elbow"},
        {1, 2, "0", "50", "", "", "", "warning", "Input error",
         "Invalid inputs: L, Dmm, rho, mu must be > 0."},
    };
    for (const auto& c : cases) {
        dialogs->clear();
        store(c.i, c.j, QString::fromUtf8(c.L), QString::fromUtf8(c.D), QStringLiteral("2"),
              QString::fromUtf8(c.zi), QString::fromUtf8(c.zj), QString::fromUtf8(c.fits));
        // Exactly one box: the first problem found ends the attempt, and no row is added.
        ASSERT_EQ(dialogs->calls().size(), 1u) << c.text;
        EXPECT_EQ(dialogs->last().kind, QString::fromUtf8(c.kind));
        EXPECT_EQ(dialogs->last().title, QString::fromUtf8(c.title));
        EXPECT_EQ(dialogs->last().text, QString::fromUtf8(c.text));
        EXPECT_EQ(rows(), 0) << c.text;
    }
    // The z_j failure kept the start node's new elevation.
    EXPECT_EQ(*app->document().state().node_elevations.find(1), 4.0);
}

TEST_F(SegmentFormTest, ChoosingANodeRewritesBothElevationEntries) {
    store(1, 2, "10", "50", "2", "1.5", "2.5");
    choose(choice("cb_start"), "1");
    choose(choice("cb_end"), "2");
    type_into(entry("ent_zj"), "5");
    // Changing the start node reloads the end elevation too. Typing alone never reached the node,
    // so the stored 2.5 comes back.
    choose(choice("cb_start"), "3");
    EXPECT_EQ(entry("ent_zi")->text(), "0.0");
    EXPECT_EQ(entry("ent_zj")->text(), "2.5");  // the typed 5 is gone
}

TEST_F(SegmentFormTest, SelectingARowFillsTheFormWithItsDisplayTexts) {
    store(1, 2, "12.3456", "52", "1.234", "-2.5", "3.25", "e90");
    store(2, 3, "5", "25", "1");
    type_into(entry("ent_fit_short"), "junk");
    // The form takes the rounded texts of the table, not the stored values: 12.3456 arrives as
    // 12.346 and 1.234 as 1.23. The junk typed before has to give way to the codes of the row.
    select_rows({0});
    EXPECT_EQ(choice("cb_start")->text(), "1");
    EXPECT_EQ(choice("cb_end")->text(), "2");
    EXPECT_EQ(entry("ent_zi")->text(), "-2.500");
    EXPECT_EQ(entry("ent_zj")->text(), "3.250");
    EXPECT_EQ(entry("ent_L")->text(), "12.346");
    EXPECT_EQ(entry("ent_Dmm")->text(), "52.0");
    EXPECT_EQ(entry("ent_QLs")->text(), "1.23");
    EXPECT_EQ(entry("ent_fit_short")->text(), "e90");
    // Filling the entries from code must leave their validation modes as they were at the start.
    EXPECT_EQ(entry("ent_zi")->validate_mode(), "all");
    EXPECT_EQ(entry("ent_fit_short")->validate_mode(), "none");
    // Storing it again without edits stores the display values.
    click("btn_add_update");
    // The digits beyond the display are lost by this: the length was 12.3456 before. The pair is
    // the same, so the row is replaced and the count stays at 2.
    EXPECT_EQ(app->document().state().segments[0]["L"], 12.346);
    EXPECT_EQ(rows(), 2);
}

TEST_F(SegmentFormTest, DeleteSelectedAndClear) {
    store(1, 2, QStringLiteral("10"), QStringLiteral("50"), QStringLiteral("2"));
    store(2, 3, QStringLiteral("10"), QStringLiteral("50"), QStringLiteral("2"));
    store(3, 10, QStringLiteral("10"), QStringLiteral("50"), QStringLiteral("2"));
    click("btn_delete_selected");  // nothing selected: nothing happens
    EXPECT_EQ(rows(), 3);
    // Two rows that are not neighbours: removing row 0 first moves row 2 up to 1, so deleting by
    // stale row numbers would hit the wrong segment.
    select_rows({0, 2});
    click("btn_delete_selected");
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(row(0)[0], QStringLiteral("2"));
    click("btn_clear_segments");
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(label("lbl_total_dp_total")->text(), "ΣΔP_total: 0.0 Pa (0.000 kPa)");
    // A refreshed total of zero includes the kPa part, which the label at program start does not
    // have.
    EXPECT_EQ(label("lbl_grand_total_p")->text(), "Grand Total P: 0.000 bar (0.00 kPa)");
    // Clearing the segments leaves the nodes and their elevations alone, and neither button asks
    // for confirmation.
    EXPECT_EQ(app->document().state().node_elevations.entries().size(), 4u);
    EXPECT_TRUE(dialogs->calls().empty());
}

TEST_F(SegmentFormTest, NewProjectAnsweredNoThenYes) {
    store(1, 2, "10", "50", "2", "1", "2", "gv");
    type_into(entry("ent_P_kPa"), "250");
    choose(choice("cb_material"), "Copper");
    // The answer is queued before the call that asks. On No, the segment and the fluid entries
    // must stay as typed.
    dialogs->queue_yes_no(false);
    app->new_project();
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(entry("ent_P_kPa")->text(), "250");

    // Set by hand so that the check at the end can show that a new project does not touch the
    // window title.
    app->setWindowTitle(QStringLiteral("Vantrel - Pump house"));
    dialogs->queue_yes_no(true);
    app->new_project();
    EXPECT_EQ(dialogs->last().title, QStringLiteral("New"));
    EXPECT_EQ(dialogs->last().text, QStringLiteral("New project created"));
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(app->document().state().drawing_state.is_null());
    EXPECT_TRUE(app->document().state().node_elevations.empty());
    EXPECT_EQ(choice("cb_start")->count(), 0);
    EXPECT_EQ(choice("cb_start")->text(), "");
    for (ValidatedEntry* e : {entry("ent_zi"), entry("ent_zj"), entry("ent_L"), entry("ent_Dmm"),
                              entry("ent_QLs"), entry("ent_fit_short")}) {
        EXPECT_EQ(e->text(), "");
        // The entries are emptied from code, and that must not switch their validation off. The
        // fittings entry is in the list too, with the mode "all", unlike at program start.
        EXPECT_EQ(e->validate_mode(), "all");
    }
    EXPECT_EQ(entry("ent_P_kPa")->text(), "101.325");
    EXPECT_EQ(choice("cb_material")->text(), "PVC");
    // The roughness follows the material back from Copper to PVC.
    EXPECT_EQ(entry("ent_eps_header")->text(), "0.0015");
    EXPECT_EQ(label("lbl_grand_total_p")->text(), "Grand Total P: 0.000 bar (0.00 kPa)");
    EXPECT_EQ(app->windowTitle(), "Vantrel - Pump house");
    // The fittings entry still takes any text.
    QTest::keyClicks(entry("ent_fit_short"), "e90x2, gv");
    EXPECT_EQ(entry("ent_fit_short")->text(), "e90x2, gv");
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

// Looks at the window a user sees after a few segments; with VANTREL_SCREENSHOT_DIR set it
// also saves the picture for a person to look at.
TEST_F(SegmentFormTest, WindowShowsRowsAndTotals) {
    store(1, 2, QStringLiteral("10"), QStringLiteral("50"), QStringLiteral("2"),
          QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("e90x2, gv"));
    store(2, 3, QStringLiteral("25.5"), QStringLiteral("80"), QStringLiteral("4.5"),
          QStringLiteral(""), QStringLiteral("1.5"), QStringLiteral("ts"));
    store(3, 10, QStringLiteral("8"), QStringLiteral("40"), QStringLiteral("1.2"),
          QStringLiteral(""), QStringLiteral("-2"), QStringLiteral(""));
    QTest::qWait(50);  // let the layout follow the new label texts
    const QImage shot = app->grab().toImage();
    // The window size is in logical pixels and the grabbed image in device pixels: at a ratio of 2
    // the picture is 2600 by 1640.
    EXPECT_EQ(shot.size(), QSize(1300, 820) * shot.devicePixelRatio());
    EXPECT_TRUE(table()->isVisible());
    const QRect totals = label("lbl_total_htotal")->geometry();
    EXPECT_GT(totals.width(), 0);
    if (const QString dir = qEnvironmentVariable("VANTREL_SCREENSHOT_DIR"); !dir.isEmpty())
        shot.save(dir + QStringLiteral("/main_window.png"));
    // Maximised on a common screen, nothing needs scrolling.
    app->resize(1920, 1000);
    // The layout needs the event loop again after the resize before the second picture is taken.
    QTest::qWait(50);
    if (const QString dir = qEnvironmentVariable("VANTREL_SCREENSHOT_DIR"); !dir.isEmpty())
        app->grab().save(dir + QStringLiteral("/main_window_wide.png"));
}

}  // namespace
}  // namespace vantrel
