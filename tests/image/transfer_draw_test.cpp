// Image draws on linear and banked surfaces against a per-pixel model: placement and clipping at
// every edge, copies, raster modes and their forbidden combinations, sprites, add, subtract,
// alpha and every depth pair of the converting path, in both row-routine variants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pelrin/colour/pl_col.h"
#include "pelrin/core/images.h"
#include "pelrin/core/pl_glob.h"
#include "pelrin/core/surfaces.h"
#include "pelrin/image/pl_image.h"
#include "support/banked_buffer.h"
#include "support/image_fixture.h"
#include "support/save_png.h"
#include "support/surface_rig.h"
#include "support/variant_scope.h"

using namespace pelrin;

namespace {

// Predicts what draw() leaves in surface memory, one pixel at a time, and compares the whole
// surface. check() selects the row variant, fills the surface with random bytes, lets model_draw()
// work on a snapshot, then makes the real draw and looks for the first differing byte.
// model_draw() clips to the viewport and hands each pixel to convert(), field_op() or alpha_op(),
// or handles it directly. The op value ties the parts together: op_flags() turns it into draw
// flags, while sprite and alpha draws depend on how the image was opened. Later tests compare
// linear with banked surfaces or use literal values.
uint32_t bytes_of(uint32_t bpp) { return (bpp + 7) / 8; }

// --- surfaces ---------------------------------------------------------------------------------------
// A linear or banked surface with a viewport inside it; mem() is pixel (0, 0) of the surface.
struct rig : test::surface_rig {
    rig(uint32_t bpp_, uint32_t resx_, uint32_t resy_, bool banked_, bool memory = true)
        : surface_rig(bpp_, resx_, resy_, banked_, 12, 24) { // the linear pixels start 24 bytes in
        // Marks a linear surface as a screen instead of memory, though its pixels are still
        // ordinary memory here. The argument has no effect on a banked surface.
        if (!banked && !memory) s->mode.device = uint8_t(dvscreen);
    }
    void fill(std::mt19937& rng) {
        std::vector<uint8_t> v(size);
        for (auto& b : v) b = uint8_t(rng());
        // 15-bit pixels never carry bit 15 on a surface
        if (bpp == 15)
            for (uint32_t i = 1; i < size; i += 2) v[i] &= 0x7F;
        load(v);
    }
};

// An opened image with random pixels (and palette) that closes itself.
struct image_rig {
    timage img{};
    // kind shapes the pixels for one group of operations; 0 leaves them random. Depths below 8
    // bits skip the pixel loop and keep the raw random bytes.
    image_rig(uint32_t w, uint32_t h, uint32_t bpp, int32_t flags, std::mt19937& rng, int kind = 0) {
        EXPECT_EQ(errnoerror, openimage(img, uint16_t(w), uint16_t(h), uint16_t(bpp), 1, flags));
        uint8_t* p = selbase(img.data);
        for (int32_t i = 0; i < img.size; ++i) p[i] = uint8_t(rng());
        uint32_t b = bytes_of(bpp);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w && bpp >= 8; ++x) {
                uint8_t* q = p + img.imagestart + y * img.bpl + x * b;
                uint32_t v = test::load_le(q, b);
                // About a third of the pixels become 0, the value that add and subtract leave out.
                // In 32-bit pixels the fourth byte is cleared as well.
                if (kind == 1) v = (rng() % 3 == 0) ? 0 : v & (b == 4 ? 0xFFFFFF : 0xFFFFFFFF); // add/sub
                // One random bit per byte leaves 4 possible values in 16-bit pixels and 8 in wider
                // ones, so a key chosen from them matches often.
                if (kind == 2) v = rng() & (b == 2 ? 0x0101 : 0x010101);                        // sprite keys
                if (kind == 3) {                                                                // alpha
                    // Alpha 0 and 255 are drawn far more often than chance would give, as both
                    // ends of the range have their own rounding or early exit in alpha_op().
                    uint32_t a = rng() % 4 == 0 ? 0 : rng() % 4 == 0 ? 255 : rng() & 0xFF;
                    v = (v & 0xFFFFFF) | a << 24;
                }
                if (bpp == 15) v &= 0x7FFF;
                test::store_le(q, b, v);
            }
    }
    ~image_rig() { closeimage(img); }
    uint8_t* px(uint32_t x, uint32_t y) {
        return selbase(img.data) + img.imagestart + y * img.bpl + x * img.pixel;
    }
};

// --- per-pixel model --------------------------------------------------------------------------------
struct rgb8 {
    uint32_t r, g, b;
};

