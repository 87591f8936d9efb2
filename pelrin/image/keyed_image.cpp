// Prepared colour-keyed images: the opaque spans of each row found once, so that a draw copies
// them and never reads the destination or tests a pixel.
#include <algorithm>
#include <cstring>
#include <new>

#include "pelrin/core/images.h"
#include "pelrin/core/pl_glob.h"
#include "pelrin/core/surfaces.h"
#include "pelrin/image/pl_image.h"
#include "pelrin/image/rows_pixel.h"
#include "pelrin/image/transfer_rows.h"

namespace pelrin {

namespace {

template <uint32_t Bytes>
void encode_rows(tkeyedimage& k, const uint8_t* img, uint32_t bpl, uint32_t transcol) {
    using P = rows::sprite_px<Bytes>;
    const uint32_t key = P::key(transcol);
    k.rowspan.push_back(0);
    for (uint32_t y = 0; y < k.sizey; ++y) {
        const uint8_t* row = img + size_t(y) * bpl;
        k.rowdata.push_back(uint32_t(k.data.size()));
        for (uint32_t x = 0; x < k.sizex;) {
            if (P::clear(P::load(row + x * Bytes), key)) {
                ++x;
                continue;
            }
            const uint32_t from = x;
            for (; x < k.sizex && !P::clear(P::load(row + x * Bytes), key); ++x) {
                uint8_t px[4];
                P::put(px, P::load(row + x * Bytes)); // the value the sprite draw stores
                k.data.insert(k.data.end(), px, px + Bytes);
            }
            k.spans.push_back(tkeyedimage::span{uint16_t(from), uint16_t(x - from)});
        }
        k.rowspan.push_back(uint32_t(k.spans.size()));
    }
}

// Copies n bytes between blocks that do not overlap: two overlapping moves of the largest width
// that fits, so that short spans cost a couple of stores and no loop.
inline void copy_span(uint8_t* d, const uint8_t* s, size_t n) {
    auto pair = [&](auto unit) {
        decltype(unit) a, b;
        std::memcpy(&a, s, sizeof a);
        std::memcpy(&b, s + n - sizeof b, sizeof b);
        std::memcpy(d, &a, sizeof a);
        std::memcpy(d + n - sizeof b, &b, sizeof b);
    };
    struct w16 {
        uint64_t lo, hi;
    };
    if (n > 32) {
        std::memcpy(d, s, n);
    } else if (n >= 16) {
        pair(w16{});
    } else if (n >= 8) {
        pair(uint64_t{});
    } else if (n >= 4) {
        pair(uint32_t{});
    } else if (n >= 2) {
        pair(uint16_t{});
    } else if (n == 1) {
        d[0] = s[0];
    }
}

// The spans of one row that fall inside pixels from .. to - 1, written at base (pixel `from` of
// the row lands at base).
void put_row(const tkeyedimage& k, uint32_t y, uint32_t from, uint32_t to, uint8_t* base) {
    const uint32_t P = k.pixel;
    const tkeyedimage::span* sp = k.spans.data() + k.rowspan[y];
    const tkeyedimage::span* end = k.spans.data() + k.rowspan[y + 1];
    const uint8_t* s = k.data.data() + k.rowdata[y];
    if (from == 0 && to >= k.sizex) {
        for (; sp != end; ++sp) {
            const size_t n = size_t(sp->n) * P;
            copy_span(base + size_t(sp->x) * P, s, n);
            s += n;
        }
        return;
    }
    for (; sp != end; s += size_t(sp->n) * P, ++sp) {
        const uint32_t a = std::max<uint32_t>(sp->x, from), b = std::min<uint32_t>(sp->x + sp->n, to);
        if (a >= b) {
            if (sp->x >= to) return;
            continue;
        }
        copy_span(base + size_t(a - from) * P, s + size_t(a - sp->x) * P, size_t(b - a) * P);
    }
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
        k.rowspan.reserve(h + 1);
        k.rowdata.reserve(h);
        switch (px) {
        case 1:
            encode_rows<1>(k, img, bpl, transcol);
            break;
        case 2:
            encode_rows<2>(k, img, bpl, transcol);
            break;
        case 3:
            encode_rows<3>(k, img, bpl, transcol);
            break;
        default:
            encode_rows<4>(k, img, bpl, transcol);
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

bool prepare_keyed(tkeyedimage& keyed, const timage& image) { return prepare_keyed(keyed, image, image.transcol); }

void draw_keyed(tpelrin& surface, int32_t x, int32_t y, const tkeyedimage& k) {
    tmode& m = surface.mode;
    if (!k.ready() || k.bpp != m.bpp || k.pixel != m.pixel) return;
    transfer::clip_rect c;
    if (!transfer::place(x, y, k.sizex, k.sizey, m.actviewport, c)) return;
    const uint32_t w = c.width(), rows = c.rows(), P = k.pixel;
    if (m.flags & mdlinear) {
        // The whole rectangle resolved once, as the sprite draw does.
        const TSelOfs32 dst{m.displayofs + uint32_t(c.Y) * m.bpl + uint32_t(c.X) * P, m.writeptr};
        uint8_t* d = ptr48(dst, rows::span_bytes(w * P, m.bpl, rows));
        if (!d) return;
        for (uint32_t r = 0; r < rows; ++r, d += m.bpl) put_row(k, c.skipy + r, c.skipx, c.skipx + w, d);
        return;
    }
    // Banked: rows through the 64 KiB window, a row that reaches the window's end split there as
    // the sprite draw splits it (the pixels after the split at the start of the next window).
    uint32_t o = transfer::bank_offset(m, c.X, c.Y);
    const uint32_t n = w * P;
    uint8_t* win = ptr48(TSelOfs32{0, m.writeptr}, 0x10000);
    if (!win) return;
    for (uint32_t r = 0; r < rows; ++r) {
        const uint32_t sy = c.skipy + r;
        if (o + n < 0x10000) {
            put_row(k, sy, c.skipx, c.skipx + w, win + o);
            o += m.bpl;
            if (o >= 0x10000) {
                o -= 0x10000;
                incbank();
                win = ptr48(TSelOfs32{0, m.writeptr}, 0x10000);
            }
            continue;
        }
        const uint32_t first = std::min(w, (0x10000 - o) / P);
        if (first) put_row(k, sy, c.skipx, c.skipx + first, win + o);
        incbank();
        win = ptr48(TSelOfs32{0, m.writeptr}, 0x10000);
        if (first < w) put_row(k, sy, c.skipx + first, c.skipx + w, win);
        o = (o + m.bpl) & 0xFFFF;
    }
}

} // namespace pelrin
