// Scaled image draws against models of the stated sampling and filter arithmetic, on linear and
// banked surfaces, with the row output modes and the documented edge cases.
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

// Compares surface memory after proc_scale with values worked out in the test. An image_rig
// supplies the source pixels and a rig the surface, and the draw gets a place counted from the
// viewport's corner. Unfiltered draws are predicted by sampled(), which names one source pixel for
// a screen position; drbilinear draws are predicted by filtered(), which sums weighted source
// pixels. Tests that cover several row variants select one through cpuext before they draw. The
// remaining tests use literal values or compare two draws that have to agree.
struct rig : test::surface_rig {
    rig(uint32_t bpp_, uint32_t resx_, uint32_t resy_, bool banked_)
        : surface_rig(bpp_, resx_, resy_, banked_, 4, 8) {}
    void fill(uint8_t v) { clear(v); }
};

// Opens an image, fills it from the caller's generator and closes it in the destructor, so the rig
// has to outlive each draw that reads img. Equal seeds and sizes give equal pixels, which lets a
// test repeat one image under several row variants.
struct image_rig {
    timage img{};
    image_rig(uint32_t w, uint32_t h, uint32_t bpp, int32_t flags, std::mt19937& rng) {
        EXPECT_EQ(errnoerror, openimage(img, uint16_t(w), uint16_t(h), uint16_t(bpp), 1, flags));
        uint8_t* p = selbase(img.data);
        // Starts at the base of the block rather than at imagestart, so a palette stored within
        // img.size gets random colours as well.
        for (int32_t i = 0; i < img.size; ++i) p[i] = uint8_t(rng());
        // Bit 15 of a 15-bit pixel carries no colour. It is the top bit of the second byte, so the
        // mask turns 0xFFFF into 0x7FFF.
        if (bpp == 15)
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) px(x, y)[1] &= 0x7F;
    }
    ~image_rig() { closeimage(img); }
    // Valid for depths of at least one whole byte per pixel. With bpl 40 and pixel 4, pixel (3, 2)
    // lies 2 * 40 + 3 * 4 = 92 bytes past imagestart.
    uint8_t* px(uint32_t x, uint32_t y) {
        return selbase(img.data) + img.imagestart + y * img.bpl + x * img.pixel;
    }
};

// Marks every image pixel with its own column and row, so that a drawn pixel tells which source
// pixel it came from (32 bits: blue = column, green = row).
void mark(image_rig& im) {
    for (int32_t y = 0; y < im.img.sizey; ++y)
        for (int32_t x = 0; x < im.img.sizex; ++x) {
            // The column must stay below 256, or it would run into the row's byte. Column 12 of
            // row 5 gives 0x050C.
            uint32_t v = uint32_t(x) | uint32_t(y) << 8;
            // An 8-bit pixel has room for one number, so it keeps the column and the row is lost;
            // tests on such images can check columns alone.
            test::store_le(im.px(uint32_t(x), uint32_t(y)), uint32_t(im.img.pixel),
                           im.img.bpp == 8 ? uint32_t(x) : v);
        }
}