// Thresholds 0 to 7, each twice in the 4 x 4 tile. The position is absolute on the surface, so the
// pattern does not move with the image or its clipping.
uint32_t dither_m(int32_t x, int32_t y) {
    static const uint32_t m[4][4] = {{0, 4, 1, 5}, {6, 2, 7, 3}, {1, 5, 0, 4}, {7, 3, 6, 2}};
    return m[y & 3][x & 3];
}

// The converted value of image pixel (ix, iy) on a surface pixel at absolute (X, Y) holding `old`.
// Returns false when the pair has no converter.
bool convert(image_rig& im, uint32_t ix, uint32_t iy, uint32_t sbpp, int32_t X, int32_t Y, bool dither,
             uint32_t old, uint32_t& out) {
    const timage& img = im.img;
    uint32_t ibpp = img.bpp;
    const uint8_t* base = selbase(img.data);
    const uint8_t* row = base + img.imagestart + iy * img.bpl;
    if (ibpp <= 8) {
        // Packed pixels start at the high end of a byte. Column 10 at 1 bit is bit 5 of byte 1,
        // and an even column at 4 bits is the upper half. 0xFFFF stands for a depth without a rule
        // here.
        uint32_t idx = ibpp == 8   ? row[ix]
                       : ibpp == 4 ? (row[ix / 2] >> (ix % 2 ? 0 : 4)) & 15
                       : ibpp == 1 ? (row[ix / 8] >> (7 - ix % 8)) & 1
                                   : 0xFFFF;
        // A 24-bit surface takes palette images of 8 bits, not of 1 or 4.
        if (idx == 0xFFFF || (sbpp == 24 && ibpp != 8)) return false;
        const uint8_t* e = base + img.palstart + 4 * idx;
        if (sbpp == 32)
            out = test::load_le(e, 4);
        else if (sbpp == 24)
            out = test::load_le(e, 3);
        else if (sbpp == 16)
            out = (e[2] >> 3) << 11 | (e[1] >> 2) << 5 | e[0] >> 3;
        else
            out = (e[2] >> 3) << 10 | (e[1] >> 3) << 5 | e[0] >> 3;
        return true;
    }
    const uint8_t* p = row + ix * img.pixel;
    uint32_t v = test::load_le(p, img.pixel);
    rgb8 c;
    // Narrow fields are widened by shifting alone, so the low bits are 0 and a full 5-bit field
    // becomes 248, not 255.
    if (ibpp == 15)
        c = {((v >> 10) & 31) << 3, ((v >> 5) & 31) << 3, (v & 31) << 3};
    else if (ibpp == 16)
        c = {((v >> 11) & 31) << 3, ((v >> 5) & 63) << 2, (v & 31) << 3};
    else
        c = {p[2], p[1], p[0]};
    // Dithering needs low bits to spread, so it applies just where 8-bit channels are cut down to
    // 5 or 6 bits.
    bool dith = dither && ibpp >= 24 && sbpp <= 16;
    uint32_t M = dither_m(X, Y);
    // The three bits that get lost are compared with the threshold. Channel 85 is 10 with
    // remainder 5, so it becomes 11 at threshold 4 and stays 10 at threshold 5. The limit keeps 31
    // from wrapping to 0.
    auto five = [&](uint32_t ch) {
        return dith ? std::min(31u, (ch >> 3) + ((ch & 7) > M ? 1 : 0)) : ch >> 3;
    };
    // Two bits are lost here, so the remainder is doubled to fit the same 0 to 7 scale: remainder
    // 3 counts as 6 and rounds up at thresholds 0 to 5.
    auto six = [&](uint32_t ch) {
        return dith ? std::min(63u, (ch >> 2) + (2 * (ch & 3) > M ? 1 : 0)) : ch >> 2;
    };
    if (sbpp == 15)
        out = five(c.r) << 10 | five(c.g) << 5 | five(c.b);
    else if (sbpp == 16)
        out = five(c.r) << 11 | six(c.g) << 5 | five(c.b);
    else if (sbpp == 24)
        out = c.r << 16 | c.g << 8 | c.b;
    else {
        // A 24-bit source supplies the byte after its pixel, which within a row is the next
        // pixel's blue. Sources of 15 and 16 bits have no such byte and keep the one on the
        // surface.
        uint32_t fourth = ibpp == 24 ? p[3] : ibpp == 32 ? p[3] : old >> 24;
        out = fourth << 24 | c.r << 16 | c.g << 8 | c.b;
    }
    return true;
}

// xor_or and all3 are the raster combinations that must draw nothing. convert and dither are for
// images whose depth differs from the surface's.
enum class op { copy, xr, orr, andd, xor_or, all3, sprite, add, sub, alpha, convert, dither };

