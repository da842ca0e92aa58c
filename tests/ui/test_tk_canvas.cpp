/*
 * Drives TkCanvas through its public interface, from stored data to pixels. The first tests create
 * items and read back options, coordinates and tags, then check the colour and font parsers, the
 * stacking order and the bounding boxes. The view tests show the widget, grab it as an image and
 * compare single pixels, or send it wheel and mouse events and watch the mapping and the signals.
 * Since these are real widgets, a QApplication must exist before a canvas is built.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWheelEvent>

#include "core/error.h"
#include "ui/tk_canvas.h"

namespace vantrel {
namespace {

// Grabs the whole widget, border included, so pixel positions are widget positions. The fixed
// format makes pixel() give plain RGB values.
QImage shot(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Gives lower-case "#rrggbb" without alpha, the form the expected colours below are written in.
std::string hex(QRgb c) {
    return QColor(c).name().toStdString();
}

// Items are made with a few options set, and the rest must read back as the defaults of their
// kind.
TEST(TkCanvasItems, OptionsReadBackAsGivenWithEachKindsDefaults) {
    TkCanvas c(200, 100);
    const ItemId line =
        c.create_line(10, 20, 50, 20,
                      {.fill = QStringLiteral("#111"),
                       .width = 2,
                       .capstyle = QStringLiteral("round"),
                       .tags = QStringList{QStringLiteral("imported"), QStringLiteral("edge")}});
    const ItemId oval = c.create_oval(
        0, 0, 24, 24, {.fill = QStringLiteral("#1e90ff"), .outline = QStringLiteral("")});
    // The corners are given right to left on purpose: coords() must not sort them.
    const ItemId rect = c.create_rectangle(60, 10, 40, 30, {.width = 0});
    const ItemId text = c.create_text(5, 6,
                                      {.text = QStringLiteral("A\nB"),
                                       .font = QStringLiteral("{DejaVu Sans} 10 bold"),
                                       .justify = QStringLiteral("center")});
    // The bare items set no options at all, so what they read back is purely the defaults.
    const ItemId bare_line = c.create_line(0, 0, 1, 1);
    const ItemId bare_text = c.create_text(0, 0);

    // Ids start at 1 on a new canvas.
    EXPECT_EQ(line, 1);
    EXPECT_EQ(c.type(line), QStringLiteral("line"));
    EXPECT_EQ(c.type(oval), QStringLiteral("oval"));
    EXPECT_EQ(c.type(rect), QStringLiteral("rectangle"));
    EXPECT_EQ(c.type(text), QStringLiteral("text"));
    EXPECT_EQ(c.coords(line), (std::vector<double>{10, 20, 50, 20}));
    EXPECT_EQ(c.coords(rect), (std::vector<double>{60, 10, 40, 30}));  // corners as given
    EXPECT_EQ(c.coords(text), (std::vector<double>{5, 6}));

    struct Case {
        ItemId id;
        const char* option;
        const char* expected;
    };
    // Numbers read back as decimal text, so a width given as 2 comes out as "2.0" and one of 0 as
    // "0.0". Defaults depend on the kind: a line or text is filled black, while a rectangle has a
    // black outline.
    const Case cases[] = {
        {line, "fill", "#111"},
        {line, "width", "2.0"},
        {line, "capstyle", "round"},
        {oval, "fill", "#1e90ff"},
        {oval, "outline", ""},
        {oval, "width", "1.0"},
        {rect, "fill", ""},
        {rect, "outline", "black"},
        {rect, "width", "0.0"},
        {text, "text", "A\nB"},
        {text, "fill", "black"},
        {text, "font", "{DejaVu Sans} 10 bold"},
        {text, "justify", "center"},
        {bare_line, "fill", "black"},
        {bare_line, "width", "1.0"},
        {bare_line, "capstyle", "butt"},
        {bare_text, "text", ""},
        {bare_text, "font", "TkDefaultFont"},
        {bare_text, "justify", "left"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(c.itemcget(k.id, QString::fromUtf8(k.option)), QString::fromUtf8(k.expected))
            << k.id << " " << k.option;
    // Tags come back in the order they were given.
    EXPECT_EQ(c.gettags(line), (QStringList{QStringLiteral("imported"), QStringLiteral("edge")}));
    EXPECT_TRUE(c.gettags(oval).isEmpty());

    c.set_coords(line, {1.5, 2.5, 3.5, 4.5});
    // Only the width is named here, so the colour set at creation has to survive.
    c.itemconfigure(line, {.width = 1.5});
    EXPECT_EQ(c.coords(line), (std::vector<double>{1.5, 2.5, 3.5, 4.5}));
    EXPECT_EQ(c.itemcget(line, QStringLiteral("width")), QStringLiteral("1.5"));
    EXPECT_EQ(c.itemcget(line, QStringLiteral("fill")),
              QStringLiteral("#111"));  // untouched options stay
}

// Runs a list of calls that must each throw Error, then checks that the one valid item is the only
// one there and still has its first values.
TEST(TkCanvasItems, MalformedInputThrowsAndLeavesTheCanvasAsItWas) {
    TkCanvas c(100, 100);
    const ItemId line = c.create_line(0, 0, 10, 10, {.fill = QStringLiteral("red"), .width = 3});
    // The calls are wrapped in lambdas so that one loop can run them. They capture by reference
    // and work on the canvas and line above.
    const std::vector<std::function<void()>> refused = {
        [&] { c.create_line(0, 0, 1, 1, {.fill = QStringLiteral("no such colour")}); },
        [&] { c.create_line(0, 0, 1, 1, {.fill = QStringLiteral("#12")}); },
        [&] { c.create_line(0, 0, 1, 1, {.fill = QStringLiteral("#ff112233")}); },  // no alpha form
        [&] {
            c.create_line(0, 0, 1, 1, {.outline = QStringLiteral("black")});
        },  // not a line option
        [&] { c.create_line(0, 0, 1, 1, {.capstyle = QStringLiteral("square")}); },
        [&] { c.create_line(0, NAN, 1, 1); },
        [&] { c.create_oval(0, 0, INFINITY, 1); },
        [&] { c.create_oval(0, 0, 1, 1, {.capstyle = QStringLiteral("round")}); },
        [&] { c.create_text(0, 0, {.width = 2}); },
        [&] { c.create_text(0, 0, {.justify = QStringLiteral("middle")}); },
        [&] { c.create_text(0, 0, {.font = QStringLiteral("Arial big")}); },
        [&] { c.create_text(0, 0, {.font = QStringLiteral("{Arial 12")}); },
        [&] { c.create_text(0, 0, {.font = QStringLiteral("Arial 12 heavy")}); },
        [&] {
            // Four numbers would suit a line, so it is the unknown type name that gets this
            // refused.
            c.create(QStringLiteral("polygon"), {0, 0, 1, 1});
        },
        [&] {
            // A line here takes two points, four numbers; three are refused.
            c.create(QStringLiteral("line"), {0, 0, 1});
        },
        [&] {
            // A text has a single anchor point, so a second point is refused.
            c.create(QStringLiteral("text"), {0, 0, 1, 1});
        },
        [&] {
            // New coordinates are held to the same count as at creation.
            c.set_coords(line, {0, 0});
        },
        [&] { c.itemconfigure(line, {.fill = QStringLiteral("blue"), .width = NAN}); },
        [&] { c.itemcget(line, QStringLiteral("outline")); },
        [&] { c.itemcget(99, QStringLiteral("fill")); },
    };
    // The index in the message is the position in the list above, starting from 0.
    for (size_t k = 0; k < refused.size(); ++k)
        EXPECT_THROW(refused[k](), Error) << "case " << k;
    // A refused create call must leave no item behind.
    EXPECT_EQ(c.find_all(), std::vector<ItemId>{line});
    EXPECT_EQ(c.coords(line), (std::vector<double>{0, 0, 10, 10}));
    // One refused call paired a valid blue with a NaN width. The fill is still red, so the options
    // are checked as a whole before any of them is applied.
    EXPECT_EQ(c.itemcget(line, QStringLiteral("fill")), QStringLiteral("red"));
    EXPECT_EQ(c.itemcget(line, QStringLiteral("width")), QStringLiteral("3.0"));
}

// The parser has three outcomes, held in an optional inside an optional: refused, accepted as no
// colour, and accepted with a colour.
TEST(TkCanvasColours, NamesHexFormsAndTheEmptyText) {
    struct Case {
        const char* text;
        const char* rgb;  // nullptr: no colour; "?" refused
    };
    // Short hex digits are doubled, and nine digits give three per channel, of which the upper two
    // survive in 8 bits: 123 456 789 becomes 12 45 78. A gray number is a percentage: 85% of 255
    // is 216.75, rounded to 217, which is d9. So gray101 is out of range.
    const Case cases[] = {
        {"black", "#000000"},
        {"white", "#ffffff"},
        {"#000", "#000000"},
        {"#111", "#111111"},
        {"#1e90ff", "#1e90ff"},
        {"#DDD", "#dddddd"},
        {"dodger blue", "#1e90ff"},
        {"gray85", "#d9d9d9"},
        {"grey0", "#000000"},
        {"#123456789", "#124578"},
        {"", nullptr},
        {"#12", "?"},
        {"#1234", "?"},
        {"#ggg", "?"},
        {"gray101", "?"},
        {"nosuch", "?"},
    };
    for (const Case& k : cases) {
        const auto c = parse_tk_color(QString::fromUtf8(k.text));
        if (k.rgb && QString::fromUtf8(k.rgb) == QStringLiteral("?")) {
            // Refused means that the outer optional is empty.
            EXPECT_FALSE(c.has_value()) << k.text;
        } else if (!k.rgb) {
            // The outer optional must be filled and the inner one empty. An ASSERT is used since
            // the next line dereferences it.
            ASSERT_TRUE(c.has_value()) << k.text;
            EXPECT_FALSE(c->has_value()) << k.text;
        } else {
            ASSERT_TRUE(c.has_value() && c->has_value()) << k.text;
            EXPECT_EQ(to_qcolor(**c).name(), k.rgb) << k.text;
        }
    }
}

// The Qt-free reading gives the colour QColor gives, name for name and digit for digit.
TEST(TkCanvasColours, TheReadingAgreesWithQColor) {
    QStringList texts = QColor::colorNames();
    // Goes over a fresh list of names, because texts grows inside the loop. Each name is added in
    // capitals and with a space after its third letter, as in "dod gerblue".
    for (const QString& name : QColor::colorNames()) {
        texts << name.toUpper();
        texts << name.left(3) + " " + name.mid(3);
    }
    // Adds mixed case, a tab, hex forms of 3, 6, 9 and 12 digits, and a name with a letter outside
    // ASCII.
    texts << "Dodger Blue"
          << "dodger\tblue"
          << "#abc"
          << "#a1b2c3"
          << "#123456789"
          << "#fedcba987654"
          << "#FFF"
          << "r\u00e9d";
    for (const QString& text : texts) {
        const auto c = parse_tk_color(text);
        const QColor q = QColor::fromString(text);
        // Agreement is needed both ways: what QColor refuses must be refused here too.
        ASSERT_EQ(c.has_value(), q.isValid()) << text.toStdString();
        if (!q.isValid()) continue;
        ASSERT_TRUE(c->has_value()) << text.toStdString();
        // Compared at 16 bits per channel with alpha, so the longer hex forms are checked beyond
        // the 8 bits that name() would show.
        EXPECT_EQ(to_qcolor(**c).rgba64(), q.rgba64()) << text.toStdString();
    }
}

TEST(TkCanvasFonts, FamilySizeAndStylesAreParsed) {
    // TkDefaultFont stands for the application's own font, whose family depends on the machine and
    // so is read at run time.
    const QString app_family = QApplication::font().family();
    struct Case {
        const char* text;
        QString family;
        int point_size;  // -1: the application's; below -1: pixel size
        bool bold, italic, underline, strike;
    };
    // Braces hold a family name with spaces together and may also group styles. A negative size
    // means pixels and 0 means the default size, the same as leaving it out.
    const Case cases[] = {
        {"TkDefaultFont 12 bold", app_family, 12, true, false, false, false},
        {"TkDefaultFont 10 bold", app_family, 10, true, false, false, false},
        {"TkDefaultFont", app_family, -1, false, false, false, false},
        {"{DejaVu Sans} 10 bold italic", QStringLiteral("DejaVu Sans"), 10, true, true, false,
         false},
        {"Courier 9 {bold underline} overstrike", QStringLiteral("Courier"), 9, true, false, true,
         true},
        {"Helvetica -14", QStringLiteral("Helvetica"), -14, false, false, false, false},
        {"Helvetica 0 normal roman", QStringLiteral("Helvetica"), -1, false, false, false, false},
    };
    for (const Case& k : cases) {
        const QFont f = to_qfont(parse_tk_font(k.text));
        EXPECT_EQ(f.family(), k.family) << k.text;
        // Compared with the application's font as a floating-point value, since its size need not
        // be a whole number of points.
        if (k.point_size == -1) {
            EXPECT_EQ(f.pointSizeF(), QApplication::font().pointSizeF()) << k.text;
        } else if (k.point_size < -1) {
            // The sign only marks the unit: -14 has to give a font of 14 pixels.
            EXPECT_EQ(f.pixelSize(), -k.point_size) << k.text;
        } else {
            EXPECT_EQ(f.pointSize(), k.point_size) << k.text;
        }
        EXPECT_EQ(f.bold(), k.bold) << k.text;
        EXPECT_EQ(f.italic(), k.italic) << k.text;
        EXPECT_EQ(f.underline(), k.underline) << k.text;
        EXPECT_EQ(f.strikeOut(), k.strike) << k.text;
    }
    // Among the refused forms are a size in words, an unclosed brace, text stuck to a closing
    // brace and an unknown style.
    for (const char* bad : {"", "Arial twelve", "{Arial 12", "{Arial}12", "Arial 12 heavy"})
        EXPECT_THROW(parse_tk_font(QString::fromUtf8(bad)), Error) << bad;
}

// Lists run from the bottom item to the top one, which at first is the order of creation. Each
// step below builds on the order left by the one before.
TEST(TkCanvasStacking, FindDeleteAndRaiseFollowTheDisplayList) {
    TkCanvas c(100, 100);
    const ItemId a = c.create_line(
        0, 0, 1, 1, {.tags = QStringList{QStringLiteral("node"), QStringLiteral("node_1")}});
    const ItemId b = c.create_oval(0, 0, 1, 1, {.tags = QStringList{QStringLiteral("anno")}});
    const ItemId d = c.create_text(
        0, 0, {.tags = QStringList{QStringLiteral("node"), QStringLiteral("node_2")}});
    const ItemId e = c.create_rectangle(0, 0, 1, 1, {.tags = QStringList{QStringLiteral("anno")}});
    using Ids = std::vector<ItemId>;
    EXPECT_EQ(c.find_all(), (Ids{a, b, d, e}));
    EXPECT_EQ(c.find_withtag(QStringLiteral("node")), (Ids{a, d}));
    EXPECT_EQ(c.find_withtag(QString::number(d)), Ids{d});  // digits name an id
    EXPECT_EQ(c.find_withtag(QStringLiteral("all")), (Ids{a, b, d, e}));
    EXPECT_TRUE(c.find_withtag(QStringLiteral("nothing")).empty());

    // Puts a directly above d, not on top of the canvas: a b d e becomes b d a e.
    c.tag_raise(a, d);
    EXPECT_EQ(c.find_all(), (Ids{b, d, a, e}));
    // Without a reference the item goes to the very top.
    c.tag_raise(b);
    EXPECT_EQ(c.find_all(), (Ids{d, a, e, b}));
    c.tag_raise(QStringLiteral("node"), QString::number(e));  // both, in their order, above e
    EXPECT_EQ(c.find_all(), (Ids{e, d, a, b}));
    c.tag_raise(d, 99);  // an unknown reference moves nothing
    EXPECT_EQ(c.find_all(), (Ids{e, d, a, b}));
    // A tag search follows the present stacking, so d now comes before a although a is older.
    EXPECT_EQ(c.find_withtag(QStringLiteral("node")), (Ids{d, a}));

    c.delete_withtag(QStringLiteral("anno"));
    EXPECT_EQ(c.find_all(), (Ids{d, a}));
    c.delete_item(d);
    c.delete_item(d);  // gone already: nothing happens
    EXPECT_EQ(c.find_all(), Ids{a});
    // Asking for the coordinates or type of a deleted item gives an empty result, whereas
    // itemcget() on an unknown id throws.
    EXPECT_TRUE(c.coords(d).empty());
    EXPECT_EQ(c.type(d), QStringLiteral(""));
    c.delete_all();
    EXPECT_EQ(c.item_count(), 0);
    // e had the highest id so far, so a larger one shows that numbering goes on even after the
    // canvas was emptied.
    EXPECT_GT(c.create_line(0, 0, 1, 1), e);  // ids are never reused
}

// Raising into the same gap again and again halves it until it must be renumbered.
TEST(TkCanvasStacking, RepeatedRaisesIntoOneGapKeepTheOrder) {
    TkCanvas c(100, 100);
    const ItemId first = c.create_line(0, 0, 1, 1);
    const ItemId last = c.create_line(0, 0, 1, 1);
    std::vector<ItemId> expected{first};
    std::vector<ItemId> raised;
    for (int k = 0; k < 200; ++k) {
        // Each new line starts on top, above last, and is then moved to just above first, below
        // the ones moved there earlier.
        const ItemId x = c.create_line(0, 0, 1, 1);
        c.tag_raise(x, first);
        // The newest ends up lowest of the raised ones, hence the insertion at the front.
        raised.insert(raised.begin(), x);
    }
    // Expected from the bottom: first, the raised lines from newest to oldest, then last.
    expected.insert(expected.end(), raised.begin(), raised.end());
    expected.push_back(last);
    EXPECT_EQ(c.find_all(), expected);
}

TEST(TkCanvasGeometry, BboxCoversStrokeAndTextAroundTheStoredPoints) {
    TkCanvas c(300, 200);
    const ItemId line = c.create_line(10, 20, 50, 20, {.width = 4});
    const ItemId rect = c.create_rectangle(50, 40, 10, 60, {.width = 2});
    const ItemId plain = c.create_oval(
        100, 100, 124, 124, {.fill = QStringLiteral("red"), .outline = QStringLiteral("")});
    // Half the stroke is added on each side: width 4 takes x from 10..50 to 8..52 and y from 20 to
    // 18..22. The ends grow too, although a butt cap paints nothing there.
    EXPECT_EQ(c.bbox(line), QRectF(QPointF(8, 18), QPointF(52, 22)));
    // The corners were given right to left; the box is sorted to 10..50 by 40..60 and then grown
    // by 1 for the stroke of 2.
    EXPECT_EQ(c.bbox(rect), QRectF(QPointF(9, 39), QPointF(51, 61)));
    EXPECT_EQ(c.bbox(plain), QRectF(QPointF(100, 100), QPointF(124, 124)));

    const ItemId short_text = c.create_text(
        150, 100, {.text = QStringLiteral("L"), .font = QStringLiteral("TkDefaultFont 8 bold")});
    const ItemId long_text = c.create_text(150, 100,
                                           {.text = QStringLiteral("L=12.50 m | Q=1.25 L/s"),
                                            .font = QStringLiteral("TkDefaultFont 8 bold")});
    const QRectF s = *c.bbox(short_text), l = *c.bbox(long_text);
    // Text widths depend on the installed font, so only a rough ratio is tested and no exact
    // number.
    EXPECT_GT(l.width(), 4 * s.width());
    // The box is rounded to whole pixels, which can shift its centre a little; hence the tolerance
    // of 1.
    EXPECT_NEAR(l.center().x(), 150, 1.0);  // anchored on its centre
    EXPECT_NEAR(l.center().y(), 100, 1.0);
    EXPECT_EQ(l.left(), std::floor(l.left()));  // whole pixels
    EXPECT_GT(
        c.bbox(c.create_text(
                   0, 0, {.text = QStringLiteral("L"), .font = QStringLiteral("TkDefaultFont 20")}))
            ->height(),
        s.height());

    // The box of a tag has to enclose the boxes of the items that carry it.
    const QRectF all = *c.bbox(QStringLiteral("all"));
    EXPECT_TRUE(all.contains(*c.bbox(line)) && all.contains(*c.bbox(rect)) && all.contains(l));
    // An unknown id or tag gives no box, which differs from an empty one.
    EXPECT_FALSE(c.bbox(999).has_value());
    EXPECT_FALSE(c.bbox(QStringLiteral("nothing")).has_value());
}

TEST(TkCanvasView, PaintsItemsAtCanvasPixelsInStackingOrder) {
    TkCanvas c(340, 260, QStringLiteral("#fafafa"));
    // The border is added outside the requested area: 340 + 2 * 1 = 342 wide and 260 + 2 * 1 = 262
    // high.
    c.set_highlight(QStringLiteral("#ddd"), 1);
    EXPECT_EQ(c.size(), QSize(342, 262));
    c.create_line(10, 50, 330, 50, {.fill = QStringLiteral("#111"), .width = 2});
    c.create_oval(100, 100, 124, 124,
                  {.fill = QStringLiteral("#1e90ff"), .outline = QStringLiteral("")});
    c.create_rectangle(
        200, 100, 240, 140,
        {.fill = QStringLiteral(""), .outline = QStringLiteral("#2d3436"), .width = 2});
    // Two rectangles on the same spot: the later one hides the earlier until the order is changed
    // below.
    const ItemId under = c.create_rectangle(
        20, 150, 60, 190, {.fill = QStringLiteral("red"), .outline = QStringLiteral("")});
    const ItemId over = c.create_rectangle(
        20, 150, 60, 190, {.fill = QStringLiteral("green"), .outline = QStringLiteral("")});
    c.create_text(300, 200,
                  {.fill = QStringLiteral("black"),
                   .text = QStringLiteral("W"),
                   .font = QStringLiteral("TkDefaultFont 16 bold")});
    c.show();

    QImage img = shot(c);
    // Adds the 1 pixel border to turn canvas positions into widget positions. It captures img by
    // reference, so it reads the new picture after each later shot().
    const auto at = [&](int x, int y) { return hex(img.pixel(x + 1, y + 1)); };  // inside border
    EXPECT_EQ(hex(img.pixel(0, 0)), "#dddddd");
    EXPECT_EQ(hex(img.pixel(341, 261)), "#dddddd");
    EXPECT_EQ(at(5, 5), "#fafafa");
    // A line of width 2 at y 50 covers 49 to 51, so y 55 must show the background.
    EXPECT_EQ(at(170, 50), "#111111");
    EXPECT_EQ(at(170, 55), "#fafafa");
    EXPECT_EQ(at(112, 112), "#1e90ff");
    EXPECT_EQ(at(220, 100), "#2d3436");
    EXPECT_EQ(at(220, 120), "#fafafa");  // empty fill: see-through
    EXPECT_EQ(at(40, 170), "#008000");
    // The shape of the letter depends on the font and on smoothing, so any pixel in the row
    // through its centre that differs from the background will do.
    bool inked = false;
    for (int x = 290; x < 310; ++x)
        inked = inked || at(x, 200) != "#fafafa";
    EXPECT_TRUE(inked);

    c.tag_raise(under, over);
    img = shot(c);
    // Only the order changed, so the red rectangle must now cover the green one.
    EXPECT_EQ(at(40, 170), "#ff0000");
    c.delete_all();
    img = shot(c);
    EXPECT_EQ(at(170, 50), "#fafafa");
}

// Stored numbers of any size are kept as given and painted within the painter's range: a
// line from -1e308 to 1e308 crosses the canvas where it should, in its own direction.
TEST(TkCanvasView, FarCoordinatesAndHugeWidthsPaintWhereTheyShould) {
    TkCanvas c(200, 100, "#fafafa");
    // The stroke is far higher than the canvas, so it fills x 0 to 40 from top to bottom. Pixel
    // (10, 5) is therefore green and (60, 5), beyond the butt end, is background.
    c.create_line(0, 90, 40, 90, {.fill = "#00ff00", .width = 1e300});  // a butt end at x 40
    const ItemId line = c.create_line(-1e308, 50, 1e308, 50, {.fill = "#111", .width = 2});
    // Runs through the points where x equals y, so (30, 30) must be red; it is created after the
    // green line and so lies above it. Clipping x and y separately could bend such a line.
    c.create_line(-1e308, -1e308, 1e308, 1e308, {.fill = "#ff0000", .width = 1});
    c.create_rectangle(150, -1e300, 1e300, 1e300, {.fill = "#1e90ff", .outline = ""});
    c.show();
    // The stored numbers must not be clipped along with the painted ones.
    EXPECT_EQ(c.coords(line), (std::vector<double>{-1e308, 50, 1e308, 50}));
    EXPECT_EQ(c.itemcget(line, "width").toStdString(), "2.0");
    const QImage img = shot(c);
    EXPECT_EQ(hex(img.pixel(100, 50)), "#111111");
    EXPECT_EQ(hex(img.pixel(30, 30)), "#ff0000");  // the diagonal keeps its slope
    EXPECT_EQ(hex(img.pixel(180, 20)), "#1e90ff");
    EXPECT_EQ(hex(img.pixel(10, 5)), "#00ff00");
    EXPECT_EQ(hex(img.pixel(60, 5)), "#fafafa");
    const std::optional<QRectF> box = c.bbox(line);
    ASSERT_TRUE(box);
    // A plain subtraction, 1e308 - (-1e308), exceeds the largest double of about 1.8e308 and would
    // give infinity.
    EXPECT_TRUE(std::isfinite(box->width()));
}

// A growing canvas smaller or larger than its requested size neither scrolls nor scales.
TEST(TkCanvasView, OriginStaysTopLeftWhateverTheViewSize) {
    TkCanvas c(400, 300, QStringLiteral("white"));
    EXPECT_EQ(c.size(), QSize(400, 300));
    c.set_growing(true);
    c.create_line(0, 0, 0, 0);
    // Lies near the lower right corner of the 400 by 300 area: outside the first view size below,
    // inside the second.
    c.create_rectangle(380, 280, 390, 290,
                       {.fill = QStringLiteral("blue"), .outline = QStringLiteral("")});
    for (QSize size : {QSize(200, 150), QSize(600, 500)}) {
        c.resize(size);
        c.show();
        // Lets pending resize and show events take effect before the mapping is read.
        QApplication::processEvents();
        EXPECT_EQ(c.mapFromScene(QPointF(10, 10)), QPoint(10, 10)) << size.width();
        // One wheel notch downwards. A graphics view would normally scroll on this when its scene
        // is larger than the window, so the mapping is read again afterwards.
        QWheelEvent wheel(QPointF(5, 5), c.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(c.viewport(), &wheel);
        EXPECT_EQ(c.mapFromScene(QPointF(10, 10)), QPoint(10, 10)) << size.width();
    }
    // The view is 600 by 500 after the loop, so the rectangle is now in sight at its own
    // coordinates.
    EXPECT_EQ(hex(shot(c).pixel(385, 285)), "#0000ff");  // drawn beyond nothing: no clipping
}

TEST(TkCanvasView, LeftButtonPressDragReleaseReportedInCanvasPixels) {
    TkCanvas c(300, 200);
    c.set_highlight(QStringLiteral("black"), 2);  // the border does not shift canvas coordinates
    c.set_crosshair(true);
    c.show();
    // Mouse events are sent only once the window is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c));
    EXPECT_EQ(c.viewport()->cursor().shape(), Qt::CrossCursor);
    // The three signals write into one list, so their order is tested as well as their
    // coordinates.
    std::vector<QString> events;
    QObject::connect(&c, &TkCanvas::pressed, [&](int x, int y) {
        events.push_back(QStringLiteral("press %1 %2").arg(x).arg(y));
    });
    QObject::connect(&c, &TkCanvas::dragged, [&](int x, int y) {
        events.push_back(QStringLiteral("drag %1 %2").arg(x).arg(y));
    });
    QObject::connect(&c, &TkCanvas::released, [&](int x, int y) {
        events.push_back(QStringLiteral("release %1 %2").arg(x).arg(y));
    });
    QWidget* vp = c.viewport();
    // The right button must leave no entry in the list.
    QTest::mousePress(vp, Qt::RightButton, {}, QPoint(5, 5));
    QTest::mouseRelease(vp, Qt::RightButton, {}, QPoint(5, 5));
    // A move with no button held is not a drag. It is built by hand so that the button state is
    // explicit.
    QMouseEvent hover(QEvent::MouseMove, QPointF(7, 7), c.mapToGlobal(QPointF(7, 7)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &hover);
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(10, 20));
    QTest::mouseMove(vp, QPoint(30, 40));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(31, 41));
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(50, 60));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(50, 60));
    // Qt delivers the second press of a double click as its own event type. It must be reported as
    // an ordinary press, or fast clicking would lose every other one.
    QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(50, 60), c.mapToGlobal(QPointF(50, 60)),
                       Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &second);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(50, 60));
    // Seven entries: one drag sequence and two clicks, with nothing from the right button or the
    // hover. The positions equal those sent to the viewport in spite of the 2 pixel border.
    EXPECT_EQ(events,
              (std::vector<QString>{QStringLiteral("press 10 20"), QStringLiteral("drag 30 40"),
                                    QStringLiteral("release 31 41"), QStringLiteral("press 50 60"),
                                    QStringLiteral("release 50 60"), QStringLiteral("press 50 60"),
                                    QStringLiteral("release 50 60")}));
}

// Justification aligns the lines of a text among themselves.
TEST(TkCanvasView, JustifyAlignsTheLinesOfAText) {
    TkCanvas c(300, 100);
    // A short line above a long one: the long line sets the width of the box, and the short one
    // shows where it is aligned.
    const QString text = QStringLiteral("W\nWWWWWWWW");
    const ItemId left = c.create_text(75, 50, {.text = text, .justify = QStringLiteral("left")});
    const ItemId right = c.create_text(225, 50, {.text = text, .justify = QStringLiteral("right")});
    c.show();
    const QImage img = shot(c);
    // Tells how far into the text's box the first ink of the upper line appears, as a fraction of
    // the box width. Scanning column by column from the left finds the leftmost pixel that is not
    // white.
    const auto first_ink = [&](ItemId id) {
        const QRectF b = *c.bbox(id);
        // Only the upper half is searched, since the long second line begins at the left edge
        // under either setting.
        const int row_from = static_cast<int>(b.top()), row_to = static_cast<int>(b.center().y());
        for (int x = static_cast<int>(b.left()); x < b.right(); ++x)
            for (int y = row_from; y < row_to; ++y)
                if (hex(img.pixel(x, y)) != "#ffffff") return (x - b.left()) / b.width();
        return -1.0;
    };
    EXPECT_LT(first_ink(left), 0.2);
    // The short line is one W against eight, so aligned right it starts near 7/8 of the width; 0.7
    // leaves room for font spacing.
    EXPECT_GT(first_ink(right), 0.7);
}

}  // namespace
}  // namespace vantrel
