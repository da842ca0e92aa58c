/*
 * Draws a stacked list of items in a QGraphicsView, using the option names, tags and error texts
 * of a Tk canvas. The create calls build a CanvasItem and pass it to add, where apply turns its
 * options into pen, brush and font and relayout sets its bounds before it joins the scene. items_
 * finds an item by id and stack_ orders the same items by z, so both must change together with the
 * scene. Calls that take a tag go through matches, which walks stack_ from bottom to top. Bad
 * input is thrown as Error, and mouse input leaves as signals in canvas coordinates.
 */
#include "ui/tk_canvas.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "core/error.h"
#include "core/numtext.h"
#include "core/pixels.h"

namespace vantrel {

namespace {

// Default option values. QString shares its data, so thousands of items with default options refer
// to the same text instead of holding copies.
const QString kBlack = QStringLiteral("black");
const QString kButt = QStringLiteral("butt");
const QString kLeft = QStringLiteral("left");
const QString kDefaultFont = QStringLiteral("TkDefaultFont");

// Being noreturn, it can end functions such as create and itemcget without a dummy result after
// the call.
[[noreturn]] void fail(const QString& message) {
    throw Error(message.toStdString());
}

}  // namespace

// One canvas item: the options as given, and what painting needs, resolved once.
class CanvasItem : public QGraphicsItem {
  public:
    // Line is one segment with its ends in coords; Lines holds many segments in points and leaves
    // coords unused.
    enum Kind : unsigned char { Line, Oval, Rectangle, Text, Lines };

    // Reads two numbers for Text and four for the other kinds, so the caller must check the length
    // of its array first. Lines passes null and fills points afterwards.
    CanvasItem(Kind k, const double* c) : kind(k) {
        if (c) std::copy(c, c + (k == Text ? 2 : 4), coords);
        if (k == Line || k == Lines) {
            fill = kBlack;
            capstyle = kButt;
        } else if (k == Text) {
            fill = kBlack;
            font = kDefaultFont;
            justify = kLeft;
        } else {
            outline = kBlack;
        }
    }

    // Zero for Lines has visible effects: coords() returns an empty vector for such an item, and
    // set_coords accepts nothing but an empty one.
    int coord_count() const { return kind == Text ? 2 : kind == Lines ? 0 : 4; }

    // Returns the stored rectangle, because Qt asks for it often. It is right only if relayout has
    // run after the last change of coordinates or options.
    QRectF boundingRect() const override { return bounds; }

    // The view is set to DontSavePainterState, so the painter arrives with whatever the item
    // before left in it. Each branch must therefore set the pen, brush or font that it draws with.
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        switch (kind) {
            case Line: {
                if (pen.style() == Qt::NoPen) return;
                // A far line is drawn as its part near the canvas, in the same direction.
                double x1 = coords[0], y1 = coords[1], x2 = coords[2], y2 = coords[3];
                // Works on local copies, so coords() still reports the numbers that were given. A
                // false result means there is nothing to draw.
                if (!clip_to_pixel_limit(x1, y1, x2, y2)) return;
                painter->setPen(pen);
                painter->drawLine(QPointF(x1, y1), QPointF(x2, y2));
                break;
            }
            case Lines:
                if (pen.style() == Qt::NoPen) return;
                painter->setPen(pen);
                paint_lines(painter);
                break;
            case Oval:
            case Rectangle: {
                // With neither outline nor fill there is nothing to see, so the painter is left
                // alone.
                if (pen.style() == Qt::NoPen && brush.style() == Qt::NoBrush) return;
                painter->setPen(pen);
                painter->setBrush(brush);
                const QRectF r = box();
                if (kind == Oval) {
                    painter->drawEllipse(r);
                } else {
                    painter->drawRect(r);
                }
                break;
            }
            case Text:
                if (pen.style() == Qt::NoPen || text.isEmpty()) return;
                painter->setPen(pen);
                painter->setFont(qfont);
                painter->drawText(text_rect, text_flags(), text);
                break;
        }
    }

