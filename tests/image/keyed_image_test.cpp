// Prepared colour-keyed images against drawing the same image as a sprite: the same bytes at
// every clip position, at 16 and 32 bits (and 8 and 24 on linear surfaces), on linear surfaces and
// on banked screens whose window ends fall inside the image's rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "pelrin/core/images.h"
#include "pelrin/core/pl_glob.h"
#include "pelrin/core/surfaces.h"
#include "pelrin/image/pl_image.h"
#include "support/surface_rig.h"
#include "support/variant_scope.h"

namespace pelrin {
namespace {

struct keyed_rig {
    timage img{};
    uint32_t key;
    // Runs of key pixels and of other pixels of random lengths; 32-bit pixels get a random fourth
    // byte, which the key test ignores (and the sprite draw clears).
    keyed_rig(uint32_t w, uint32_t h, uint32_t bpp, std::mt19937& rng) {
        EXPECT_EQ(errnoerror, openimage(img, uint16_t(w), uint16_t(h), uint16_t(bpp), 1, imsprite));
        const uint32_t b = uint32_t(img.pixel);
        key = bpp == 8 ? 0x5A : bpp == 16 ? 0xF81F : 0x00FF00FF;
        img.transcol = key;
        for (uint32_t y = 0; y < h; ++y) {
            bool clear = rng() % 2;
            for (uint32_t x = 0; x < w; ++x) {
                if (rng() % 4 == 0) clear = !clear;
                uint32_t v = clear ? key : rng();
                if (b == 4) v = (v & 0xFFFFFF) | (rng() & 0xFF000000u);
                uint8_t* q = selbase(img.data) + img.imagestart + y * img.bpl + x * b;
                for (uint32_t k = 0; k < b; ++k) q[k] = uint8_t(v >> (8 * k));
            }
        }
    }
    ~keyed_rig() { closeimage(img); }
};

std::vector<uint8_t> background(uint32_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(size);
    for (auto& b : v) b = uint8_t(rng());
    return v;
}

// Draws the image both ways at each place from the same background; the whole memory must agree.
void compare_at(test::surface_rig& r, keyed_rig& im, const tkeyedimage& k,
                const std::vector<std::pair<int32_t, int32_t>>& places, const std::string& what) {
    const std::vector<uint8_t> bg = background(r.size, r.bpp * 7 + r.banked);
    for (auto [x, y] : places) {
        r.load(bg);
        r.s->draw(x, y, im.img, 0);
        const std::vector<uint8_t> want = r.snapshot();
        r.load(bg);
        draw_keyed(*r.s, x, y, k);
        ASSERT_EQ(want, r.snapshot()) << what << " at " << x << "," << y;
    }
}

TEST(KeyedImage, SameBytesAsTheSpriteDrawAtEveryClipPosition) {
    for (int32_t ext : {0, cpummx}) { // the sprite draw's rows under both forms
        test::variant_scope variants(ext, {pl_image::switchcpuext});
        std::mt19937 rng(71);
        for (uint32_t bpp : {8u, 16u, 24u, 32u})
            for (bool banked : {false, true}) {
                if (banked && (bpp == 8 || bpp == 24)) continue;
                test::surface_rig r(bpp, 50, 40, banked, 12, 24);
                setviewport(*r.s, 5, 4, 44, 33);
                keyed_rig im(12, 9, bpp, rng);
                tkeyedimage k;
                ASSERT_TRUE(prepare_keyed(k, im.img));
                std::vector<std::pair<int32_t, int32_t>> places;
                for (int32_t y = -10; y <= 31; y += 3)
                    for (int32_t x = -13; x <= 41; ++x) places.emplace_back(x, y);
                compare_at(r, im, k, places, std::to_string(bpp) + (banked ? " banked" : " linear"));
            }
    }
}

// Rows of 1212 or 612 bytes: the window's end falls at a different pixel of the image's rows at
// each step down, and a 16-pixel-wide image drawn at every x meets it at each of its pixels.
TEST(KeyedImage, BankedRowsSplitAtTheWindowEndAsTheSpriteDrawSplitsThem) {
    std::mt19937 rng(72);
    for (uint32_t bpp : {16u, 32u}) {
        test::surface_rig r(bpp, 300, 240, true, 12, 0);
        keyed_rig im(40, 12, bpp, rng);
        tkeyedimage k;
        ASSERT_TRUE(prepare_keyed(k, im.img));
        std::vector<std::pair<int32_t, int32_t>> places;
        const uint32_t window_row = 0x10000 / r.bpl; // the first row that meets a window end
        for (int32_t y = int32_t(window_row) - 11; y <= int32_t(window_row); y += 1)
            for (int32_t x = 0; x <= 270; x += 7) places.emplace_back(x, y);
        compare_at(r, im, k, places, std::to_string(bpp) + " across the window");
    }
}

TEST(KeyedImage, PreparationRefusesWhatTheSpriteDrawCannotShow) {
    std::mt19937 rng(73);
    tkeyedimage k;
    timage none{};
    EXPECT_FALSE(prepare_keyed(k, none));
    timage four{};
    ASSERT_EQ(errnoerror, openimage(four, 8, 8, 4, 1, 0));
    EXPECT_FALSE(prepare_keyed(k, four));
    EXPECT_FALSE(k.ready());
    closeimage(four);
    // A surface of another depth gets nothing.
    keyed_rig im(8, 8, 32, rng);
    ASSERT_TRUE(prepare_keyed(k, im.img));
    test::surface_rig r(16, 20, 20, false, 0, 0);
    r.clear(0x33);
    draw_keyed(*r.s, 0, 0, k);
    EXPECT_EQ(std::vector<uint8_t>(r.size, 0x33), r.snapshot());
}

// Every pixel opaque: rows of one span each, long enough for the widest copies.
TEST(KeyedImage, AKeyWithAFourthByteMatchesNoPixel) {
    std::mt19937 rng(74);
    keyed_rig im(100, 3, 32, rng);
    tkeyedimage k;
    ASSERT_TRUE(prepare_keyed(k, im.img, 0x01FF00FF));
    EXPECT_EQ(100u * 3u * 4u, k.data.size());
    EXPECT_EQ(3u, k.spans.size());
    im.img.transcol = 0x01FF00FF;
    test::surface_rig r(32, 120, 10, false, 4, 8);
    compare_at(r, im, k, {{0, 0}, {-3, 1}, {15, 8}, {30, 2}, {-70, 0}}, "fourth byte");
}

} // namespace
} // namespace pelrin
