#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "core/error.h"
#include "render/drawing_image.h"

namespace vantrel {
namespace {

bool is_white(QRgb c) {
    return c == qRgb(255, 255, 255);
}

// The box of all pixels that are not white; empty when there is none.
QRect ink_box(const QImage& img, const QRect& area) {
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (!is_white(img.pixel(x, y))) box = box.united(QRect(x, y, 1, 1));
    return box;
}

// The black pixels of column x: the first row holding one, and how many there are.
std::pair<int, int> black_in_column(const QImage& img, int x) {
    int first = -1, count = 0;
    for (int y = 0; y < img.height(); ++y)
        if (img.pixel(x, y) == qRgb(0, 0, 0)) {
            if (first < 0) first = y;
            ++count;
        }
    return {first, count};
}

Record state_of(Record items) {
    return Record{{"items", std::move(items)}};
}

// Two invisible text points stretch the box over the editor's canvas, (0, 0) to (1500, 600):
// at 1200 x 800 the scale is 1160 / 1500 and the offsets are 20 and 168.
Record canvas_box() {
    return Record::array({{{"type", "text"}, {"coords", {0, 0}}, {"text", ""}},
                          {{"type", "text"}, {"coords", {1500, 600}}, {"text", ""}}});
}

TEST(DrawingImage, PlaceholdersWithoutADrawing) {
    struct Case {
        Record state;
        int w, h;
        const char* what;
    };
    const Case cases[] = {
        {Record(), 1100, 700, "no state"},
        {Record::object(), 1200, 800, "empty state"},
        {state_of(Record::array()), 1100, 700, "no items"},
    };
    int no_state_width = 0;
    for (const Case& c : cases) {
        const QImage img = render_state_image(c.state, c.w, c.h);
        EXPECT_EQ(img.size(), QSize(c.w, c.h)) << c.what;
        EXPECT_FALSE(img.hasAlphaChannel()) << c.what;
        const QRect ink = ink_box(img, img.rect());
        ASSERT_FALSE(ink.isEmpty()) << c.what;
        // Top-left reference point at (20, 20): the text starts there and stays on one line.
        EXPECT_GE(ink.left(), 20) << c.what;
        EXPECT_LE(ink.left(), 23) << c.what;
        EXPECT_GE(ink.top(), 20) << c.what;
        EXPECT_LE(ink.bottom(), 20 + 24) << c.what;
        bool grey_found = false;
        for (int y = ink.top(); y <= ink.bottom(); ++y)
            for (int x = ink.left(); x <= ink.right(); ++x) {
                const QRgb p = img.pixel(x, y);
                EXPECT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p) && qRed(p) >= 60)
                    << c.what << " at " << x << "," << y;
                grey_found |= p == qRgb(60, 60, 60);
            }
        EXPECT_TRUE(grey_found) << c.what;
        if (c.state.is_null()) no_state_width = ink.width();
        if (c.state.contains("items")) {  // "Empty drawing" is the shorter text
            EXPECT_LT(ink.width(), no_state_width * 0.75);
        }
    }
}

TEST(DrawingImage, OnlyUnknownKindsGiveAPlainWhiteImage) {
    const QImage img = render_state_image(
        state_of({{{"type", "arc"}, {"coords", {0, 0, 10, 10}}}, {{"type", "polygon"}}}), 300, 200);
    EXPECT_EQ(img.size(), QSize(300, 200));
    EXPECT_TRUE(ink_box(img, img.rect()).isEmpty());
}