const char* op_name(op o) {
    // Indexed by the enum's value, so the names must stay in the enum's order.
    const char* names[] = {"copy",   "xor", "or",  "and",   "xor+or",  "xor+or+and",
                           "sprite", "add", "sub", "alpha", "convert", "dither"};
    return names[int(o)];
}

int32_t op_flags(op o) {
    switch (o) {
    case op::xr:
        return drxor;
    case op::orr:
        return dror;
    case op::andd:
        return drand;
    case op::xor_or:
        return drxor | dror;
    case op::all3:
        return drxor | dror | drand;
    case op::add:
        return dradd;
    case op::sub:
        return drsub;
    case op::dither:
        return drdither;
    // copy, sprite, alpha and convert pass no flag; the image's own flags and depth select those
    // paths.
    default:
        return 0;
    }
}

// Adds or subtracts each colour field on its own, stopping at the field's maximum or at 0, so no
// carry or borrow reaches a neighbour.
uint32_t field_op(uint32_t d, uint32_t s, uint32_t bpp, bool add) {
    auto sat = [&](int x, int y, int mx) { return uint32_t(add ? std::min(mx, x + y) : std::max(0, x - y)); };
    if (bpp == 15 || bpp == 16) {
        // For 16 bits green has 6 bits, red starts at bit 11 and green's maximum is 63; for 15
        // bits these are 5, 10 and 31.
        int gb = bpp == 16 ? 6 : 5, rs = 5 + gb, gm = (1 << gb) - 1;
        return sat((d >> rs) & 31, (s >> rs) & 31, 31) << rs | sat((d >> 5) & gm, (s >> 5) & gm, gm) << 5 |
               sat(d & 31, s & 31, 31);
    }
    // The fourth byte comes from the surface and takes no part in the arithmetic.
    uint32_t out = d & 0xFF000000;
    for (int k = 0; k < 3; ++k) out |= sat((d >> (8 * k)) & 255, (s >> (8 * k)) & 255, 255) << (8 * k);
    return bpp == 24 ? out & 0xFFFFFF : out;
}

// The weights are out of 256 while alpha stops at 255, so a full alpha still lets 1/256 of the
// surface through.
uint32_t mix(uint32_t s, uint32_t d, uint32_t a) { return (s * a + d * (256 - a)) / 256; }