// --- sampling model -------------------------------------------------------------------------------
// The source pixel that sampling puts at absolute (X, Y), or false when (X, Y) is not drawn.
bool sampled(const timage& img, const tviewport& vp, int32_t px, int32_t py, int32_t sx, int32_t sy,
             int32_t X, int32_t Y, uint32_t& col, uint32_t& row) {
    // The place is relative to the viewport while X and Y are absolute, so the viewport's corner
    // is added first. 64 bits keep the later products from overflowing.
    int64_t x0 = int64_t(px) + vp.x1, y0 = int64_t(py) + vp.y1;
    // The drawn area ends before x0 + sx, whereas x2 and y2 still belong to the viewport; hence >=
    // in one test and > in the other.
    if (X < x0 || X >= x0 + sx || Y < y0 || Y >= y0 + sy || X < vp.x1 || X > vp.x2 || Y < vp.y1 || Y > vp.y2)
        return false;
    // Columns are counted from the first visible one, so stepping starts afresh at the clipped
    // edge.
    int64_t xc = std::max<int64_t>(x0, vp.x1);
    // Source pixels passed over by the left clip, rounded down. For 13 -> 40 at place -5 this is 5
    // * 13 / 40 = 1, and the lost fraction .625 shifts the visible columns against an unclipped
    // draw.
    uint64_t skip = uint64_t(xc - x0) * uint64_t(img.sizex) / uint64_t(sx);
    // Source step per drawn pixel in 16.16. The -1 keeps even sx * wx below sizex * 65536, so the
    // position after the last step still falls inside the image: 2 -> 4 gives 32767, and 4 * 32767
    // >> 16 is 1.
    uint64_t wx = (uint64_t(img.sizex) * 65536 - 1) / uint64_t(sx);
    uint64_t i = uint64_t(X - xc);
    // When the step is below one source pixel, the position after the step is taken instead of the
    // one before. Equal sizes need this: their step is 65535, so pixel 1 gives 2 * 65535 >> 16 =
    // 1, where 1 * 65535 >> 16 would be 0. Images of 8 bits use the position before the step at
    // any ratio.
    bool next = wx < 65536 && img.bpp != 8;
    col = uint32_t(skip + ((next ? i + 1 : i) * wx >> 16));
    // Rows are divided out afresh from the unclipped top, so clipping at the top does not shift
    // them as it can shift columns.
    row = uint32_t(uint64_t(Y - y0) * uint64_t(img.sizey) / uint64_t(sy));
    return true;
}

// --- filter model -----------------------------------------------------------------------------------
// The filtered value of destination pixel i of visible row r, straight from the stated 8.8 steps.
uint32_t filtered(const timage& img, uint32_t colskip, uint32_t rowskip, int32_t sx, int32_t sy, uint32_t i,
                  uint32_t r) {
    // Source step per drawn pixel in 8.8, rounded down, and the source area under one drawn pixel.
    // 40x30 -> 20x15 gives fx = fy = 512 and fxy = 1024, that is 4 pixels.
    int64_t fx = int64_t(img.sizex) * 256 / sx, fy = int64_t(img.sizey) * 256 / sy, fxy = fx * fy / 256;
    // Equal sizes count as enlarging and so use the split weights, not the area division.
    bool down = img.sizex > sx || img.sizey > sy;
    // Rows gyab to eyab are the source rows under drawn row r. If the lower edge falls exactly on
    // a row boundary the next row is not touched, hence the subtraction: fy = 512 and r = 0 give
    // ey = 512 and rows 0 and 1.
    int64_t gy = r * fy, ey = (r + 1) * fy, gyab = gy / 256, eyab = ey / 256 - (ey % 256 == 0);
    int64_t topval, bottomval;
    if (down)
        topval = (gyab + 1) * 256 - gy, bottomval = ey - eyab * 256;
    else {
        // Where the source row boundary falls, measured in drawn rows times 256. For 4 -> 11, fy
        // is 93; row 2 covers 186 to 279 and the boundary is at 65536 / 93 = 704, so the weights
        // are 704 - 512 = 192 and 768 - 704 = 64.
        int64_t line = eyab * 65536 / fy;
        topval = line - int64_t(r) * 256, bottomval = (int64_t(r) + 1) * 256 - line;
    }
    // The same for columns. Reducing 13 -> 5 gives fx = 665, so pixel 0 covers columns 0 to 2 with
    // a left weight of 256 and a right weight of 665 - 512 = 153.
    int64_t xl = i * fx, xr = (i + 1) * fx, cl = xl / 256, cr = xr / 256 - (xr % 256 == 0);
    int64_t wl, wr;
    if (down)
        wl = (cl + 1) * 256 - xl, wr = xr - cr * 256;
    else {
        // For 5 -> 13, fx is 98 and pixel 2 meets the boundary at 65536 / 98 = 668: weights 156
        // and 100, which again add up to 256.
        int64_t c = cr * 65536 / fx;
        wl = c - int64_t(i) * 256, wr = (int64_t(i) + 1) * 256 - c;
    }
    bool hi = img.bpp <= 16;
    int64_t sum[3] = {0, 0, 0};
    uint32_t fourth = 0;
    for (int64_t row = gyab; row <= eyab; ++row)
        for (int64_t col = cl; col <= cr; ++col) {
            const uint8_t* p = selbase(img.data) + img.imagestart + (rowskip + uint32_t(row)) * img.bpl +
                               (colskip + uint32_t(col)) * img.pixel;
            uint32_t v = test::load_le(p, uint32_t(img.pixel));
            int64_t V[3];
            // Each channel is moved to the top of a 16-bit number, so that the weighting below is
            // the same for all depths; the final shifts undo this.
            if (img.bpp == 15)
                V[0] = (v & 31) << 11, V[1] = ((v >> 5) & 31) << 11, V[2] = ((v >> 10) & 31) << 11;
            else if (img.bpp == 16)
                V[0] = (v & 31) << 11, V[1] = ((v >> 5) & 63) << 10, V[2] = ((v >> 11) & 31) << 11;
            else
                V[0] = p[0] << 8, V[1] = p[1] << 8, V[2] = p[2] << 8;
            // Overwritten on each pass, so the result carries the fourth byte of the last source
            // pixel visited, the bottom right one. That byte is not filtered.
            fourth = img.bpp == 32 ? p[3] : 0;
            for (int k = 0; k < 3; ++k) {
                int64_t t;
                if (!down) {
                    // A single covered column or row counts in full, because the split weights
                    // describe a boundary that is not inside this pixel. The division after each
                    // weight must stay separate, since each one rounds down.
                    int64_t wx = cl == cr ? 256 : col == cl ? wl : wr;
                    int64_t wy = gyab == eyab ? 256 : row == gyab ? topval : bottomval;
                    t = (V[k] * wx / 256) * wy / 256 + (hi ? 0x7F : 0);
                } else {
                    // Dividing by the area comes before the edge weights. With fxy = 1024 a
                    // channel of 255 gives 65280 * 256 / 1024 = 16320, and four such pixels add up
                    // to 65280, which is 255 again.
                    t = V[k] * 256 / fxy;
                    if (col == cl)
                        t = t * wl / 256;
                    else if (col == cr)
                        t = t * wr / 256;
                    if (row == gyab)
                        t = t * topval / 256;
                    else if (row == eyab)
                        t = t * bottomval / 256;
                }
                // Limits the sum to 16 bits, so that no channel can spill into its neighbour when
                // the pixel is packed.
                sum[k] = std::min<int64_t>(65535, sum[k] + t);
            }
        }
    if (img.bpp == 15) return uint32_t((sum[2] >> 11) << 10 | (sum[1] >> 11) << 5 | sum[0] >> 11);
    if (img.bpp == 16) return uint32_t((sum[2] >> 11) << 11 | (sum[1] >> 10) << 5 | sum[0] >> 11);
    return uint32_t(fourth << 24 | (sum[2] >> 8) << 16 | (sum[1] >> 8) << 8 | sum[0] >> 8);
}