TEST(DrawingImage, LinesAreBlackWithTheScaledWidth) {
    Record items = canvas_box();
    // y 300 maps to 400; widths 2 and 8 become 1 and 6 pixels at scale 0.7733.
    items.push_back(
        {{"type", "line"}, {"coords", {0, 300, 750, 300}}, {"fill", "#ff0000"}, {"width", 2.0}});
    items.push_back({{"type", "line"}, {"coords", {750, 100, 1500, 100}}, {"width", 8}});
    items.push_back({{"type", "line"}, {"coords", {0, 500, 1500, 500}}});  // width 2 when absent
    const QImage img = render_state_image(state_of(items), 1200, 800);

    const auto [thin_top, thin_count] = black_in_column(img, 300);
    EXPECT_EQ(thin_count, 2);  // the line at y 300 and the default-width one at y 500
    EXPECT_NEAR(thin_top, 400, 1);
    const auto [wide_top, wide_count] = black_in_column(img, 900);
    EXPECT_EQ(wide_count, 6 + 1);
    EXPECT_NEAR(wide_top, 100 * 1160.0 / 1500 + 168 - 3, 1);
    // The line from x 0 to 750 maps to 20 .. 600: white beyond its ends, nothing but black
    // and white anywhere.
    EXPECT_TRUE(is_white(img.pixel(17, thin_top)));
    EXPECT_EQ(img.pixel(22, thin_top), qRgb(0, 0, 0));
    EXPECT_TRUE(is_white(img.pixel(603, thin_top)));
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); x += 7)
            ASSERT_TRUE(is_white(img.pixel(x, y)) || img.pixel(x, y) == qRgb(0, 0, 0));
}

// Numbers at the ends of the double range fit without overflow: the oval spans the picture
// within its pad and the line runs through its middle; the pen width of any finite number is
// capped.
TEST(DrawingImage, ExtremeCoordinatesAndWidthsFitTheirPicture) {
    for (const double width : {2.0, 1e308}) {
        const Record items = Record::array(
            {{{"type", "line"}, {"coords", {-1e308, 0, 1e308, 0}}, {"width", width}},
             {{"type", "oval"}, {"coords", {-1e308, -1e308, 1e308, 1e308}}, {"width", width}}});
        const QImage img = render_state_image(state_of(items), 400, 300);
        EXPECT_EQ(img.pixel(200, 150), qRgb(0, 0, 0)) << width;
        if (width == 2.0) {
            const auto [top, count] = black_in_column(img, 200);
            EXPECT_NEAR(top, 20, 1);                       // the oval's outline
            EXPECT_EQ(count, 3);                           // its top and bottom, and the line
            EXPECT_EQ(img.pixel(80, 150), qRgb(0, 0, 0));  // the square box spans x 70 to 330
            EXPECT_TRUE(is_white(img.pixel(200, 100)));
        }
    }
}

TEST(DrawingImage, NodeCircleGetsABlackOutlineAndItsLabelCentred) {
    Record items = canvas_box();
    for (const auto& [id, x] : {std::pair{1, 300.0}, std::pair{2, 1200.0}}) {
        const std::string tag = "node_" + std::to_string(id);
        items.push_back({{"type", "oval"},
                         {"coords", {x - 12, 288, x + 12, 312}},
                         {"fill", "#1e90ff"},
                         {"outline", ""},
                         {"width", 1.0},
                         {"tags", {"node", tag}}});
        items.push_back({{"type", "text"},
                         {"coords", {x, 300}},
                         {"text", std::to_string(id)},
                         {"fill", "white"},
                         {"font", "TkDefaultFont 10 bold"},
                         {"tags", {"node", tag}}});
    }
    const QImage img = render_state_image(state_of(items), 1200, 800);
    const double s = 1160.0 / 1500;
    const int cx = int(300 * s + 20), cy = int(300 * s + 168);  // (252, 400)
    const int r = int(12 * s);                                  // about 9 pixels
    const QRect circle(cx - r - 2, cy - r - 2, 2 * r + 5, 2 * r + 5);
    // A 1-pixel black ring: black at the left edge, blue inside, white just outside.
    const QRect ink = ink_box(img, circle);
    EXPECT_NEAR(ink.left(), cx - r, 1);
    EXPECT_NEAR(ink.right(), cx + r, 1);
    const auto [top, count] = black_in_column(img, cx);
    EXPECT_NEAR(top, cy - r, 1);
    EXPECT_EQ(count, 2);  // top and bottom of the ring; the label sits in between
    EXPECT_EQ(img.pixel(cx - r + 2, cy), qRgb(0x1e, 0x90, 0xff));
    // The white label is centred on the node, whatever the scale.
    QRect label;
    for (int y = circle.top(); y <= circle.bottom(); ++y)
        for (int x = circle.left(); x <= circle.right(); ++x)
            if (QRect(cx - r + 2, cy - r + 2, 2 * r - 3, 2 * r - 3).contains(x, y) &&
                qRed(img.pixel(x, y)) > 200)
                label = label.united(QRect(x, y, 1, 1));
    ASSERT_FALSE(label.isEmpty());
    EXPECT_NEAR(label.center().x(), cx, 2);
    EXPECT_NEAR(label.center().y(), cy, 3);
    // No overlay label: above the midpoint of the two nodes the picture stays white.
    const int mid = int(750 * s + 20);
    EXPECT_TRUE(ink_box(img, QRect(mid - 150, cy - 40, 300, 35)).isEmpty());
}

