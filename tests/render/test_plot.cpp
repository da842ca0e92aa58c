#include <gtest/gtest.h>

#include <cmath>

#include <QImage>

#include "render/plot.h"

namespace vantrel {
namespace {

// Values from one end of the double range to the other: finite ticks and a line in the frame.
TEST(Plot, ValuesAtTheEndsOfTheDoubleRangeStillPlot) {
    const std::vector<double> ticks = plot_ticks(-1e308, 1e308);
    ASSERT_GE(ticks.size(), 2u);
    for (const double t : ticks)
        EXPECT_TRUE(std::isfinite(t)) << t;
    EXPECT_LT(ticks.size(), 100u);

    Plot plot;
    plot.title = QStringLiteral("far");
    PlotSeries s;
    s.points = {{-1e308, -1e308}, {0, 0}, {1e308, 1e308}, {1.7e308, -1.7e308}};
    s.markers = true;
    plot.series.push_back(s);
    const QImage img = plot_image(plot, QSize(300, 200));
    int ink = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ink += img.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_GT(ink, 300);
}

}  // namespace
}  // namespace vantrel