struct scale_case {
    int32_t w, h, sx, sy;
};

std::string label(const rig& r, uint32_t bpp, const scale_case& c, int32_t px, int32_t py) {
    return std::string(r.banked ? "banked " : "linear ") + std::to_string(bpp) + " bpp " +
           std::to_string(c.w) + "x" + std::to_string(c.h) + " -> " + std::to_string(c.sx) + "x" +
           std::to_string(c.sy) + " at (" + std::to_string(px) + ", " + std::to_string(py) + ")";
}

} // namespace

// Checks the whole surface, not just the image's area, so a stray write outside the viewport or
// the clipped image fails as well.
TEST(ScaledDraw, SamplingPicksTheStatedSourcePixels) {
    const scale_case cases[] = {{2, 2, 4, 4},    {2, 3, 3, 7}, {4, 8, 2, 4},   {13, 9, 40, 30},
                                {40, 30, 13, 9}, {7, 5, 7, 5}, {31, 3, 5, 17}, {40, 30, 25, 20}};
    // At (-30, 10) just the 40-wide case reaches the viewport, with 10 columns left and 30 * 13 /
    // 40 = 9 source columns skipped. The others end left of it and must draw nothing.
    const int32_t places[][2] = {{0, 0}, {3, 2}, {-5, -4}, {20, 15}, {-30, 10}};
    test::variant_scope variants(cpuext, {pl_image::switchcpuext}); // the setting comes back after
    for (int32_t level : {0, cpummx, cpummx | cpuavx2})
        for (uint32_t bpp : {16u, 24u, 32u})
            for (bool banked : {false, true}) {
                if (banked && bpp == 24) continue;
                if ((level & cpuavx2) && !test::machine_has_avx2()) continue;
                variants.use(level);
                rig r(bpp, 46, 36, banked);
                // A viewport of 40 x 30 with surface left over on all four sides, where the 0xEE
                // fill has to survive.
                setviewport(*r.s, 2, 3, 41, 32);
                for (const auto& c : cases) {
                    std::mt19937 rng(1);
                    image_rig im(uint32_t(c.w), uint32_t(c.h), bpp, 0, rng);
                    mark(im);
                    for (const auto& p : places) {
                        r.fill(0xEE);
                        r.s->proc_scale(p[0], p[1], c.sx, c.sy, im.img, 0, r.s->mode);
                        const uint8_t* m = r.mem();
                        for (int32_t Y = 0; Y < int32_t(r.resy); ++Y)
                            for (int32_t X = 0; X < int32_t(r.resx); ++X) {
                                uint32_t col, row;
                                uint32_t got =
                                    test::load_le(m + uint32_t(Y) * r.bpl + uint32_t(X) * r.pixel, r.pixel);
                                uint32_t want = r.pixel == 2 ? 0xEEEE : r.pixel == 3 ? 0xEEEEEE : 0xEEEEEEEE;
                                if (sampled(im.img, r.s->mode.actviewport, p[0], p[1], c.sx, c.sy, X, Y, col,
                                            row))
                                    want = test::load_le(im.px(col, row), r.pixel);
                                ASSERT_EQ(want, got) << label(r, bpp, c, p[0], p[1]) << " cpuext " << level
                                                     << " pixel (" << X << ", " << Y << ")";
                            }
                    }
                }
            }
}

