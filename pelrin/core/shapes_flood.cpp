// Flood fill: the 4-connected region of one colour around a seed, bounded by the viewport. The
// region is found first, as marks of its pixels, without changing a pixel; then its rows' runs of
// marks are filled through the rectangle fill (a run repeated in the rows below it as one
// rectangle). So every fill mode and pattern works, and a fill whose colour is the region's own
// (or an xor that leads back to it) cannot run on without end. The search costs time in
// proportion to the pixels it looks at, however many spans a row holds (each row's marks are
// found and skipped a word at a time); its memory is one bit for each column of a row between the
// region's leftmost and rightmost pixels there, never more than a bit per pixel of the viewport.
// No recursion.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "pelrin/core/bank_window.h"
#include "pelrin/core/shapes.h"

namespace pelrin {

namespace {

// The colour of a stored pixel of Bytes bytes, without the bits `mask` drops (written out for
// each size, so that a read is a load).
template <uint32_t Bytes> uint32_t colour_at(const uint8_t* p, uint32_t mask) {
    uint32_t c = p[0] | uint32_t(p[1]) << 8;
    if constexpr (Bytes > 2) c |= uint32_t(p[2]) << 16;
    return c & mask;
}

// Colours of absolute pixels of the viewport of a linear surface, from memory resolved once for
// the whole viewport, Bytes a pixel.
template <uint32_t Bytes> class memory_pixels {
  public:
    memory_pixels(tpelrin& s, uint32_t mask) : v_(s.mode.actviewport), bpl_(s.mode.bpl), mask_(mask) {
        const uint32_t start = s.mode.calcofs(uint16_t(v_.x1), uint16_t(v_.y1), s.mode) + s.mode.displayofs;
        const uint32_t span = uint32_t(v_.y2 - v_.y1) * s.mode.bpl + uint32_t(v_.x2 - v_.x1 + 1) * Bytes;
        base_ = ptr48(TSelOfs32{start, s.mode.writeptr}, span);
    }
    uint32_t operator()(int64_t x, int64_t y) const {
        return colour_at<Bytes>(base_ + size_t(y - v_.y1) * bpl_ + size_t(x - v_.x1) * Bytes, mask_);
    }

  private:
    const tviewport& v_;
    size_t bpl_;
    uint32_t mask_;
    const uint8_t* base_ = nullptr;
};

// Colours of absolute pixels of the viewport of a banked screen (pixels of 2 or 4 bytes, which
// never straddle the window's end). They are read a piece of a row at a time through the 64 KiB
// window (core/bank_window.h) into a small cache: the search reads along rows, a few rows at a
// time, so most reads find their piece there and a bank is mapped once for a piece, not for a
// pixel.
template <uint32_t Bytes> class banked_pixels {
  public:
    banked_pixels(tpelrin& s, uint32_t mask)
        : m_(s.mode), mask_(mask), pieces_(((m_.actviewport.x2 - m_.actviewport.x1) >> 6) + 1),
          tags_(slots, -1), colours_(slots * piece) {}
    uint32_t operator()(int64_t x, int64_t y) const {
        const int64_t col = x - m_.actviewport.x1;
        const int64_t tag = (y - m_.actviewport.y1) * pieces_ + (col >> 6);
        // Fibonacci hashing: the pieces of neighbouring rows land in different slots whatever the
        // width of a row.
        const size_t slot = size_t((uint64_t(tag) * 0x9E3779B97F4A7C15u) >> (64 - slot_bits));
        if (tags_[slot] != tag) read(slot, tag, y, col >> 6);
        return colours_[slot * piece + size_t(col & (piece - 1))];
    }

  private:
    static constexpr int slot_bits = 8;
    static constexpr size_t slots = size_t(1) << slot_bits;
    static constexpr int64_t piece = 64; // pixels, from the viewport's left edge

    void read(size_t slot, int64_t tag, int64_t y, int64_t p) const {
        const tviewport& v = m_.actviewport;
        const int64_t x0 = v.x1 + p * piece;
        const auto n = uint32_t(std::min<int64_t>(piece, v.x2 - x0 + 1));
        uint32_t* out = &colours_[slot * piece];
        const uint32_t start = m_.calcofs(uint16_t(x0), uint16_t(y + m_.pageadd), m_); // maps the bank
        // The next read maps its own bank: a piece that ends at the window's end leaves it.
        bank_window::for_each_run(start, n * Bytes, Bytes, [&](uint32_t o, uint32_t before, uint32_t bytes) {
            const uint8_t* w = ptr48(TSelOfs32{o, m_.writeptr}, bytes);
            for (uint32_t i = 0; i < bytes / Bytes; ++i)
                out[before / Bytes + i] = colour_at<Bytes>(w + i * Bytes, mask_);
        });
        tags_[slot] = tag;
    }

    tmode& m_;
    uint32_t mask_;
    int64_t pieces_; // pieces a row
    mutable std::vector<int64_t> tags_;
    mutable std::vector<uint32_t> colours_;
};

// Colours through the surface's pixel read, for surfaces without an addressing of their own.
class surface_pixels {
  public:
    surface_pixels(tpelrin& s, uint32_t mask) : s_(s), mask_(mask) {}
    uint32_t operator()(int64_t x, int64_t y) const {
        const tviewport& v = s_.mode.actviewport;
        return s_.proc_gp(int32_t(x - v.x1), int32_t(y - v.y1), s_.mode) & mask_;
    }

