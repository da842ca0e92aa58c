#include "render/drawing_image.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include <QBuffer>
#include <QColor>
#include <QDirIterator>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QStandardPaths>

#include "core/error.h"
#include "core/file_io.h"
#include "core/tk_style.h"
#include "project/drawing_document.h"
#include "project/drawing_items.h"
#include "project/json_value.h"
#include "project/label_layout.h"

namespace vantrel {

namespace {

const QColor kPlaceholderGrey(60, 60, 60);

void require_gui() {
    // Without a QGuiApplication, Qt's font database aborts the process at the first text.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw Error("drawing text needs a running QGuiApplication");
}

// The TrueType file the drawings' texts were designed with, looked up once per process and
// registered with each application instance that asks for it.
QFont item_text_font() {
    static const QString path = find_font_file(QStringLiteral("arial.ttf"), system_font_folders());
    static const QCoreApplication* registered_for = nullptr;
    static QString family;
    if (!path.isEmpty() && registered_for != QCoreApplication::instance()) {
        registered_for = QCoreApplication::instance();
        const int id = QFontDatabase::addApplicationFont(path);
        family = id < 0 ? QString() : QFontDatabase::applicationFontFamilies(id).value(0);
    }
    QFont font = family.isEmpty() ? QGuiApplication::font() : QFont(family);
    font.setPixelSize(14);
    return font;
}

// A colour as every view reads it; the empty text is no colour. The reader has refused
// colours that do not read.
std::optional<QColor> colour_of(const std::string& text) {
    const auto c = parse_tk_color(QString::fromStdString(text));
    if (!c || !*c) return std::nullopt;
    const TkColor& rgb = **c;
    return QColor::fromRgba64(rgb.r, rgb.g, rgb.b, rgb.a);
}

QImage blank_image(int out_w, int out_h) {
    if (out_w <= 0 || out_h <= 0)
        throw Error("the image size must be positive, not " + std::to_string(out_w) + " x " +
                    std::to_string(out_h));
    QImage image(out_w, out_h, QImage::Format_RGB32);
    if (image.isNull())
        throw Error("no memory for an image of " + std::to_string(out_w) + " x " +
                    std::to_string(out_h) + " pixels");
    image.fill(Qt::white);
    return image;
}

QImage placeholder(int out_w, int out_h, const QString& text) {
    QImage image = blank_image(out_w, out_h);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(QGuiApplication::font());
    p.setPen(kPlaceholderGrey);
    p.drawText(QRectF(20, 20, out_w, out_h), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
    return image;
}

}  // namespace

QStringList system_font_folders() {
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::FontsLocation);
    for (const QString& data :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders << data + QStringLiteral("/fonts");
    folders.removeDuplicates();
    return folders;
}

QString find_font_file(const QString& file_name, const QStringList& folders) {
    for (const QString& folder : folders) {
        // Symlinked folders are not followed: a loop among them would never end.
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            if (it.fileName().compare(file_name, Qt::CaseInsensitive) == 0) return it.filePath();
        }
    }
    return {};
}

namespace {

bool no_items(const Record& state) {
    return drawing_items(state).empty();
}
bool no_items(const JsonValue& state) {
    return drawing_items(state).array().empty();
}
bool no_items(const CompactDrawing& state) {
    if (!state.items_readable()) throw Error("the drawing's \"items\" is not a list");
    return state.empty();
}
bool has_drawing(const CompactDrawing& state) {
    return state.has_drawing();
}

QImage items_image(const std::vector<DrawingItem>& items, int out_w, int out_h) {
    const Box box = bbox_of(items).value_or(Box{0.0, 0.0, double(out_w), double(out_h)});
    const FitTransform t = fit_to_box(box, out_w, out_h, 20.0);
    // Wider strokes than this cover the same pixels; the cap keeps the stroker's work bounded.
    const int max_pen = 4 * (out_w + out_h);
    auto pen_width = [&](double w) { return std::min(t.width(w), max_pen); };

    QImage image = blank_image(out_w, out_h);
    QPainter p(&image);
    // Shapes unsmoothed, so a stroke of width w covers exactly w pixels; texts smoothed.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const QFont font = item_text_font();
    p.setFont(font);

    // Node numbers and text box texts keep one size whatever the scale: a circle or rectangle
    // too small for its text is drawn grown about its centre to hold it.
    const QFontMetricsF metrics(font, &image);
    const int flags = Qt::AlignCenter | Qt::TextDontClip;
    std::unordered_map<std::size_t, QRectF> grown;
    for (const FramedText& ft : framed_texts(items)) {
        const DrawingItem& frame = items[ft.frame];
        const DrawingItem& text = items[ft.text];
        const Point at = t.map(text.coords[0], text.coords[1]);
        const QRectF text_box = metrics.boundingRect(QRectF(at.x, at.y, 0, 0), flags,
                                                     QString::fromStdString(text.text));
        const Point a = t.map(frame.coords[0], frame.coords[1]);
        const Point b = t.map(frame.coords[2], frame.coords[3]);
        const QRectF shape = QRectF(QPointF(a.x, a.y), QPointF(b.x, b.y)).normalized();
        const bool oval = frame.kind == DrawingKind::oval;
        const double margin = pen_width(frame.width) / 2.0 + 2.0;
        if (!frame_holds(shape, oval, text_box, margin))
            grown[ft.frame] = frame_holding(shape, oval, text_box, margin);
    }

    // A drawing repeats a few colours over and over: each text is parsed once.
    std::unordered_map<std::string, std::optional<QColor>> colours;
    auto colour = [&](const std::string& text) {
        auto it = colours.find(text);
        if (it == colours.end()) it = colours.emplace(text, colour_of(text)).first;
        return it->second;
    };
    for (std::size_t k = 0; k < items.size(); ++k) {
        const DrawingItem& item = items[k];
        const std::vector<double>& c = item.coords;
        if (item.kind == DrawingKind::line) {
            p.setPen(QPen(Qt::black, pen_width(item.width), Qt::SolidLine, Qt::FlatCap));
            p.setBrush(Qt::NoBrush);
            const Point a = t.map(c[0], c[1]), b = t.map(c[2], c[3]);
            p.drawLine(QPointF(a.x, a.y), QPointF(b.x, b.y));
        } else if (item.kind == DrawingKind::text) {
            // An empty fill is no colour: the text is not drawn, as on the canvas.
            const std::optional<QColor> fill = colour(item.fill);
            if (!fill) continue;
            p.setPen(*fill);
            const Point at = t.map(c[0], c[1]);
            p.drawText(QRectF(at.x, at.y, 0, 0), flags, QString::fromStdString(item.text));
        } else {
            const std::optional<QColor> fill = colour(item.fill);
            const QColor outline = colour(item.outline).value_or(QColor(Qt::black));
            p.setPen(
                QPen(outline, pen_width(item.width), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            p.setBrush(fill ? QBrush(*fill) : QBrush(Qt::NoBrush));
            const Point a = t.map(c[0], c[1]), b = t.map(c[2], c[3]);
            const auto g = grown.find(k);
            const QRectF r = g != grown.end()
                                 ? g->second
                                 : QRectF(QPointF(a.x, a.y), QPointF(b.x, b.y)).normalized();
            if (item.kind == DrawingKind::oval)
                p.drawEllipse(r);
            else
                p.drawRect(r);
        }
    }
    return image;
}

template <class State>
QImage state_image(const State& state, int out_w, int out_h) {
    require_gui();
    if (!has_drawing(state))
        return placeholder(out_w, out_h, QStringLiteral("No drawing state available"));
    if (no_items(state)) return placeholder(out_w, out_h, QStringLiteral("Empty drawing"));
    // Items no view can draw are skipped, as in the editor and the preview.
    return items_image(read_drawing_state(state, ItemReader::image).items, out_w, out_h);
}

void save_png(const QImage& image, const std::filesystem::path& path) {
    // Encoded in memory first: the file's own failure is then reported once, in the system's
    // words, and the encoder never sees a failing device.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw Error("Cannot write " + path_text(path) + ": the picture cannot be encoded");
    save_file_atomic(path, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

}  // namespace

QImage render_state_image(const Record& state, int out_w, int out_h) {
    return state_image(state, out_w, out_h);
}

QImage render_state_image(const JsonValue& state, int out_w, int out_h) {
    return state_image(state, out_w, out_h);
}

QImage render_state_image(const CompactDrawing& state, int out_w, int out_h) {
    return state_image(state, out_w, out_h);
}

void _render_state_to_png(const Record& state, const std::filesystem::path& path, int out_w,
                          int out_h) {
    save_png(render_state_image(state, out_w, out_h), path);
}

void _render_state_to_png(const JsonValue& state, const std::filesystem::path& path, int out_w,
                          int out_h) {
    save_png(render_state_image(state, out_w, out_h), path);
}

void _render_state_to_png(const Record& state, const QString& path, int out_w, int out_h) {
    _render_state_to_png(state, path_from_qstring(path), out_w, out_h);
}

}  // namespace vantrel