// The expected columns are written out, so they hold without sampled(). For 2 -> 3 the step is
// 43690: positions after the step give 0, 1, 1, and positions before it, as used for 8 bits, give
// 0, 0, 1.
TEST(ScaledDraw, StatedSamplingColumnsAndRows) {
    std::mt19937 rng(2);
    rig r32(32, 8, 8, false);
    const struct {
        uint32_t bpp;
        int32_t w, sx;
        std::vector<uint32_t> cols;
    } cases[] = {{32, 2, 4, {0, 0, 1, 1}}, {32, 2, 3, {0, 1, 1}}, {32, 4, 2, {0, 1}}, {8, 2, 4, {0, 0, 0, 1}},
                 {8, 2, 3, {0, 0, 1}},     {8, 4, 2, {0, 1}},     {16, 4, 2, {0, 1}}, {24, 4, 2, {0, 1}}};
    for (const auto& c : cases) {
        image_rig im(uint32_t(c.w), 1, c.bpp, c.bpp == 8 ? impalette : 0, rng);
        mark(im);
        // the 8-bit palette maps index i to blue i
        if (c.bpp == 8)
            for (uint32_t i = 0; i < 256; ++i)
                test::store_le(selbase(im.img.data) + im.img.palstart + 4 * i, 4, i);
        r32.fill(0);
        r32.s->proc_scale(0, 0, c.sx, 1, im.img, 0, r32.s->mode);
        // On the 32-bit surface the first byte of a pixel is blue. A 16-bit source has its column
        // in the 5-bit blue field, which is widened by three bits, so column 1 reads as 8.
        for (size_t i = 0; i < c.cols.size(); ++i)
            EXPECT_EQ(c.bpp == 16 ? c.cols[i] << 3 : c.cols[i], r32.mem()[4 * i])
                << c.bpp << " bpp, " << c.w << " -> " << c.sx << ", pixel " << i;
    }
    image_rig tall(1, 8, 32, 0, rng);
    mark(tall);
    rig col(32, 1, 4, false);
    col.s->proc_scale(0, 0, 1, 4, tall.img, 0, col.s->mode);
    // The second byte is green, where mark() put the row; 8 rows drawn as 4 take rows 0, 2, 4 and
    // 6.
    for (uint32_t y = 0; y < 4; ++y) EXPECT_EQ(2 * y, col.mem()[y * col.bpl + 1]) << "row " << y;
}