  private:
    tpelrin& s_;
    uint32_t mask_;
};

// The region's pixels found so far in one row, as bits over a window of the row's columns
// (counted from the viewport's left edge). The window grows to take in each span marked, at least
// doubling, so marking costs amortised constant time a word.
class row_marks {
  public:
    bool has(int64_t col) const {
        const int64_t w = (col >> 6) - first_;
        return w >= 0 && w < int64_t(bits_.size()) && ((bits_[size_t(w)] >> (col & 63)) & 1);
    }
    // The first column at or right of col whose mark is `set`; the window's end when none is.
    int64_t find(int64_t col, bool set) const {
        const int64_t end = (first_ + int64_t(bits_.size())) << 6;
        if (col >= end) return set ? end : col;
        if (col < (first_ << 6)) {
            if (!set) return col;
            col = first_ << 6;
        }
        auto w = size_t((col >> 6) - first_);
        uint64_t word = (set ? bits_[w] : ~bits_[w]) & (~uint64_t(0) << (col & 63));
        while (word == 0) {
            if (++w == bits_.size()) return end;
            word = set ? bits_[w] : ~bits_[w];
        }
        return int64_t((first_ + int64_t(w)) << 6) + std::countr_zero(word);
    }
    // Marks columns left ... right; the row has `words` words in all.
    void mark(int64_t left, int64_t right, int64_t words) {
        const int64_t a = left >> 6, b = right >> 6;
        if (bits_.empty()) {
            first_ = a;
            bits_.assign(size_t(b - a + 1), 0);
        } else if (a < first_ || b >= first_ + int64_t(bits_.size())) {
            grow(a, b, words);
        }
        for (int64_t w = a; w <= b; ++w) {
            const int64_t lo = w == a ? left & 63 : 0, hi = w == b ? right & 63 : 63;
            const uint64_t m =
                (hi == 63 ? ~uint64_t(0) : (uint64_t(1) << (hi + 1)) - 1) & (~uint64_t(0) << lo);
            bits_[size_t(w - first_)] |= m;
        }
    }
    bool same_as(const row_marks& o) const { return first_ == o.first_ && bits_ == o.bits_; }
    // f(left, right) for each run of marked columns, left to right.
    template <class F> void runs(F&& f) const {
        const int64_t end = (first_ + int64_t(bits_.size())) << 6;
        for (int64_t col = find(0, true); col < end;) {
            const int64_t stop = find(col, false);
            f(col, stop - 1);
            col = find(stop, true);
        }
    }

  private:
    void grow(int64_t a, int64_t b, int64_t words) {
        const auto size = int64_t(bits_.size());
        int64_t from = std::min(a, first_), to = std::max(b + 1, first_ + size);
        if (to - from < 2 * size) { // at least double, towards the side that grew
            if (a < first_)
                from = std::max<int64_t>(0, to - 2 * size);
            else
                to = std::min(words, from + 2 * size);
        }
        std::vector<uint64_t> wider(size_t(to - from), 0);
        std::copy(bits_.begin(), bits_.end(), wider.begin() + (first_ - from));
        bits_.swap(wider);
        first_ = from;
    }

