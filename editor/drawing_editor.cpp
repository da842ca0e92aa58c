/*
 * Runs a drawing window whose canvas holds the drawing itself: mouse signals become canvas items,
 * and a save reads them back into a CompactDrawing for the callback. For lines and boxes a press
 * starts the item, a drag stretches it and the release puts it on the undo stack; a node is
 * complete at the press. Loaded line runs and loaded items that were not drawn are held as indices
 * into the loaded drawing, which must not change while they are in use. Overlay labels are tagged
 * "anno", rebuilt from the node circles after a change, and left out of the export.
 */
#include "editor/drawing_editor.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "core/error.h"
#include "core/numtext.h"
#include "editor/canvas_loader.h"
#include "project/drawing_items.h"

namespace vantrel {

namespace {

// The ceiling for node numbers: the counter stops here, since one step further would overflow the
// signed type.
constexpr std::int64_t kMaxId = std::numeric_limits<std::int64_t>::max();

// Line snapping: within about 11.3 degrees of an axis the line lies on it, between about 35 and
// 55 degrees on the diagonal with the shorter extent as both legs, elsewhere it is free.
Point snapped_end(double x1, double y1, double x2, double y2) {
    // From (0,0), an end at (100,15) has the ratio 0.15 and becomes (100,0); (100,80) has 0.8 and
    // becomes (80,80); (100,50) has 0.5 and stays. The signs of dx and dy pick the quadrant, so
    // (-100,80) becomes (-80,80).
    const double dx = x2 - x1, dy = y2 - y1;
    // The floor of 1.0 in the divisors below keeps a zero extent from dividing by zero. With no
    // movement at all, both axis tests are skipped, the last ratio is 0 and the end comes back as
    // given.
    const double ax = std::abs(dx), ay = std::abs(dy);
    if (ax > 0 && ay / std::max(ax, 1.0) < 0.2) return {x2, y1};
    if (ay > 0 && ax / std::max(ay, 1.0) < 0.2) return {x1, y2};
    if (std::min(ax, ay) / std::max({ax, ay, 1.0}) > 0.7) {
        const double m = std::min(ax, ay);
        return {x1 + (dx >= 0 ? m : -m), y1 + (dy >= 0 ? m : -m)};
    }
    return {x2, y2};
}

// The number of a "node_<n>" tag: the piece after the first "_" up to the next one.
std::optional<std::int64_t> node_tag_number(const QString& tag) {
    // "node_12_a" gives 12: the five characters of the prefix go, then the text up to the next "_"
    // is read. The plain "node" tag lacks the underscore and gives nothing.
    if (!tag.startsWith(QLatin1String("node_"))) return std::nullopt;
    const QString piece = tag.mid(5).section(u'_', 0, 0);
    try {
        return read_int(piece.toStdString());
    } catch (const Error&) {
        return std::nullopt;
    }
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

// Holds the toolbar at its natural width: like a packed Tk frame, a narrow window clips the
// toolbar's right end rather than growing or squeezing it.
class ClipHost : public QWidget {
  public:
    using QWidget::QWidget;
    // Not held by a layout, so resizeEvent() has to place it. It is null until _build_ui() sets
    // it, which the size hints and resizeEvent() allow for.
    QWidget* child = nullptr;

    QSize sizeHint() const override { return child ? child->sizeHint() : QSize(); }
    // A minimum width of 0 lets the window become narrower than the toolbar, while the height
    // stays that of the toolbar.
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

  protected:
    void resizeEvent(QResizeEvent*) override {
        // With a natural width of 1000, a host 900 wide still gives the child 1000 and cuts off
        // the last 100; a host 1200 wide gives it 1200, and the stretch at the toolbar's end takes
        // the surplus.
        if (child) child->setGeometry(0, 0, std::max(width(), child->sizeHint().width()), height());
    }
};

}  // namespace

EditorSpinBox::EditorSpinBox(int min, int max, int value, std::optional<int> fallback,
                             QWidget* parent)
    : QSpinBox(parent), fallback_(fallback) {
    // The range goes first because setValue() clamps to the range in force, which is 0 to 99 in a
    // new QSpinBox.
    setRange(min, max);
    setValue(value);
    // A text that is not yet a committed value must never be reverted behind the user's back.
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

void EditorSpinBox::write(const QString& text) {
    lineEdit()->setText(text);
    commit();
}

// fixup() turns the text into a decimal number within the range, so toInt() cannot fail here. The
// text is written back only if it still differs, which leaves the box showing the value that is
// returned.
int EditorSpinBox::commit() {
    QString text = lineEdit()->text();
    fixup(text);
    setValue(text.toInt());
    if (lineEdit()->text() != text) lineEdit()->setText(text);
    return value();
}

// The typed text is committed first so that the step starts from it: "1" in a 2 to 48 box becomes
// 2, and one step up gives 3. The signal follows whether or not the value moved.
void EditorSpinBox::stepBy(int steps) {
    commit();
    QSpinBox::stepBy(steps);
    Q_EMIT stepped();
}

// Text that QSpinBox would refuse is reported as Intermediate, so the keystroke is let through:
// "99" can stand in a 2 to 48 box until the commit makes it 48.
QValidator::State EditorSpinBox::validate(QString& text, int& pos) const {
    // In range: taken while typing; anything else waits for the commit.
    return QSpinBox::validate(text, pos) == QValidator::Acceptable ? QValidator::Acceptable
                                                                   : QValidator::Intermediate;
}

void EditorSpinBox::fixup(QString& text) const {
    // The value used when the text is no whole number. For a 2 to 48 box with fallback 8, "abc"
    // gives 8, "1" gives 2 and "99" gives 48. The clamp runs on 64 bits before the cast, so a
    // number too large for int ends at the maximum and does not wrap.
    int v = fallback_.value_or(value());
    try {
        v = static_cast<int>(
            std::clamp<std::int64_t>(read_int(text.toStdString()), minimum(), maximum()));
    } catch (const Error&) {
    }
    text = QString::number(v);
}

void EditorSpinBox::keyPressEvent(QKeyEvent* event) {
    // Committed before the base class sees the key, so its own handling of Return works on
    // corrected text.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) commit();
    QSpinBox::keyPressEvent(event);
}

void EditorSpinBox::focusOutEvent(QFocusEvent* event) {
    commit();
    QSpinBox::focusOutEvent(event);
}

QString FontSpec::text() const {
    // Braces keep a family name with spaces in one piece, as in "{DejaVu Sans} 12 bold"; without
    // them the second word would stand where the size belongs. A family without spaces gives
    // "TkDefaultFont 12 bold".
    const QString fam = family.contains(u' ') ? u'{' + family + u'}' : family;
    return style.isEmpty() ? QStringLiteral("%1 %2").arg(fam).arg(size)
                           : QStringLiteral("%1 %2 %3").arg(fam).arg(size).arg(style);
}

DrawingEditor::DrawingEditor(QWidget* master, std::shared_ptr<Dialogs> dialogs,
                             SaveCallback on_save_callback_, const CompactDrawing& init_state,
                             int width, int height, const Record& overlay_segments)
    : QWidget(master, Qt::Window),
      canvas_w(width),
      canvas_h(height),
      on_save_callback(std::move(on_save_callback_)),
      _overlay_segments(overlay_segments.is_array() ? overlay_segments : Record::array()),
      dialogs_(std::move(dialogs)) {
    setWindowTitle(QStringLiteral("Drawing Editor"));
    resize(width, height);
    // The main window takes no input while the editor is open; show() returns at once.
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_DeleteOnClose);
    // The widgets must exist before anything is loaded or drawn: load_state() writes to the
    // canvas, and _draw_overlays() reads the overlay size box as well.
    _build_ui();
    _bind_events();
    // Items that cannot be drawn were reported when the project was loaded.
    if (init_state.has_drawing() && init_state.data().frame.is_object()) load_state(init_state);
    _draw_overlays();
    // Taken last, and from the canvas instead of from init_state, so that differences which
    // loading and exporting make by themselves do not count as unsaved changes.
    opened_state_ = export_drawing();
}

DrawingEditor::~DrawingEditor() = default;

void DrawingEditor::_build_ui() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* host = new ClipHost(this);
    toolbar = new QWidget(host);
    toolbar->setObjectName("toolbar");
    host->child = toolbar;
    // The height is fixed at the toolbar's own, so the canvas, added with stretch 1, gets the
    // spare height.
    host->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* bar = new QHBoxLayout(toolbar);
    bar->setContentsMargins(6, 6, 6, 6);
    bar->setSpacing(0);

