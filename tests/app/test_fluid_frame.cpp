/*
 * Checks how edits in the fluid frame reach the property label, the stored segments, the table and
 * the totals. Most tests start from one stored segment and type or choose as a user would, then
 * compare the document's state with what the widgets show. Input that is still incomplete must
 * leave the user undisturbed by error boxes until it becomes a number. The last test builds its
 * own list of segments and compares the live recomputation with one made record by record.
 */
#include "tests/app/app_fixture.h"

#include <QTest>

#include "core/error.h"
#include "project/segment_list.h"
#include "project/segment_record.h"

namespace vantrel {
namespace {

class FluidFrameTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        give_drawing({1, 2});
        store(1, 2, QStringLiteral("10"), QStringLiteral("50"), QStringLiteral("2"),
              QStringLiteral("0"), QStringLiteral("3"));
        ASSERT_EQ(rows(), 1);
        // Forgets the dialogs met while the segment was stored, so each test counts from zero.
        dialogs->clear();
    }
    double rho() const { return app->document().state().segments[0]["rho"].get<double>(); }
};

TEST_F(FluidFrameTest, EmptiedPressureWaitsForACompleteNumber) {
    entry("ent_P_kPa")->setFocus();
    // The entry starts with \"101.325\", seven characters, so the cursor is at the end and seven
    // Backspaces empty it.
    entry("ent_P_kPa")->setCursorPosition(7);
    for (int k = 0; k < 7; ++k)
        QTest::keyClick(entry("ent_P_kPa"), Qt::Key_Backspace);
    EXPECT_EQ(entry("ent_P_kPa")->text(), "");
    EXPECT_TRUE(dialogs->calls_of("error").empty());  // no box takes the focus
    EXPECT_TRUE(entry("ent_P_kPa")->hasFocus());
    const QString waiting = label("lbl_props")->text();
    EXPECT_TRUE(waiting.contains("complete number")) << waiting.toStdString();

    // 1 kPa at 20 °C is steam, 15 and 150 kPa liquid water: each key recomputes every segment.
    QTest::keyClick(entry("ent_P_kPa"), Qt::Key_1);
    EXPECT_LT(rho(), 1.0);
    QTest::keyClick(entry("ent_P_kPa"), Qt::Key_5);
    const double at15 = rho();
    EXPECT_GT(at15, 990.0);
    QTest::keyClick(entry("ent_P_kPa"), Qt::Key_0);
    EXPECT_GT(rho(), at15);
    EXPECT_NE(label("lbl_props")->text(), waiting);
    EXPECT_TRUE(dialogs->calls_of("error").empty());
    // Column 12 of the table shows the friction loss to one decimal, so the row must have been
    // refreshed along with the stored segment.
    EXPECT_EQ(
        row(0)[12],
        QString::number(app->document().state().segments[0]["DP_fric"].get<double>(), 'f', 1));
}

TEST_F(FluidFrameTest, PropertiesTooltipGivesSixSignificantDigits) {
    // The label rounds air's viscosity to two digits; the tooltip keeps six, in every state the
    // label is written: at start, after a choice and after an undo.
    EXPECT_EQ(label("lbl_props")->toolTip(), "ρ=998.207 kg/m³\nμ=1.00160e-03 Pa·s\nε=0.0015 mm");
    choose(choice("cb_fluid"), "Air");
    EXPECT_EQ(label("lbl_props")->text().toStdString(),
              "ρ=1.205 kg/m³,  μ=0.000018 Pa·s,  ε=0.0015 mm,  phase: supercritical gas");
    EXPECT_EQ(label("lbl_props")->toolTip(), "ρ=1.20458 kg/m³\nμ=1.82057e-05 Pa·s\nε=0.0015 mm");
    app->document().undo_stack().undo();
    EXPECT_EQ(choice("cb_fluid")->text(), "Water");
    EXPECT_EQ(label("lbl_props")->toolTip(), "ρ=998.207 kg/m³\nμ=1.00160e-03 Pa·s\nε=0.0015 mm");
}

TEST_F(FluidFrameTest, PartialTemperatureWaitsUntilANumber) {
    type_into(entry("ent_T_C"), "");
    dialogs->clear();
    QTest::keyClick(entry("ent_T_C"), Qt::Key_Minus);
    // Moving the cursor while the text is a lone minus sign must not raise a message either.
    QTest::keyClick(entry("ent_T_C"), Qt::Key_Left);
    QTest::keyClick(entry("ent_T_C"), Qt::Key_End);
    EXPECT_TRUE(dialogs->calls_of("error").empty());
    QTest::keyClick(entry("ent_T_C"), Qt::Key_5);
    EXPECT_TRUE(dialogs->calls_of("error").empty());
    EXPECT_EQ(entry("ent_T_C")->text(), "-5");
    // This leaves open what the label says about -5 °C; it must merely have stopped waiting for a
    // number.
    EXPECT_FALSE(label("lbl_props")->text().contains("complete number"));
}

TEST_F(FluidFrameTest, CustomRoughnessSequence) {
    choose(choice("cb_material"), "Custom…");
    EXPECT_TRUE(entry("ent_eps_header")->isEnabled());
    EXPECT_EQ(entry("ent_eps_header")->text(), "0.0015");
    // An emptied roughness entry counts as 0.045 mm, in the label and in the stored segment alike.
    type_into(entry("ent_eps_header"), "");
    EXPECT_TRUE(label("lbl_props")->text().endsWith("ε=0.0450 mm,  phase: liquid"));
    EXPECT_EQ(app->document().state().segments[0]["epsmm"], 0.045);
    type_into(entry("ent_eps_header"), "0.2");
    EXPECT_EQ(app->document().state().segments[0]["epsmm"], 0.2);
    choose(choice("cb_material"), "Copper");
    EXPECT_EQ(entry("ent_eps_header")->text(), "0.0015");
    EXPECT_FALSE(entry("ent_eps_header")->isEnabled());
    // The 0.2 typed earlier is not remembered: the entry starts again from the roughness of the
    // material just left.
    choose(choice("cb_material"), "Custom…");
    EXPECT_EQ(entry("ent_eps_header")->text(), "0.0015");
    EXPECT_TRUE(entry("ent_eps_header")->isEnabled());
    EXPECT_TRUE(dialogs->calls().empty());
}