    // Lines whose ends meet are kept as chains of points. With round caps a chain is drawn as
    // one polyline, which covers the same pixels as its lines, its points closer than half a
    // pixel to the last one kept left out; other caps draw every line on its own.
    void paint_lines(QPainter* painter) {
        // Dropping points or drawing through a corner is only invisible when round caps already
        // cover the joints. With butt or projecting caps each segment shows its own ends.
        const bool round = pen.capStyle() == Qt::RoundCap;
        if (round) {
            // Bevelled joins differ from round ones by a third of a pixel at most at a stroke
            // width of 2, and cost far less than the arcs of round ones.
            QPen joined = pen;
            // Set on a copy, so the item's own pen keeps its round joins.
            joined.setJoinStyle(Qt::BevelJoin);
            painter->setPen(joined);
            // Runs at the first paint with round caps and is kept from then on, as points does not
            // change after create_lines. Even without chains it leaves one entry in fine_starts,
            // so it does not run again.
            if (fine_starts.empty()) simplify_chains(0.5);
        }
        const std::vector<QPointF>& p = round ? fine_points : points;
        const std::vector<int>& starts = round ? fine_starts : chain_starts;
        // The last entry of starts is the end of the last chain and not a chain itself, hence c +
        // 1. An item without segments has a single entry and draws nothing.
        for (size_t c = 0; c + 1 < starts.size(); ++c) {
            const int first = starts[c], end = starts[c + 1];
            if (round) {
                painter->drawPolyline(p.data() + first, end - first);
            } else {
                for (int k = first; k + 1 < end; ++k)
                    painter->drawLine(p[static_cast<size_t>(k)], p[static_cast<size_t>(k) + 1]);
            }
        }
    }

    // Fills fine_points and fine_starts with thinned copies of the chains. The first and last
    // point of each chain are always kept, so its ends do not move. With a tolerance of 0.5,
    // points at x = 0, 0.2, 0.4, 0.6 and 1 become 0, 0.6 and 1.
    void simplify_chains(double tol) {
        fine_points.clear();
        fine_starts.clear();
        for (size_t c = 0; c + 1 < chain_starts.size(); ++c) {
            const auto first = static_cast<size_t>(chain_starts[c]);
            // A chain has at least two points, since create_lines opens one with both ends of a
            // segment; last is therefore always greater than first.
            const auto last = static_cast<size_t>(chain_starts[c + 1]) - 1;
            fine_starts.push_back(static_cast<int>(fine_points.size()));
            fine_points.push_back(points[first]);
            for (size_t k = first + 1; k < last; ++k) {
                // Measured from the last point kept, not from the neighbour, so a long run of tiny
                // steps still leaves points behind. The squares are compared to avoid a square
                // root.
                const QPointF d = points[k] - fine_points.back();
                if (d.x() * d.x() + d.y() * d.y() >= tol * tol) fine_points.push_back(points[k]);
            }
            fine_points.push_back(points[last]);
        }
        fine_starts.push_back(static_cast<int>(fine_points.size()));
    }

    // The corners within the painter's range: stored coordinates may be any finite number.
    QRectF box() const {
        // These corners were gathered from segments that were already clipped, so they need no
        // clamping.
        if (kind == Lines) return lines_box;
        // Corners are stored in the order given and may run right to left or bottom to top;
        // normalized() puts them in order for painting and for the margins in extent.
        return QRectF(QPointF(clamped_pixel(coords[0]), clamped_pixel(coords[1])),
                      QPointF(clamped_pixel(coords[2]), clamped_pixel(coords[3])))
            .normalized();
    }

    // The horizontal flag only aligns the rows of a multi-line text within text_rect; the block as
    // a whole stays centred on its point. TextDontClip lets glyphs that reach past the measured
    // size be drawn in full.
    int text_flags() const {
        int flags = Qt::AlignVCenter | Qt::TextDontClip;
        if (justify == QLatin1String("center")) {
            flags |= Qt::AlignHCenter;
        } else if (justify == QLatin1String("right")) {
            flags |= Qt::AlignRight;
        } else {
            flags |= Qt::AlignLeft;
        }
        return flags;
    }

    // The extent that is painted, before rounding.
    QRectF extent() const {
        switch (kind) {
            case Line:
            case Lines: {
                // Half the stroke lies on each side of the line. The width counts as at least 1
                // because Qt draws a pen of width 0 one pixel wide. A line from (10, 10) to (20,
                // 10) of width 1 extends from (9.5, 9.5) to (20.5, 10.5).
                const double h = std::clamp(width, 1.0, kPixelLimit) / 2.0;
                return box().adjusted(-h, -h, h, h);
            }
            case Oval:
            case Rectangle: {
                // Without an outline the stored width must not count, or a bare fill would report
                // too large a box.
                const double h =
                    pen.style() == Qt::NoPen ? 0.0 : std::min(width, kPixelLimit) / 2.0;
                return box().adjusted(-h, -h, h, h);
            }
            case Text:
                return text_rect;
        }
        return {};
    }

