/*
 * Draws a Plot with any QPainter and turns the result into an image, a PNG or an SVG file.
 * draw_plot gathers the range of the finite points, rounds it outward with plot_ticks, measures
 * the texts to find the plotting area, then paints title, grid, axes, series and legend in that
 * order, so later items cover earlier ones. The drawing helpers take their font from the painter,
 * so it must be set before they run. plot_image runs draw_plot on a raster image, and save_plot
 * collects either format in memory before one write to disk.
 */
#include "render/plot.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QBuffer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QSvgGenerator>

#include "core/error.h"
#include "core/file_io.h"
#include "core/pixels.h"

namespace vantrel {

namespace {

// Starts inverted (lo = +inf, hi = -inf) so that the first value added sets both ends. If nothing
// finite is added it stays that way, which widen recognises by the infinite ends.
struct Range {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    void add(double v) {
        if (!std::isfinite(v)) return;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
};

// Picks the smallest step of 1, 2 or 5 times a power of ten that is not below the raw width per
// tick. For 0 to 10 with target 6 the raw step is 1.67 and the magnitude 1, so the result is 2; a
// raw step of 7 passes 5 and gives 10. Needs hi > lo, because log10 of zero has no finite value;
// plot_ticks calls widen first for that reason.
double tick_step(double lo, double hi, int target) {
    const double raw = (hi - lo) / std::max(1, target);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0})
        if (m * magnitude >= raw) return m * magnitude;
    return 10.0 * magnitude;
}

// An empty or one-valued range gets some width so that it still has ticks.
void widen(double& lo, double& hi) {
    // The untouched infinities of an empty Range end up here, so a plot without points still gets
    // axes from 0 to 1.
    if (!std::isfinite(lo) || !std::isfinite(hi)) {
        lo = 0.0;
        hi = 1.0;
    } else if (!std::isfinite(hi - lo)) {
        // Values from -1e308 to 1e308: a range whose width and ticks stay finite.
        const double most = std::numeric_limits<double>::max() / 4;
        lo = std::max(lo, -most);
        hi = std::min(hi, most);
    } else if (hi - lo <= 1e-12 * std::max(std::fabs(lo), std::fabs(hi))) {
        // A tenth of the value on each side: 50 alone becomes 45 to 55. Zero has no size to take a
        // tenth of, so it becomes -1 to 1.
        const double pad = lo == 0.0 ? 1.0 : 0.1 * std::fabs(lo);
        lo -= pad;
        hi += pad;
    }
}

QString tick_text(double v, double step) {
    // Past 1e15 fixed notation runs to hundreds of digits.
    if (std::fabs(step) >= 1e15) return QString::number(v, 'g', 6);
    // Just enough decimals to tell neighbouring ticks apart: step 0.5 gives 1, step 0.02 gives 2,
    // and steps of 1 or more give 0. The 1e-9 keeps a logarithm that lands a hair below a whole
    // number from costing an extra decimal.
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
    if (std::fabs(v) < step * 1e-6) v = 0.0;  // no "-0"
    return QString::number(v, 'f', decimals);
}

QString axis_text(const QString& title, const QString& unit) {
    return unit.isEmpty() ? title : title + QStringLiteral(" (") + unit + QStringLiteral(")");
}

struct Frame {
    QRectF box;  // the plotting area
    double x_lo, x_hi, y_lo, y_hi;
    // Maps linearly from values to painter coordinates. y is subtracted from the bottom edge
    // because painter coordinates grow downwards. Neither value range may have zero width, since
    // both are divisors; the clamp limits what far-off points hand to the painter.
    QPointF map(QPointF p) const {
        return {clamped_pixel(box.left() + (p.x() - x_lo) / (x_hi - x_lo) * box.width()),
                clamped_pixel(box.bottom() - (p.y() - y_lo) / (y_hi - y_lo) * box.height())};
    }
};

void draw_series(QPainter& painter, const Frame& f, const PlotSeries& s, double unit) {
    const QPen pen(s.color, unit * 0.25, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (s.line) {
        QPainterPath path;
        // True while the last point was finite. A gap clears it, so the next finite point starts a
        // new subpath instead of being joined across the gap.
        bool open = false;
        for (const QPointF& p : s.points) {
            if (!std::isfinite(p.x()) || !std::isfinite(p.y())) {
                open = false;
                continue;
            }
            if (open)
                path.lineTo(f.map(p));
            else
                path.moveTo(f.map(p));
            open = true;
        }
        painter.setPen(pen);
        // Markers of an earlier series leave a white brush behind, and drawPath would fill the
        // curve with it.
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
    const double r = unit * 0.6;
    if (s.markers) {
        painter.setPen(QPen(s.color, unit * 0.15));
        // The white filling hides the line inside each ring, so markers must come after the line.
        painter.setBrush(Qt::white);
        for (const QPointF& p : s.points)
            if (std::isfinite(p.x()) && std::isfinite(p.y())) painter.drawEllipse(f.map(p), r, r);
    }
    if (s.point_labels.empty()) return;
    painter.setPen(s.color.darker(130));
    const QFontMetricsF fm(painter.font());
    // The x from which the next label may start. A label ending at 100 with a unit of 10 moves it
    // to 105, and one starting further left is dropped. Only x is compared, so labels at different
    // heights also exclude each other; labels of other series are not considered, as the value
    // starts afresh in each call.
    double free_from = -std::numeric_limits<double>::infinity();
    // Labels belong to points by index; a surplus on either side is ignored.
    for (size_t k = 0; k < s.points.size() && k < s.point_labels.size(); ++k) {
        const QPointF p = s.points[k];
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || s.point_labels[k].isEmpty()) continue;
        const QPointF at = f.map(p);
        const double w = fm.horizontalAdvance(s.point_labels[k]);
        const double left = at.x() - w / 2;
        if (left < free_from) continue;  // would overlap the label before it
        // The baseline is raised by the marker radius, the descent and a small gap, so that
        // descenders stay clear of the marker.
        painter.drawText(QPointF(left, at.y() - r - fm.descent() - unit * 0.3), s.point_labels[k]);
        free_from = left + w + unit * 0.5;
    }
}

void draw_legend(QPainter& painter, const Frame& f, const std::vector<PlotSeries>& series,
                 double unit) {
    const QFontMetricsF fm(painter.font());
    double width = 0.0;
    int rows = 0;
    // The box has to be painted before its rows, so a first pass finds the widest label and the
    // number of rows.
    for (const PlotSeries& s : series) {
        if (s.label.isEmpty()) continue;
        width = std::max(width, fm.horizontalAdvance(s.label));
        ++rows;
    }
    if (!rows) return;
    const double row_h = fm.height() * 1.2, sample = unit * 3.0, pad = unit * 0.6;
    // Placed one pad inside the top right corner of the plotting area. The fill set below is
    // slightly transparent, so curves under the legend still show faintly.
    const QRectF box(f.box.right() - width - sample - 3 * pad, f.box.top() + pad,
                     width + sample + 2 * pad, rows * row_h + pad);
    painter.setPen(QPen(QColor(160, 160, 160), unit * 0.08));
    painter.setBrush(QColor(255, 255, 255, 230));
    painter.drawRect(box);
    double y = box.top() + pad / 2 + row_h / 2;
    for (const PlotSeries& s : series) {
        if (s.label.isEmpty()) continue;
        const double x0 = box.left() + pad;
        if (s.line) {
            painter.setPen(QPen(s.color, unit * 0.25));
            painter.drawLine(QPointF(x0, y), QPointF(x0 + sample, y));
        }
        if (s.markers) {
            painter.setPen(QPen(s.color, unit * 0.15));
            painter.setBrush(Qt::white);
            painter.drawEllipse(QPointF(x0 + sample / 2, y), unit * 0.6, unit * 0.6);
        }
        painter.setPen(Qt::black);
        // Shifting the baseline down by half of ascent minus descent centres the text on the row's
        // middle line: with ascent 9 and descent 3 it sits 3 below.
        painter.drawText(QPointF(x0 + sample + pad, y + (fm.ascent() - fm.descent()) / 2), s.label);
        y += row_h;
    }
}

}  // namespace

// Works on its own copies of the ends, so widening does not reach the caller. For 0.3 to 9.7 and
// target 6 the step is 2 and the ticks run from 0 to 10, past the data on both sides.
std::vector<double> plot_ticks(double lo, double hi, int target) {
    widen(lo, hi);
    const double step = tick_step(lo, hi, target);
    std::vector<double> ticks;
    // The 1e-9 absorbs division error: 0.3 / 0.1 comes out just below 3, and a plain floor would
    // add a needless tick at 0.2.
    const double first = std::floor(lo / step + 1e-9);
    const double last = std::ceil(hi / step - 1e-9);
    // Each tick is a whole multiple of the step rather than a running sum, so rounding errors do
    // not build up. The size limit bounds the list when a large target is asked for.
    for (double k = first; k <= last && ticks.size() < 100; k += 1.0)
        ticks.push_back(k * step);
    return ticks;
}

// The same mapping as the one used for drawing, but without the pixel clamp. With a box from 100
// to 500 and x from 0 to 10, the value 2.5 lands at 200.
QPointF PlotFrame::map(QPointF p) const {
    return {box.left() + (p.x() - x_lo) / (x_hi - x_lo) * box.width(),
            box.bottom() - (p.y() - y_lo) / (y_hi - y_lo) * box.height()};
}

PlotFrame draw_plot(QPainter& painter, const QRectF& area, const Plot& plot) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(area);
    painter.fillRect(area, Qt::white);

