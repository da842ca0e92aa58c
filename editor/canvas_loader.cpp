/*
 * Puts a stored drawing on a canvas, either at its own coordinates or fitted to a view, and lays
 * segment labels over it. `load_drawing` creates the canvas items, batching runs of lines;
 * `render_drawing` calls it with a fit, adjusts texts to their frames, finds node centres and
 * passes these to `draw_overlay_labels`. The items read keep drawing coordinates while the canvas
 * gets mapped ones, so centres are mapped only when a label is placed. A `DrawnLayer` carries the
 * result between calls, so that a repeat can redraw the labels alone.
 */
#include "editor/canvas_loader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "core/error.h"
#include "core/pixels.h"
#include "project/drawing_items.h"
#include "project/label_layout.h"
#include "ui/tk_canvas.h"

namespace vantrel {

namespace {

QString bold_default_font(int size) {
    return QStringLiteral("TkDefaultFont %1 bold").arg(size);
}

// The smallest text a fitted view draws: its texts follow the drawing's scale down to this.
constexpr int kSmallestFittedText = 8;

// A scale of 1.5 gives 18; a scale of 0.5 gives 6, which is raised to 8.
int fitted_text_size(double scale) {
    return clamped_int(std::trunc(12 * scale), kSmallestFittedText, 1'000'000);
}

QRectF box_of(const std::vector<double>& c) {
    return QRectF(QPointF(c[0], c[1]), QPointF(c[2], c[3])).normalized();
}

// Each node number and text box text of a fitted view inside its circle or rectangle: drawn
// smaller while it is larger than its frame, down to the smallest size, then the frame grown.
// `ids` are the canvas items of `items`, one for one.
void fit_framed_texts(TkCanvas& canvas, const std::vector<DrawingItem>& items,
                      const std::vector<ItemId>& ids, const FitTransform& fit) {
    const int text_size = fitted_text_size(fit.scale);
    for (const FramedText& ft : framed_texts(items)) {
        // `framed_texts` gives indices into `items`, and they serve for `ids` too. This holds only
        // while both lists stay the same length and in the same order.
        const ItemId text = ids[ft.text], frame = ids[ft.frame];
        const DrawingItem& shape = items[ft.frame];
        const bool oval = shape.kind == DrawingKind::oval;
        // The text keeps clear of the frame's outline or edge by 2 pixels.
        const double pen = shape.outline.empty() ? 0.0 : fit.width(shape.width);
        // Half the pen lies inside the frame's edge, so a 4-pixel outline gives a margin of 4.
        const double margin = pen / 2 + 2.0;
        const QRectF frame_box = box_of(canvas.coords(frame));
        const auto text_box = [&] { return canvas.bbox(text).value_or(QRectF()); };
        if (frame_holds(frame_box, oval, text_box(), margin)) continue;
        const QRectF first = text_box();
        if (text_size > kSmallestFittedText && first.width() > 0 && first.height() > 0) {
            // Text extents follow the font size nearly in proportion: start from the size that
            // would just fit and step down while it does not.
            const QRectF inner = frame_box.adjusted(margin, margin, -margin, -margin);
            // A text of 50 by 25 in a rectangle with 30 by 20 inside gives the smaller of 0.6 and
            // 0.8, so size 20 starts at 12. An oval compares its shorter inner side with the
            // text's longer one. The ratio is negative when the margins exceed the frame, hence
            // the floor at zero below.
            const double ratio =
                oval ? std::min(inner.width(), inner.height()) /
                           std::max(first.width(), first.height())
                     : std::min(inner.width() / first.width(), inner.height() / first.height());
            // The upper bound makes the first try smaller than the size that did not fit. The
            // enclosing test for more than the smallest size keeps the clamp's bounds in order.
            int size = std::clamp(static_cast<int>(std::floor(text_size * std::max(ratio, 0.0))),
                                  kSmallestFittedText, text_size - 1);
            for (;; --size) {
                canvas.itemconfigure(text, {.font = bold_default_font(size)});
                // The smallest size ends the loop whether it fits or not; growing the frame deals
                // with what remains.
                if (size == kSmallestFittedText || frame_holds(frame_box, oval, text_box(), margin))
                    break;
            }
        }
        // Measured again, as the font may have changed. The frame is written back only if it
        // really grew.
        const QRectF grown = frame_holding(frame_box, oval, text_box(), margin);
        if (grown != frame_box)
            canvas.set_coords(frame, {grown.left(), grown.top(), grown.right(), grown.bottom()});
    }
}

// A record's node id: a whole number, or a real with a whole value.
std::optional<std::int64_t> node_key(const Record& rec, const char* key) {
    const auto it = rec.find(key);
    if (it == rec.end()) return std::nullopt;
    if (it->is_number_integer()) return it->get<std::int64_t>();
    if (it->is_number_float()) {
        // 3.0 gives 3, while 3.5 gives no id. The limit lies below the largest 64-bit integer, so
        // the cast is defined.
        const double v = it->get<double>();
        if (std::isfinite(v) && v == std::trunc(v) && std::abs(v) < 9e18)
            return static_cast<std::int64_t>(v);
    }
    return std::nullopt;
}

}  // namespace

namespace {

ItemOptions options_of(const DrawingItem& item, const CanvasView& view) {
    ItemOptions o;
    o.fill = QString::fromStdString(item.fill);
    if (item.kind == DrawingKind::text) {
        o.text = QString::fromStdString(item.text);
        // An unfitted view uses the item's own font, and so does a fitted one that asks for item
        // fonts. Otherwise the text takes the default font at the scaled size.
        if (view.item_fonts || !view.fit)
            o.font = QString::fromStdString(item.font);
        else
            o.font = bold_default_font(fitted_text_size(view.fit->scale));
        o.justify = QString::fromStdString(item.justify);
    } else {
        o.width = view.fit ? view.fit->width(item.width) : item.width;
        // A line takes its colour from `fill`, set above, and has a cap style where other shapes
        // have an outline.
        if (item.kind == DrawingKind::line)
            o.capstyle = QString::fromStdString(item.capstyle);
        else
            o.outline = QString::fromStdString(item.outline);
    }
    QStringList tags;
    for (const std::string& tag : item.tags)
        tags.push_back(QString::fromStdString(tag));
    if (!tags.isEmpty()) o.tags = tags;
    return o;
}

// Maps x/y pairs in place; without a fit the coordinates stay as they are.
void map_points(std::vector<double>& c, const CanvasView& view) {
    if (!view.fit) return;
    for (size_t k = 0; k + 1 < c.size(); k += 2) {
        const Point p = view.fit->map(c[k], c[k + 1]);
        c[k] = p.x;
        c[k + 1] = p.y;
    }
}

}  // namespace

// Walks the drawing in order, so canvas items are created in drawing order. `out.ids` and
// `out.read.items` grow together, one for one, as `fit_framed_texts` requires; lines drawn as a
// run appear in `out.runs` instead.
LoadedDrawing load_drawing(TkCanvas& canvas, const CompactDrawing& state, const CanvasView& view,
                           std::size_t min_run) {
    LoadedDrawing out;
    const ItemReader reader = view.fit ? ItemReader::preview : ItemReader::editor;
    // Without an item list there is nothing to draw: the caller gets what the state read reports,
    // and the canvas is left untouched.
    if (!state.data().has_items) {
        out.read = read_drawing_state(state, reader);
        return out;
    }
    const ShapeRead shapes = read_drawing_shapes(state, reader);
    // A `min_run` of zero counts as one.
    const std::vector<LineRun> runs = line_runs(state, shapes, std::max<std::size_t>(min_run, 1));
    size_t r = 0;
    for (size_t k = 0; k < state.size();) {
        // One cursor is enough because runs are expected in ascending order of `first`. A run
        // starting before `k` would never match and would hold back those after it.
        if (r < runs.size() && runs[r].first == k) {
            const LineRun& run = runs[r++];
            // Each line has four coordinates, stored back to back across the run: three lines copy
            // twelve numbers.
            std::vector<double> c(state.coords(k), state.coords(k) + 4 * run.count);
            map_points(c, view);
            out.runs.emplace_back(
                canvas.create_lines(c, options_of(*shapes.items[run.shape], view)), run);
            k += run.count;
            continue;
        }
        const std::uint32_t s = state.shape_index(k);
        // Problems are found once per shape but reported for each item using it, numbered from 1,
        // so index 4 is reported as 5.
        if (!shapes.problems[s].empty()) out.read.problems.push_back({k + 1, shapes.problems[s]});
        if (shapes.items[s]) {
            DrawingItem item = drawing_item_at(state, shapes, k);
            // Only this copy is mapped. The item kept in `out.read` must stay in drawing
            // coordinates, or centres taken from it would be mapped twice.
            std::vector<double> c = item.coords;
            map_points(c, view);
            out.ids.push_back(
                canvas.create(QString::fromStdString(item.type), c, options_of(item, view)));
            out.read.items.push_back(std::move(item));
        }
        ++k;
    }
    return out;
}

// Works in two passes, because a label's box can be sized only after its text exists on the
// canvas. The first creates and measures the texts; the second places the boxes, moves the texts
// along and draws the rectangles beneath them.
void draw_overlay_labels(TkCanvas& canvas, const Record& segments, const NodeCenters& centres,
                         const std::optional<FitTransform>& fit, const OverlayStyle& style) {
    if (centres.empty() || !segments.is_array()) return;
    const QString font = bold_default_font(style.font_size);
    struct Label {
        ItemId text;
        QRectF box;  // the corners of its box where it was wanted
        bool marked;
    };
    std::vector<Label> labels;
    for (size_t k = 0; k < segments.size(); ++k) {
        const Record& seg = segments[k];
        if (!seg.is_object()) continue;
        // `marked` is indexed by segment, and segments past its end count as unmarked. The flag
        // travels with the label because skipped segments make label and segment indices differ.
        const bool marked = k < style.marked.size() && style.marked[k];
        const auto i = node_key(seg, "i"), j = node_key(seg, "j");
        // A segment needs both end nodes to have a centre; otherwise it gets no label.
        if (!i || !j || !centres.count(*i) || !centres.count(*j)) continue;
        std::string label;
        try {
            label = overlay_label_text(seg);
        } catch (const Error&) {
            // A segment whose label text cannot be made is passed over, and the others are still
            // labelled.
            continue;
        }
        const Point a = centres.at(*i), b = centres.at(*j);
        Point mid{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0};
        if (fit) mid = fit->map(mid.x, mid.y);
        ItemOptions text_opts;
        text_opts.fill = marked ? style.marked_fill : QStringLiteral("#222");
        text_opts.text = QString::fromStdString(label);
        text_opts.font = font;
        text_opts.justify = QStringLiteral("center");
        if (!style.tags.isEmpty()) text_opts.tags = style.tags;
        // The 10 is taken off after mapping, so the text sits the same distance above the midpoint
        // at any scale.
        const ItemId text = canvas.create_text(mid.x, mid.y - 10, text_opts);
        const QRectF r = canvas.bbox(text).value_or(QRectF(mid.x, mid.y - 10, 0, 0));
        labels.push_back(
            {text, r.adjusted(-style.margin_x, -style.margin_y, style.margin_x, style.margin_y),
             marked});
    }
    std::vector<QRectF> boxes;
    boxes.reserve(labels.size());
    for (const Label& l : labels)
        boxes.push_back(l.box);
    // The boxes' 1-pixel outlines stay inside the bounds, and 2 pixels keep two outlines apart.
    if (style.bounds) boxes = place_labels(boxes, style.bounds->adjusted(1, 1, -1, -1), 2.0);
    ItemOptions box_opts;
    box_opts.fill = QStringLiteral("#fff");
    if (!style.tags.isEmpty()) box_opts.tags = style.tags;
    for (std::size_t k = 0; k < labels.size(); ++k) {
        box_opts.outline = labels[k].marked ? style.marked_fill : QStringLiteral("#999");
        const QRectF& r = boxes[k];
        // Text and box must move by the same amount: a box wanted at x = -4 and placed at 1 shifts
        // its text by 5. This relies on `boxes` keeping the order of `labels`.
        const QPointF shift = r.topLeft() - labels[k].box.topLeft();
        if (!shift.isNull()) {
            const std::vector<double> c = canvas.coords(labels[k].text);
            canvas.set_coords(labels[k].text, {c[0] + shift.x(), c[1] + shift.y()});
        }
        const ItemId box =
            canvas.create_rectangle(r.left(), r.top(), r.right(), r.bottom(), box_opts);
        // The box is created after its text and would cover it, so the text is raised above it.
        canvas.tag_raise(labels[k].text, box);
    }
}

void render_drawing(TkCanvas& canvas, const CompactDrawing& state, const Record& segments,
                    double width, double height, double pad, const OverlayStyle& style,
                    DrawnLayer* layer) {
    OverlayStyle bounded = style;
    // Without bounds from the caller, labels are kept within the whole canvas.
    if (!bounded.bounds) bounded.bounds = QRectF(0, 0, width, height);
    if (layer && layer->last > 0 && canvas.exists(layer->last) && layer->drawing.same_data(state) &&
        layer->width == width && layer->height == height && layer->pad == pad) {
        // The same drawing at the same size: only the labels are drawn again.
        for (const ItemId id : canvas.find_all())
            if (id > layer->last) canvas.delete_item(id);
        draw_overlay_labels(canvas, segments, layer->centres, layer->fit, bounded);
        return;
    }
    // Cleared before the early returns below, so that the layer does not go on describing items
    // that `delete_all` removed.
    if (layer) *layer = DrawnLayer();
    canvas.delete_all();
    if (!state.has_drawing() || !state.data().has_items) return;
    // Items no view can draw were reported at the load; they are skipped here.
    const auto box = bbox_of(state, read_drawing_shapes(state, ItemReader::preview));
    if (!box) return;
    const FitTransform t = fit_to_box(*box, width, height, pad);
    const LoadedDrawing loaded = load_drawing(canvas, state, CanvasView::fitted(t));
    const DrawingRead& read = loaded.read;
    fit_framed_texts(canvas, read.items, loaded.ids, t);
    NodeCenters centres;
    // Node circles are the ovals whose tags give a node id. An oval from (10, 10) to (30, 50) has
    // its centre at (20, 30); if two share an id, the later one counts.
    for (const DrawingItem& item : read.items)
        if (item.kind == DrawingKind::oval)
            if (const auto id = node_id_of_tags(item.tags, true))
                centres[*id] = Point{(item.coords[0] + item.coords[2]) / 2.0,
                                     (item.coords[1] + item.coords[3]) / 2.0};
    // Recorded before the labels are drawn, so that the highest id marks where the drawing ends.
    // Afterwards the labels would count as part of it and survive the next redraw.
    if (layer) {
        const std::vector<ItemId> drawn = canvas.find_all();
        *layer = {state,
                  width,
                  height,
                  pad,
                  t,
                  centres,
                  drawn.empty() ? 0 : *std::max_element(drawn.begin(), drawn.end())};
    }
    draw_overlay_labels(canvas, segments, centres, t, bounded);
}

}  // namespace vantrel