    // Recomputes the text layout and the bounds after a change of coordinates or options; a
    // text that only moved keeps its measured size.
    void relayout(bool moved_only = false) {
        // Qt requires this call before the bounding rectangle changes; otherwise the scene may
        // leave traces of the item at its old place.
        prepareGeometryChange();
        if (kind == Text) {
            const QSizeF size =
                moved_only ? text_rect.size()
                           : QFontMetricsF(qfont).size(0, text.isEmpty() ? QString() : text);
            // The coordinate is the centre of the text: a text of 40 by 16 at (100, 50) gets the
            // rectangle from (80, 42) to (120, 58).
            text_rect =
                QRectF(clamped_pixel(coords[0]) - size.width() / 2.0,
                       clamped_pixel(coords[1]) - size.height() / 2.0, size.width(), size.height());
        }
        // One more unit on every side leaves room for antialiased edges. bbox uses extent itself
        // and so does not include it.
        bounds = extent().adjusted(-1, -1, 1, 1);
        // A moved or restyled item must be repainted; for a Lines item this also makes Qt renew
        // the cached picture.
        update();
    }

    // Stays 0 until add has accepted the item.
    ItemId id = 0;
    Kind kind;
    double coords[4] = {0, 0, 0, 0};
    // Must equal the item's key in stack_, since removal looks the entry up by this value.
    double z = 0;
    // Kept as given, even if negative or huge, so that itemcget returns it; apply and extent limit
    // it for their own use.
    double width = 1.0;
    QString fill, outline, capstyle, text, font, justify;
    QStringList tags;
    // The pen, brush and font are derived from the option strings by apply and must not be set
    // apart from them.
    QPen pen;
    QBrush brush;
    QFont qfont;
    QRectF text_rect;
    QRectF bounds;
    // Lines only: chains of points, each from chain_starts[c] to chain_starts[c + 1].
    std::vector<QPointF> points;
    std::vector<int> chain_starts;
    std::vector<QPointF> fine_points;  // the chains as drawn with round caps
    // Empty until the first paint with round caps, which is how paint_lines knows that the thinned
    // chains are still to be made.
    std::vector<int> fine_starts;
    // The box around all points, without the stroke width.
    QRectF lines_box;
};

namespace {

// These names are what type() reports. create accepts the same ones except "lines", which is made
// by create_lines.
const char* kind_name(CanvasItem::Kind kind) {
    switch (kind) {
        case CanvasItem::Line:
            return "line";
        case CanvasItem::Oval:
            return "oval";
        case CanvasItem::Rectangle:
            return "rectangle";
        case CanvasItem::Text:
            return "text";
        case CanvasItem::Lines:
            return "lines";
    }
    return "";
}

// Refuses NaN and infinities only. Huge finite values pass and are limited when the item is laid
// out or painted.
void check_finite(const double* c, int n) {
    for (int k = 0; k < n; ++k)
        if (!std::isfinite(c[k])) fail(QStringLiteral("bad coordinate %1").arg(c[k]));
}

// Only butt is left for the last line, because apply refuses unknown names before it gets here.
Qt::PenCapStyle cap_of(const QString& capstyle) {
    if (capstyle == QLatin1String("round")) return Qt::RoundCap;
    if (capstyle == QLatin1String("projecting")) return Qt::SquareCap;
    return Qt::FlatCap;
}

}  // namespace

TkCanvas::TkCanvas(int width, int height, const QString& background, QWidget* parent)
    : QGraphicsView(parent), scene_(new QGraphicsScene(this)), req_w_(width), req_h_(height) {
    // No index: inserting and deleting tens of thousands of items stays linear, and painting
    // a view this size walks the list quickly anyway.
    scene_->setItemIndexMethod(QGraphicsScene::NoIndex);
    // A fixed rectangle keeps Qt from working one out from the items. The minimum of 1 matters for
    // a 0 by 0 canvas, as Qt treats a null rectangle as not set.
    scene_->setSceneRect(0, 0, std::max(width, 1), std::max(height, 1));
    setScene(scene_);
    // A one-pixel scene rect never exceeds the viewport, so the view has nothing to scroll and
    // scene (0, 0) stays at the top left whatever the window size.
    setSceneRect(0, 0, 1, 1);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Items get no mouse events; the handlers below turn the events into signals instead.
    setInteractive(false);
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // Spares a save and restore of the painter for each item, at the price that paint must set up
    // all it uses.
    setOptimizationFlags(QGraphicsView::DontSavePainterState);
    set_background(background);
    // Takes the size from req_w_ and req_h_, which the initialiser list has already set.
    update_frame();
}

// The scene is a child of the view and owns the items, so they go with it; items_ and stack_ only
// hold plain pointers.
TkCanvas::~TkCanvas() = default;

// Returns null for an unknown id. Callers that treat a missing item as an error use checked
// instead.
CanvasItem* TkCanvas::item(ItemId id) const {
    return items_.value(id, nullptr);
}

CanvasItem* TkCanvas::checked(ItemId id) const {
    CanvasItem* it = item(id);
    if (!it) fail(QStringLiteral("item %1 doesn't exist").arg(id));
    return it;
}

