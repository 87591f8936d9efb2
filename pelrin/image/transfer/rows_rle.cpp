// Decoders of run-length image rows. Encoded rows come from memory that an application filled,
// so the decoders stay inside the source and destination blocks whatever the codes say.
#include "pelrin/image/pl_image.h"
#include "pelrin/image/transfer/rows_pixel.h"

namespace pelrin {

namespace {

// Bytes from p to the end of its block (0 when p lies outside it).
uint32_t room(TSelOfs32 p) {
    uint32_t size = selsize(p.Selector);
    return p.Offset32 < size ? size - p.Offset32 : 0;
}

// B = bytes per stored pixel, R = bytes of a repeated colour in the code, PixCode = whether a
// control byte of 0xC0 and above is itself a pixel (8 bits) or a literal run.
template <uint32_t B, uint32_t R, bool PixCode> void rle_row(TSelOfs32 src, TSelOfs32 dst, uint16_t count) {
    uint32_t slen = room(src), dlen = room(dst);
    if (slen <= 2 || dlen < B) return;
    const uint8_t* s = ptr48(src, slen);
    uint8_t* d = ptr48(dst, dlen);
    // Pixels that fit into the destination block: a code passing `count` is decoded whole, but
    // never past the end of the block.
    uint32_t cap = dlen / B;
    uint32_t si = 2, done = 0;
    auto put = [&](uint32_t v) {
        if (done < cap) {
            if constexpr (B == 1)
                d[done] = uint8_t(v);
            else if constexpr (B == 2)
                rows::store16(d + 2 * done, v);
            else
                rows::store32(d + 4 * done, v);
        }
        ++done;
    };
    while (done < count && si < slen) {
        uint32_t c = s[si++];
        uint32_t n = c & 0x3F;
        if (c >= 0xC0 && PixCode) {
            put(c);
        } else if (c < 0x80) {
            if (si + R > slen) break;
            uint32_t v = R == 1 ? s[si] : R == 2 ? rows::load16(s + si) : rows::load24(s + si);
            si += R;
            for (uint32_t k = 0; k < n; ++k) put(v);
        } else {
            for (uint32_t k = 0; k < n; ++k) {
                if (si + B > slen) return;
                put(B == 1 ? s[si] : B == 2 ? rows::load16(s + si) : rows::load32(s + si));
                si += B;
            }
        }
    }
}

} // namespace

void rle_8(TSelOfs32 src, TSelOfs32 dst, uint16_t count) { rle_row<1, 1, true>(src, dst, count); }
void rle_1516(TSelOfs32 src, TSelOfs32 dst, uint16_t count) { rle_row<2, 2, false>(src, dst, count); }
void rle_32(TSelOfs32 src, TSelOfs32 dst, uint16_t count) { rle_row<4, 3, false>(src, dst, count); }

} // namespace pelrin