TEST(ScaledDraw, FilterMatchesTheWeightedAreaModel) {
    // halving ratios (an area of 4 pixels) take the vector path of 32-bit reducing rows
    const scale_case cases[] = {{5, 4, 13, 11}, {13, 11, 5, 4},   {7, 7, 7, 7},
                                {3, 2, 8, 8},   {40, 30, 9, 7},   {9, 9, 16, 12},
                                {16, 12, 8, 6}, {40, 30, 20, 15}, {33, 27, 16, 13}};
    const int32_t places[][2] = {{0, 0}, {4, 3}, {-6, -5}, {30, 20}};
    test::variant_scope variants(cpuext, {pl_image::switchcpuext}); // the setting comes back after
    for (int32_t level : {0, cpummx, cpummx | cpuavx2})
        for (uint32_t bpp : {15u, 16u, 24u, 32u})
            for (bool banked : {false, true}) {
                if ((level & cpuavx2) && !test::machine_has_avx2()) continue;
                variants.use(level);
                if (banked && bpp == 24) continue;
                rig r(bpp, 46, 36, banked);
                setviewport(*r.s, 2, 3, 41, 32);
                const tviewport vp = r.s->mode.actviewport;
                for (const auto& c : cases) {
                    // The seed depends on the case alone, so linear and banked draws and all row
                    // variants of one depth filter the same image.
                    std::mt19937 rng(uint32_t(c.w * 31 + c.sx));
                    image_rig im(uint32_t(c.w), uint32_t(c.h), bpp, 0, rng);
                    for (const auto& p : places) {
                        r.fill(0xEE);
                        r.s->proc_scale(p[0], p[1], c.sx, c.sy, im.img, drbilinear, r.s->mode);
                        int64_t x0 = p[0] + vp.x1, y0 = p[1] + vp.y1;
                        int64_t xc = std::max<int64_t>(x0, vp.x1), yc = std::max<int64_t>(y0, vp.y1);
                        // Whole source pixels lost to clipping on both axes; the filter starts
                        // again from there. 5x4 -> 13x11 at (-6, -5) skips 6 * 5 / 13 = 2 columns
                        // and 5 * 4 / 11 = 1 row. Unlike plain sampling, the rows restart too.
                        uint32_t colskip = uint32_t((xc - x0) * c.w / c.sx),
                                 rowskip = uint32_t((yc - y0) * c.h / c.sy);
                        const uint8_t* m = r.mem();
                        for (int32_t Y = 0; Y < int32_t(r.resy); ++Y)
                            for (int32_t X = 0; X < int32_t(r.resx); ++X) {
                                uint32_t got =
                                    test::load_le(m + uint32_t(Y) * r.bpl + uint32_t(X) * r.pixel, r.pixel);
                                uint32_t want = r.pixel == 2 ? 0xEEEE : r.pixel == 3 ? 0xEEEEEE : 0xEEEEEEEE;
                                bool in = X >= x0 && X < x0 + c.sx && Y >= y0 && Y < y0 + c.sy &&
                                          X >= vp.x1 && X <= vp.x2 && Y >= vp.y1 && Y <= vp.y2;
                                if (in)
                                    want = filtered(im.img, colskip, rowskip, c.sx, c.sy, uint32_t(X - xc),
                                                    uint32_t(Y - yc)) &
                                           (r.pixel == 3 ? 0xFFFFFF : 0xFFFFFFFF);
                                // A plain test instead of ASSERT_EQ, so that the picture is saved
                                // before FAIL leaves the test.
                                if (want != got) {
                                    test::save_png("scale_filter_fail", m, r.resx, r.resy, r.bpl, r.bpp);
                                    FAIL()
                                        << label(r, bpp, c, p[0], p[1]) << " cpuext " << level << " pixel ("
                                        << X << ", " << Y << "): want " << std::hex << want << " got " << got;
                                }
                            }
                    }
                }
            }
}

TEST(ScaledDraw, FilterFlagIsDroppedWhenOneAxisEnlargesAndTheOtherReduces) {
    std::mt19937 rng(4);
    image_rig im(10, 20, 32, 0, rng);
    rig a(32, 40, 30, false), b(32, 40, 30, false);
    // From 10x20, 25x7 widens and flattens while 4x29 does the reverse. Either way the draw with
    // drbilinear has to equal the one without it.
    for (auto s : {std::pair{25, 7}, std::pair{4, 29}}) {
        a.fill(0), b.fill(0);
        a.s->proc_scale(1, 1, s.first, s.second, im.img, drbilinear, a.s->mode);
        b.s->proc_scale(1, 1, s.first, s.second, im.img, 0, b.s->mode);
        EXPECT_EQ(a.snapshot(), b.snapshot()) << s.first << "x" << s.second;
    }
}

