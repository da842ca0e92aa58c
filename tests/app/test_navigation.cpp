// Keyboard and mouse as people expect them: the tab order, the lists, the table's rows.
#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>

#include "tests/app/app_fixture.h"

namespace vantrel {
namespace {

// The named widget that has the focus (a combo box's or spin box's entry counts as its box).
QString focused_name() {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_"))
            return w->objectName();
    return "(none)";
}

class NavigationTest : public AppTest {
  protected:
    void two_segments() {
        give_drawing({1, 2, 3});
        store(1, 2, "10", "50", "2", "1.5", "", "e90x2");
        store(2, 3, "20", "80", "3");
    }
    void click_row(int r, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTableView* tree = table();
        const QRect cell = tree->visualRect(tree->model()->index(r, 5));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, modifiers, cell.center());
    }
};

TEST_F(NavigationTest, TabFollowsTheReadingOrderAndLeavesTheTable) {
    two_segments();
    choice("cb_fluid")->setFocus();
    QStringList order{focused_name()};
    for (int k = 0; k < 25; ++k) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << focused_name();
    }
    // The disabled roughness entry is passed over; after the last the first comes again.
    EXPECT_EQ(
        order.join(" ").toStdString(),
        "cb_fluid ent_P_kPa ent_T_C cb_material ent_P_res_bar cb_start cb_end ent_zi ent_zj "
        "ent_L ent_Dmm ent_QLs ent_fit_short btn_fittings_legend cb_pipe_nps cb_pipe_schedule "
        "btn_add_update cb_fittings_method tree btn_delete_selected btn_clear_segments "
        "side_tabs overlay_preview_size btn_open_editor project_name cb_fluid");
    // Shift+Tab goes back the same way, out of the table too.
    table()->setFocus();
    QTest::keyClick(table(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focused_name(), "cb_fittings_method");
}

TEST_F(NavigationTest, AClickOnAListsTextOpensTheList) {
    ChoiceBox* box = choice("cb_material");
    const QPoint on_text = box->lineEdit()->rect().center();
    QTest::mousePress(box->lineEdit(), Qt::LeftButton, Qt::NoModifier, on_text);
    QAbstractItemView* list = box->view();
    ASSERT_TRUE(list->isVisible());
    // The press's own release goes to the open list (it has the mouse): it does not close it.
    QWidget* popup = list->window();
    QTest::mouseRelease(popup, Qt::LeftButton, Qt::NoModifier,
                        popup->mapFromGlobal(box->lineEdit()->mapToGlobal(on_text)));
    EXPECT_TRUE(list->isVisible());
    box->hidePopup();
    // Still read-only: nothing typed reaches the text.
    QTest::keyClicks(box->lineEdit(), "zz");
    EXPECT_EQ(box->text(), "PVC");
}

TEST_F(NavigationTest, TheFormShowsTheFirstSelectedRowAndAClickRefillsIt) {
    two_segments();
    click_row(1);
    EXPECT_EQ(entry("ent_L")->text(), "20.000");
    click_row(0, Qt::ControlModifier);  // both selected: the first in the list is shown
    EXPECT_EQ(table()->selectionModel()->selectedRows().size(), 2);
    EXPECT_EQ(entry("ent_L")->text(), "10.000");
    EXPECT_EQ(choice("cb_start")->text(), "1");

    // Edited, then the selected row clicked again: the form shows the row's values again.
    click_row(0);
    type_into(entry("ent_L"), "99");
    type_into(entry("ent_fit_short"), "gv");
    click_row(0);
    EXPECT_EQ(entry("ent_L")->text(), "10.000");
    EXPECT_EQ(entry("ent_fit_short")->text(), "e90x2");
}

}  // namespace
}  // namespace vantrel