    // Returns the label so that spin() can make the new box its buddy; `after` is the gap in
    // pixels between the two.
    const auto label = [&](const char* text, const char* name, int after) {
        auto* l = new QLabel(QString::fromUtf8(text), toolbar);
        l->setObjectName(name);
        bar->addWidget(l);
        if (after > 0) bar->addSpacing(after);
        return l;
    };
    // The width is measured on the text as shown, where "&&" stands for a single "&": "Save &&
    // Close" is measured as "Save & Close", plus 16 pixels for the frame and padding.
    const auto button = [&](const char* text, const char* name, auto slot) {
        auto* b = new QPushButton(QString::fromUtf8(text), toolbar);
        b->setObjectName(name);
        b->setAutoDefault(false);
        // As wide as the text needs: the style's minimum button width would not let the
        // toolbar fit.
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(
                             b->text().replace(QStringLiteral("&&"), QStringLiteral("&"))) +
                         16);
        connect(b, &QPushButton::clicked, this, slot);
        bar->addSpacing(2);
        bar->addWidget(b);
        bar->addSpacing(2);
        return b;
    };
    int separators = 0;
    const auto separator = [&] {
        auto* s = new QFrame(toolbar);
        s->setObjectName(QStringLiteral("sep_%1").arg(++separators));
        s->setFrameShape(QFrame::VLine);
        s->setFrameShadow(QFrame::Sunken);
        bar->addSpacing(8);
        bar->addWidget(s);
        bar->addSpacing(8);
    };
    const auto spin = [&](QLabel* buddy, const char* name, int min, int max, int value,
                          std::optional<int> fallback) {
        auto* s = new EditorSpinBox(min, max, value, fallback, toolbar);
        s->setObjectName(name);
        // Four characters wide, whatever the range.
        const QFontMetrics fm = s->fontMetrics();
        // The size hint makes room for the longer limit, so the width of that text is taken off
        // and the width of four digits put in its place. A 1 to 12 box gives up the width of "12".
        const QString widest = QString::number(max).size() > QString::number(min).size()
                                   ? QString::number(max)
                                   : QString::number(min);
        s->setFixedWidth(s->sizeHint().width() - fm.horizontalAdvance(widest) +
                         fm.horizontalAdvance(QStringLiteral("0000")));
        buddy->setBuddy(s);
        bar->addWidget(s);
        return s;
    };