    // One unit of about 1/80 of the picture sets every size: text, lines, margins.
    const double unit = std::max(1.0, std::min(area.width(), area.height()) / 80.0);
    QFont font = painter.font();
    font.setFamily(QStringLiteral("Liberation Sans"));
    // An area of 1200 x 800 has a unit of 10, which gives 19-pixel text and a 23-pixel title.
    // Small areas stop at 8 pixels.
    font.setPixelSize(std::max(8, static_cast<int>(std::lround(unit * 1.9))));
    painter.setFont(font);
    QFont title_font = font;
    title_font.setPixelSize(static_cast<int>(std::lround(font.pixelSize() * 1.2)));
    title_font.setBold(true);
    const QFontMetricsF fm(font), title_fm(title_font);

    // Only points with both coordinates finite count, the same test that draw_series applies, so a
    // point that is not drawn cannot stretch an axis.
    Range xr, yr;
    for (const PlotSeries& s : plot.series)
        for (const QPointF& p : s.points)
            if (std::isfinite(p.x()) && std::isfinite(p.y())) {
                xr.add(p.x());
                yr.add(p.y());
            }
    const std::vector<double> x_ticks = plot_ticks(xr.lo, xr.hi);
    const std::vector<double> y_ticks = plot_ticks(yr.lo, yr.hi);
    // Indexing the second tick relies on plot_ticks having widened empty and one-valued ranges.
    const double x_step = x_ticks[1] - x_ticks[0], y_step = y_ticks[1] - y_ticks[0];