// fromRgba64 takes channels of 16 bits, so full intensity is 65535 and not 255.
QColor to_qcolor(const TkColor& colour) {
    return QColor::fromRgba64(colour.r, colour.g, colour.b, colour.a);
}

// Starts from the application font and overrides only what the description gives.
QFont to_qfont(const TkFont& tk) {
    QFont font = QGuiApplication::font();
    switch (tk.family_kind) {
        case TkFont::Family::fixed:
            font.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
            break;
        case TkFont::Family::named:
            font.setFamily(tk.family);
            break;
        case TkFont::Family::application:
            font.setFamily(QGuiApplication::font().family());
            break;
    }
    if (tk.point_size > 0) font.setPointSize(tk.point_size);
    // Comes after the point size, so a pixel size wins if both are set; Qt keeps only one of the
    // two.
    if (tk.pixel_size > 0) font.setPixelSize(tk.pixel_size);
    // An unset value keeps the application font's weight, while an explicit false turns bold off.
    if (tk.bold) font.setBold(*tk.bold);
    if (tk.italic) font.setItalic(*tk.italic);
    if (tk.underline) font.setUnderline(true);
    if (tk.overstrike) font.setStrikeOut(true);
    return font;
}

// Returns null for a text that parses but stands for no colour, and throws for one that does not
// parse. Both good outcomes are cached under the text as written; a failed one is not.
const QColor* TkCanvas::color_of(const QString& text) const {
    auto it = colors_.constFind(text);
    if (it == colors_.constEnd()) {
        const std::optional<std::optional<TkColor>> c = parse_tk_color(text);
        // The outer optional tells whether the text could be parsed, the inner one whether it
        // names a colour at all.
        if (!c) fail(QStringLiteral("unknown color name \"%1\"").arg(text));
        it = colors_.insert(text, *c ? std::optional<QColor>(to_qcolor(**c)) : std::nullopt);
    }
    return it->has_value() ? &**it : nullptr;
}

// Caches by the text of the description, so items with the same font text are parsed once.
QFont TkCanvas::font_of(const QString& text) const {
    auto it = fonts_.constFind(text);
    if (it == fonts_.constEnd()) it = fonts_.insert(text, to_qfont(parse_tk_font(text)));
    return *it;
}

// Checks every option first, so that a refused one leaves the item as it was.
void TkCanvas::apply(CanvasItem* it, const ItemOptions& o) const {
    const bool line = it->kind == CanvasItem::Line || it->kind == CanvasItem::Lines;
    const bool text = it->kind == CanvasItem::Text;
    const bool shape = !line && !text;
    const auto refuse = [](const char* option) {
        fail(QStringLiteral("unknown option \"-%1\"").arg(QLatin1String(option)));
    };
    if (o.outline && !shape) refuse("outline");
    if (o.width && text) refuse("width");
    if (o.capstyle && !line) refuse("capstyle");
    // Names the first offending option of the three in the message.
    if ((o.text || o.font || o.justify) && !text)
        refuse(o.text ? "text" : o.font ? "font" : "justify");
    if (o.width && !std::isfinite(*o.width)) fail(QStringLiteral("bad width"));
    if (o.capstyle && *o.capstyle != QLatin1String("butt") &&
        *o.capstyle != QLatin1String("round") && *o.capstyle != QLatin1String("projecting"))
        fail(QStringLiteral("bad cap style \"%1\": must be butt, projecting, or round")
                 .arg(*o.capstyle));
    if (o.justify && *o.justify != QLatin1String("left") && *o.justify != QLatin1String("right") &&
        *o.justify != QLatin1String("center"))
        fail(QStringLiteral("bad justification \"%1\": must be left, right, or center")
                 .arg(*o.justify));
    // An option that is not given falls back to the stored one, since pen and brush are rebuilt in
    // full below. The colour lookups can throw, so they must come before the first assignment to
    // the item.
    const QString& fill = o.fill ? *o.fill : it->fill;
    const QString& outline = o.outline ? *o.outline : it->outline;
    const QColor* fill_color = color_of(fill);
    const QColor* outline_color = shape ? color_of(outline) : nullptr;
    const QFont qfont = text ? font_of(o.font ? *o.font : it->font) : QFont();

    if (o.fill) it->fill = *o.fill;
    if (o.outline) it->outline = *o.outline;
    if (o.width) it->width = *o.width;
    if (o.capstyle) it->capstyle = *o.capstyle;
    if (o.text) it->text = *o.text;
    if (o.font) it->font = *o.font;
    if (o.justify) it->justify = *o.justify;
    if (o.tags) it->tags = *o.tags;

    // Limited for the pen only. A width of -3 becomes 0 here: a shape then gets no outline, while
    // a line gets Qt's thinnest pen of one pixel.
    const double w = std::clamp(it->width, 0.0, kPixelLimit);
    if (line) {
        it->pen = fill_color
                      ? QPen(*fill_color, w, Qt::SolidLine, cap_of(it->capstyle), Qt::RoundJoin)
                      : QPen(Qt::NoPen);
    } else if (text) {
        it->pen = fill_color ? QPen(*fill_color) : QPen(Qt::NoPen);
        it->qfont = qfont;
    } else {
        // A default QBrush paints nothing, so a shape without a fill colour is left open.
        it->brush = fill_color ? QBrush(*fill_color) : QBrush();
        it->pen = outline_color && w > 0
                      ? QPen(*outline_color, w, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin)
                      : QPen(Qt::NoPen);
    }
}