TEST(ScaledDraw, FilterRowsDoNotDependOnTheScreenPosition) {
    std::mt19937 rng(5);
    image_rig im(9, 7, 32, 0, rng);
    rig r(32, 40, 60, false);
    r.fill(0);
    r.s->proc_scale(0, 0, 30, 20, im.img, drbilinear, r.s->mode);
    // The second copy starts 30 rows lower, so row y of one pairs with row 30 + y of the other;
    // weights taken from the screen row would differ.
    r.s->proc_scale(0, 30, 30, 20, im.img, drbilinear, r.s->mode);
    for (uint32_t y = 0; y < 20; ++y)
        ASSERT_EQ(0, std::memcmp(r.mem() + y * r.bpl, r.mem() + (30 + y) * r.bpl, 30 * 4)) << "row " << y;
}

TEST(ScaledDraw, NothingIsDrawnForUnsupportedRequests) {
    std::mt19937 rng(6);
    rig r(32, 40, 30, false);
    image_rig eight(4, 4, 8, impalette, rng), norm(4, 4, 32, 0, rng), sixteen(4, 4, 16, 0, rng);
    r.fill(0x33);
    std::vector<uint8_t> before = r.snapshot();
    r.s->proc_scale(0, 0, 10, 10, eight.img, drbilinear, r.s->mode); // no filter for 8 bits
    r.s->proc_scale(0, 0, 0, 10, norm.img, 0, r.s->mode);
    r.s->proc_scale(0, 0, 10, 0, norm.img, 0, r.s->mode);
    r.s->proc_scale(0, 0, -10, 10, norm.img, 0, r.s->mode);
    r.s->proc_scale(0, 0, 10, 10, norm.img, drxor | dror, r.s->mode);  // two raster modes
    r.s->proc_scale(0, 0, 10, 10, norm.img, dradd | drsub, r.s->mode); // two modes on a linear surface
    r.s->proc_scale(0, 0, 10, 10, sixteen.img, dradd, r.s->mode);      // add needs the surface's depth
    r.s->proc_scale(41, 0, 10, 10, norm.img, 0, r.s->mode);            // outside
    // An image that was not opened, with all fields zero, has to be turned away too.
    timage closed{};
    r.s->proc_scale(0, 0, 10, 10, closed, 0, r.s->mode);
    EXPECT_EQ(before, r.snapshot());
}

TEST(ScaledDraw, RowsWiderThanTheWorkBufferDrawNothing) {
    std::mt19937 rng(7);
    image_rig im(3, 1, 32, 0, rng);
    for (bool banked : {false, true}) {
        rig r(32, 32600, 1, banked); // 32600 x 4 = 130400 bytes: past 0x1FC00
        r.fill(0);
        // Clipping leaves 32600 visible pixels, and it is this visible row, not the requested
        // 100000, that exceeds the buffer.
        r.s->proc_scale(0, 0, 100000, 1, im.img, 0, r.s->mode);
        std::vector<uint8_t> zero(r.size, 0);
        EXPECT_EQ(zero, r.snapshot()) << (banked ? "banked" : "linear");
        r.s->proc_scale(0, 0, 32000, 1, im.img, 0, r.s->mode); // 128000 bytes fit
        // The step is 196607 / 32000 = 6, so the last pixel sits at 32000 * 6 >> 16 = 2, the third
        // source column.
        EXPECT_EQ(test::load_le(im.px(2, 0), 4), test::load_le(r.mem() + 4 * 31999, 4));
    }
}