    // The left margin depends on the widest y number, so the texts are measured before the
    // plotting area exists. They must be formatted with the same step as in the drawing loop
    // below.
    double y_label_w = 0.0;
    for (const double t : y_ticks)
        y_label_w = std::max(y_label_w, fm.horizontalAdvance(tick_text(t, y_step)));
    // NaN fails the first comparison, so zero, negative, infinite and NaN scales all mean no top
    // axis, and the division by the scale further down has a positive divisor.
    const bool top_axis = plot.x_top.scale > 0.0 && std::isfinite(plot.x_top.scale);
    const double tick_len = unit * 0.8, gap = unit * 0.6;
    const double top = area.top() + gap + (plot.title.isEmpty() ? 0.0 : title_fm.height() + gap) +
                       (top_axis ? 2 * fm.height() + tick_len + 2 * gap : gap);
    const double left = area.left() + gap + fm.height() + gap + y_label_w + gap + tick_len;
    const double bottom = area.bottom() - gap - 2 * fm.height() - 2 * gap - tick_len;
    // The last x number is centred on the right edge of the box, so half its width has to fit
    // beside it.
    const double right =
        area.right() - 2 * unit -
        (x_ticks.empty() ? 0 : fm.horizontalAdvance(tick_text(x_ticks.back(), x_step)) / 2);
    // The edges are the outermost ticks, not the data's extremes, so the first and last grid lines
    // fall on the frame.
    Frame f{QRectF(QPointF(left, top), QPointF(right, bottom)), x_ticks.front(), x_ticks.back(),
            y_ticks.front(), y_ticks.back()};
    // Margins larger than the area give a negative size, which is caught here too. The area is
    // already painted white by then, and the painter's state must be put back on this path as
    // well.
    if (f.box.width() < unit || f.box.height() < unit) {
        painter.restore();
        return {};  // too small to show anything
    }