// Takes ownership of the item: it is deleted if a check fails and belongs to the scene afterwards.
// The creators can therefore pass a new item straight in.
ItemId TkCanvas::add(CanvasItem* it, const ItemOptions& opts) {
    try {
        check_finite(it->coords, it->coord_count());
        apply(it, opts);
    } catch (...) {
        delete it;
        throw;
    }
    // Assigned only after all checks, so a refused item uses up no id.
    it->id = next_id_++;
    // A new item goes on top: 1 on an empty canvas, otherwise one more than the highest z in use.
    it->z = stack_.empty() ? 1.0 : stack_.rbegin()->first + 1.0;
    it->setZValue(it->z);
    // Has to precede addItem, so that the scene sees valid bounds from the start.
    it->relayout();
    items_.insert(it->id, it);
    stack_.emplace(it->z, it);
    scene_->addItem(it);
    // Tells flush_polish that the scene has new items waiting.
    unpolished_ = true;
    return it->id;
}

// Ends and corners may come in any order. The checks for finite numbers and valid options are made
// in add.
ItemId TkCanvas::create_line(double x1, double y1, double x2, double y2, const ItemOptions& opts) {
    const double c[4] = {x1, y1, x2, y2};
    return add(new CanvasItem(CanvasItem::Line, c), opts);
}

ItemId TkCanvas::create_oval(double x1, double y1, double x2, double y2, const ItemOptions& opts) {
    const double c[4] = {x1, y1, x2, y2};
    return add(new CanvasItem(CanvasItem::Oval, c), opts);
}

ItemId TkCanvas::create_rectangle(double x1, double y1, double x2, double y2,
                                  const ItemOptions& opts) {
    const double c[4] = {x1, y1, x2, y2};
    return add(new CanvasItem(CanvasItem::Rectangle, c), opts);
}

// The point is the centre of the text, not its top left corner.
ItemId TkCanvas::create_text(double x, double y, const ItemOptions& opts) {
    const double c[2] = {x, y};
    return add(new CanvasItem(CanvasItem::Text, c), opts);
}

// Makes one item of many separate segments, four numbers each. Segments (0,0)-(5,0), (5,0)-(5,5)
// and (9,9)-(10,9) give five points in two chains, with chain_starts 0, 3, 5. An empty list is
// accepted and gives an item that draws nothing.
ItemId TkCanvas::create_lines(const std::vector<double>& coords, const ItemOptions& opts) {
    if (coords.size() % 4 != 0)
        fail(QStringLiteral("wrong # coordinates: expected a multiple of 4, got %1")
                 .arg(coords.size()));
    // Must be done here, before clipping, because add sees a coord_count of 0 for this kind and
    // checks nothing.
    check_finite(coords.data(), static_cast<int>(coords.size()));
    auto* it = new CanvasItem(CanvasItem::Lines, nullptr);
    it->points.reserve(coords.size() / 2);
    double minx = 0, miny = 0, maxx = 0, maxy = 0;
    for (size_t k = 0; k < coords.size(); k += 4) {
        double x1 = coords[k], y1 = coords[k + 1], x2 = coords[k + 2], y2 = coords[k + 3];
        // Segments with nothing left after clipping are dropped, so the item may hold fewer than
        // were passed in.
        if (!clip_to_pixel_limit(x1, y1, x2, y2)) continue;
        // The first segment kept seeds the box; starting from the zeros would stretch it to the
        // origin.
        if (it->points.empty()) {
            minx = maxx = x1;
            miny = maxy = y1;
        }
        minx = std::min({minx, x1, x2});
        maxx = std::max({maxx, x1, x2});
        miny = std::min({miny, y1, y2});
        maxy = std::max({maxy, y1, y2});
        // A line that starts where the one before ended continues its chain.
        const bool joins =
            !it->points.empty() && it->points.back().x() == x1 && it->points.back().y() == y1;
        if (!joins) {
            it->chain_starts.push_back(static_cast<int>(it->points.size()));
            it->points.emplace_back(x1, y1);
        }
        it->points.emplace_back(x2, y2);
    }
    // Closes the last chain, as readers take the end of chain c from entry c + 1.
    it->chain_starts.push_back(static_cast<int>(it->points.size()));
    it->lines_box = QRectF(QPointF(minx, miny), QPointF(maxx, maxy));
    // Painted once and kept: a drawing of millions of lines is not walked at every paint.
    it->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    return add(it, opts);
}

