// The side panel: the drawing preview with its segment labels, the overlay size, the editor
// button and the project name.
#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/guard.h"
#include "app/main_app.h"
#include "app/widgets.h"
#include "drawing/drawing_editor.h"
#include "drawing/drawing_items.h"
#include "hydraulics/numtext.h"
#include "ui/tk_canvas.h"
#include "ui/validated_entry.h"

namespace vantrel {

namespace {

QString default_font(int size) {
    return QString("TkDefaultFont %1 bold").arg(size);
}

// A segment's node id, when it is a whole number.
std::optional<std::int64_t> node_key(const Record& id) {
    if (id.is_number_integer()) return id.get<std::int64_t>();
    if (id.is_number_float() && id.get<double>() == std::trunc(id.get<double>()) &&
        std::fabs(id.get<double>()) < 9e18)
        return static_cast<std::int64_t>(id.get<double>());
    return std::nullopt;
}

}  // namespace

QWidget* MainApp::build_preview(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* heading = new QLabel("Drawing Preview", box);
    QFont font = heading->font();
    font.setPointSize(12);
    font.setBold(true);
    heading->setFont(font);
    heading->setAlignment(Qt::AlignCenter);
    heading->setContentsMargins(0, 10, 0, 4);
    layout->addWidget(heading);

    preview = new TkCanvas(preview_w, preview_h, "#fafafa", box);
    preview->setObjectName("preview");
    preview->set_highlight("#ddd", 1);
    auto* canvas_row = new QHBoxLayout;
    canvas_row->setContentsMargins(16, 6, 16, 6);
    canvas_row->addWidget(preview);
    layout->addLayout(canvas_row);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(16, 4, 16, 2);
    auto* label = new QLabel("Overlay size", box);
    // Free text while typing, corrected to 2..48 (8 for a text that does not read) when the
    // edit is committed; every change of the value, stepped or typed, redraws.
    overlay_spin_ = new EditorSpinBox(2, 48, overlay_preview_size, 8, box);
    overlay_spin_->setObjectName("overlay_preview_size");
    overlay_spin_->setFixedWidth(char_width(overlay_spin_, 4) + 20);
    label->setBuddy(overlay_spin_);
    connect(overlay_spin_, &QSpinBox::valueChanged, this,
            guard_slot(*this, [this] { _on_preview_overlay_changed(); }));
    auto* editor = new QPushButton("Add / Edit Drawing", box);
    editor->setObjectName("btn_open_editor");
    connect(editor, &QPushButton::clicked, this, guard_slot(*this, [this] { open_editor(); }));
    row->addWidget(label);
    row->addSpacing(6);
    row->addWidget(overlay_spin_);
    row->addSpacing(20);
    row->addWidget(editor);
    row->addStretch(1);
    layout->addLayout(row);
    return box;
}

void MainApp::_on_preview_overlay_changed() {
    overlay_preview_size = overlay_spin_->value();
    _render_preview();
}

void MainApp::_render_preview() {
    preview->delete_all();
    if (!has_drawing(current_state)) return;
    // Items no view can draw were reported at the load; they are skipped here.
    const std::vector<DrawingItem> items =
        read_drawing_state(current_state, ItemReader::preview).items;
    const auto box = bbox_of(items);
    if (!box) return;
    const FitTransform t = fit_to_box(*box, preview_w, preview_h, 10);

    NodeCenters centres;
    for (const DrawingItem& item : items) {
        const std::vector<double>& c = item.coords;
        ItemOptions opts;
        opts.fill = QString::fromStdString(item.fill);
        if (item.kind == DrawingKind::text) {
            const Point p = t.map(c[0], c[1]);
            opts.text = QString::fromStdString(item.text);
            opts.justify = QString::fromStdString(item.justify);
            opts.font = default_font(std::max(8, static_cast<int>(std::trunc(12 * t.scale))));
            preview->create_text(p.x, p.y, opts);
            continue;
        }
        const Point a = t.map(c[0], c[1]), b = t.map(c[2], c[3]);
        opts.width = t.width(item.width);
        if (item.kind == DrawingKind::line) {
            opts.capstyle = QString::fromStdString(item.capstyle);
            preview->create_line(a.x, a.y, b.x, b.y, opts);
            continue;
        }
        opts.outline = QString::fromStdString(item.outline);
        if (item.kind == DrawingKind::oval) {
            preview->create_oval(a.x, a.y, b.x, b.y, opts);
            if (const auto id = node_id_of_tags(item.tags, true))
                centres[*id] = Point{(c[0] + c[2]) / 2.0, (c[1] + c[3]) / 2.0};
        } else {
            preview->create_rectangle(a.x, a.y, b.x, b.y, opts);
        }
    }

    for (const Record& s : segments) {
        if (!s.is_object()) continue;
        const auto i = node_key(s.value("i", Record())), j = node_key(s.value("j", Record()));
        if (!i || !j || !centres.count(*i) || !centres.count(*j)) continue;
        const Point a = centres.at(*i), b = centres.at(*j);
        const Point mid = t.map((a.x + b.x) / 2, (a.y + b.y) / 2);
        ItemOptions label;
        try {
            label.text = QString::fromStdString(overlay_label_text(s));
        } catch (const std::exception&) {
            continue;  // a record without its pipe data has no label
        }
        label.fill = "#222";
        label.font = default_font(overlay_preview_size);
        label.justify = "center";
        const ItemId text = preview->create_text(mid.x, mid.y - 10, label);
        const QRectF r = preview->bbox(text).value_or(QRectF());
        ItemOptions frame;
        frame.fill = "#fff";
        frame.outline = "#999";
        const ItemId back = preview->create_rectangle(r.left() - 3, r.top() - 2, r.right() + 3,
                                                      r.bottom() + 2, frame);
        preview->tag_raise(text, back);
    }
}

}  // namespace vantrel
