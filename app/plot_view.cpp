/*
 * Shows one plot, or the reason there is none, and reads out the data point nearest the cursor.
 * Each paint draws the plot and keeps the frame that maps values to positions; hovering uses that
 * frame to find a point, stores its text and position, and asks for a repaint that draws them on
 * top. The renderer works in units 1.35 times larger than the widget's pixels, so positions are
 * converted between the two. A new plot or a new size drops both the frame and the readout.
 */
#include "app/plot_view.h"

#include <cmath>
#include <limits>

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

namespace vantrel {

namespace {

constexpr double kHoverRadius = 24.0;  // px: farther points read out nothing
// The renderer sizes its text by the picture; a view this small is drawn as a smaller picture
// enlarged, so that its text stays readable.
constexpr double kEnlarge = 1.35;

// The magnitude picks the decimals: 12.3456 gives "12.346", -150 gives "-150.0".
QString value_text(double v) {
    return QString::number(v, 'f', std::fabs(v) >= 100.0 ? 1 : 3);
}

QString axis_value(const PlotAxis& axis, double v) {
    return axis.title + QStringLiteral(": ") + value_text(v) +
           (axis.unit.isEmpty() ? QString() : QStringLiteral(" ") + axis.unit);
}

}  // namespace

PlotView::PlotView(QWidget* parent) : QWidget(parent) {
    // Without tracking, move events would come only while a button is held.
    setMouseTracking(true);
    setMinimumSize(200, 150);
    // Qt then does not clear the background, so paintEvent must fill the whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PlotView::set_plot(std::optional<Plot> plot, const QString& why) {
    plot_ = std::move(plot);
    why_ = why;
    frame_.reset();
    readout_.clear();
    update();
}

PlotFrame PlotView::frame() {
    if (!frame_ && plot_) {
        // Drawn once off screen to learn where the values lie; the paint keeps it current.
        QImage scratch(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        QPainter p(&scratch);
        frame_ = draw(p);
    }
    return frame_.value_or(PlotFrame{});
}

// Needs a plot: both callers check plot_ first. The returned frame is in the renderer's units, so
// a view 1350 px wide is a picture 1000 wide.
PlotFrame PlotView::draw(QPainter& painter) const {
    painter.save();
    painter.scale(kEnlarge, kEnlarge);
    const PlotFrame f =
        draw_plot(painter, QRectF(0, 0, width() / kEnlarge, height() / kEnlarge), *plot_);
    painter.restore();
    return f;
}

// Gives widget pixels: a frame position of (100, 40) becomes (135, 54). Without a plot or a usable
// frame both coordinates are NaN, which callers must test for.
QPointF PlotView::screen_point(QPointF value) {
    const PlotFrame f = frame();
    if (!plot_ || f.box.isEmpty())
        return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
    return f.map(value) * kEnlarge;
}

// Scans every point, with `best` shrinking from the hover radius. The comparison is strict, so the
// first of two equally near points wins and one exactly 24 px away is not read out.
QString PlotView::hover(QPointF pos) {
    QString text;
    QPointF at;
    if (plot_) {
        double best = kHoverRadius;
        for (const PlotSeries& s : plot_->series) {
            for (size_t k = 0; k < s.points.size(); ++k) {
                const QPointF p = s.points[k];
                if (!std::isfinite(p.x()) || !std::isfinite(p.y())) continue;
                const QPointF screen = screen_point(p);
                if (!std::isfinite(screen.x())) continue;
                const double d = std::hypot(screen.x() - pos.x(), screen.y() - pos.y());
                if (d >= best) continue;
                best = d;
                at = screen;
                QStringList lines;
                QString head = s.label;
                // point_labels may be shorter than points. Series "A" with point label "3" reads
                // "A, node 3".
                if (k < s.point_labels.size() && !s.point_labels[k].isEmpty())
                    head = head.isEmpty() ? s.point_labels[k]
                                          : head + QStringLiteral(", node ") + s.point_labels[k];
                if (!head.isEmpty()) lines << head;
                lines << axis_value(plot_->x, p.x());
                // A top axis counts only with a positive scale: at 0.5, an x of 12 adds a line
                // with 6.000.
                if (plot_->x_top.scale > 0.0)
                    lines << axis_value({plot_->x_top.title, plot_->x_top.unit},
                                        p.x() * plot_->x_top.scale);
                lines << axis_value(plot_->y, p.y());
                text = lines.join(u'\n');
            }
        }
    }
    if (text != readout_ || at != readout_at_) {
        readout_ = text;
        readout_at_ = at;
        update();
    }
    return text;
}

void PlotView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!plot_) {
        painter.setPen(QColor(110, 110, 110));
        painter.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap,
                         why_);
        return;
    }
    frame_ = draw(painter);
    if (readout_.isEmpty()) return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 40, 40), 1.2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(readout_at_, 5.0, 5.0);
    const QFontMetrics fm(font());
    const QRect text_box = fm.boundingRect(QRect(0, 0, width(), height()), Qt::AlignLeft, readout_);
    // The 10 by 8 added here is the 5 and 4 px margin taken off each side when the text is drawn.
    // In a view 400 wide, a box 100 wide for a point at x = 350 would end at 460, so it moves to
    // span 240 to 340.
    QRectF box(readout_at_ + QPointF(10, 10), QSizeF(text_box.size()) + QSizeF(10, 8));
    // Kept inside the view, on the other side of the point where it would not fit.
    if (box.right() > width()) box.moveRight(readout_at_.x() - 10);
    if (box.bottom() > height()) box.moveBottom(readout_at_.y() - 10);
    // Clamped last, so a box larger than the view still shows its top left corner.
    box.moveLeft(std::max(0.0, box.left()));
    box.moveTop(std::max(0.0, box.top()));
    painter.setPen(QColor(150, 150, 150));
    painter.setBrush(QColor(255, 255, 225, 240));
    painter.drawRect(box);
    painter.setPen(Qt::black);
    painter.drawText(box.adjusted(5, 4, -5, -4), Qt::AlignLeft | Qt::AlignTop, readout_);
}

void PlotView::mouseMoveEvent(QMouseEvent* event) {
    hover(event->position());
    QWidget::mouseMoveEvent(event);
}

// No move event follows once the cursor is outside, so the readout has to be removed here.
void PlotView::leaveEvent(QEvent* event) {
    if (!readout_.isEmpty()) {
        readout_.clear();
        update();
    }
    QWidget::leaveEvent(event);
}

void PlotView::resizeEvent(QResizeEvent* event) {
    frame_.reset();
    readout_.clear();  // its point has moved
    QWidget::resizeEvent(event);
}

}  // namespace vantrel