ItemId TkCanvas::create(const QString& kind, const std::vector<double>& coords,
                        const ItemOptions& opts) {
    // Left unset on purpose: each branch sets it or throws.
    CanvasItem::Kind k;
    if (kind == QLatin1String("line")) {
        k = CanvasItem::Line;
    } else if (kind == QLatin1String("oval")) {
        k = CanvasItem::Oval;
    } else if (kind == QLatin1String("rectangle")) {
        k = CanvasItem::Rectangle;
    } else if (kind == QLatin1String("text")) {
        k = CanvasItem::Text;
    } else {
        fail(QStringLiteral("unknown item type \"%1\"").arg(kind));
    }
    // The length must be right before the constructor runs, since it copies that many numbers from
    // a bare pointer.
    const size_t want = k == CanvasItem::Text ? 2 : 4;
    if (coords.size() != want)
        fail(QStringLiteral("wrong # coordinates: expected %1, got %2")
                 .arg(want)
                 .arg(coords.size()));
    return add(new CanvasItem(k, coords.data()), opts);
}

// An unknown id gives an empty vector and not an error, unlike set_coords.
std::vector<double> TkCanvas::coords(ItemId id) const {
    const CanvasItem* it = item(id);
    if (!it) return {};
    return std::vector<double>(it->coords, it->coords + it->coord_count());
}

void TkCanvas::set_coords(ItemId id, const std::vector<double>& coords) {
    CanvasItem* it = checked(id);
    if (coords.size() != static_cast<size_t>(it->coord_count()))
        fail(QStringLiteral("wrong # coordinates: expected %1, got %2")
                 .arg(it->coord_count())
                 .arg(coords.size()));
    check_finite(coords.data(), it->coord_count());
    std::copy(coords.begin(), coords.end(), it->coords);
    // A move leaves text and font as they were, so the costly text measuring is skipped.
    it->relayout(true);
}

// An unknown id gives a null string.
QString TkCanvas::type(ItemId id) const {
    const CanvasItem* it = item(id);
    return it ? QString::fromLatin1(kind_name(it->kind)) : QString();
}

// Returns the value as it was set, not the form used for painting. An option that does not fit the
// item's kind falls through to the error at the end.
QString TkCanvas::itemcget(ItemId id, const QString& option) const {
    const CanvasItem* it = checked(id);
    const bool line = it->kind == CanvasItem::Line || it->kind == CanvasItem::Lines;
    const bool text = it->kind == CanvasItem::Text;
    if (option == QLatin1String("fill")) return it->fill;
    if (option == QLatin1String("outline") && !line && !text) return it->outline;
    if (option == QLatin1String("width") && !text)
        return QString::fromStdString(plain_text(it->width));
    if (option == QLatin1String("capstyle") && line) return it->capstyle;
    if (option == QLatin1String("text") && text) return it->text;
    if (option == QLatin1String("font") && text) return it->font;
    if (option == QLatin1String("justify") && text) return it->justify;
    if (option == QLatin1String("tags")) return it->tags.join(u' ');
    fail(QStringLiteral("unknown option \"-%1\"").arg(option));
}

void TkCanvas::itemconfigure(ItemId id, const ItemOptions& opts) {
    CanvasItem* it = checked(id);
    apply(it, opts);
    // Width, text and font all change the extent, so the layout is done in full. If apply throws,
    // this is not reached and the item is unchanged.
    it->relayout();
}

QStringList TkCanvas::gettags(ItemId id) const {
    const CanvasItem* it = item(id);
    return it ? it->tags : QStringList();
}

// Adding a tag twice has no effect, but a list passed in through the options is stored as it is.
void TkCanvas::addtag(ItemId id, const QString& tag) {
    CanvasItem* it = checked(id);
    if (!it->tags.contains(tag)) it->tags.push_back(tag);
}

bool TkCanvas::exists(ItemId id) const {
    return items_.contains(id);
}

// Finds the items for an id or a tag, in stacking order from the bottom. The result is a separate
// vector, so callers may delete or restack items while they go through it.
std::vector<CanvasItem*> TkCanvas::matches(const QString& tag_or_id) const {
    std::vector<CanvasItem*> out;
    // A text made only of digits is always read as an id, so a tag such as "12" cannot be found by
    // name.
    bool is_id = !tag_or_id.isEmpty();
    for (const QChar c : tag_or_id)
        is_id = is_id && c >= u'0' && c <= u'9';
    if (is_id) {
        bool ok = false;
        const int id = tag_or_id.toInt(&ok);
        // A number too large for an int fails to convert and simply matches nothing.
        if (CanvasItem* it = ok ? item(id) : nullptr) out.push_back(it);
        return out;
    }
    const bool all = tag_or_id == QLatin1String("all");
    for (const auto& [z, it] : stack_)
        if (all || it->tags.contains(tag_or_id)) out.push_back(it);
    return out;
}

