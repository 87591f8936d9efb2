// Row routines of the scaled draw: horizontal sampling in 16.16 steps and the area-weighted
// filter rows (enlarging and reducing) in 8.8 steps with 16-bit channel sums.
#include <algorithm>
#include <cstring>
#include <vector>

#include "pelrin/image/pl_image.h"
#include "pelrin/image/transfer/rows_pixel.h"
#include "pelrin/image/transfer/scale_filter.h"
#include "pelrin/image/transfer/scale_wide.h"

namespace pelrin {

// Fills one destination row per call, either by picking source pixels at a fixed step or by
// averaging the source pixels under each destination pixel by area. The sampling entry points
// share one template, which lets an optional block routine do the leading pixels and finishes the
// rest itself. The filter entry points pick a pixel format and hand over to the row templates,
// which take their footprints and weights from columns(). plan_down() regroups those footprints by
// source column. These tables are static and hold one set of arguments at a time, so a result is
// good only until a call with different ones.
constinit filter::sample_blocks filter::sample32_blocks = nullptr;
// constinit sets both pointers to null before any dynamic initialisation runs, so an assignment
// made during start-up cannot be overwritten here.
constinit filter::sample_blocks filter::sample16_blocks = nullptr;

namespace {

// --- sampling -------------------------------------------------------------------------------------
// Enlarging (step below one pixel) takes source pixel p(i + 1) except in the 8-bit form, which
// takes p(i); the step is one below the exact ratio, so p(i + 1) never passes the last pixel.
template <uint32_t B> void sample_row(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t step) {
    // The count is in bytes; a trailing partial pixel is dropped.
    uint32_t n = count / B;
    if (n == 0) return;
    uint64_t first = (step < 0x10000 && B != 1) ? step : 0;
    // The 64-bit product cannot wrap on long rows. Stretching 2 pixels to 4 with step 0x7FFF
    // starts at 0x7FFF and ends at 0x1FFFC, so last is 1, the final source pixel.
    uint64_t last = (first + uint64_t(n - 1) * step) >> 16;
    const uint8_t* s = ptr48(src, uint32_t(last + 1) * B);
    uint8_t* d = ptr48(dst, n * B);
    uint32_t i = 0;
    if constexpr (B == 4)
        if (filter::sample32_blocks) i = uint32_t(filter::sample32_blocks(s, d, n, first, step, last));
    if constexpr (B == 2)
        if (filter::sample16_blocks) i = uint32_t(filter::sample16_blocks(s, d, n, first, step, last));
    // Resumes at the position of the first pixel the block routine left over, or at the start if
    // there is none.
    uint64_t acc = first + uint64_t(i) * step;
    for (; i < n; ++i, acc += step) {
        const uint8_t* p = s + (acc >> 16) * B;
        if constexpr (B == 1)
            d[i] = *p;
        else if constexpr (B == 2)
            std::memcpy(d + 2 * i, p, 2);
        else if constexpr (B == 3)
            std::memcpy(d + 3 * i, p, 3);
        else
            std::memcpy(d + 4 * i, p, 4);
    }
}

} // namespace

namespace filter {

uint16_t reciprocal_multiplier(uint32_t fxy) {
    static uint32_t t_fxy = 0;
    static uint16_t t_m = 0;
    if (fxy == t_fxy) return t_m;
    // The multiplier is 2^24 / fxy rounded up, so fxy must not be zero. For 1024 it is 16384, and
    // c = 255 gives 65280 * 16384 >> 16 = 16320, the same as 255 * 65536 / 1024. An fxy of 256 or
    // less needs more than 16 bits and yields 0.
    uint32_t m = ((1u << 24) + fxy - 1) / fxy;
    bool exact = m <= 0xFFFF;
    for (uint32_t c = 0; c < 256 && exact; ++c) exact = ((c * 256 * m) >> 16) == c * 65536 / fxy;
    t_fxy = fxy;
    t_m = exact ? uint16_t(m) : 0;
    return t_m;
}

// Worked out once per width and step and kept for the following rows of the same draw.
const column* columns(uint32_t width, uint32_t fx, bool down) {
    static std::vector<column> table;
    static uint32_t t_width = 0, t_fx = 0;
    static bool t_down = false;
    if (t_width == width && t_fx == fx && t_down == down && table.size() == width) return table.data();
    table.resize(width);
    for (uint32_t i = 0; i < width; ++i) {
        column& c = table[i];
        uint32_t xl = i * fx, xr = xl + fx;
        c.cl = xl >> 8;
        // A footprint ending exactly on a column boundary does not touch the next column. With fx
        // = 384, pixel 1 spans 384 to 768 and ends in column 2, not 3.
        c.cr = (xr >> 8) - ((xr & 0xFF) == 0 ? 1 : 0);
        if (down) {
            // Reducing weights are the covered parts of the edge columns in 1/256: for that pixel
            // 1, wl = 512 - 384 = 128 and wr = 768 - 512 = 256.
            c.wl = (c.cl + 1) * 256 - xl;
            c.wr = xr - c.cr * 256;
        } else {
            // Enlarging measures in destination space: edge is where column cr begins, in 1/256 of
            // a destination pixel. With fx = 170, pixel 1 has edge 385, so wl = 129 and wr = 127,
            // together 256. When cl equals cr the differences may wrap; the row code then uses 256
            // and 0 instead.
            uint32_t edge = uint32_t(uint64_t(c.cr) * 65536 / fx);
            c.wl = edge - i * 256;
            c.wr = (i + 1) * 256 - edge;
        }
        bool one = c.cl == c.cr;
        for (int k = 0; k < 4; ++k) c.xa[k] = uint16_t(one ? 256 : c.wl), c.xb[k] = uint16_t(one ? 0 : c.wr);
    }
    t_width = width, t_fx = fx, t_down = down;
    return table.data();
}

// Needs a nonzero width and fx of at least 256; with narrower steps a column could have more than
// two owners, and there is room for only two weights.
const down_plan& plan_down(uint32_t width, uint32_t fx) {
    static down_plan plan;
    static uint32_t t_width = 0, t_fx = 0;
    if (t_width == width && t_fx == fx && plan.pixels.size() == width) return plan;
    const column* cols = columns(width, fx, true);
    plan.first = cols[0].cl;
    plan.columns = cols[width - 1].cr - plan.first + 1;
    plan.most = 0;
    plan.pixels.assign(width, {});
    const size_t lanes = 4 * size_t(plan.columns + 1);
    std::vector<uint32_t> owner(plan.columns + 1, 0), second(plan.columns + 1, 0);
    for (uint32_t i = 0; i < width; ++i) {
        const column& c = cols[i];
        // the column at the left is shared when the previous footprint ended in it
        const bool shared = i > 0 && cols[i - 1].cr == c.cl;
        // A shared column belongs to the earlier pixel. With fx = 384 and width 2, column 1 is
        // owned by pixel 0 at weight 128, and pixel 1 owns only column 2 and takes column 1
        // through `left`.
        const uint32_t own = c.cl + (shared ? 1 : 0);
        down_plan::pixel& p = plan.pixels[i];
        p.own = own - plan.first;
        p.count = c.cr + 1 - own;
        // Without a shared column this points at the pixel's own first column, whose second weight
        // stays 0, so the row code can add it unconditionally.
        p.left = c.cl - plan.first;
        p.last = c.cr;
        plan.most = std::max(plan.most, p.count);
        if (shared) second[c.cl - plan.first] = c.wl;
        for (uint32_t col = own; col <= c.cr; ++col)
            owner[col - plan.first] = col == c.cl ? c.wl : col == c.cr ? c.wr : 256;
    }
    plan.owner.assign(lanes, 0);
    plan.whole.assign(lanes, 0);
    plan.second.assign(lanes, 0);
    plan.owner7.assign(lanes, 0);
    plan.second7.assign(lanes, 0);
    for (uint32_t col = 0; col < plan.columns; ++col)
        for (uint32_t k = 0; k < 4; ++k) {
            const size_t at = 4 * size_t(col) + k;
            // 256 << 8 does not fit 16 bits, so a full weight is stored as 0 and flagged in
            // `whole`.
            plan.owner[at] = uint16_t(owner[col] == 256 ? 0 : owner[col] << 8);
            plan.whole[at] = uint16_t(owner[col] == 256 ? 0xFFFF : 0);
            plan.second[at] = uint16_t(second[col] << 8); // a left weight below 256
            // Here a full weight fits as 32768 and needs no flag: the high half of 2v * (w << 7)
            // is again floor(v * w / 256).
            plan.owner7[at] = uint16_t(owner[col] << 7);
            plan.second7[at] = uint16_t(second[col] << 7);
        }
    t_width = width, t_fx = fx;
    return plan;
}

} // namespace filter

void scale_8(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t step) {
    sample_row<1>(src, dst, count, step);
}
// Pixels are copied whole, so 15-bit and 16-bit rows share this routine.
void scale_1516(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t step) {
    sample_row<2>(src, dst, count, step);
}
void scale_24(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t step) {
    sample_row<3>(src, dst, count, step);
}
void scale_32(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t step) {
    sample_row<4>(src, dst, count, step);
}

void biscale_15(TSelOfs32 src, TSelOfs32 dst, uint32_t width, uint32_t bpl, uint32_t bottomval,
                uint32_t topval, uint32_t fx, uint32_t gyab, uint32_t eyab) {
    filter::filter_up<filter::filt15>(src, dst, width, bpl, bottomval, topval, fx, gyab, eyab);
}
void biscale_16(TSelOfs32 src, TSelOfs32 dst, uint32_t width, uint32_t bpl, uint32_t bottomval,
                uint32_t topval, uint32_t fx, uint32_t gyab, uint32_t eyab) {
    filter::filter_up<filter::filt16>(src, dst, width, bpl, bottomval, topval, fx, gyab, eyab);
}
void biscale_24(TSelOfs32 src, TSelOfs32 dst, uint32_t width, uint32_t bpl, uint32_t bottomval,
                uint32_t topval, uint32_t fx, uint32_t gyab, uint32_t eyab) {
    filter::filter_up<filter::filttrue<3>>(src, dst, width, bpl, bottomval, topval, fx, gyab, eyab);
}
// fxy is the divisor that normalises the weighted sum; a zero leaves the destination untouched.
void biscaledown_15(TSelOfs32 src, TSelOfs32 dst, uint32_t width, uint32_t bpl, uint32_t bottomval,
                    uint32_t topval, uint32_t fx, uint32_t fxy, uint32_t gyab, uint32_t eyab) {
    filter::filter_down<filter::filt15>(src, dst, width, bpl, bottomval, topval, fx, fxy, gyab, eyab);
}
void biscaledown_16(TSelOfs32 src, TSelOfs32 dst, uint32_t width, uint32_t bpl, uint32_t bottomval,
                    uint32_t topval, uint32_t fx, uint32_t fxy, uint32_t gyab, uint32_t eyab) {
    filter::filter_down<filter::filt16>(src, dst, width, bpl, bottomval, topval, fx, fxy, gyab, eyab);
}
void biscaledown_24(TSelOfs32 src, TSelOfs32 dst, uint32_t width, uint32_t bpl, uint32_t bottomval,
                    uint32_t topval, uint32_t fx, uint32_t fxy, uint32_t gyab, uint32_t eyab) {
    filter::filter_down<filter::filttrue<3>>(src, dst, width, bpl, bottomval, topval, fx, fxy, gyab, eyab);
}

} // namespace pelrin