uint32_t alpha_op(uint32_t d, const uint8_t* s, uint32_t bpp, bool vector) {
    uint32_t a = s[3];
    // Needed for the fourth byte: the colours would come out unchanged anyway, but the plain rows'
    // 0 or 1 would replace what the surface holds.
    if (a == 0) return d;
    if (bpp == 15 || bpp == 16) {
        bool is16 = bpp == 16;
        uint32_t r = ((d >> (is16 ? 11 : 10)) & 31) << 3,
                 g = is16 ? ((d >> 5) & 63) << 2 : ((d >> 5) & 31) << 3, b = (d & 31) << 3;
        // Blending is done at 8 bits per channel and then cut back to the field width, so the lost
        // bits are rounded down once, after the mix.
        r = mix(s[2], r, a), g = mix(s[1], g, a), b = mix(s[0], b, a);
        return is16 ? (r >> 3) << 11 | (g >> 2) << 5 | b >> 3 : (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
    }
    uint32_t out = 0;
    for (int k = 0; k < 3; ++k) out |= mix(s[k], (d >> (8 * k)) & 255, a) << (8 * k);
    if (bpp == 24) return out;
    uint32_t d3 = d >> 24, dr = (d >> 16) & 255, db = d & 255;
    // The two row variants leave different fourth bytes. Vector rows blend the alpha itself with
    // the old byte. Plain rows leave 1 if the old red is below the source's, or equal with the old
    // blue below, and 0 otherwise.
    uint32_t fourth = vector ? mix(a, d3, a) : (dr < s[2] || (dr == s[2] && db < s[0])) ? 1 : 0;
    return out | fourth << 24;
}

// Applies one draw to a copy of the surface memory.
void model_draw(rig& r, image_rig& im, int32_t x, int32_t y, op o, bool vector, std::vector<uint8_t>& mem) {
    const tviewport vp = r.s->mode.actviewport;
    const timage& img = im.img;
    uint32_t sp = bytes_of(r.bpp);
    // More than one raster mode means that nothing is drawn, on linear and banked surfaces alike.
    if (o == op::xor_or || o == op::all3) return;
    for (int32_t iy = 0; iy < img.sizey; ++iy)
        for (int32_t ix = 0; ix < img.sizex; ++ix) {
            int32_t X = x + vp.x1 + ix, Y = y + vp.y1 + iy;
            // x2 and y2 are the last column and row inside the viewport, so a pixel on them is
            // still drawn.
            if (X < vp.x1 || X > vp.x2 || Y < vp.y1 || Y > vp.y2) continue;
            uint8_t* d = mem.data() + uint32_t(Y) * r.bpl + uint32_t(X) * sp;
            uint32_t dv = test::load_le(d, sp);
            // Packed images have no byte address per pixel; convert() reads them by column and row
            // instead.
            const uint8_t* s = img.bpp >= 8 ? im.px(uint32_t(ix), uint32_t(iy)) : nullptr;
            uint32_t sv = s ? test::load_le(s, uint32_t(img.pixel)) : 0;
            switch (o) {
            case op::copy:
                test::store_le(d, sp, sv);
                break;
            case op::xr:
                test::store_le(d, sp, dv ^ sv);
                break;
            case op::orr:
                test::store_le(d, sp, dv | sv);
                break;
            case op::andd:
                test::store_le(d, sp, dv & sv);
                break;
            case op::sprite: {
                uint32_t t = img.transcol;
                // On 32 bits the pixel's fourth byte is ignored but the key's is not, so a key
                // above 0xFFFFFF matches nothing. The other depths cut the key to the pixel's
                // width.
                bool clear = sp == 2   ? (sv & 0xFFFF) == (t & 0xFFFF)
                             : sp == 3 ? sv == (t & 0xFFFFFF)
                                       : (sv & 0xFFFFFF) == t;
                // A drawn 32-bit sprite pixel clears the fourth byte on the surface instead of
                // copying the source's.
                if (!clear) test::store_le(d, sp, sp == 4 ? sv & 0xFFFFFF : sv);
                break;
            }
            case op::add:
            case op::sub: {
                uint32_t colour = sp == 2 ? sv : sv & 0xFFFFFF;
                if (colour != 0) test::store_le(d, sp, field_op(dv, sv, r.bpp, o == op::add));
                break;
            }
            case op::alpha:
                test::store_le(d, sp, alpha_op(dv, s, r.bpp, vector));
                break;
            case op::convert:
            case op::dither: {
                uint32_t v;
                // Without a converter for the pair the surface must stay as it was. dv is passed
                // in because some pairs keep its fourth byte.
                if (convert(im, uint32_t(ix), uint32_t(iy), r.bpp, X, Y, o == op::dither, dv, v))
                    test::store_le(d, sp, v);
                break;
            }
            default:
                break;
            }
        }
}

struct placement {
    const char* name;
    int32_t x, y;
};

std::string where(const rig& r, op o, uint32_t ibpp, const placement& p, bool vector) {
    return std::string(r.banked ? "banked " : "linear ") + std::to_string(r.bpp) + " bpp, " + op_name(o) +
           " of a " + std::to_string(ibpp) + "-bit image, " + p.name +
           (vector ? ", vector rows" : ", plain rows");
}

// Draws and compares the whole surface; a failure leaves a PNG of the drawing.
void check(rig& r, image_rig& im, const placement& p, op o, bool vector, std::mt19937& rng) {
    pl_image::switchcpuext(vector ? cpummx : 0);
    r.fill(rng);
    // Must be taken before the draw: the model needs the old surface contents for blending, raster
    // modes and the parts left alone.
    std::vector<uint8_t> want = r.snapshot();
    model_draw(r, im, p.x, p.y, o, vector, want);
    r.s->draw(p.x, p.y, im.img, op_flags(o));
    std::vector<uint8_t> got = r.snapshot();
    // Compares all bytes of the surface, so writes outside the viewport are caught too.
    if (want != got) {
        size_t at = size_t(std::mismatch(want.begin(), want.end(), got.begin()).first - want.begin());
        std::string name = "draw_fail_" + std::to_string(r.bpp) + "_" + op_name(o);
        test::save_png(name, got.data(), r.resx, r.resy, r.bpl, r.bpp);
        FAIL() << where(r, o, im.img.bpp, p, vector) << ": first difference at byte " << at << " (row "
               << at / r.bpl << ", x " << (at % r.bpl) / bytes_of(r.bpp) << ")";
    }
}

// The viewport (5, 4)-(44, 33) of a 50 x 40 surface, or on the banked rigs a viewport whose rows
// cross the 64 KiB window.
const placement small_places[] = {
    {"inside", 6, 5},
    {"left edge out", -3, 6},
    {"right edge out", 33, 7},
    {"top edge out", 4, -5},
    {"bottom edge out", 5, 24},
    {"top-left corner out", -4, -3},
    {"bottom-right out", 35, 26},
    {"covering the viewport", -7, -9},
};

} // namespace

