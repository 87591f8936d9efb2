// Prepared colour-keyed images: the opaque spans found once, so that a draw copies them and never
// reads the destination or tests a pixel.
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "pelrin/core/images.h"
#include "pelrin/core/pl_glob.h"
#include "pelrin/core/surfaces.h"
#include "pelrin/image/pl_image.h"
#include "pelrin/image/transfer/rows_pixel.h"
#include "pelrin/image/transfer/transfer_rows.h"

namespace pelrin {

namespace {

using span = tkeyedimage::span;
constexpr uint32_t groups = tkeyedimage::groups;

// The group of a span of n bytes: the moves that copy it (see put_group).
inline uint32_t group_of(uint32_t n) {
    return n < 4 ? 0 : n < 8 ? 1 : n <= 16 ? 2 : n <= 32 ? 3 : n <= 64 ? 4 : n <= 128 ? 5 : 6;
}

template <uint32_t Bytes> void encode(tkeyedimage& k, const uint8_t* img, uint32_t bpl, uint32_t transcol) {
    using P = rows::sprite_px<Bytes>;
    const uint32_t key = P::key(transcol);
    std::vector<span> found[groups];
    for (uint32_t y = 0; y < k.sizey; ++y) {
        const uint8_t* row = img + size_t(y) * bpl;
        for (uint32_t x = 0; x < k.sizex;) {
            if (P::clear(P::load(row + x * Bytes), key)) {
                ++x;
                continue;
            }
            const uint32_t from = x;
            while (x < k.sizex && !P::clear(P::load(row + x * Bytes), key)) ++x;
            found[group_of((x - from) * Bytes)].push_back(
                span{uint16_t(y), uint16_t(from), uint16_t(x - from)});
        }
    }
    const size_t h = k.sizey;
    k.firstspan.assign(groups * (h + 1), 0);
    k.firstdata.assign(groups * (h + 1), 0);
    for (uint32_t g = 0; g < groups; ++g) {
        size_t row = 0;
        for (const span& sp : found[g]) {
            for (; row <= sp.y; ++row) {
                k.firstspan[g * (h + 1) + row] = uint32_t(k.spans.size());
                k.firstdata[g * (h + 1) + row] = uint32_t(k.data.size());
            }
            k.spans.push_back(sp);
            const uint8_t* s = img + size_t(sp.y) * bpl + size_t(sp.x) * Bytes;
            for (uint32_t i = 0; i < sp.n; ++i) {
                uint8_t px[4];
                P::put(px, P::load(s + i * Bytes)); // the value the sprite draw stores
                k.data.insert(k.data.end(), px, px + Bytes);
            }
        }
        for (; row <= h; ++row) {
            k.firstspan[g * (h + 1) + row] = uint32_t(k.spans.size());
            k.firstdata[g * (h + 1) + row] = uint32_t(k.data.size());
        }
    }
}

template <class T> inline void move(uint8_t* d, const uint8_t* s) {
    T v;
    std::memcpy(&v, s, sizeof v);
    std::memcpy(d, &v, sizeof v);
}
struct w16 {
    uint64_t lo, hi;
};

// n bytes, `half` < n <= 2 * half: the first and the last `half` bytes in moves of 16,
// overlapping in the middle.
inline void move_halves(uint8_t* d, const uint8_t* s, size_t n, size_t half) {
    for (size_t i = 0; i < half; i += 16)
        move<w16>(d + i, s + i), move<w16>(d + n - half + i, s + n - half + i);
}

// Copies n bytes between blocks that do not overlap; long spans go to the C library's copy,
// which moves them in the widest units the processor has.
inline void copy_span(uint8_t* d, const uint8_t* s, size_t n) {
    if (n > 256) {
        std::memcpy(d, s, n);
    } else if (n >= 16) {
        for (size_t i = 0; i + 16 < n; i += 16) move<w16>(d + i, s + i);
        move<w16>(d + n - 16, s + n - 16);
    } else if (n >= 8) {
        move<uint64_t>(d, s), move<uint64_t>(d + n - 8, s + n - 8);
    } else if (n >= 4) {
        move<uint32_t>(d, s), move<uint32_t>(d + n - 4, s + n - 4);
    } else {
        for (size_t i = 0; i < n; ++i) d[i] = s[i];
    }
}

// Where the spans of rows r0 .. r1 - 1 go: row r0's pixel `from` lands at base, each row `stride`
// bytes after the one before; pixels outside from .. to - 1 are left out.
struct target {
    uint8_t* base;
    size_t stride;
    uint32_t r0, r1, from, to;
    bool whole; // from .. to covers the image's rows
};

// The spans of one length group: every span of an unclipped group takes the same moves (two
// overlapping ones up to 16 bytes), so the loop has no branch that depends on the pixels.
template <uint32_t G> void put_group(const tkeyedimage& k, const target& t) {
    const size_t at0 = G * (size_t(k.sizey) + 1);
    const span* sp = k.spans.data() + k.firstspan[at0 + t.r0];
    const span* end = k.spans.data() + k.firstspan[at0 + t.r1];
    const uint8_t* s = k.data.data() + k.firstdata[at0 + t.r0];
    const size_t P = k.pixel;
    if (!t.whole) {
        for (; sp != end; s += size_t(sp->n) * P, ++sp) {
            const uint32_t a = std::max<uint32_t>(sp->x, t.from), b = std::min<uint32_t>(sp->x + sp->n, t.to);
            if (a < b)
                copy_span(t.base + size_t(sp->y - t.r0) * t.stride + size_t(a - t.from) * P,
                          s + size_t(a - sp->x) * P, size_t(b - a) * P);
        }
        return;
    }
    for (; sp != end; ++sp) {
        const size_t n = size_t(sp->n) * P;
        uint8_t* d = t.base + size_t(sp->y - t.r0) * t.stride + size_t(sp->x) * P;
        if constexpr (G == 0)
            for (size_t i = 0; i < n; ++i) d[i] = s[i];
        else if constexpr (G == 1)
            move<uint32_t>(d, s), move<uint32_t>(d + n - 4, s + n - 4);
        else if constexpr (G == 2)
            move<uint64_t>(d, s), move<uint64_t>(d + n - 8, s + n - 8);
        else if constexpr (G == 3)
            move<w16>(d, s), move<w16>(d + n - 16, s + n - 16);
        else if constexpr (G == 4)
            move_halves(d, s, n, 32);
        else if constexpr (G == 5)
            move_halves(d, s, n, 64);
        else
            copy_span(d, s, n);
        s += n;
    }
}

template <size_t... G> void put_groups(const tkeyedimage& k, const target& t, std::index_sequence<G...>) {
    (put_group<G>(k, t), ...);
}
void put(const tkeyedimage& k, const target& t) {
    if (t.r0 < t.r1 && t.from < t.to) put_groups(k, t, std::make_index_sequence<groups>{});
}

} // namespace

bool prepare_keyed(tkeyedimage& keyed, const timage& image, uint32_t transcol) {
    keyed = tkeyedimage{};
    if (!image_opened(image) || (image.flags & imrle)) return false;
    const uint32_t px = uint32_t(image.pixel);
    if (image.bpp < 8 || px < 1 || px > 4 || image.sizex <= 0 || image.sizey <= 0 || image.sizex > 0xFFFF ||
        image.sizey > 0xFFFF || image.bpl < image.sizex * image.pixel || image.imagestart < 0)
        return false;
    const uint32_t w = uint32_t(image.sizex), h = uint32_t(image.sizey), bpl = uint32_t(image.bpl);
    const uint64_t extent = uint64_t(h - 1) * bpl + uint64_t(w) * px;
    if (uint64_t(uint32_t(image.imagestart)) + extent > selsize(image.data)) return false;
    const uint8_t* img = ptr48(TSelOfs32{uint32_t(image.imagestart), image.data}, uint32_t(extent));
    if (!img) return false;
    tkeyedimage k;
    k.sizex = uint16_t(w), k.sizey = uint16_t(h), k.bpp = image.bpp;
    try {
        switch (px) {
        case 1:
            encode<1>(k, img, bpl, transcol);
            break;
        case 2:
            encode<2>(k, img, bpl, transcol);
            break;
        case 3:
            encode<3>(k, img, bpl, transcol);
            break;
        default:
            encode<4>(k, img, bpl, transcol);
            break;
        }
        k.spans.shrink_to_fit();
        k.data.shrink_to_fit();
    } catch (const std::bad_alloc&) {
        return false;
    }
    k.pixel = uint16_t(px);
    keyed = std::move(k);
    return true;
}

bool prepare_keyed(tkeyedimage& keyed, const timage& image) {
    return prepare_keyed(keyed, image, image.transcol);
}

void draw_keyed(tpelrin& surface, int32_t x, int32_t y, const tkeyedimage& k) {
    tmode& m = surface.mode;
    if (!k.ready() || k.bpp != m.bpp || k.pixel != m.pixel || m.actviewport.empty()) return;
    transfer::clip_rect c;
    if (!transfer::place(x, y, k.sizex, k.sizey, m.actviewport, c)) return;
    const uint32_t w = c.width(), rows = c.rows(), P = k.pixel;
    const uint32_t from = c.skipx, to = c.skipx + w;
    const bool whole = from == 0 && to == k.sizex;
    if (m.flags & mdlinear) {
        // The whole rectangle resolved once, as the sprite draw does.
        const TSelOfs32 dst{m.displayofs + uint32_t(c.Y) * m.bpl + uint32_t(c.X) * P, m.writeptr};
        uint8_t* d = ptr48(dst, rows::span_bytes(w * P, m.bpl, rows));
        if (d) put(k, target{d, m.bpl, c.skipy, c.skipy + rows, from, to, whole});
        return;
    }
    // Banked: the rows that lie inside the window go in one pass; a row that reaches the window's
    // end is split there as the sprite draw splits it (the pixels after the split at the start of
    // the next window).
    const uint32_t n = w * P, bpl = m.bpl;
    bank_window::rows walk(transfer::bank_offset(m, c.X, c.Y), bpl);
    uint8_t* win = bank_window::host(m.writeptr);
    for (uint32_t r = 0; r < rows && win;) {
        const uint32_t sy = c.skipy + r;
        if (const uint32_t fit = walk.rows_before_end(n, rows - r)) {
            // Rows r .. r + fit - 1 lie whole in the window.
            put(k, target{win + walk.offset(), bpl, sy, sy + fit, from, to, whole});
            r += fit;
            walk.next_rows(fit);
            win = bank_window::host(m.writeptr);
            continue;
        }
        walk.row(n, P, [&](uint32_t o, uint32_t before, uint32_t bytes) {
            win = bank_window::host(m.writeptr);
            if (win)
                put(k,
                    target{win + o, bpl, sy, sy + 1, from + before / P, from + (before + bytes) / P, false});
        });
        walk.next_rows();
        win = bank_window::host(m.writeptr);
        ++r;
    }
}

} // namespace pelrin
