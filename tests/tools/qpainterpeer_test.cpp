// The bench's QPainter peer draws the picture it is handed, even one made
// where a freed picture lay: its copies of pictures are kept by address.
#include "surface/dib.h"
#include "tools/qpainterregion.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(QPainterPeer, APictureMadeWhereAnotherLayIsDrawnAsItself) {
    QPainterRegion region(0);
    ASSERT_TRUE(region.Create(nullptr, Rect{0, 0, 16, 16}));
    BITMAPINFOHEADER* picture = NewSurfaceDib(32, 8, 8);
    ASSERT_NE(picture, nullptr);
    // The quad over the whole surface, in 16.16 units about its centre.
    const PlumePoint p1{-8 << 16, -8 << 16}, p2{8 << 16, -8 << 16}, p3{8 << 16, 8 << 16},
        p4{-8 << 16, 8 << 16};
    auto drawn = [&](uint32_t colour) {
        auto* px = reinterpret_cast<uint32_t*>(DibBits(picture));
        for (int i = 0; i < 64; ++i)
            px[i] = colour;
        region.BeginDraw();
        region.SetBitmapFill(FacePicture(picture), p1, p2, p4, p3, 1.0, 0, 0, 0);
        region.FillQuad(p1, p2, p3, p4);
        region.EndDraw();
        return static_cast<const uint32_t*>(region.bits)[8 * 16 + 8] & 0xFFFFFFu;
    };
    EXPECT_EQ(drawn(0x00FF0000u), 0xFF0000u);
    // The same memory, another picture in it.
    EXPECT_EQ(drawn(0x0000FF00u), 0x00FF00u);
    FreeSurfaceDib(picture);
}