TEST(ImageDraw, SameDepthCopyRasterModesAndSpritesAtEveryClipPosition) {
    test::variant_scope variants(cpuext, {pl_image::switchcpuext}); // the setting comes back after
    std::mt19937 rng(31);
    for (uint32_t bpp : {15u, 16u, 24u, 32u})
        for (bool banked : {false, true}) {
            if (banked && bpp == 24) continue;
            rig r(bpp, 50, 40, banked);
            setviewport(*r.s, 5, 4, 44, 33);
            image_rig plain(12, 9, bpp, 0, rng), big(54, 50, bpp, 0, rng);
            image_rig spr(12, 9, bpp, imsprite, rng, 2);
            // The keys are among the values that kind 2 can produce; any other key would leave the
            // transparent branch untested.
            spr.img.transcol = bpp == 16 || bpp == 15 ? 0x0101 : 0x010100;
            for (const auto& p : small_places) {
                // Only the 54 x 50 image covers the viewport from (-7, -9). The 9-row sprite ends
                // on row -1 there, so for it this place checks that nothing is drawn.
                image_rig& im = std::string(p.name) == "covering the viewport" ? big : plain;
                for (op o : {op::copy, op::xr, op::orr, op::andd, op::xor_or, op::all3})
                    check(r, im, p, o, false, rng);
                for (bool vec : {false, true}) check(r, spr, p, op::sprite, vec, rng);
            }
        }
}

TEST(ImageDraw, SpritesOnNonMemoryLinearSurfacesUseThePlainRows) {
    test::variant_scope variants(cpuext, {pl_image::switchcpuext}); // the setting comes back after
    std::mt19937 rng(32);
    for (uint32_t bpp : {16u, 32u}) {
        rig r(bpp, 50, 40, false, false);
        image_rig spr(17, 7, bpp, imsprite, rng, 2);
        spr.img.transcol = bpp == 16 ? 0x0100 : 0x000101;
        // Vector rows are asked for, yet the sprite model takes no notice of that setting, so the
        // pixels must come out the same whichever rows run.
        for (const auto& p : small_places) check(r, spr, p, op::sprite, true, rng);
    }
}

TEST(ImageDraw, AddSubtractAndAlphaAtEveryClipPosition) {
    test::variant_scope variants(cpuext, {pl_image::switchcpuext}); // the setting comes back after
    std::mt19937 rng(33);
    for (uint32_t bpp : {15u, 16u, 24u, 32u})
        for (bool banked : {false, true}) {
            if (banked && bpp == 24) continue;
            rig r(bpp, 50, 40, banked);
            setviewport(*r.s, 5, 4, 44, 33);
            // 13 pixels are no multiple of 2, 4 or 8, so a routine working on groups of pixels
            // also has a remainder to handle.
            image_rig arith(13, 9, bpp, 0, rng, 1);
            // Alpha images have 32 bits on surfaces of all four depths, since the fourth byte
            // holds the alpha.
            image_rig alpha(13, 9, 32, imalpha, rng, 3);
            for (const auto& p : small_places)
                for (bool vec : {false, true}) {
                    check(r, arith, p, op::add, vec, rng);
                    check(r, arith, p, op::sub, vec, rng);
                    check(r, alpha, p, op::alpha, vec, rng);
                }
        }
}

TEST(ImageDraw, EveryDepthPairThroughTheConvertingPath) {
    test::variant_scope variants(cpuext, {pl_image::switchcpuext}); // the setting comes back after
    std::mt19937 rng(34);
    for (uint32_t sbpp : {15u, 16u, 24u, 32u})
        for (bool banked : {false, true}) {
            if (banked && sbpp == 24) continue;
            rig r(sbpp, 50, 40, banked);
            setviewport(*r.s, 5, 4, 44, 33);
            for (uint32_t ibpp : {1u, 4u, 8u, 15u, 16u, 24u, 32u}) {
                // Equal depths are plain copies and are covered by the first test. Pairs without a
                // converter, 1 and 4 bits onto 24, stay in the loop and must leave the surface
                // alone.
                if (ibpp == sbpp) continue;
                image_rig im(13, 9, ibpp, ibpp <= 8 ? impalette : 0, rng);
                for (const auto& p : small_places) {
                    check(r, im, p, op::convert, false, rng);
                    if (ibpp >= 24 && sbpp <= 16) check(r, im, p, op::dither, false, rng);
                }
            }
        }
}