// The order is the stacking order, lowest first, which differs from the order of creation once
// items have been raised.
std::vector<ItemId> TkCanvas::find_all() const {
    std::vector<ItemId> out;
    out.reserve(stack_.size());
    for (const auto& [z, it] : stack_)
        out.push_back(it->id);
    return out;
}

std::vector<ItemId> TkCanvas::find_withtag(const QString& tag_or_id) const {
    std::vector<ItemId> out;
    for (const CanvasItem* it : matches(tag_or_id))
        out.push_back(it->id);
    return out;
}

// The scene keeps newly added items in a list until the event loop polishes them, and every
// removal searches that list: deleting thousands of fresh items would be quadratic.
void TkCanvas::flush_polish() {
    if (!unpolished_) return;
    QMetaObject::invokeMethod(scene_, "_q_polishItems", Qt::DirectConnection);
    unpolished_ = false;
}

void TkCanvas::delete_item(ItemId id) {
    CanvasItem* it = item(id);
    if (!it) return;
    // Has to run before the item is deleted, as it is the removal from the scene that searches the
    // list.
    flush_polish();
    items_.remove(id);
    // Reads z from the item, so it must come before the delete.
    stack_.erase(it->z);
    delete it;  // leaves the scene on its own
}

void TkCanvas::delete_withtag(const QString& tag_or_id) {
    // Clearing everything at once avoids a tag search and a separate removal for each item.
    if (tag_or_id == QLatin1String("all")) {
        delete_all();
        return;
    }
    for (CanvasItem* it : matches(tag_or_id))
        delete_item(it->id);
}

void TkCanvas::delete_all() {
    flush_polish();
    // Both tables are emptied before the scene deletes the items, so neither keeps a dangling
    // pointer. next_id_ is not reset, so old ids do not come to name new items.
    items_.clear();
    stack_.clear();
    scene_->clear();
}

std::optional<QRectF> TkCanvas::bbox(ItemId id) const {
    const CanvasItem* it = item(id);
    if (!it) return std::nullopt;
    const QRectF r = it->extent();
    // Rounds outwards to whole pixels: an extent from (9.5, 9.5) to (20.5, 10.5) gives (9, 9) to
    // (21, 11).
    return QRectF(QPointF(std::floor(r.left()), std::floor(r.top())),
                  QPointF(std::ceil(r.right()), std::ceil(r.bottom())));
}

std::optional<QRectF> TkCanvas::bbox(const QString& tag_or_id) const {
    std::optional<QRectF> out;
    for (const CanvasItem* it : matches(tag_or_id)) {
        // Cannot be empty, because matches returns only items that exist.
        const QRectF r = *bbox(it->id);
        out = out ? out->united(r) : r;
    }
    return out;
}

void TkCanvas::restack(CanvasItem* it, double z) {
    stack_.erase(it->z);
    it->z = z;
    it->setZValue(z);
    stack_.emplace(z, it);
}

void TkCanvas::tag_raise(ItemId id, ItemId above) {
    // An unknown id on either side makes the call do nothing. An above of 0 means the top of the
    // stack.
    if (!item(id) || (above != 0 && !item(above))) return;
    // The ids are passed on as digits, which matches reads back as ids.
    tag_raise(QString::number(id), above == 0 ? QString() : QString::number(above));
}

