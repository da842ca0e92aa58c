#include "editor/canvas_loader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "core/error.h"
#include "ui/tk_canvas.h"

namespace vantrel {

namespace {

QString text_or(const Record& item, const char* key, const char* fallback) {
    const auto it = item.find(key);
    if (it == item.end() || it->is_null()) return QString::fromUtf8(fallback);
    if (it->is_string()) return QString::fromStdString(it->get_ref<const std::string&>());
    if (std::string_view(key) == "text" && it->is_number())
        return QString::fromStdString(value_text(*it));
    throw Error(fmt::format("its \"{}\" is not a text", key));
}

double real_or(const Record& item, const char* key, double fallback) {
    const auto it = item.find(key);
    if (it == item.end() || it->is_null()) return fallback;
    return to_real(*it, key);
}

QStringList tags_of(const Record& item) {
    QStringList tags;
    const auto it = item.find("tags");
    if (it == item.end() || it->is_null()) return tags;
    if (!it->is_array()) throw Error("its \"tags\" is not a list");
    for (const Record& tag : *it) {
        if (!tag.is_string()) throw Error("its \"tags\" holds a non-text");
        tags.push_back(QString::fromStdString(tag.get_ref<const std::string&>()));
    }
    return tags;
}

QString bold_default_font(int size) {
    return QString("TkDefaultFont %1 bold").arg(size);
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

void load_item(TkCanvas& canvas, const Record& item, const CanvasView& view) {
    if (!item.is_object()) throw Error("it is not a record");
    const auto type = item.find("type");
    if (type == item.end()) throw Error("it has no \"type\"");
    if (!type->is_string()) return;
    const std::string& kind = type->get_ref<const std::string&>();
    const bool text = kind == "text";
    if (!text && kind != "line" && kind != "oval" && kind != "rectangle") return;

    const auto width = [&](double fallback) {
        const double w = real_or(item, "width", fallback);
        return view.fit ? view.fit->width(w) : w;
    };
    ItemOptions o;
    if (kind == "line") {
        o.fill = text_or(item, "fill", view.line_fill);
        o.width = width(2);
        o.capstyle = text_or(item, "capstyle", "round");
    } else if (!text) {
        o.fill = text_or(item, "fill", "");
        o.outline = text_or(item, "outline", kind == "oval" ? "" : "#000");
        o.width = width(1);
    } else {
        o.text = text_or(item, "text", "");
        o.fill = text_or(item, "fill", "#000");
        if (view.item_fonts || !view.fit)
            o.font = text_or(item, "font", "TkDefaultFont 12 bold");
        else
            o.font = bold_default_font(
                std::max(8, static_cast<int>(std::min(std::trunc(12 * view.fit->scale), 1e6))));
        o.justify = text_or(item, "justify", "center");
    }
    const QStringList tags = tags_of(item);
    if (!tags.isEmpty()) o.tags = tags;
    std::vector<double> c = item_coords(item, text ? 2 : 4);
    if (view.fit) {
        for (size_t k = 0; k + 1 < c.size(); k += 2) {
            const Point p = view.fit->map(c[k], c[k + 1]);
            c[k] = p.x;
            c[k + 1] = p.y;
        }
    }
    canvas.create(QString::fromStdString(kind), c, o);
}

}  // namespace

void load_drawing_items(TkCanvas& canvas, const Record& items, const CanvasView& view) {
    size_t index = 0;
    try {
        for (const Record& item : items) {
            ++index;
            load_item(canvas, item, view);
        }
    } catch (const Error& e) {
        throw Error(fmt::format("drawing item {}: {}", index, e.what()));
    }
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
        text_opts.fill = "#222";
        text_opts.text = QString::fromStdString(label);
        text_opts.font = font;
        text_opts.justify = "center";
        if (!style.tags.isEmpty()) text_opts.tags = style.tags;
        const ItemId text = canvas.create_text(mid.x, mid.y - 10, text_opts);
        const QRectF r = canvas.bbox(text).value_or(QRectF(mid.x, mid.y - 10, 0, 0));
        ItemOptions box_opts;
        box_opts.fill = "#fff";
        box_opts.outline = "#999";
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
    const Record& items = drawing_items(state);
    if (items.empty()) return;
    const auto box = _bbox(items);
    if (!box) return;
    const FitTransform t = fit_to_box(*box, width, height, pad);
    load_drawing_items(canvas, items, CanvasView::fitted(t));
    draw_overlay_labels(canvas, segments, _centers(items), t, style);
}

}  // namespace vantrel
