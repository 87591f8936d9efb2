// Same-depth copies onto banked screens whose lines are exactly as long as the image's rows: the
// rows lie back to back on both sides and are copied a window at a time; the screen must show the
// image's rows where the row by row copy puts them, and nothing else may change.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pelrin/core/images.h"
#include "pelrin/core/pl_glob.h"
#include "pelrin/core/surfaces.h"
#include "support/surface_rig.h"

namespace pelrin {
namespace {

TEST(BankedCopy, WholeLinesBackToBackGoThroughEveryWindow) {
    std::mt19937 rng(81);
    for (uint32_t bpp : {8u, 16u, 32u}) {
        const uint32_t w = 320, h = 200, px = bpp / 8, bpl = w * px; // 64000 bytes a screen at 8 bits
        test::surface_rig r(bpp, w, h, true, 0, 0);
        ASSERT_EQ(bpl, r.bpl);
        timage img{};
        ASSERT_EQ(errnoerror, openimage(img, uint16_t(w), 90, uint16_t(bpp), 1, 0));
        if (uint32_t(img.bpl) != bpl) { // the image's rows must be back to back for this case
            closeimage(img);
            GTEST_SKIP() << "image rows are padded";
        }
        uint8_t* ip = selbase(img.data) + img.imagestart;
        for (uint32_t i = 0; i < bpl * 90; ++i) ip[i] = uint8_t(rng());
        for (int32_t y : {0, 1, 37, 110, 150, -20}) { // the last two clipped at the bottom and the top
            std::vector<uint8_t> bg(r.size);
            for (auto& b : bg) b = uint8_t(rng());
            r.load(bg);
            r.s->draw(0, y, img, 0);
            std::vector<uint8_t> want = bg;
            for (int32_t row = 0; row < 90; ++row)
                if (y + row >= 0 && y + row < int32_t(h))
                    std::memcpy(want.data() + size_t(y + row) * bpl, ip + size_t(row) * bpl, bpl);
            ASSERT_EQ(want, r.snapshot()) << bpp << " bits at y " << y;
        }
        closeimage(img);
    }
}

} // namespace
} // namespace pelrin