    label("Mode:", "lbl_mode", 0);
    button("— Line —", "btn_line", [this] { _set_mode(QStringLiteral("line")); });
    button("● Node", "btn_node", [this] { _set_mode(QStringLiteral("node")); });
    button("▭ Rect+Text", "btn_rect", [this] { _set_mode(QStringLiteral("rect")); });
    separator();
    line_width =
        spin(label("Line width", "lbl_line_width", 4), "line_width", 1, 12, 2, std::nullopt);
    separator();
    node_radius =
        spin(label("Node r", "lbl_node_radius", 4), "node_radius", 6, 40, 12, std::nullopt);
    separator();
    rect_outline_width = spin(label("Rect border", "lbl_rect_border", 4), "rect_outline_width", 0,
                              12, 2, std::nullopt);
    button("Fill", "btn_fill", [this] { pick_rect_fill(); });
    button("Outline", "btn_outline", [this] { pick_rect_outline(); });
    separator();
    // Arrow steps update text_font at once through the connection below; a typed size is picked up
    // by _sync_font() when the next text is made in on_release().
    text_size = spin(label("Text size", "lbl_text_size", 4), "text_size", 8, 48, 12, std::nullopt);
    connect(text_size, &EditorSpinBox::stepped, this, [this] { _sync_font(); });
    button("Text color", "btn_text_color", [this] { pick_text_color(); });
    separator();
    // spin() sets the starting value before valueChanged is connected below. That order matters,
    // because _draw_overlays() uses the canvas, which is still null at this point.
    overlay_editor_size = spin(label("Overlay size", "lbl_overlay_size", 4), "overlay_editor_size",
                               2, 48, OVERLAY_FONT_SIZE_EDITOR, OVERLAY_FONT_SIZE_EDITOR);
    // Every change of the value, typed, stepped or corrected at the commit, redraws.
    connect(overlay_editor_size, &QSpinBox::valueChanged, this, [this] { _draw_overlays(); });
    separator();
    button("Undo", "btn_undo", [this] { undo(); });
    button("Clear All", "btn_clear_all", [this] { clear_all(); });
    separator();
    button("Save && Close", "btn_save_close", [this] { _save_and_close(); });
    button("Cancel", "btn_cancel", [this] { _cancel(); });
    bar->addStretch(1);
    outer->addWidget(host);

