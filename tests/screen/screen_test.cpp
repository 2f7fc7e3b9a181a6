#include "screen/screen.hpp"

#include "support/fake_platform.hpp"

#include <gtest/gtest.h>

namespace ormit {
namespace {

using testing::GraphicsFixture;

TEST(ScreenTest, PlotAndReadPackLeftmostPixelHigh)
{
    GraphicsFixture f;
    f.screen.plot_pixel(0, 0, 3);
    f.screen.plot_pixel(5, 0, 2);
    EXPECT_EQ(f.screen.bytes()[0], 0xC0);
    EXPECT_EQ(f.screen.bytes()[1], 0x20);
    EXPECT_EQ(f.screen.read_pixel(5, 0), 2);
}

} // namespace
} // namespace ormit
