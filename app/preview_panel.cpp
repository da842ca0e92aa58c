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
#include "hydraulics/numtext.h"
#include "ui/tk_canvas.h"
#include "ui/validated_entry.h"

namespace vantrel {

namespace {

// Any text may be typed; the owner corrects it to a size at every change, as the spin box's
// variable is corrected on every write.
class SizeSpinBox : public QSpinBox {
  public:
    using QSpinBox::QSpinBox;

  protected:
    QValidator::State validate(QString&, int&) const override { return QValidator::Acceptable; }
    int valueFromText(const QString& text) const override {
        bool ok = false;
        const int v = text.trimmed().toInt(&ok);
        return ok ? v : value();
    }
};

QString default_font(int size) {
    return QString("TkDefaultFont %1 bold").arg(size);
}

QString text_or(const Record& item, const char* key, const char* fallback) {
    const auto it = item.find(key);
    return it == item.end() || it->is_null() ? QString(fallback)
                                             : QString::fromStdString(value_text(*it));
}

double real_or(const Record& item, const char* key, double fallback) {
    const auto it = item.find(key);
    return it == item.end() ? fallback : to_real(*it, key);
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
    overlay_spin_ = new SizeSpinBox(box);
    overlay_spin_->setObjectName("overlay_preview_size");
    overlay_spin_->setRange(2, 48);
    overlay_spin_->setValue(overlay_preview_size);
    overlay_spin_->setFixedWidth(char_width(overlay_spin_, 4) + 20);
    label->setBuddy(overlay_spin_);
    connect(overlay_spin_->findChild<QLineEdit*>(), &QLineEdit::textChanged, this,
            [this](const QString& text) {
                guarded(*this, [&] { _on_preview_overlay_changed(text); });
            });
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

void MainApp::_on_preview_overlay_changed(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    // Each correction is itself a write and comes back here with the corrected text.
    if (!ok) {
        overlay_spin_->findChild<QLineEdit*>()->setText("8");
        return;
    }
    if (v < 2) {
        overlay_spin_->findChild<QLineEdit*>()->setText("2");
        return;
    }
    if (v > 48) {
        overlay_spin_->findChild<QLineEdit*>()->setText("48");
        return;
    }
    overlay_preview_size = v;
    _render_preview();
}

void MainApp::_render_preview() {
    preview->delete_all();
    if (!has_drawing(current_state)) return;
    const Record& items = drawing_items(current_state);
    if (items.empty()) return;
    const auto box = _bbox(items);
    if (!box) return;
    const FitTransform t = fit_to_box(*box, preview_w, preview_h, 10);

    for (const Record& item : items) {
        const std::string kind = item.value("type", std::string());
        ItemOptions opts;
        if (kind == "line" || kind == "oval" || kind == "rectangle") {
            const std::vector<double> c = item_coords(item, 4);
            const Point a = t.map(c[0], c[1]), b = t.map(c[2], c[3]);
            if (kind == "line") {
                opts.fill = text_or(item, "fill", "#000");
                opts.width = t.width(real_or(item, "width", 2));
                opts.capstyle = text_or(item, "capstyle", "round");
                preview->create_line(a.x, a.y, b.x, b.y, opts);
            } else {
                opts.fill = text_or(item, "fill", "");
                opts.outline = text_or(item, "outline", kind == "oval" ? "" : "#000");
                opts.width = t.width(real_or(item, "width", 1));
                if (kind == "oval")
                    preview->create_oval(a.x, a.y, b.x, b.y, opts);
                else
                    preview->create_rectangle(a.x, a.y, b.x, b.y, opts);
            }
        } else if (kind == "text") {
            const std::vector<double> c = item_coords(item, 2);
            const Point p = t.map(c[0], c[1]);
            opts.text = text_or(item, "text", "");
            opts.fill = text_or(item, "fill", "#000");
            opts.justify = text_or(item, "justify", "center");
            opts.font = default_font(std::max(8, static_cast<int>(std::trunc(12 * t.scale))));
            preview->create_text(p.x, p.y, opts);
        }
    }

    const NodeCenters centres = _centers(items);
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