    canvas = new TkCanvas(canvas_w, canvas_h, QStringLiteral("white"), this);
    canvas->setObjectName("canvas");
    canvas->set_growing(true);
    canvas->set_crosshair(true);
    outer->addWidget(canvas, 1);
}

void DrawingEditor::_bind_events() {
    // A failure inside a mouse handler must not unwind through Qt's event loop.
    const auto guarded = [this](auto handler) {
        // The handler is a pointer to a member function, copied into the lambda because guarded()
        // has long returned when the signal fires.
        return [this, handler](int x, int y) {
            try {
                (this->*handler)(x, y);
            } catch (const std::exception& e) {
                dialogs_->error(this, QStringLiteral("Error"), QString::fromUtf8(e.what()));
            }
        };
    };
    connect(canvas, &TkCanvas::pressed, this, guarded(&DrawingEditor::on_press));
    connect(canvas, &TkCanvas::dragged, this, guarded(&DrawingEditor::on_drag));
    connect(canvas, &TkCanvas::released, this, guarded(&DrawingEditor::on_release));
}

// Takes effect at the next press. A drag under way is not affected, since on_drag() and
// on_release() go by temp_line and temp_rect and do not look at the mode.
void DrawingEditor::_set_mode(const QString& m) {
    mode = m;
}

// Commits a pending edit of the size box. The font is used for texts made afterwards; those
// already on the canvas keep theirs.
void DrawingEditor::_sync_font() {
    text_font =
        FontSpec{QStringLiteral("TkDefaultFont"), text_size->commit(), QStringLiteral("bold")};
}

// A line or box starts with both corners at the pointer, and on_drag() moves the far one. start_x
// and start_y are set together with the temporary item and reset with it; node mode leaves them
// alone, so a drag after placing a node does nothing.
void DrawingEditor::on_press(int x, int y) {
    if (mode == QStringLiteral("line")) {
        start_x = x;
        start_y = y;
        temp_line = canvas->create_line(x, y, x, y,
                                        {.fill = QStringLiteral("black"),
                                         .width = double(line_width->commit()),
                                         .capstyle = QStringLiteral("round")});
    } else if (mode == QStringLiteral("node")) {
        _create_node(x, y);
    } else if (mode == QStringLiteral("rect")) {
        start_x = x;
        start_y = y;
        temp_rect = canvas->create_rectangle(x, y, x, y,
                                             {.fill = rect_fill,
                                              .outline = rect_outline,
                                              .width = double(rect_outline_width->commit())});
    }
}