TEST(ImageDraw, BankedRowsCrossingTheWindowMatchTheModel) {
    test::variant_scope variants(cpuext, {pl_image::switchcpuext}); // the setting comes back after
    // 200 pixels a row: 32-bit rows cross the window near row 79, 16-bit ones near row 159; the
    // image covers those rows at every horizontal clip position.
    std::mt19937 rng(35);
    for (uint32_t bpp : {16u, 32u}) {
        rig r(bpp, 200, bpp == 32 ? 100 : 180, true);
        // The image is 20 rows high, so it covers rows 70 to 89 or 150 to 169, with the crossing
        // row about in the middle.
        int32_t y0 = bpp == 32 ? 70 : 150;
        image_rig plain(90, 20, bpp, 0, rng);
        image_rig spr(90, 20, bpp, imsprite, rng, 2);
        spr.img.transcol = bpp == 16 ? 0x0101 : 0x010001;
        // The depth opposite to the surface's, so that this image goes through the converting
        // path.
        image_rig conv(90, 20, bpp == 32 ? 16 : 32, 0, rng);
        image_rig pal(90, 20, 4, impalette, rng);
        image_rig alpha(90, 20, 32, imalpha, rng, 3);
        // -20 cuts the left side, and at 150 the 90 pixels would reach 240 on a row of 200; 0 and
        // 57 fit whole.
        for (int32_t x : {-20, 0, 57, 150}) {
            placement p{"across the window", x, y0};
            check(r, plain, p, op::copy, false, rng);
            check(r, plain, p, op::xr, true, rng);
            check(r, spr, p, op::sprite, false, rng);
            check(r, conv, p, op::convert, false, rng);
            check(r, pal, p, op::convert, false, rng);
            check(r, alpha, p, op::alpha, true, rng);
            // On the 32-bit surface conv has 16 bits, and there is nothing to dither.
            if (bpp == 16) check(r, conv, p, op::dither, false, rng);
        }
    }
}

TEST(ImageDraw, AlphaAndDitheredDrawsGiveTheSamePixelsLinearAndBanked) {
    test::variant_scope variants(cpuext, {pl_image::switchcpuext}); // the setting comes back after
    std::mt19937 rng(36);
    for (bool vec : {false, true}) {
        pl_image::switchcpuext(vec ? cpummx : 0);
        for (uint32_t bpp : {16u, 32u}) {
            rig a(bpp, 200, bpp == 32 ? 100 : 180, false), b(bpp, 200, bpp == 32 ? 100 : 180, true);
            // Both surfaces get the same random start, because alpha blending reads what is
            // already there.
            std::vector<uint8_t> start(a.size);
            for (auto& v : start) v = uint8_t(rng());
            a.lin->load(start.data(), a.size);
            b.bank->load(start.data(), b.size);
            // The 32-bit surface gets an alpha image, the 16-bit one a plain 32-bit image drawn
            // with drdither.
            image_rig im(173, 60, 32, bpp == 32 ? imalpha : 0, rng, bpp == 32 ? 3 : 0);
            // The 60 rows run over the rows near 79 and 159 where the window changes, and past the
            // last row of either surface, so the bottom is clipped too.
            int32_t y0 = bpp == 32 ? 50 : 130;
            a.s->draw(13, y0, im.img, bpp == 32 ? 0 : drdither);
            b.s->draw(13, y0, im.img, bpp == 32 ? 0 : drdither);
            ASSERT_EQ(a.snapshot(), b.snapshot()) << bpp << " bpp, vector " << vec;
        }
    }
}

// A 24-bit surface reached through the window (no pixel family of its own, but the image slots):
// the scaled draw blends an alpha image as on linear memory; the converting draw has no alpha row
// there and leaves the surface as it was.
TEST(ImageDraw, AlphaOnA24BitBankedSurfaceScaledOnly) {
    test::variant_scope variants(cpuext, {pl_image::switchcpuext}); // the setting comes back after
    std::mt19937 rng(38);
    for (bool vec : {false, true}) {
        pl_image::switchcpuext(vec ? cpummx : 0);
        rig a(24, 60, 40, false), b(24, 60, 40, true);
        std::vector<uint8_t> start(a.size);
        for (auto& v : start) v = uint8_t(rng());
        a.load(start);
        b.load(start);
        image_rig im(23, 17, 32, imalpha, rng, 3);
        b.s->draw(-5, 3, im.img, 0);
        EXPECT_EQ(start, b.snapshot()) << "vector " << vec;
        // At x = 30 the 41 columns reach past the 60-pixel row, so the blended draw is clipped on
        // the right as well.
        for (rig* r : {&a, &b}) r->s->proc_scale(30, 10, 41, 29, im.img, 0, r->s->mode);
        // Two draws that did nothing would also agree, so the banked surface must first be shown
        // to have changed.
        ASSERT_NE(start, b.snapshot());
        EXPECT_EQ(a.snapshot(), b.snapshot()) << "vector " << vec;
    }
}