// Lifts the matching items just above the topmost match of above, or to the very top if above is
// empty, and keeps their order among themselves. If above matches nothing, the stack stays as it
// is.
void TkCanvas::tag_raise(const QString& tag_or_id, const QString& above) {
    std::vector<CanvasItem*> moving = matches(tag_or_id);
    CanvasItem* anchor = nullptr;
    if (!above.isEmpty()) {
        const std::vector<CanvasItem*> refs = matches(above);
        if (refs.empty()) return;
        anchor = refs.back();
        // The reference item must not be raised over itself, which can happen when both tags match
        // it.
        std::erase(moving, anchor);
    }
    for (CanvasItem* it : moving) {
        // Taken out first, so that the item's own old place does not count as the top or as the
        // next neighbour.
        stack_.erase(it->z);
        if (!anchor) {
            // With z values 1, 2, 3, raising the first two gives them 4 and then 5, so they keep
            // their order.
            const double top = stack_.empty() ? 0.0 : stack_.rbegin()->first;
            it->z = top + 1.0;
            it->setZValue(it->z);
            stack_.emplace(it->z, it);
            continue;
        }
        auto next = stack_.upper_bound(anchor->z);
        // Halfway to the next item up: between 1 and 2 the new z is 1.5, and a second item then
        // goes to 1.75. Above the last item a whole step is used.
        double z = next == stack_.end() ? anchor->z + 1.0 : (anchor->z + next->first) / 2.0;
        // After many insertions at one spot the midpoint of two doubles can round to one of them,
        // and two items cannot share a key in stack_.
        if (next != stack_.end() && (z <= anchor->z || z >= next->first)) {
            // The gap is used up: renumber the whole order, keeping it.
            std::map<double, CanvasItem*> old;
            old.swap(stack_);
            double k = 1.0;
            for (const auto& [old_z, other] : old) {
                other->z = k++;
                other->setZValue(other->z);
                stack_.emplace(other->z, other);
            }
            // The anchor has a new z by now, so its neighbour is looked up again. There still is
            // one, because renumbering keeps the order.
            next = stack_.upper_bound(anchor->z);
            z = (anchor->z + next->first) / 2.0;
        }
        it->z = z;
        it->setZValue(z);
        stack_.emplace(z, it);
        // The next item goes above this one, which keeps the moved items in order.
        anchor = it;
    }
}

void TkCanvas::set_background(const QString& color) {
    // Throws for an unknown colour before anything has changed.
    const QColor* c = color_of(color);
    background_ = color;
    setBackgroundBrush(c ? QBrush(*c) : QBrush());
}

void TkCanvas::set_highlight(const QString& color, int thickness) {
    // A text that stands for no colour is refused as well, since update_frame dereferences the
    // result whenever highlight_ is above 0. The check comes before the fields are set, so a
    // refusal keeps the old border.
    if (thickness > 0 && !color.isEmpty() && !color_of(color))
        fail(QStringLiteral("unknown color name \"%1\"").arg(color));
    highlight_color_ = color;
    highlight_ = color.isEmpty() ? 0 : std::max(thickness, 0);
    update_frame();
}

void TkCanvas::update_frame() {
    if (highlight_ > 0) {
        QPalette pal = palette();
        // A plain box frame is drawn in the foreground role's colour (Text for a scroll area).
        pal.setColor(foregroundRole(), *color_of(highlight_color_));
        setPalette(pal);
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(highlight_);
    } else {
        setFrameStyle(QFrame::NoFrame);
    }
    if (growing_) {
        // Undoes the limits left by setFixedSize; without this a canvas that was fixed before
        // could not grow.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    } else {
        // sizeHint includes the border, so highlight_ has to be up to date before this method is
        // called.
        setFixedSize(sizeHint());
    }
    updateGeometry();
}

void TkCanvas::set_crosshair(bool on) {
    if (on) {
        // Set on the viewport, the child widget that covers the drawing area and lies under the
        // pointer.
        viewport()->setCursor(Qt::CrossCursor);
    } else {
        viewport()->unsetCursor();
    }
}

void TkCanvas::set_growing(bool on) {
    growing_ = on;
    update_frame();
}

// The border is added outside the requested area: 300 by 200 with a border of 2 asks for 304 by
// 204.
QSize TkCanvas::sizeHint() const {
    return QSize(req_w_ + 2 * highlight_, req_h_ + 2 * highlight_);
}

QSize TkCanvas::minimumSizeHint() const {
    // A growing canvas may shrink until only its border is left.
    return growing_ ? QSize(2 * highlight_, 2 * highlight_) : sizeHint();
}

namespace {

// Maps a mouse position to the canvas pixel that contains it. Rounding down matters left of or
// above the origin, where -0.5 belongs to pixel -1 and a plain cast would give 0.
QPoint canvas_point(const QGraphicsView* view, const QMouseEvent* event) {
    const QPointF p = view->viewportTransform().inverted().map(event->position());
    return QPoint(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y())));
}

}  // namespace

void TkCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint p = canvas_point(this, event);
    Q_EMIT pressed(p.x(), p.y());
}

// A second click in quick succession is a press of its own, as it is for Tk.
void TkCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

void TkCanvas::mouseMoveEvent(QMouseEvent* event) {
    // Moves without the left button held are dropped, so dragged is not emitted for mere hovering.
    if (!(event->buttons() & Qt::LeftButton)) return;
    const QPoint p = canvas_point(this, event);
    Q_EMIT dragged(p.x(), p.y());
}

void TkCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint p = canvas_point(this, event);
    Q_EMIT released(p.x(), p.y());
}

void TkCanvas::wheelEvent(QWheelEvent* event) {
    // Ignoring the event passes it on to the parent widget and keeps the view from scrolling its
    // contents.
    event->ignore();
}

}  // namespace vantrel
