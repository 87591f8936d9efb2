// Doubling and halving rows, plain forms: per-byte averages, truncated.
#include "pelrin/image/pl_image.h"
#include "pelrin/image/transfer/rows_pixel.h"

namespace pelrin {

namespace {

// Here count is in source bytes, and a trailing part of a pixel is dropped: with B = 3, count 10
// gives n = 3, so 6 pixels go to each of two destination rows.
template <uint32_t B> void double_row(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t stride) {
    uint32_t n = count / B;
    if (n == 0) return;
    // The pixel after the row and the row below are read as well.
    const uint8_t* s = ptr48(src, stride + (n + 1) * B);
    uint8_t* d = ptr48(dst, 2 * stride + 2 * n * B);
    uint8_t* d0 = d;
    // The destination's row distance is twice the source's, so one stride serves both images.
    uint8_t* d1 = d + 2 * stride;
    for (uint32_t x = 0; x < n; ++x) {
        const uint8_t* p = s + x * B;
        const uint8_t* r = p + B;
        const uint8_t* dn = p + stride;
        const uint8_t* e = dn + B;
        uint8_t* o0 = d0 + 2 * x * B;
        uint8_t* o1 = d1 + 2 * x * B;
        for (uint32_t c = 0; c < 3; ++c) {
            o0[c] = p[c];
            o0[B + c] = uint8_t((p[c] + r[c]) >> 1);
            o1[c] = uint8_t((p[c] + dn[c]) >> 1);
            // Summing all four before the one shift keeps the truncation exact: 0, 1, 1, 2 give 1,
            // while averaging the pair means 0 and 1 would give 0.
            o1[B + c] = uint8_t((p[c] + r[c] + dn[c] + e[c]) >> 2);
        }
        // Fourth bytes are copied whole from one source pixel, not averaged.
        if constexpr (B == 4) {
            o0[3] = p[3];
            o0[7] = r[3];
            o1[3] = dn[3];
            o1[7] = p[3];
        }
    }
}

// Here count is in result pixels: with B = 4, count 3 reads 24 bytes from each of two source rows
// and writes 12.
template <uint32_t B> void half_row(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t stride) {
    if (count == 0) return;
    const uint8_t* s = ptr48(src, stride + 2 * count * B);
    uint8_t* d = ptr48(dst, count * B);
    for (uint32_t x = 0; x < count; ++x) {
        const uint8_t* a = s + 2 * x * B;
        const uint8_t* c2 = a + stride;
        uint8_t* o = d + x * B;
        for (uint32_t c = 0; c < 3; ++c) o[c] = uint8_t((a[c] + a[B + c] + c2[c] + c2[B + c]) >> 2);
        if constexpr (B == 4) o[3] = a[3];
    }
}

} // namespace

void doublesize_24_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t stride) {
    double_row<3>(src, dst, count, stride);
}
void doublesize_32_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t stride) {
    double_row<4>(src, dst, count, stride);
}
// Callers pass destination pixels here, but source bytes to the doubling forms.
void halfsize_24_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t stride) {
    half_row<3>(src, dst, count, stride);
}
void halfsize_32_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t stride) {
    half_row<4>(src, dst, count, stride);
}

} // namespace pelrin