TEST(ScaledDraw, OutputModesOfTheBufferedRows) {
    test::variant_scope variants(cpuext, {pl_image::switchcpuext}); // the setting comes back after
    std::mt19937 rng(8);
    for (bool banked : {false, true}) {
        rig r(32, 30, 20, banked);
        image_rig im(5, 5, 32, 0, rng);
        // the raster modes: applied on linear surfaces (two of them draw nothing), ignored on banked
        // ones, where the image is drawn as without them
        const uint32_t src = test::load_le(im.px(0, 0), 4);
        const struct {
            int32_t flags;
            uint32_t linear;
        } raster[] = {{drxor, src ^ 0x0F0F0F0Fu},
                      {dror, src | 0x0F0F0F0Fu},
                      {drand, src & 0x0F0F0F0Fu},
                      {drxor | drand, 0x0F0F0F0Fu}};
        for (const auto& m : raster) {
            r.fill(0x0F);
            r.s->proc_scale(0, 0, 10, 10, im.img, m.flags, r.s->mode);
            EXPECT_EQ(banked ? src : m.linear, test::load_le(r.mem(), 4))
                << (banked ? "banked" : "linear") << " flags " << m.flags;
        }
        // add: saturating, fourth byte kept by the plain row
        pl_image::switchcpuext(0);
        r.fill(0xF0);
        r.s->proc_scale(0, 0, 10, 10, im.img, banked ? (dradd | drsub) : dradd,
                        r.s->mode); // banked: add wins
        // Starts from the surface's fourth byte; the three colour channels are then added one by
        // one and stop at 255, as in 0xF0 + 0x20 -> 0xFF.
        uint32_t want = 0xF0000000;
        for (int k = 0; k < 3; ++k) want |= std::min(255u, 0xF0 + ((src >> (8 * k)) & 255)) << (8 * k);
        if ((src & 0xFFFFFF) == 0) want = 0xF0F0F0F0;
        EXPECT_EQ(want, test::load_le(r.mem(), 4));
        // sprite: pixels equal to the key after scaling stay transparent
        image_rig spr(2, 1, 32, imsprite, rng);
        test::store_le(spr.px(0, 0), 4, 0x00123456);
        test::store_le(spr.px(1, 0), 4, 0x00ABCDEF);
        spr.img.transcol = 0x00123456;
        r.fill(0x11);
        r.s->proc_scale(0, 0, 4, 1, spr.img, 0, r.s->mode);
        EXPECT_EQ(0x11111111u, test::load_le(r.mem(), 4));
        // Columns 0, 0, 1, 1 are drawn, so byte 12 holds the fourth pixel, taken from the source
        // pixel that differs from the key.
        EXPECT_EQ(0x00ABCDEFu, test::load_le(r.mem() + 12, 4));
        // alpha images blend by their alpha
        image_rig al(1, 1, 32, imalpha, rng);
        test::store_le(al.px(0, 0), 4, 0x80FF0000);
        r.fill(0);
        r.s->proc_scale(0, 0, 2, 2, al.img, 0, r.s->mode);
        // Red 255 at alpha 0x80 over black is 255 * 128 / 256 = 127.
        EXPECT_EQ(0x7Fu, r.mem()[2]);
    }
}

TEST(ScaledDraw, DitheredConversionIsTheSameLinearAndBankedAcrossTheWindow) {
    std::mt19937 rng(9);
    image_rig im(50, 40, 32, 0, rng);
    rig a(16, 300, 160, false), b(16, 300, 160, true); // 16-bit rows of 604 bytes: row 108 crosses
    a.fill(0), b.fill(0);
    for (int32_t f : {drdither, drdither | drbilinear}) {
        // Rows 90 to 130 are drawn, which includes the crossing row 108. The second pass draws
        // over the first, on two surfaces already found equal.
        a.s->proc_scale(17, 90, 233, 41, im.img, f, a.s->mode);
        b.s->proc_scale(17, 90, 233, 41, im.img, f, b.s->mode);
        ASSERT_EQ(a.snapshot(), b.snapshot()) << "flags " << f;
    }
    // a palette image on a 16-bit surface: its palette converted into the work buffer's last KiB
    image_rig pal(3, 3, 8, impalette, rng);
    a.s->proc_scale(0, 0, 6, 6, pal.img, 0, a.s->mode);
    // 256 entries of 4 bytes fill the 1024 bytes from 0x1FC00 to 0x20000. A draw's rows must stay
    // below that offset, or they would overwrite the palette in use.
    EXPECT_EQ(gfxbufptr.Offset32 + 0x1FC00, cnvpal.Offset32);
    const uint8_t* e = selbase(pal.img.data) + pal.img.palstart + 4 * pal.px(0, 0)[0];
    EXPECT_EQ(uint32_t((e[2] >> 3) << 11 | (e[1] >> 2) << 5 | e[0] >> 3), test::load_le(a.mem(), 2));
}
