// Flood fill: the 4-connected region of one colour around a seed, bounded by the viewport. The
// region is found first, as spans of rows, without changing a pixel; then the spans are filled
// through the rectangle fill. So every fill mode and pattern works, and a fill whose colour is the
// region's own (or an xor that leads back to it) cannot run on without end. Memory grows with the
// region's spans, never with its pixels; no recursion.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "pelrin/core/shapes.h"

namespace pelrin {

namespace {

struct row_span {
    int64_t left, right; // absolute, inclusive
};

// Colour of absolute pixels of the viewport: linear surfaces read memory resolved once for the
// whole viewport; banked screens go through the surface's pixel read, which maps the banks.
class pixel_reader {
  public:
    explicit pixel_reader(tpelrin& s) : s_(s), v_(s.mode.actviewport), bytes_(s.mode.pixel) {
        const uint16_t bpp = s.mode.bpp;
        mask_ = bpp == 15 ? 0x7FFFu : bpp == 16 ? 0xFFFFu : 0xFFFFFFu; // the fourth byte is no colour
        if ((s.mode.flags & mdlinear) && s.mode.calcofs) {
            const uint32_t start =
                s.mode.calcofs(uint16_t(v_.x1), uint16_t(v_.y1), s.mode) + s.mode.displayofs;
            const uint32_t span = uint32_t(v_.y2 - v_.y1) * s.mode.bpl + uint32_t(v_.x2 - v_.x1 + 1) * bytes_;
            base_ = ptr48(TSelOfs32{start, s.mode.writeptr}, span);
        }
    }
    uint32_t operator()(int64_t x, int64_t y) const {
        if (!base_) return s_.proc_gp(int32_t(x - v_.x1), int32_t(y - v_.y1), s_.mode) & mask_;
        const uint8_t* p = base_ + size_t(y - v_.y1) * s_.mode.bpl + size_t(x - v_.x1) * bytes_;
        uint32_t c = p[0] | uint32_t(p[1]) << 8;
        if (bytes_ > 2) c |= uint32_t(p[2]) << 16;
        return c & mask_;
    }

  private:
    tpelrin& s_;
    const tviewport& v_;
    uint32_t bytes_, mask_ = 0;
    const uint8_t* base_ = nullptr;
};

} // namespace

void tpelrin::flood_fill(int32_t x, int32_t y, uint32_t col, int32_t flags) {
    const uint16_t bpp = mode.bpp;
    if ((bpp != 15 && bpp != 16 && bpp != 24 && bpp != 32) || !proc_gp || mode.actviewport.empty()) return;
    shapes::span_sink out(*this, col, flags);
    const int64_t sx = int64_t(x) + out.x1, sy = int64_t(y) + out.y1;
    if (sx < out.x1 || sx > out.x2 || sy < out.y1 || sy > out.y2) return;
    const pixel_reader at(*this);
    const uint32_t target = at(sx, sy);
    // The spans found so far, by row (sorted by left end), and rows still to be searched.
    std::vector<std::vector<row_span>> found(size_t(out.y2 - out.y1 + 1));
    struct pending {
        int64_t y, left, right; // search row y between left and right for region pixels
    };
    std::vector<pending> todo;
    // The span of region pixels through (px, y), recorded and its neighbour rows queued.
    auto take = [&](int64_t px, int64_t py, std::vector<row_span>& row, size_t at_index) {
        int64_t l = px, r = px;
        while (l > out.x1 && at(l - 1, py) == target) --l;
        while (r < out.x2 && at(r + 1, py) == target) ++r;
        row.insert(row.begin() + ptrdiff_t(at_index), row_span{l, r});
        if (py > out.y1) todo.push_back({py - 1, l, r});
        if (py < out.y2) todo.push_back({py + 1, l, r});
        return r;
    };
    take(sx, sy, found[size_t(sy - out.y1)], 0);
    while (!todo.empty()) {
        const pending p = todo.back();
        todo.pop_back();
        auto& row = found[size_t(p.y - out.y1)];
        // The first recorded span that ends at or right of p.left.
        size_t i = size_t(std::lower_bound(row.begin(), row.end(), p.left,
                                           [](const row_span& s, int64_t v) { return s.right < v; }) -
                          row.begin());
        for (int64_t px = p.left; px <= p.right;) {
            if (i < row.size() && row[i].left <= px) { // already part of the region: skip it
                px = row[i].right + 1;
                ++i;
                continue;
            }
            if (at(px, p.y) == target) {
                px = take(px, p.y, row, i) + 1;
                ++i;
            } else {
                ++px;
            }
        }
    }
    for (size_t r = 0; r < found.size(); ++r)
        for (const row_span& s : found[r]) out.span(out.y1 + int64_t(r), s.left, s.right);
}

} // namespace pelrin