TEST(DrawingImage, CirclesAndTextBoxesTooSmallForTheirTextAreDrawnGrown) {
    // At scale 0.77 a node circle of radius 6 is 9 pixels wide and this text box 46 x 23; the
    // texts keep their one size.
    Record items = canvas_box();
    items.push_back({{"type", "oval"},
                     {"coords", {294, 294, 306, 306}},
                     {"fill", "#1e90ff"},
                     {"outline", ""},
                     {"tags", {"node", "node_123"}}});
    items.push_back({{"type", "text"},
                     {"coords", {300, 300}},
                     {"text", "123"},
                     {"fill", "white"},
                     {"tags", {"node", "node_123"}}});
    items.push_back({{"type", "rectangle"},
                     {"coords", {700, 300, 760, 330}},
                     {"fill", "#f5f7ff"},
                     {"outline", "black"},
                     {"width", 2.0}});
    items.push_back(
        {{"type", "text"}, {"coords", {730, 315}}, {"text", "Pump station"}, {"fill", "#2d3436"}});
    const QImage img = render_state_image(state_of(items), 1200, 800);
    const double s = 1160.0 / 1500;
    const int cx = int(300 * s + 20), cy = int(300 * s + 168);
    // The disc holds three digits of a 14-pixel font, grown about the node's centre.
    const QRect disc = ink_box(img, QRect(cx - 40, cy - 40, 81, 81));
    EXPECT_GE(disc.width(), 3 * 7);
    EXPECT_NEAR(disc.center().x(), cx, 1);
    EXPECT_NEAR(disc.center().y(), cy, 1);
    EXPECT_NEAR(disc.width(), disc.height(), 1);

    // The text's ink lies inside the black outline.
    const QRect area(int(600 * s + 20), int(250 * s + 168), int(260 * s), int(130 * s));
    QRect outline, text;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb c = img.pixel(x, y);
            if (c == qRgb(0, 0, 0))
                outline = outline.united(QRect(x, y, 1, 1));
            else if (!is_white(c) && c != qRgb(0xf5, 0xf7, 0xff))
                text = text.united(QRect(x, y, 1, 1));
        }
    ASSERT_FALSE(text.isEmpty());
    EXPECT_TRUE(outline.adjusted(1, 1, -1, -1).contains(text))
        << outline.x() << "," << outline.width() << " " << text.x() << "," << text.width();
    EXPECT_GT(outline.width(), int(60 * s) + 10);
}

TEST(DrawingImage, RectanglesAndOvalsTakeTheirColoursAndCornersInAnyOrder) {
    // One item alone: its box fills the image minus the pad, scale 1 on a 240 x 140 image
    // for a 200 x 100 rectangle (corners given bottom-right first).
    const QImage rect = render_state_image(state_of({{{"type", "rectangle"},
                                                      {"coords", {300, 200, 100, 100}},
                                                      {"fill", "#00ff00"},
                                                      {"outline", "#0000ff"},
                                                      {"width", 0}}}),
                                           240, 140);
    EXPECT_EQ(rect.pixel(120, 70), qRgb(0, 255, 0));
    const auto [top, count] = black_in_column(rect, 120);
    EXPECT_EQ(count, 0);
    int blue = 0;
    for (int y = 0; y < rect.height(); ++y)
        blue += rect.pixel(120, y) == qRgb(0, 0, 255);
    EXPECT_EQ(blue, 2);  // a 1-pixel border at the top and the bottom
    EXPECT_TRUE(is_white(rect.pixel(120, 5)));

    // An oval without fill or outline: white inside, outlined black.
    const QImage oval = render_state_image(
        state_of({{{"type", "oval"}, {"coords", {0, 0, 100, 100}}, {"fill", ""}}}), 140, 140);
    EXPECT_TRUE(is_white(oval.pixel(70, 70)));
    EXPECT_EQ(black_in_column(oval, 70).second, 2);
}

