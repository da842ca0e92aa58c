// On a screen of two device pixels per pixel the windows draw at the screen's resolution:
// sharp, and in proportion with the logical sizes.
#include <QLabel>

#include "editor/drawing_editor.h"
#include "tests/app/app_fixture.h"
#include "ui/tk_canvas.h"

namespace vantrel {
namespace {

// Before main() creates the application: the screen then has two device pixels per pixel.
const bool scaled_screen = qputenv("QT_SCALE_FACTOR", "2");

class HiDpiTest : public AppTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(scaled_screen);
        AppTest::SetUp();
        ASSERT_EQ(app->devicePixelRatioF(), 2.0);
    }
};

bool is_background(QRgb c) {
    return c == qRgb(0xfa, 0xfa, 0xfa);
}

TEST_F(HiDpiTest, PreviewDrawsAtTheScreensResolutionInProportion) {
    // A line 100 wide at the middle: scale 3.2, drawn 6 pixels wide at y 128.4 of the canvas.
    app->_on_editor_save(Record{{"items", Record::array({{{"type", "line"},
                                                          {"coords", {0, 25, 100, 25}},
                                                          {"width", 2.0},
                                                          {"capstyle", "butt"}}})}});
    const QPixmap shot = canvas()->grab();
    EXPECT_EQ(shot.devicePixelRatio(), 2.0);
    EXPECT_EQ(shot.size(), canvas()->size() * 2);  // 342 x 262 with the 1-pixel border
    const QImage img = shot.toImage();
    // Down the middle column: 12 device pixels of line around 2 x (128.4 + 1), and at most one
    // blended pixel at each edge, as a picture drawn at this resolution has (one drawn at half
    // the resolution and enlarged would blend two at each).
    const int x = 2 * (170 + 1);
    int first = -1, last = -1, blended = 0;
    for (int y = 2; y < img.height() - 2; ++y) {  // inside the border
        const QRgb c = img.pixel(x, y);
        if (is_background(c)) continue;
        if (first < 0) first = y;
        last = y;
        if (c != qRgb(0, 0, 0)) ++blended;
    }
    ASSERT_GE(first, 0);
    EXPECT_NEAR((first + last + 1) / 2.0, 2 * (128.4 + 1), 1.0);
    EXPECT_NEAR(last - first + 1, 12, 1);
    EXPECT_LE(blended, 2);
}

TEST_F(HiDpiTest, LabelsAndTextsScaleWithTheScreen) {
    Record items = Record::array();
    for (const auto& [id, x] : {std::pair{1, 100.0}, std::pair{2, 300.0}}) {
        const std::string t = "node_" + std::to_string(id);
        items.push_back({{"type", "oval"},
                         {"coords", {x - 12, 88, x + 12, 112}},
                         {"fill", "#1e90ff"},
                         {"outline", ""},
                         {"tags", {"node", t}}});
    }
    app->_on_editor_save(Record{{"items", items}});
    app->document().change(
        "",
        {.segments = Record::array({{{"i", 1}, {"j", 2}, {"L", 10}, {"QLs", 2}, {"Dmm", 50}}})});
    ItemId box = 0;
    for (ItemId id : canvas()->find_all())
        if (canvas()->type(id) == "rectangle") box = id;
    ASSERT_NE(box, 0);
    // The label's box has its logical size, and its grey outline lies at twice its logical place.
    const QRectF r = *canvas()->bbox(box);
    const QImage img = canvas()->grab().toImage();
    const int y = int(2 * (r.center().y() + 1));
    const QRgb left = img.pixel(int(2 * (r.left() + 1)) + 1, y);
    const QRgb inside = img.pixel(int(2 * (r.left() + 1)) + 4, y);
    EXPECT_LT(qRed(left), 0xd0);  // the "#999" outline
    EXPECT_EQ(inside, qRgb(255, 255, 255));
}

TEST_F(HiDpiTest, WindowsAndPicturesCarryTheScreensPixelRatio) {
    EXPECT_EQ(app->size(), QSize(1300, 820));  // logical pixels
    EXPECT_EQ(app->grab().devicePixelRatio(), 2.0);
    app->open_editor();
    DrawingEditor* editor = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<DrawingEditor*>(w); e && e->isVisible()) editor = e;
    ASSERT_TRUE(editor);
    const QPixmap canvas = editor->canvas->grab();
    EXPECT_EQ(canvas.devicePixelRatio(), 2.0);
    EXPECT_EQ(canvas.size(), editor->canvas->size() * 2);
    editor->_cancel();
    QCoreApplication::processEvents();

    qputenv("VANTREL_RESOURCE_DIR", QByteArray(VANTREL_TEST_DATA) + "/../../resources");
    app->_show_about();
    qunsetenv("VANTREL_RESOURCE_DIR");
    QWidget* about = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "about_window" && w->isVisible()) about = w;
    ASSERT_TRUE(about);
    const QPixmap logo = about->findChild<QLabel*>("about_logo")->pixmap();
    EXPECT_EQ(logo.deviceIndependentSize(), QSizeF(90, 90));
    EXPECT_EQ(logo.size(), QSize(180, 180));  // drawn from the picture, not enlarged
    about->close();
}

}  // namespace
}  // namespace vantrel
