// Saturating add and subtract rows (plain forms): a black source pixel cannot change the
// destination and is skipped. The 15/16-bit rows are the shared ones of rows_pixel.h.
#include "pelrin/image/pl_image.h"
#include "pelrin/image/transfer/rows_pixel.h"

namespace pelrin {

namespace {

// 24 and 32 bits: bytes 0-2 saturate, a fourth byte stays as it was.
template <uint32_t B, bool Add> void addsub_true(TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
    uint32_t n = count / B;
    if (n == 0) return;
    const uint8_t* s = ptr48(src, n * B);
    uint8_t* d = ptr48(dst, n * B);
    for (uint32_t i = 0; i < n; ++i, s += B, d += B) {
        uint32_t sv = rows::load24(s);
        if (sv == 0) continue;
        if constexpr (Add) {
            d[0] = uint8_t(rows::sat_add8(d[0], s[0]));
            d[1] = uint8_t(rows::sat_add8(d[1], s[1]));
            d[2] = uint8_t(rows::sat_add8(d[2], s[2]));
        } else {
            d[0] = uint8_t(rows::sat_sub8(d[0], s[0]));
            d[1] = uint8_t(rows::sat_sub8(d[1], s[1]));
            d[2] = uint8_t(rows::sat_sub8(d[2], s[2]));
        }
    }
}

} // namespace

void add_15_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
    rows::addsub_hicolour<rows::hc15, true>(src, dst, count);
}
void add_16_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
    rows::addsub_hicolour<rows::hc16, true>(src, dst, count);
}
void sub_15_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
    rows::addsub_hicolour<rows::hc15, false>(src, dst, count);
}
void sub_16_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
    rows::addsub_hicolour<rows::hc16, false>(src, dst, count);
}
void add_24_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { addsub_true<3, true>(src, dst, count); }
void sub_24_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { addsub_true<3, false>(src, dst, count); }
void add_32_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { addsub_true<4, true>(src, dst, count); }
void sub_32_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { addsub_true<4, false>(src, dst, count); }

} // namespace pelrin