TEST_F(FluidFrameTest, ResidualPressureChangesOnlyTheGrandTotal) {
    const QString fric = label("lbl_total_dp_total")->text();
    const Record before = app->document().state().segments;
    type_into(entry("ent_P_res_bar"), "1.5");
    EXPECT_EQ(label("lbl_total_dp_total")->text(), fric);
    EXPECT_EQ(app->document().state().segments, before);
    // The pressure loss is in Pa and 1.5 bar is 150000 Pa. A loss of 20000 Pa, for example, would
    // read 1.700 bar (170.00 kPa).
    const double dp = app->document().state().segments[0]["DP_total"].get<double>();
    EXPECT_EQ(label("lbl_grand_total_p")->text(), QString("Grand Total P: %1 bar (%2 kPa)")
                                                      .arg((dp + 150000.0) / 100000.0, 0, 'f', 3)
                                                      .arg((dp + 150000.0) / 1000.0, 0, 'f', 2));

    // While the pressure is not yet a number the recomputation waits, silently; the totals stay.
    const QString grand = label("lbl_grand_total_p")->text();
    type_into(entry("ent_P_kPa"), "-");
    // Cleared after the minus sign is typed, so the check below covers the edit of the residual
    // pressure alone.
    dialogs->clear();
    type_into(entry("ent_P_res_bar"), "3");
    EXPECT_EQ(label("lbl_grand_total_p")->text(), grand);
    EXPECT_TRUE(dialogs->calls_of("error").empty());
}

TEST_F(FluidFrameTest, ChoosingAFluidRecomputesEverySegment) {
    choose(choice("cb_fluid"), "Air");
    EXPECT_LT(rho(), 2.0);
    EXPECT_TRUE(dialogs->calls().empty());
}

using LiveUpdateTest = AppTest;

// A key in the pressure entry recomputes the typed segments without making their generic
// records; what it gives is what the records' recomputation gives, and an undo gives back the
// list the key replaced.
TEST_F(LiveUpdateTest, TypingThePressureRecomputesTheTypedSegments) {
    const FittingTables& tables = app->document().tables();
    NodeElevations elevations;
    Record segments = Record::array();
    for (int k = 0; k < 3; ++k) {
        elevations.set(k + 1, 0.5 * k);
        segments.push_back(_compute_segment(k + 1, k + 2, 10.0 + k, 50, 2.0, 998.2, 0.001, 0.0015,
                                            Record(), "2", elevations, tables));
    }
    // A field the calculation does not produce; the comparison at the end shows whether it
    // survives the recomputation.
    segments[1]["note"] = "kept";
    segments.push_back(Record{{"i", 7}, {"j", 8}});  // cannot be computed: stays, not shown
    app->document().change(QStringLiteral(""),
                           {.segments = std::move(segments), .node_elevations = elevations});
    // The fourth segment has just its two node numbers, so the full recalculation fails with an
    // Error; the list must be available in typed form all the same.
    EXPECT_THROW(app->_recalc_all_segments(), Error);
    const SegmentList before = app->document().state().segments;
    ASSERT_NE(before.typed(), nullptr);

    ValidatedEntry* pressure = entry("ent_P_kPa");
    pressure->setFocus();
    QTest::keyClick(pressure, Qt::Key_Home);
    QTest::keyClick(pressure, Qt::Key_1);  // 1101.325 kPa
    ASSERT_EQ(pressure->text(), "1101.325");
    const SegmentList after = app->document().state().segments;
    ASSERT_NE(after.typed(), nullptr);
    // Asked before the call to records() further down, which itself requests the generic records.
    EXPECT_FALSE(after.records_made());
    const SegmentRecord& first = after.typed()->at(0);
    EXPECT_GT(first.real(SegmentKey::rho), before.typed()->at(0).real(SegmentKey::rho));
    EXPECT_EQ(rows(), 3);
    EXPECT_EQ(row(0)[12].toStdString(),
              number_cell_text(first.real(SegmentKey::DP_fric), SEGMENT_NUMBER_COLUMNS[10]));
    EXPECT_TRUE(dialogs->calls_of("error").empty());

    Record expected = before.records();
    // The fluid values come from the recomputed first segment, since one fluid applies to the
    // whole list. The comparison therefore tests what is derived from these values, not the
    // property calculation itself.
    apply_fluid_to_segments(expected, {.rho = first.real(SegmentKey::rho),
                                       .mu = first.real(SegmentKey::mu),
                                       .epsmm = first.real(SegmentKey::epsmm)});
    for (Record& s : expected) {
        // The segment that cannot be computed is skipped, so one failure does not stop the others,
        // just as the key press has to leave it in the list.
        try {
            _recalc_segment_inplace(s, elevations, tables);
        } catch (const Error&) {
        }
    }
    // Comparing the serialised text covers every field of all four segments, including the note
    // and the one that failed.
    EXPECT_EQ(after.records().dump(), expected.dump());

    app->document().undo_stack().undo();
    EXPECT_TRUE(app->document().state().segments.shares(before));
}

}  // namespace
}  // namespace vantrel