TEST(ImageDraw, WhollyOutsideDrawsNothingAndTouchesNoBank) {
    std::mt19937 rng(37);
    rig r(32, 200, 100, true);
    setviewport(*r.s, 10, 90, 189, 99); // the viewport lies in the second bank
    image_rig im(20, 20, 32, 0, rng);
    image_rig conv(20, 20, 16, 0, rng);
    r.fill(rng);
    std::vector<uint8_t> before = r.snapshot();
    // The viewport is 180 x 10 and each place lies directly against one edge: one pixel nearer and
    // a row or column would show.
    const placement outside[] = {{"left", -20, 0}, {"right", 180, 0}, {"above", 0, -20}, {"below", 0, 10}};
    for (const auto& p : outside) {
        uint32_t sw = r.switches();
        for (int32_t f : {0, drxor, dradd}) r.s->draw(p.x, p.y, im.img, f);
        r.s->draw(p.x, p.y, conv.img, 0);
        // The image must be rejected before a bank is selected, so the switch count has to stand
        // still for the copy, raster, add and converting draws.
        EXPECT_EQ(sw, r.switches()) << p.name;
    }
    EXPECT_EQ(before, r.snapshot());
}

TEST(ImageDraw, StatedCases) {
    std::mt19937 rng(38);
    // xor twice restores the surface
    rig r(32, 50, 40, false);
    image_rig im(10, 10, 32, 0, rng);
    r.fill(rng);
    std::vector<uint8_t> before = r.snapshot();
    r.s->draw(3, 4, im.img, drxor);
    // Shows that the first draw did something; otherwise the restored surface below would prove
    // nothing.
    EXPECT_NE(before, r.snapshot());
    r.s->draw(3, 4, im.img, drxor);
    EXPECT_EQ(before, r.snapshot());
    // a transcol with a fourth byte makes no pixel transparent
    image_rig spr(4, 1, 32, imsprite, rng);
    test::store_le(spr.px(0, 0), 4, 0x80102030);
    test::store_le(spr.px(1, 0), 4, 0x00405060);
    for (uint32_t key : {0x00102030u, 0x01102030u}) {
        spr.img.transcol = key;
        std::memset(r.mem(), 0xEE, r.size);
        r.s->draw(0, 0, spr.img, 0);
        // With key 0x00102030 the first pixel is skipped and the fill remains. With 0x01102030 it
        // is drawn, its fourth byte 0x80 becoming 0.
        EXPECT_EQ(key == 0x00102030u ? 0xEEEEEEEEu : 0x00102030u, test::load_le(r.mem(), 4));
        EXPECT_EQ(0x00405060u, test::load_le(r.mem() + 4, 4));
    }
    // add on 16 bpp: 0x0821 onto 0xF7DE gives 0xFFFF; 0 leaves the surface
    rig h(16, 8, 2, false);
    image_rig add(2, 1, 16, 0, rng);
    test::store_le(add.px(0, 0), 2, 0x0821);
    test::store_le(add.px(1, 0), 2, 0);
    // 0xF7DE holds red 30, green 62 and blue 30, and 0x0821 holds 1 in each field, so the sums 31,
    // 63 and 31 fill all 16 bits without a carry.
    test::store_le(h.mem(), 2, 0xF7DE);
    test::store_le(h.mem() + 2, 2, 0x1234);
    h.s->draw(0, 0, add.img, dradd);
    EXPECT_EQ(0xFFFFu, test::load_le(h.mem(), 2));
    EXPECT_EQ(0x1234u, test::load_le(h.mem() + 2, 2));
    // alpha 255 with channel 255 over 0 gives 254
    image_rig a(1, 1, 32, imalpha, rng);
    test::store_le(a.px(0, 0), 4, 0xFFFFFFFF);
    std::memset(r.mem(), 0, r.size);
    r.s->draw(0, 0, a.img, 0);
    // 255 * 255 / 256 is 254. The fourth byte is masked out because its value depends on which
    // rows are active.
    EXPECT_EQ(0xFEFEFEu, test::load_le(r.mem(), 4) & 0xFFFFFF);
}