TEST(DrawingImage, ItemsThatCannotBeDrawnAreSkippedAsInTheViews) {
    const Record line = {{"type", "line"}, {"coords", {0, 0, 10, 10}}};
    struct Case {
        Record item;
        const char* what;
    };
    const Case cases[] = {
        {{{"type", "rectangle"}, {"coords", {0, 0, 10, 10}}, {"fill", "notacolour"}},
         "unknown fill"},
        {{{"type", "oval"}, {"coords", {0, 0, 10, 10}}, {"outline", "#12"}}, "short hex"},
        {{{"type", "text"}, {"coords", {5, 5}}, {"text", "a"}, {"fill", "bluish"}}, "text colour"},
        {{{"type", "text"}, {"coords", {5, 5}}, {"fill", 7}}, "colour not a text"},
        {{{"type", "line"}, {"coords", {0, 0, 10}}}, "three coordinates"},
        {{{"type", "oval"}}, "no coords"},
        {{{"coords", {0, 0, 1, 1}}}, "no type"},
        {{{"type", "line"}, {"coords", {0, 0, 10, 10}}, {"width", "wide"}}, "width"},
    };
    QTemporaryDir dir;
    const QImage alone = render_state_image(state_of(Record::array({line})), 200, 100);
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("%1.png").arg(QString::fromUtf8(c.what)));
        _render_state_to_png(state_of(Record::array({line, c.item})), path, 200, 100);
        EXPECT_EQ(QImage(path).convertToFormat(alone.format()), alone) << c.what;
    }
    // A size that cannot be drawn still fails and writes nothing.
    const QString path = dir.filePath(QStringLiteral("zero.png"));
    EXPECT_THROW(_render_state_to_png(state_of(Record::array({line})), path, 0, 10), Error);
    EXPECT_FALSE(QFile::exists(path));
}

TEST(DrawingImage, PngFileOfTheRequestedSize) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("drawing.png"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older file of the same name");
    old.close();
    _render_state_to_png(state_of(canvas_box()), path, 1200, 800);
    QImage back(path);
    EXPECT_EQ(back.size(), QSize(1200, 800));
    EXPECT_FALSE(back.hasAlphaChannel());
    _render_state_to_png(Record(), path);
    EXPECT_EQ(QImage(path).size(), QSize(1100, 700));

    const QString nowhere = dir.filePath(QStringLiteral("missing/folder/drawing.png"));
    EXPECT_THROW(_render_state_to_png(Record(), nowhere), Error);
    EXPECT_THROW(_render_state_to_png(Record(), dir.path()), Error);  // a folder
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{QStringLiteral("drawing.png")});
}

TEST(DrawingImage, FontFileFoundByNameInNestedFolders) {
    QTemporaryDir first, second;
    ASSERT_TRUE(QDir(second.path()).mkpath(QStringLiteral("truetype/msttcorefonts")));
    QFile font(second.filePath(QStringLiteral("truetype/msttcorefonts/Arial.TTF")));
    ASSERT_TRUE(font.open(QIODevice::WriteOnly));
    font.close();
    EXPECT_EQ(find_font_file(QStringLiteral("arial.ttf"), {first.path(), second.path()}),
              font.fileName());
    EXPECT_EQ(find_font_file(QStringLiteral("arial.ttf"), {first.path()}), QString());
    EXPECT_EQ(find_font_file(QStringLiteral("arial.ttf"),
                             {first.filePath(QStringLiteral("no such folder"))}),
              QString());
}

}  // namespace
}  // namespace vantrel
