// Alpha rows (plain forms) and the two-image blends: table blends and the plain factor blend.
#include "pelrin/image/pl_image.h"
#include "pelrin/image/transfer/rows_pixel.h"

namespace pelrin {

namespace {

template <uint32_t B> void alpha_true(TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
    uint32_t n = count / 4;
    if (n == 0) return;
    const uint8_t* s = ptr48(src, n * 4);
    uint8_t* d = ptr48(dst, n * B);
    for (uint32_t i = 0; i < n; ++i, s += 4, d += B) {
        uint32_t a = s[3];
        if (a == 0) continue;
        // The 32-bit form keeps the red+blue borrow as its fourth byte.
        const uint32_t out = rows::blend_word(B == 4 ? rows::load32(d) : rows::load24(d), rows::load32(s), a);
        if constexpr (B == 4)
            rows::store32(d, out);
        else
            rows::store24(d, out);
    }
}

// (s1 + T[s2 - s1 + 255]) mod 256 for bytes 0-2.
template <uint32_t B>
void blend_table(TSelOfs32 src1, TSelOfs32 src2, TSelOfs32 dst, TSelOfs32 table, uint32_t count) {
    uint32_t n = count / B;
    if (n == 0) return;
    const uint8_t* a = ptr48(src1, n * B);
    const uint8_t* b = ptr48(src2, n * B);
    uint8_t* d = ptr48(dst, n * B);
    // The table always starts at offset 0 of its block.
    const uint8_t* t = ptr48(TSelOfs32{0, table.Selector}, 511) + 255;
    for (uint32_t i = 0; i < n * B; i += B) {
        for (uint32_t c = 0; c < 3; ++c) d[i + c] = uint8_t(a[i + c] + t[int(b[i + c]) - int(a[i + c])]);
    }
}

} // namespace

void alpha_15_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
    rows::alpha_hicolour<rows::hc15>(src, dst, count);
}
void alpha_16_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
    rows::alpha_hicolour<rows::hc16>(src, dst, count);
}
void alpha_24_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { alpha_true<3>(src, dst, count); }
void alpha_32_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { alpha_true<4>(src, dst, count); }

void blend_24_fast(TSelOfs32 src1, TSelOfs32 src2, TSelOfs32 dst, TSelOfs32 table, uint32_t count) {
    blend_table<3>(src1, src2, dst, table, count);
}
void blend_32_fast(TSelOfs32 src1, TSelOfs32 src2, TSelOfs32 dst, TSelOfs32 table, uint32_t count) {
    blend_table<4>(src1, src2, dst, table, count);
}

// s2 + floor((s1 - s2) * (256 - factor) / 256); the whole word is written.
void blend_32_386(TSelOfs32 src1, TSelOfs32 src2, TSelOfs32 dst, uint32_t count, uint8_t factor) {
    uint32_t n = count / 4;
    if (n == 0) return;
    const uint8_t* a = ptr48(src1, n * 4);
    const uint8_t* b = ptr48(src2, n * 4);
    uint8_t* d = ptr48(dst, n * 4);
    for (uint32_t i = 0; i < n * 4; i += 4) {
        rows::store32(d + i, rows::blend_word(rows::load32(a + i), rows::load32(b + i), factor));
    }
}

} // namespace pelrin
