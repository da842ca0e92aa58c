#include "editor/canvas_loader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "core/error.h"
#include "project/drawing_items.h"
#include "ui/tk_canvas.h"

namespace vantrel {

namespace {

QString bold_default_font(int size) {
    return QStringLiteral("TkDefaultFont %1 bold").arg(size);
}

// A record's node id: a whole number, or a real with a whole value.
std::optional<std::int64_t> node_key(const Record& rec, const char* key) {
    const auto it = rec.find(key);
    if (it == rec.end()) return std::nullopt;
    if (it->is_number_integer()) return it->get<std::int64_t>();
    if (it->is_number_float()) {
        const double v = it->get<double>();
        if (std::isfinite(v) && v == std::trunc(v) && std::abs(v) < 9e18)
            return static_cast<std::int64_t>(v);
    }
    return std::nullopt;
}

}  // namespace

DrawingRead load_drawing_items(TkCanvas& canvas, const Record& items, const CanvasView& view) {
    DrawingRead read =
        read_drawing_items(items, view.fit ? ItemReader::preview : ItemReader::editor);
    for (const DrawingItem& item : read.items) {
        ItemOptions o;
        o.fill = QString::fromStdString(item.fill);
        if (item.kind == DrawingKind::text) {
            o.text = QString::fromStdString(item.text);
            if (view.item_fonts || !view.fit)
                o.font = QString::fromStdString(item.font);
            else
                o.font = bold_default_font(
                    std::max(8, static_cast<int>(std::min(std::trunc(12 * view.fit->scale), 1e6))));
            o.justify = QString::fromStdString(item.justify);
        } else {
            o.width = view.fit ? view.fit->width(item.width) : item.width;
            if (item.kind == DrawingKind::line)
                o.capstyle = QString::fromStdString(item.capstyle);
            else
                o.outline = QString::fromStdString(item.outline);
        }
        QStringList tags;
        for (const std::string& tag : item.tags)
            tags.push_back(QString::fromStdString(tag));
        if (!tags.isEmpty()) o.tags = tags;
        std::vector<double> c = item.coords;
        if (view.fit) {
            for (size_t k = 0; k + 1 < c.size(); k += 2) {
                const Point p = view.fit->map(c[k], c[k + 1]);
                c[k] = p.x;
                c[k + 1] = p.y;
            }
        }
        canvas.create(QString::fromStdString(item.type), c, o);
    }
    return read;
}

void draw_overlay_labels(TkCanvas& canvas, const Record& segments, const NodeCenters& centres,
                         const std::optional<FitTransform>& fit, const OverlayStyle& style) {
    if (centres.empty() || !segments.is_array()) return;
    const QString font = bold_default_font(style.font_size);
    for (const Record& seg : segments) {
        if (!seg.is_object()) continue;
        const auto i = node_key(seg, "i"), j = node_key(seg, "j");
        if (!i || !j || !centres.count(*i) || !centres.count(*j)) continue;
        std::string label;
        try {
            label = overlay_label_text(seg);
        } catch (const Error&) {
            continue;
        }
        const Point a = centres.at(*i), b = centres.at(*j);
        Point mid{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0};
        if (fit) mid = fit->map(mid.x, mid.y);
        ItemOptions text_opts;
        text_opts.fill = QStringLiteral("#222");
        text_opts.text = QString::fromStdString(label);
        text_opts.font = font;
        text_opts.justify = QStringLiteral("center");
        if (!style.tags.isEmpty()) text_opts.tags = style.tags;
        const ItemId text = canvas.create_text(mid.x, mid.y - 10, text_opts);
        const QRectF r = canvas.bbox(text).value_or(QRectF(mid.x, mid.y - 10, 0, 0));
        ItemOptions box_opts;
        box_opts.fill = QStringLiteral("#fff");
        box_opts.outline = QStringLiteral("#999");
        if (!style.tags.isEmpty()) box_opts.tags = style.tags;
        const ItemId box = canvas.create_rectangle(
            r.left() - style.margin_x, r.top() - style.margin_y, r.right() + style.margin_x,
            r.bottom() + style.margin_y, box_opts);
        canvas.tag_raise(text, box);
    }
}

void render_drawing(TkCanvas& canvas, const Record& state, const Record& segments, double width,
                    double height, double pad, const OverlayStyle& style) {
    canvas.delete_all();
    if (!has_drawing(state)) return;
    // Items no view can draw were reported at the load; they are skipped here.
    const DrawingRead read = read_drawing_state(state, ItemReader::preview);
    const auto box = bbox_of(read.items);
    if (!box) return;
    const FitTransform t = fit_to_box(*box, width, height, pad);
    load_drawing_items(canvas, drawing_items(state), CanvasView::fitted(t));
    NodeCenters centres;
    for (const DrawingItem& item : read.items)
        if (item.kind == DrawingKind::oval)
            if (const auto id = node_id_of_tags(item.tags, true))
                centres[*id] = Point{(item.coords[0] + item.coords[2]) / 2.0,
                                     (item.coords[1] + item.coords[3]) / 2.0};
    draw_overlay_labels(canvas, segments, centres, t, style);
}

}  // namespace vantrel
