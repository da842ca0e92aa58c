#pragma once

#include <optional>

#include <QPointF>
#include <QString>
#include <QWidget>

#include "render/plot.h"

class QPainter;

namespace vantrel {

// A plot drawn by the plot renderer, with a read-out of the point nearest the mouse.
class PlotView : public QWidget {
    Q_OBJECT
  public:
    explicit PlotView(QWidget* parent = nullptr);

    // No plot: `why` is shown in its place.
    void set_plot(std::optional<Plot> plot, const QString& why = {});
    const std::optional<Plot>& plot() const { return plot_; }

    // Where a value of the plot lies in the view (NaN when nothing is drawn).
    QPointF screen_point(QPointF value);

    // What the mouse at `pos` reads out (empty when no point is near); the view shows it.
    QString hover(QPointF pos);
    QString readout() const { return readout_; }

    QSize sizeHint() const override { return {340, 210}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // The frame the plot takes at the widget's size, as the last paint drew it.
    PlotFrame frame();
    PlotFrame draw(QPainter& painter) const;

    std::optional<Plot> plot_;
    QString why_;
    std::optional<PlotFrame> frame_;
    QString readout_;
    QPointF readout_at_;
};

}  // namespace vantrel