TEST(ImageDraw, PaletteImagesUseTheirPaletteConvertedForTheSurface) {
    std::mt19937 rng(39);
    image_rig im(4, 1, 8, impalette, rng);
    // Indices 0, 60, 120 and 180, so that the four pixels use palette entries far apart.
    for (int i = 0; i < 4; ++i) im.px(uint32_t(i), 0)[0] = uint8_t(i * 60);
    rig r16(16, 8, 2, false), r32(32, 8, 2, false);
    r16.s->draw(0, 0, im.img, 0);
    const uint8_t* pal = selbase(im.img.data) + im.img.palstart;
    // the converted palette went to the work buffer and the converters were pointed there
    EXPECT_EQ(gfxbufptr.Selector, cnvpal.Selector);
    EXPECT_EQ(gfxbufptr.Offset32, cnvpal.Offset32);
    for (int i = 0; i < 4; ++i) {
        const uint8_t* e = pal + 4 * (i * 60);
        EXPECT_EQ(uint32_t((e[2] >> 3) << 11 | (e[1] >> 2) << 5 | e[0] >> 3),
                  test::load_le(r16.mem() + 2 * i, 2));
    }
    r32.s->draw(0, 0, im.img, 0);
    // A 32-bit surface can use the entries as they are, so the converters point at the image's own
    // palette. The unary plus hands EXPECT_EQ a plain value instead of a reference to the field.
    EXPECT_EQ(+im.img.data, cnvpal.Selector);
    EXPECT_EQ(uint32_t(+im.img.palstart), cnvpal.Offset32);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(test::load_le(pal + 4 * (i * 60), 4), test::load_le(r32.mem() + 4 * i, 4));
}

TEST(ImageDraw, PackedImagesClippedOnTheLeftStartAtTheRightPixel) {
    test::variant_scope variants(cpuext, {pl_image::switchcpuext}); // the setting comes back after
    // 1- and 4-bit images clipped by a number of pixels that does not fill whole bytes.
    std::mt19937 rng(40);
    for (uint32_t ibpp : {1u, 4u})
        for (bool banked : {false, true}) {
            rig r(16, 50, 40, banked);
            setviewport(*r.s, 5, 4, 44, 33);
            image_rig im(21, 5, ibpp, impalette, rng);
            // A shift of -9 starts at column 9, which is bit 6 of byte 1 at 1 bit and the lower
            // half of byte 4 at 4 bits. At 30 the 21-pixel image is cut on the right of the
            // 40-pixel viewport instead.
            for (int32_t x : {-1, -3, -5, -7, -9, 30})
                check(r, im, placement{"packed, left clip", x, 2}, op::convert, false, rng);
        }
}

TEST(ImageDraw, BankedDrawsAndReadsAddThePageOffset) {
    // pageadd moves every row down by that many lines of video memory, here across the window.
    std::mt19937 rng(41);
    rig b(32, 200, 100, true), l(32, 200, 100, false);
    // Banked viewport rows 0 to 39 land on memory rows 60 to 99, the rows the linear viewport
    // names directly, so both surfaces can take the same calls.
    b.s->mode.pageadd = 60;
    setviewport(*b.s, 0, 0, 199, 39);
    setviewport(*l.s, 0, 60, 199, 99);
    image_rig im(50, 30, 32, 0, rng), conv(50, 30, 16, 0, rng), alpha(50, 30, 32, imalpha, rng, 3);
    std::vector<uint8_t> start(b.size);
    for (auto& v : start) v = uint8_t(rng());
    for (auto* img : {&im, &conv, &alpha}) {
        b.bank->load(start.data(), b.size);
        l.lin->load(start.data(), l.size);
        b.s->draw(17, 5, img->img, 0);
        l.s->draw(17, 5, img->img, 0);
        // Drawn to the right of the first image, whose columns end at 66, so both results remain
        // visible in one comparison.
        b.s->proc_scale(120, 3, 70, 33, img->img, 0, b.s->mode);
        l.s->proc_scale(120, 3, 70, 33, img->img, 0, l.s->mode);
        ASSERT_EQ(l.snapshot(), b.snapshot()) << +img->img.bpp << " bpp image";
    }
    // get() opens these images itself, which is why they are closed by hand at the end instead of
    // by an image_rig.
    timage got{}, want{};
    b.s->get(3, 8, 180, 36, got);
    l.s->get(3, 8, 180, 36, want);
    // Stops before the comparison if either read failed, since there would be no pixels to
    // compare.
    ASSERT_TRUE(image_opened(got) && image_opened(want));
    EXPECT_TRUE(test::same_pixels(got, want));
    closeimage(got);
    closeimage(want);
}