    if (!plot.title.isEmpty()) {
        painter.setFont(title_font);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(area.left(), area.top() + gap, area.width(), title_fm.height()),
                         Qt::AlignHCenter | Qt::AlignVCenter, plot.title);
        painter.setFont(font);
    }

    // Grid, frame, ticks and their texts.
    const QPen grid(QColor(225, 225, 225), unit * 0.08), ink(Qt::black, unit * 0.12);
    for (const double t : x_ticks) {
        // Only x is used; the 0 is a placeholder and need not lie within the y range.
        const double x = f.map({t, 0}).x();
        painter.setPen(grid);
        painter.drawLine(QPointF(x, f.box.top()), QPointF(x, f.box.bottom()));
        painter.setPen(ink);
        painter.drawLine(QPointF(x, f.box.bottom()), QPointF(x, f.box.bottom() + tick_len));
        const QString text = tick_text(t, x_step);
        painter.drawText(QPointF(x - fm.horizontalAdvance(text) / 2,
                                 f.box.bottom() + tick_len + gap / 2 + fm.ascent()),
                         text);
    }
    for (const double t : y_ticks) {
        const double y = f.map({0, t}).y();
        painter.setPen(grid);
        painter.drawLine(QPointF(f.box.left(), y), QPointF(f.box.right(), y));
        painter.setPen(ink);
        painter.drawLine(QPointF(f.box.left() - tick_len, y), QPointF(f.box.left(), y));
        const QString text = tick_text(t, y_step);
        painter.drawText(QPointF(f.box.left() - tick_len - gap / 2 - fm.horizontalAdvance(text),
                                 y + (fm.ascent() - fm.descent()) / 2),
                         text);
    }
    painter.setPen(ink);
    painter.setBrush(Qt::NoBrush);
    // Drawn after the grid so that the black frame covers the grey lines at its edges.
    painter.drawRect(f.box);

    const QString x_title = axis_text(plot.x.title, plot.x.unit);
    painter.drawText(QRectF(f.box.left(), bottom + tick_len + gap + fm.height(), f.box.width(),
                            fm.height() + gap),
                     Qt::AlignHCenter | Qt::AlignVCenter, x_title);
    painter.save();
    // Moves the origin to the middle of the left side and turns it, so the title reads upwards and
    // starting at minus half its width centres it. The inner save and restore keep the rotation
    // from what follows.
    painter.translate(area.left() + gap + fm.ascent(), f.box.center().y());
    painter.rotate(-90);
    const QString y_title = axis_text(plot.y.title, plot.y.unit);
    painter.drawText(QPointF(-fm.horizontalAdvance(y_title) / 2, 0), y_title);
    painter.restore();

    if (top_axis) {
        const double s = plot.x_top.scale;
        // Ticks are chosen in the scaled values, so the top numbers are round themselves and need
        // not line up with the grid. For x from 0 to 2 and scale 3.5 the range is 0 to 7 and the
        // ticks are 0 to 8 by 2; the 8 falls at x = 2.29, outside the box, and is skipped below.
        const std::vector<double> ticks = plot_ticks(f.x_lo * s, f.x_hi * s);
        const double step = ticks[1] - ticks[0];
        for (const double t : ticks) {
            const double xv = t / s;
            if (xv < f.x_lo - 1e-9 * (f.x_hi - f.x_lo) || xv > f.x_hi + 1e-9 * (f.x_hi - f.x_lo))
                continue;
            const double x = f.map({xv, 0}).x();
            painter.drawLine(QPointF(x, f.box.top() - tick_len), QPointF(x, f.box.top()));
            const QString text = tick_text(t, step);
            painter.drawText(QPointF(x - fm.horizontalAdvance(text) / 2,
                                     f.box.top() - tick_len - gap / 2 - fm.descent()),
                             text);
        }
        painter.drawText(QRectF(f.box.left(), f.box.top() - tick_len - gap - 2 * fm.height(),
                                f.box.width(), fm.height()),
                         Qt::AlignHCenter | Qt::AlignVCenter,
                         axis_text(plot.x_top.title, plot.x_top.unit));
    }

    // Replaces the clip to the whole area, so it has to wait until the texts outside the box are
    // drawn. The extra unit leaves room for markers centred on an edge, whose radius is 0.6 units.
    painter.setClipRect(f.box.adjusted(-unit, -unit, unit, unit));
    for (const PlotSeries& s : plot.series)
        draw_series(painter, f, s, unit);
    draw_legend(painter, f, plot.series, unit);
    painter.restore();
    return {f.box, f.x_lo, f.x_hi, f.y_lo, f.y_hi};
}

