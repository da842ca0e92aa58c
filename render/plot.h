#pragma once

#include <filesystem>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

class QPainter;

namespace vantrel {

struct PlotSeries {
    QString label;                // legend text; empty: not in the legend
    std::vector<QPointF> points;  // points that are not finite break the line
    QColor color = Qt::black;
    bool line = true;
    bool markers = false;
    std::vector<QString> point_labels;  // beside the points when given; crowded ones are left out
};

struct PlotAxis {
    QString title;
    QString unit;  // shown in brackets after the title
};

// A second scale along the top edge showing x * scale; none when scale is 0.
struct PlotTopAxis {
    QString title;
    QString unit;
    double scale = 0.0;
};

struct Plot {
    QString title;
    PlotAxis x, y;
    PlotTopAxis x_top;
    std::vector<PlotSeries> series;
};

// Round tick values (1, 2 or 5 times a power of ten apart) whose range covers [lo, hi].
std::vector<double> plot_ticks(double lo, double hi, int target = 6);

// Where a drawn plot put its values: the plotting area and the values at its edges.
struct PlotFrame {
    QRectF box;  // empty: nothing was drawn
    double x_lo = 0.0, x_hi = 1.0, y_lo = 0.0, y_hi = 1.0;
    QPointF map(QPointF value) const;
};

// Draws the plot into `area` of any painter: an image, an SVG or a PDF page. Text sizes follow
// the area, so the picture looks the same at any resolution.
PlotFrame draw_plot(QPainter& painter, const QRectF& area, const Plot& plot);

QImage plot_image(const Plot& plot, QSize size);

// PNG or SVG by the file name's extension; written beside the target and renamed over it.
// Fails with a message naming the path.
void save_plot(const Plot& plot, const std::filesystem::path& path, QSize size);
void save_plot(const Plot& plot, const QString& path, QSize size);

}  // namespace vantrel
