/*
 * Checks the functions that bring doubles of any size, NaN and infinities included, into a bounded
 * pixel range. Single values are clamped; a segment is clipped in place through its four
 * arguments, so that it stays on its own line.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/pixels.h"

namespace vantrel {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Pixels, EveryDoubleBecomesAnIntInRange) {
    struct Case {
        double value;
        int expected;
    };
    const Case cases[] = {{12.9, 12}, {-3.5, 1},     {kNaN, 1},      {kInf, 2000},
                          {-kInf, 1}, {1e308, 2000}, {2000.0, 2000}, {1.0, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(clamped_int(c.value, 1, 2000), c.expected) << c.value;
    // NaN becomes 0 here, whereas clamped_int sends it to the lower bound.
    EXPECT_EQ(clamped_pixel(kNaN), 0.0);
    EXPECT_EQ(clamped_pixel(-1e308), -kPixelLimit);
    EXPECT_EQ(clamped_pixel(12.25), 12.25);
}

TEST(Pixels, AFarSegmentIsClippedAlongItself) {
    double x1 = -1e308, y1 = -1e308, x2 = 1e308, y2 = 1e308;  // the diagonal y = x
    ASSERT_TRUE(clip_to_pixel_limit(x1, y1, x2, y2));
    EXPECT_DOUBLE_EQ(x1, -kPixelLimit);
    EXPECT_DOUBLE_EQ(y1, -kPixelLimit);
    EXPECT_DOUBLE_EQ(x2, kPixelLimit);
    EXPECT_DOUBLE_EQ(y2, kPixelLimit);

    x1 = 0, y1 = 10, x2 = 1e300, y2 = 10 + 1e300;  // slope 1 from (0, 10)
    ASSERT_TRUE(clip_to_pixel_limit(x1, y1, x2, y2));
    EXPECT_DOUBLE_EQ(x1, 0);
    EXPECT_DOUBLE_EQ(y1, 10);
    // The line y = x + 10 meets the limit in y first, so x stops 10 short of it.
    EXPECT_NEAR(x2, kPixelLimit - 10, 1e-6);
    EXPECT_NEAR(y2, kPixelLimit, 1e-6);

    x1 = 5, y1 = 6, x2 = 7, y2 = 8;  // inside: untouched
    ASSERT_TRUE(clip_to_pixel_limit(x1, y1, x2, y2));
    EXPECT_EQ(x2, 7);

    // Both x values lie past the limit, so no point of the segment can be kept.
    x1 = 2e6, y1 = 0, x2 = 3e6, y2 = 1e308;  // wholly outside
    EXPECT_FALSE(clip_to_pixel_limit(x1, y1, x2, y2));
    // A NaN end also gives false, so callers must check the result before drawing.
    x1 = kNaN;
    EXPECT_FALSE(clip_to_pixel_limit(x1, y1, x2, y2));
}

}  // namespace
}  // namespace vantrel