void DrawingEditor::on_drag(int x, int y) {
    if (!start_x || !start_y) return;
    const double x1 = *start_x, y1 = *start_y;
    // The item may be gone although its id is still held, because Undo or Clear All can delete
    // items in the middle of a drag.
    if (temp_line && canvas->exists(*temp_line)) {
        // Snapping is worked out anew from the press point each time, so a line that has snapped
        // comes free again when the pointer moves away. Boxes are not snapped.
        const Point end = snapped_end(x1, y1, x, y);
        canvas->set_coords(*temp_line, {x1, y1, end.x, end.y});
    } else if (temp_rect && canvas->exists(*temp_rect)) {
        canvas->set_coords(*temp_rect, {x1, y1, double(x), double(y)});
    }
}

void DrawingEditor::on_release(int, int) {
    if (temp_line) {
        undo_stack.push_back({*temp_line});
        temp_line.reset();
        start_x.reset();
        start_y.reset();
        _draw_overlays();
    } else if (temp_rect) {
        // The id and corners are copied and the drag state reset before the question is asked, so
        // a mouse signal arriving while the dialog waits finds no drag to continue.
        const ItemId rect = *temp_rect;
        const std::vector<double> c = canvas->coords(rect);
        temp_rect.reset();
        start_x.reset();
        start_y.reset();
        if (c.size() != 4) return;  // cleared during the drag
        std::vector<ItemId> entry{rect};
        const std::optional<QString> answer =
            dialogs_->ask_string(this, QStringLiteral("Textbox"), QStringLiteral("Write Text:"));
        // A cancelled or empty answer leaves the box without a text, and its undo entry then holds
        // one id.
        if (answer && !answer->isEmpty()) {
            _sync_font();
            entry.push_back(canvas->create_text((c[0] + c[2]) / 2.0, (c[1] + c[3]) / 2.0,
                                                {.fill = text_color,
                                                 .text = *answer,
                                                 .font = text_font.text(),
                                                 .justify = QStringLiteral("center")}));
        }
        // Box and text form one entry, so a single undo removes both.
        undo_stack.push_back(std::move(entry));
        _draw_overlays();
    }
}

// Circle and label carry the same two tags: "node" finds them and "node_<n>" holds the number,
// which load_state() reads back from a saved drawing. The number is also the label's text.
void DrawingEditor::_create_node(int x, int y) {
    const int r = node_radius->commit();
    const std::int64_t nid = next_node_id;
    const QStringList tags{QStringLiteral("node"), QStringLiteral("node_%1").arg(nid)};
    const ItemId oval =
        canvas->create_oval(x - r, y - r, x + r, y + r,
                            {.fill = node_color, .outline = QStringLiteral(""), .tags = tags});
    const ItemId label = canvas->create_text(x, y,
                                             {.fill = node_text_color,
                                              .text = QString::number(nid),
                                              .font = QStringLiteral("TkDefaultFont 10 bold"),
                                              .tags = tags});
    undo_stack.push_back({oval, label});
    // undo() does not lower this counter, so the number of a removed node is not handed out again
    // until clear_all() or a load resets it.
    if (next_node_id < kMaxId) ++next_node_id;
    _draw_overlays();
}

void DrawingEditor::undo() {
    // Loading empties the stack and adds nothing to it, so undo stops at the loaded drawing and
    // cannot take its items away.
    if (undo_stack.empty()) return;
    const std::vector<ItemId> entry = std::move(undo_stack.back());
    undo_stack.pop_back();
    for (ItemId id : entry)
        canvas->delete_item(id);
    // Removing a node also takes away the labels of the segments that end at it.
    _draw_overlays();
}

// Cannot be undone, as the undo stack goes too. The kept indices and runs must go with the canvas
// items, or the next export would bring the cleared items back from loaded_. With no nodes left,
// the closing call just removes the old labels.
void DrawingEditor::clear_all() {
    canvas->delete_all();
    kept_items_.clear();
    runs_.clear();
    undo_stack.clear();
    next_node_id = 1;
    _draw_overlays();
}

