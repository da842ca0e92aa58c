#include "tests/app/app_fixture.h"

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
        dialogs->clear();
    }
    double rho() const { return app->document().state().segments[0]["rho"].get<double>(); }
};

TEST_F(FluidFrameTest, EmptiedPressureWaitsForACompleteNumber) {
    app->ent_P_kPa->setFocus();
    app->ent_P_kPa->setCursorPosition(7);
    for (int k = 0; k < 7; ++k)
        QTest::keyClick(app->ent_P_kPa, Qt::Key_Backspace);
    EXPECT_EQ(app->ent_P_kPa->text(), QStringLiteral(""));
    EXPECT_TRUE(dialogs->calls_of(QStringLiteral("error")).empty());  // no box takes the focus
    EXPECT_TRUE(app->ent_P_kPa->hasFocus());
    const QString label = app->lbl_props->text();
    EXPECT_TRUE(label.contains(QStringLiteral("complete number"))) << label.toStdString();

    // 1 kPa at 20 °C is steam, 15 and 150 kPa liquid water: each key recomputes every segment.
    QTest::keyClick(app->ent_P_kPa, Qt::Key_1);
    EXPECT_LT(rho(), 1.0);
    QTest::keyClick(app->ent_P_kPa, Qt::Key_5);
    const double at15 = rho();
    EXPECT_GT(at15, 990.0);
    QTest::keyClick(app->ent_P_kPa, Qt::Key_0);
    EXPECT_GT(rho(), at15);
    EXPECT_NE(app->lbl_props->text(), label);
    EXPECT_TRUE(dialogs->calls_of(QStringLiteral("error")).empty());
    EXPECT_EQ(
        row(0)[12],
        QString::number(app->document().state().segments[0]["DP_fric"].get<double>(), 'f', 1));
}

TEST_F(FluidFrameTest, PartialTemperatureWaitsUntilANumber) {
    type_into(app->ent_T_C, QStringLiteral(""));
    dialogs->clear();
    QTest::keyClick(app->ent_T_C, Qt::Key_Minus);
    QTest::keyClick(app->ent_T_C, Qt::Key_Left);
    QTest::keyClick(app->ent_T_C, Qt::Key_End);
    EXPECT_TRUE(dialogs->calls_of(QStringLiteral("error")).empty());
    QTest::keyClick(app->ent_T_C, Qt::Key_5);
    EXPECT_TRUE(dialogs->calls_of(QStringLiteral("error")).empty());
    EXPECT_EQ(app->ent_T_C->text(), QStringLiteral("-5"));
    EXPECT_FALSE(app->lbl_props->text().contains(QStringLiteral("complete number")));
}

TEST_F(FluidFrameTest, CustomRoughnessSequence) {
    choose(app->cb_material, QStringLiteral("Custom…"));
    EXPECT_TRUE(app->ent_eps_header->isEnabled());
    EXPECT_EQ(app->ent_eps_header->text(), QStringLiteral("0.0015"));
    type_into(app->ent_eps_header, QStringLiteral(""));
    EXPECT_TRUE(app->lbl_props->text().endsWith(QStringLiteral("ε=0.0450 mm")));
    EXPECT_EQ(app->document().state().segments[0]["epsmm"], 0.045);
    type_into(app->ent_eps_header, QStringLiteral("0.2"));
    EXPECT_EQ(app->document().state().segments[0]["epsmm"], 0.2);
    choose(app->cb_material, QStringLiteral("Copper"));
    EXPECT_EQ(app->ent_eps_header->text(), QStringLiteral("0.0015"));
    EXPECT_FALSE(app->ent_eps_header->isEnabled());
    choose(app->cb_material, QStringLiteral("Custom…"));
    EXPECT_EQ(app->ent_eps_header->text(), QStringLiteral("0.0015"));
    EXPECT_TRUE(app->ent_eps_header->isEnabled());
    EXPECT_TRUE(dialogs->calls().empty());
}

TEST_F(FluidFrameTest, ResidualPressureChangesOnlyTheGrandTotal) {
    const QString fric = app->lbl_total_dp_total->text();
    const Record before = app->document().state().segments;
    type_into(app->ent_P_res_bar, QStringLiteral("1.5"));
    EXPECT_EQ(app->lbl_total_dp_total->text(), fric);
    EXPECT_EQ(app->document().state().segments, before);
    const double dp = app->document().state().segments[0]["DP_total"].get<double>();
    EXPECT_EQ(app->lbl_grand_total_p->text(), QStringLiteral("Grand Total P: %1 bar (%2 kPa)")
                                                  .arg((dp + 150000.0) / 100000.0, 0, 'f', 3)
                                                  .arg((dp + 150000.0) / 1000.0, 0, 'f', 2));

    // While the pressure is not yet a number the recomputation waits, silently; the totals stay.
    const QString grand = app->lbl_grand_total_p->text();
    type_into(app->ent_P_kPa, QStringLiteral("-"));
    dialogs->clear();
    type_into(app->ent_P_res_bar, QStringLiteral("3"));
    EXPECT_EQ(app->lbl_grand_total_p->text(), grand);
    EXPECT_TRUE(dialogs->calls_of(QStringLiteral("error")).empty());
}

TEST_F(FluidFrameTest, ChoosingAFluidRecomputesEverySegment) {
    choose(app->cb_fluid, QStringLiteral("Air"));
    EXPECT_LT(rho(), 2.0);
    EXPECT_TRUE(dialogs->calls().empty());
}

}  // namespace
}  // namespace vantrel