    int64_t first_ = 0; // the word of the window's first column
    std::vector<uint64_t> bits_;
};

// Marks in `found` (one entry a row of the viewport) the region of the colour at absolute (sx, sy).
template <class Pixels>
void find_region(const Pixels& at, const shapes::span_sink& out, int64_t sx, int64_t sy,
                 std::vector<row_marks>& found) {
    const uint32_t target = at(sx, sy);
    const int64_t words = (out.x2 - out.x1 + 64) >> 6;
    auto marks = [&](int64_t py) -> row_marks& { return found[size_t(py - out.y1)]; };
    // Row y to be searched between left and right (absolute), reached from row y - dir, whose
    // pixels left ... right are all in the region.
    struct pending {
        int32_t y, left, right; // absolute coordinates are 32-bit
        int32_t dir;
    };
    // Breadth first: the rows queued while one round is searched make the next round. The search
    // spreads a row at a time, so memory is read along the rows rather than down columns (a region
    // of tall thin columns would cost a cache miss a pixel if each column were followed to its end
    // first), and a round holds about a row's spans.
    std::vector<pending> todo, later;
    auto queue = [&](int64_t py, int64_t l, int64_t r, int dir) {
        if (l <= r && py >= out.y1 && py <= out.y2)
            later.push_back({int32_t(py), int32_t(l), int32_t(r), dir});
    };
    // The whole span of region pixels through (px, py), marked; a span is a maximal run, so a
    // marked pixel always lies in a span marked whole. The row it came from needs searching only
    // beside the part already known.
    auto take = [&](int64_t px, int64_t py, const pending* from) {
        int64_t l = px, r = px;
        while (l > out.x1 && at(l - 1, py) == target) --l;
        while (r < out.x2 && at(r + 1, py) == target) ++r;
        marks(py).mark(l - out.x1, r - out.x1, words);
        if (!from) {
            queue(py - 1, l, r, -1);
            queue(py + 1, l, r, 1);
        } else {
            queue(py + from->dir, l, r, from->dir);
            queue(py - from->dir, l, from->left - 1, -from->dir);
            queue(py - from->dir, from->right + 1, r, -from->dir);
        }
        return r;
    };
    take(sx, sy, nullptr);
    while (!later.empty()) {
        todo.swap(later);
        for (const pending& p : todo) {
            const row_marks& row = marks(p.y);
            for (int64_t px = p.left; px <= p.right;) {
                if (row.has(px - out.x1)) { // already in the region: skip its span
                    px = row.find(px - out.x1, false) + out.x1;
                } else if (at(px, p.y) == target) {
                    px = take(px, p.y, &p) + 1;
                } else {
                    ++px;
                }
            }
        }
        todo.clear();
    }
}

} // namespace

void tpelrin::flood_fill(int32_t x, int32_t y, uint32_t col, int32_t flags) {
    const uint16_t bpp = mode.bpp;
    if ((bpp != 15 && bpp != 16 && bpp != 24 && bpp != 32) || !proc_gp || mode.actviewport.empty()) return;
    shapes::span_sink out(*this, col, flags);
    const int64_t sx = int64_t(x) + out.x1, sy = int64_t(y) + out.y1;
    if (sx < out.x1 || sx > out.x2 || sy < out.y1 || sy > out.y2) return;
    // The fourth byte of a 32-bit pixel is no colour.
    const uint32_t mask = bpp == 15 ? 0x7FFFu : bpp == 16 ? 0xFFFFu : 0xFFFFFFu;
    std::vector<row_marks> found(size_t(out.y2 - out.y1 + 1));
    const bool banked = !(mode.flags & mdlinear);
    if (!mode.calcofs || (banked && mode.pixel != 2 && mode.pixel != 4))
        find_region(surface_pixels(*this, mask), out, sx, sy, found);
    else if (banked && mode.pixel == 2)
        find_region(banked_pixels<2>(*this, mask), out, sx, sy, found);
    else if (banked)
        find_region(banked_pixels<4>(*this, mask), out, sx, sy, found);
    else if (mode.pixel == 2)
        find_region(memory_pixels<2>(*this, mask), out, sx, sy, found);
    else if (mode.pixel == 3)
        find_region(memory_pixels<3>(*this, mask), out, sx, sy, found);
    else
        find_region(memory_pixels<4>(*this, mask), out, sx, sy, found);
    // A run that repeats one of the row above continues its rectangle: a region of tall columns
    // (or a plain rectangle) takes one rectangle fill a column, not one a row.
    struct block {
        int64_t left, right, top; // columns relative to the viewport, absolute top row
    };
    std::vector<block> open, continued;
    auto close = [&](const block& b, int64_t bottom) {
        out.block(b.top, bottom, b.left + out.x1, b.right + out.x1);
    };
    for (size_t r = 0; r < found.size(); ++r) {
        if (r > 0 && found[r].same_as(found[r - 1])) continue; // every rectangle goes on
        const int64_t y = out.y1 + int64_t(r);
        size_t i = 0;
        continued.clear();
        found[r].runs([&](int64_t l, int64_t rr) {
            for (; i < open.size() && open[i].left < l; ++i) close(open[i], y - 1);
            if (i < open.size() && open[i].left == l) {
                if (open[i].right == rr) {
                    continued.push_back(open[i++]);
                    return;
                }
                close(open[i++], y - 1);
            }
            continued.push_back({l, rr, y});
        });
        for (; i < open.size(); ++i) close(open[i], y - 1);
        open.swap(continued);
    }
    for (const block& b : open) close(b, out.y2);
}

} // namespace pelrin