QImage plot_image(const Plot& plot, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    // QImage reports an empty size or a failed allocation only by being null.
    if (image.isNull())
        throw Error("A picture of " + std::to_string(size.width()) + " x " +
                    std::to_string(size.height()) + " pixels cannot be made.");
    image.fill(Qt::white);
    QPainter painter(&image);
    draw_plot(painter, QRectF(QPointF(0, 0), QSizeF(size)), plot);
    return image;
}

void save_plot(const Plot& plot, const std::filesystem::path& path, QSize size) {
    // Drops the dot and ignores case, so "Profile.PNG" gives "png". A name without an extension
    // gives an empty suffix and ends in the error below.
    const QString suffix = QString::fromStdString(path.extension().string()).mid(1).toLower();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (suffix == QStringLiteral("png")) {
        if (!plot_image(plot, size).save(&buffer, "PNG"))
            throw Error("Cannot write " + path_text(path) + ": the picture cannot be encoded");
    } else if (suffix == u"svg") {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(size);
        // Matches the view box to the size, so one drawing unit is one pixel and draw_plot lays
        // the plot out as it does for an image.
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(plot.title);
        QPainter painter;
        if (!painter.begin(&svg))
            throw Error("Cannot write " + path_text(path) + ": the SVG cannot be drawn");
        draw_plot(painter, QRectF(QPointF(0, 0), QSizeF(size)), plot);
        // The generator completes the document when painting ends, so the buffer holds the whole
        // SVG only after this.
        painter.end();
    } else {
        throw Error("Cannot write " + path_text(path) + ": the name must end in .png or .svg");
    }
    // The size is passed explicitly because PNG data contains zero bytes. The view only borrows
    // from `bytes`, which outlives the call.
    save_file_atomic(path, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

void save_plot(const Plot& plot, const QString& path, QSize size) {
    save_plot(plot, path_from_qstring(path), size);
}

}  // namespace vantrel
