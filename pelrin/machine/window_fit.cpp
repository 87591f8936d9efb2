#include "pelrin/machine/window_fit.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace pelrin::machine {

aspect_setting aspect_from(const char* setting) {
    return setting && std::strcmp(setting, "4:3") == 0 ? aspect_setting::four_three : aspect_setting::frame;
}

// 320x200 qualifies, as 200 * 16 = 320 * 10, and becomes 320x240; a width divisible by 4 keeps
// that exact.
extent shown_shape(extent picture, aspect_setting aspect) {
    // 16:10 pictures (320x200, 640x400) filled a 4:3 screen: their pixels were taller than wide.
    if (aspect == aspect_setting::four_three && picture.width % 4 == 0 &&
        uint64_t(picture.height) * 16 == uint64_t(picture.width) * 10)
        return {picture.width, picture.width / 4 * 3};
    return picture;
}

placement place_picture(extent area, extent shape) {
    placement p;
    if (shape.width == 0 || shape.height == 0 || area.width == 0 || area.height == 0) return p;
    // Zero when either side does not fit. Area 1000x700 with shape 320x240 gives min(3, 2) = 2:
    // 640x480 at (180, 110).
    uint32_t k = std::min(area.width / shape.width, area.height / shape.height);
    if (k >= 1) {
        p.width = k * shape.width;
        p.height = k * shape.height;
    } else if (uint64_t(area.width) * shape.height <= uint64_t(area.height) * shape.width) {
        p.width = area.width; // narrower than the shape: the width decides
        p.height = std::max<uint32_t>(1, uint32_t(uint64_t(area.width) * shape.height / shape.width));
    } else {
        p.height = area.height;
        p.width = std::max<uint32_t>(1, uint32_t(uint64_t(area.height) * shape.width / shape.height));
    }
    p.x = int32_t((area.width - p.width) / 2);
    p.y = int32_t((area.height - p.height) / 2);
    return p;
}

extent window_size_for(extent shape, extent desktop) {
    if (shape.width == 0 || shape.height == 0) return shape;
    if (desktop.width == 0 || desktop.height == 0) return shape; // nothing known of the desktop
    if (shape.width > desktop.width || shape.height > desktop.height) {
        const placement p = place_picture(desktop, shape);
        return {p.width, p.height};
    }
    uint32_t k = std::min(desktop.width * 9 / 10 / shape.width, desktop.height * 9 / 10 / shape.height);
    // A shape that fits the desktop but not nine tenths of it would give 0.
    k = std::max<uint32_t>(k, 1);
    return {k * shape.width, k * shape.height};
}

namespace {

// What each result pixel of an axis takes from the source. Source pixel j spans [j * to, (j + 1) *
// to) and result pixel i spans [i * from, (i + 1) * from) on an axis of from * to units; a weight
// is the length they share, so the weights of a result pixel sum to `from`.
void build_taps(uint32_t from, uint32_t to, axis_taps& t) {
    t.first.resize(to);
    t.count.resize(to);
    t.at.resize(to);
    t.weights.clear();
    for (uint32_t i = 0; i < to; ++i) {
        const uint64_t lo = uint64_t(i) * from, hi = lo + from;
        const uint32_t j0 = uint32_t(lo / to), j1 = uint32_t((hi - 1) / to);
        t.first[i] = j0;
        t.count[i] = j1 - j0 + 1;
        t.at[i] = t.weights.size();
        for (uint32_t j = j0; j <= j1; ++j) {
            const uint64_t a = std::max<uint64_t>(lo, uint64_t(j) * to),
                           b = std::min<uint64_t>(hi, uint64_t(j + 1) * to);
            t.weights.push_back(uint32_t(b - a));
        }
    }
}

// The down pass: per result row the weighted sums of the source rows it takes, each channel's
// total turned into its mean by `mean`.
template <class Total, class Mean>
void sum_down(std::vector<Total>& acc, const uint32_t* row_sums, size_t row, const axis_taps& ys,
              uint32_t* out, size_t out_pitch, uint32_t width, Mean mean) {
    acc.resize(row);
    for (size_t i = 0; i < ys.first.size(); ++i) {
        std::fill(acc.begin(), acc.end(), 0);
        Total* a = acc.data();
        const uint32_t* w = ys.weights.data() + ys.at[i];
        for (uint32_t k = 0; k < ys.count[i]; ++k) {
            const uint32_t* sums = row_sums + row * (ys.first[i] + k);
            const Total weight = w[k];
            for (size_t c = 0; c < row; ++c) a[c] += weight * sums[c];
        }
        uint32_t* dst = out + out_pitch * i;
        for (uint32_t x = 0; x < width; ++x)
            dst[x] = mean(a[3 * x]) << 16 | mean(a[3 * x + 1]) << 8 | mean(a[3 * x + 2]);
    }
}

} // namespace

void area_average(const uint32_t* in, extent from, uint32_t* out, size_t out_pitch, extent to,
                  area_scratch& scratch) {
    if (from.width == 0 || from.height == 0 || to.width == 0 || to.height == 0) return;
    axis_taps& xs = scratch.across;
    axis_taps& ys = scratch.down;
    std::vector<uint32_t>& work = scratch.row_sums;
    build_taps(from.width, to.width, xs);
    build_taps(from.height, to.height, ys);
    // Across first: each source row to `to.width` sums per channel (at most 255 x from.width).
    const size_t row = size_t(to.width) * 3;
    work.resize(row * from.height);
    for (uint32_t y = 0; y < from.height; ++y) {
        const uint32_t* src = in + size_t(y) * from.width;
        uint32_t* sums = work.data() + row * y;
        for (uint32_t i = 0; i < to.width; ++i) {
            const uint32_t* w = xs.weights.data() + xs.at[i];
            const uint32_t* p = src + xs.first[i];
            uint32_t r = 0, g = 0, b = 0;
            for (uint32_t k = 0; k < xs.count[i]; ++k) {
                r += w[k] * (p[k] >> 16 & 0xFF);
                g += w[k] * (p[k] >> 8 & 0xFF);
                b += w[k] * (p[k] & 0xFF);
            }
            sums[3 * i] = r, sums[3 * i + 1] = g, sums[3 * i + 2] = b;
        }
    }
    // Then down: the weighted rows, divided by the whole area with rounding. In 32 bits wherever
    // the largest total (255 x the area, and half of it) fits, which is any picture up to
    // 4096x4096; there the division goes by a reciprocal, put right where it falls short.
    const uint64_t area = uint64_t(from.width) * from.height;
    const uint64_t half = area / 2;
    if (area * 256 <= UINT32_MAX) {
        const uint64_t reciprocal = (uint64_t(1) << 32) / area; // q from it is at most 2 short
        sum_down(scratch.totals32, work.data(), row, ys, out, out_pitch, to.width, [=](uint32_t total) {
            const uint64_t n = total + half;
            uint64_t q = (n * reciprocal) >> 32;
            while ((q + 1) * area <= n) ++q;
            return uint32_t(q);
        });
    } else {
        sum_down(scratch.totals, work.data(), row, ys, out, out_pitch, to.width,
                 [=](uint64_t total) { return uint32_t((total + half) / area); });
    }
}

} // namespace pelrin::machine
