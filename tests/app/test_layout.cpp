// The window at the sizes people have, with the desktop's font: nothing of the left area hidden.
#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>

#include "project/segment_table.h"
#include "tests/app/app_fixture.h"

namespace vantrel {
namespace {

class LayoutTest : public AppTest {
  protected:
    void SetUp() override {
        // The font the X11 desktop gives here.
        saved_font_ = QApplication::font();
        QApplication::setFont(QFont("DejaVu Sans", 10));
        AppTest::SetUp();
        ASSERT_EQ(QFontInfo(QApplication::font()).family().toStdString(), "DejaVu Sans")
            << "the tests need fonts-dejavu-core (scripts/setup.sh --tests)";
    }
    void TearDown() override {
        AppTest::TearDown();
        QApplication::setFont(saved_font_);
    }

    // A project whose cells are long: negative elevations, many fittings.
    void fill_project() {
        give_drawing({1, 2, 3, 4});
        store(1, 2, "1234.5", "50", "2.5", "-123.456", "0", "e90x12, gv, bv, cv, e45x3, tb, ts");
        store(2, 3, "20", "80", "3", "", "-98.765", "e90x2");
        store(3, 4, "15.25", "25", "1.75", "", "-1.5");
    }

    void show_at(int width, int height) {
        app->resize(width, height);
        QCoreApplication::processEvents();
        if (const QByteArray dir = qgetenv("VANTREL_GRAB_DIR"); !dir.isEmpty())
            app->grab().save(QDir(QString::fromLocal8Bit(dir))
                                 .filePath(QString("window-%1x%2.png").arg(width).arg(height)));
    }

    // Every named widget of the left area's sections not shown whole inside the viewport.
    QStringList hidden_widgets(bool sideways_only) const {
        auto* scroll = named<QScrollArea>("left_scroll");
        const QRect viewport = scroll->viewport()->rect();
        QStringList hidden;
        for (const char* section : {"fluid_frame", "segment_form", "button_row", "totals_row"}) {
            for (QWidget* w : named(section)->findChildren<QWidget*>()) {
                if (w->objectName().isEmpty() || !w->isVisibleTo(app.get())) continue;
                if (w->objectName().startsWith("qt_")) continue;  // a widget's own parts
                const QRect r(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
                const bool inside =
                    sideways_only ? r.left() >= viewport.left() && r.right() <= viewport.right()
                                  : viewport.contains(r);
                if (!inside) hidden << w->objectName();
            }
        }
        return hidden;
    }

    QFont saved_font_;
};

TEST_F(LayoutTest, EverythingOfTheLeftAreaShowsAt1300x820) {
    fill_project();
    show_at(1300, 820);
    EXPECT_EQ(hidden_widgets(false).join(", ").toStdString(), "");
    EXPECT_FALSE(named<QScrollArea>("left_scroll")->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(named<QScrollArea>("left_scroll")->verticalScrollBar()->isVisible());
    // The totals wrap rather than cut a number short.
    for (QLabel* total : named("totals_row")->findChildren<QLabel*>())
        EXPECT_GE(total->width(), total->sizeHint().width()) << total->objectName().toStdString();
}

TEST_F(LayoutTest, NothingIsHiddenSidewaysAt1366x768) {
    fill_project();
    show_at(1366, 768);
    EXPECT_EQ(hidden_widgets(true).join(", ").toStdString(), "");
    EXPECT_FALSE(named<QScrollArea>("left_scroll")->horizontalScrollBar()->isVisible());
}

// Each cell shows whole at the default font; only Fittings, which takes the rest of the
// width, may be cut.
TEST_F(LayoutTest, ColumnsAreAsWideAsTheirWidestCell) {
    fill_project();
    show_at(1300, 820);
    QTableView* tree = table();
    const int fittings = tree->model()->columnCount() - 1;
    for (int c = 0; c <= fittings; ++c)
        EXPECT_GE(tree->columnWidth(c), SEGMENT_COLUMNS[static_cast<size_t>(c)].width_px) << c;
    for (int c = 0; c < fittings; ++c) {
        EXPECT_GE(tree->columnWidth(c), static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(c))
            << c;
        EXPECT_GE(tree->columnWidth(c), tree->horizontalHeader()->sectionSizeHint(c)) << c;
    }
    EXPECT_EQ(row(0)[2], "-123.456");
    int used = 0;
    for (int c = 0; c < fittings; ++c)
        used += tree->columnWidth(c);
    EXPECT_GE(tree->columnWidth(fittings), 140);
    EXPECT_GE(used + tree->columnWidth(fittings), tree->viewport()->width());
}

}  // namespace
}  // namespace vantrel