namespace {

// The chooser's answer, "#rrggbb", or the colour as it was when it is cancelled.
void choose_color(Dialogs& dialogs, QWidget* parent, const char* title, QString& color) {
    // There are two levels of optional here; unless both hold a value, the chooser is given a
    // default QColor, which Qt treats as invalid.
    const auto current = parse_tk_color(color);
    const QColor initial = current && *current ? to_qcolor(**current) : QColor();
    const std::optional<QColor> chosen =
        dialogs.ask_color(parent, QString::fromUtf8(title), initial);
    // `color` refers to a member of the editor, so this sets the colour for items made later;
    // those on the canvas do not change.
    if (chosen && chosen->isValid()) color = chosen->name();
}

}  // namespace

void DrawingEditor::pick_rect_fill() {
    choose_color(*dialogs_, this, "Fill", rect_fill);
}

void DrawingEditor::pick_rect_outline() {
    choose_color(*dialogs_, this, "Outline", rect_outline);
}

void DrawingEditor::pick_text_color() {
    choose_color(*dialogs_, this, "Text color", text_color);
}

void DrawingEditor::_save_and_close() {
    const CompactDrawing state = export_drawing();
    try {
        on_save_callback(state);
    } catch (const std::exception& e) {
        dialogs_->error(
            this, QStringLiteral("Error"),
            QStringLiteral("Save callback failed: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        dialogs_->error(this, QStringLiteral("Error"),
                        QStringLiteral("Save callback failed: unknown error"));
    }
    // Reached after a reported failure as well as after success. WA_DeleteOnClose makes this the
    // end of the editor, so nothing may use it afterwards.
    close();
}

// Closes without calling on_save_callback and without asking about unsaved changes.
void DrawingEditor::_cancel() {
    close();
}

CompactDrawing DrawingEditor::export_drawing() const {
    CompactDrawingBuilder out;
    const auto real = [&](ItemId id) {
        return JsonValue(canvas->itemcget(id, QStringLiteral("width")).toDouble());
    };
    const auto text = [&](ItemId id, const char* option) {
        return JsonValue(utf8(canvas->itemcget(id, QString::fromLatin1(option))));
    };
    for (const ItemId id : canvas->find_all()) {
        // Runs are looked up first because one canvas item stands for many drawing items. They are
        // copied from loaded_ by a half-open range: first 100 and count 300 give the items 100 to
        // 399.
        if (const auto run = runs_.find(id); run != runs_.end()) {
            out.append(loaded_, run->second.first, run->second.first + run->second.count);
            continue;
        }
        const QStringList tags = canvas->gettags(id);
        // Overlay labels are derived from the segment records, so saving them would turn them into
        // part of the drawing.
        if (tags.contains(QStringLiteral("anno"))) continue;
        const QString kind = canvas->type(id);
        JsonValue::Array coords;
        for (const double v : canvas->coords(id))
            coords.emplace_back(v);
        JsonValue::Object rec;
        rec.emplace_back("type", utf8(kind));
        rec.emplace_back("coords", std::move(coords));
        if (kind == QStringLiteral("line")) {
            rec.emplace_back("fill", text(id, "fill"));
            rec.emplace_back("width", real(id));
            rec.emplace_back("capstyle", text(id, "capstyle"));
        } else if (kind == QStringLiteral("oval") || kind == QStringLiteral("rectangle")) {
            rec.emplace_back("fill", text(id, "fill"));
            rec.emplace_back("outline", text(id, "outline"));
            rec.emplace_back("width", real(id));
        } else {
            rec.emplace_back("text", text(id, "text"));
            rec.emplace_back("fill", text(id, "fill"));
            rec.emplace_back("font", text(id, "font"));
            rec.emplace_back("justify", text(id, "justify"));
        }
        JsonValue::Array tag_list;
        for (const QString& tag : tags)
            tag_list.emplace_back(utf8(tag));
        rec.emplace_back("tags", std::move(tag_list));
        out.add(JsonValue(std::move(rec)));
    }
    // Each index is appended as a range of one, in ascending order, so the items keep their order
    // among themselves.
    for (const std::size_t k : kept_items_)
        out.append(loaded_, k, k + 1);
    return out.finish();
}

void DrawingEditor::load_state(const CompactDrawing& state) {
    // Comes before loaded_ is replaced: runs_ and kept_items_ are indices into the old drawing and
    // would pick the wrong items from the new one.
    clear_all();
    loaded_ = state;
    LoadedDrawing loaded = load_drawing(*canvas, state, CanvasView::editor());
    // Tags node_3 and node_7 make the next number 8. With no numbered tag this stays 0 and
    // numbering starts at 1.
    std::int64_t max_id = 0;
    for (const DrawingItem& item : loaded.read.items) {
        for (const std::string& tag : item.tags)
            if (const auto n = node_tag_number(QString::fromStdString(tag)))
                max_id = std::max(max_id, *n);
    }
    for (const auto& [id, run] : loaded.runs)
        runs_.emplace(id, run);
    // Items not on the canvas (other kinds, items that cannot be drawn) are handed back
    // unchanged by the export, so that nothing loaded is lost.
    if (state.data().has_items) {
        // item.number counts from 1 and run.first from 0, hence the subtraction for items alone.
        // If items 1 and 3 of four were drawn and there are no runs, flags 0 and 2 are set and the
        // indices 1 and 3 are kept.
        std::vector<bool> drawn(state.size(), false);
        for (const DrawingItem& item : loaded.read.items)
            drawn[item.number - 1] = true;
        for (const auto& [id, run] : loaded.runs)
            std::fill_n(drawn.begin() + static_cast<std::ptrdiff_t>(run.first), run.count, true);
        for (std::size_t k = 0; k < state.size(); ++k)
            if (!drawn[k]) kept_items_.push_back(k);
    }
    load_problems_ = std::move(loaded.read.problems);
    // Numbering goes on above the highest loaded number, so new nodes do not repeat one; the test
    // avoids overflow at the limit.
    next_node_id = max_id < kMaxId ? max_id + 1 : kMaxId;
    _draw_overlays();
}

NodeCenters DrawingEditor::_collect_node_centers() const {
    NodeCenters centers;
    for (const ItemId id : canvas->find_withtag(QStringLiteral("node"))) {
        // The label carries the same tags as its circle, so the circle alone is used for the
        // centre.
        if (canvas->type(id) != QStringLiteral("oval")) continue;
        Record tags = Record::array();
        for (const QString& tag : canvas->gettags(id))
            tags.push_back(utf8(tag));
        const std::optional<std::int64_t> nid = node_id_of(Record{{"tags", tags}}, false);
        if (!nid) continue;
        const std::vector<double> c = canvas->coords(id);
        // A circle with the box (88,88) to (112,112) has its centre at (100,100). If two circles
        // share a number, the one found later replaces the earlier.
        centers[*nid] = Point{(c[0] + c[2]) / 2.0, (c[1] + c[3]) / 2.0};
    }
    return centers;
}

void DrawingEditor::_draw_overlays() {
    // The old labels go before the test for nodes; otherwise removing the last node would leave
    // its labels on the canvas.
    canvas->delete_withtag(QStringLiteral("anno"));
    const NodeCenters centers = _collect_node_centers();
    if (centers.empty()) return;
    // The committed size: a pending edit waits for its commit.
    const int size = overlay_editor_size->value();
    const QRectF area(0, 0, canvas->requested_width(), canvas->requested_height());
    // No fit is passed because the editor's drawing units are canvas pixels. The tag is what the
    // deletion above and export_drawing() recognise the labels by.
    draw_overlay_labels(*canvas, _overlay_segments, centers, std::nullopt,
                        {.font_size = size,
                         .margin_x = 4,
                         .margin_y = 4,
                         .tags = {QStringLiteral("anno")},
                         .bounds = area});
}

void DrawingEditor::_on_editor_overlay_changed() {
    // A commit that changes the value already redraws through valueChanged; the call after it
    // covers a value that stayed the same.
    overlay_editor_size->commit();
    _draw_overlays();
}

}  // namespace vantrel
