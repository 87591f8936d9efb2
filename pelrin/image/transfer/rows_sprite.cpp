// Transparent-copy rows: every source pixel that differs from the key is copied.
#include "pelrin/image/pl_image.h"
#include "pelrin/image/transfer/rows_pixel.h"

namespace pelrin {

namespace {

template <class P>
void sprite_rows(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t transcol, uint32_t srcstride,
                 uint32_t dststride, uint32_t rows) {
    uint32_t pixels = count / P::bytes;
    if (rows == 0 || pixels == 0) return;
    uint32_t rowbytes = pixels * P::bytes;
    const uint8_t* s = ptr48(src, rows::span_bytes(rowbytes, srcstride, rows));
    uint8_t* d = ptr48(dst, rows::span_bytes(rowbytes, dststride, rows));
    uint32_t key = P::key(transcol);
    for (uint32_t r = 0; r < rows; ++r, s += srcstride, d += dststride)
        rows::sprite_row<P>(s, d, pixels, key);
}

} // namespace

void sprite_8(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t transcol, uint32_t srcstride,
              uint32_t dststride, uint32_t rows) {
    sprite_rows<rows::sprite8>(src, dst, count, transcol, srcstride, dststride, rows);
}
void sprite_1516(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t transcol, uint32_t srcstride,
                 uint32_t dststride, uint32_t rows) {
    sprite_rows<rows::sprite1516>(src, dst, count, transcol, srcstride, dststride, rows);
}
void sprite_24(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t transcol, uint32_t srcstride,
               uint32_t dststride, uint32_t rows) {
    sprite_rows<rows::sprite24>(src, dst, count, transcol, srcstride, dststride, rows);
}
void sprite_32(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t transcol, uint32_t srcstride,
               uint32_t dststride, uint32_t rows) {
    sprite_rows<rows::sprite32>(src, dst, count, transcol, srcstride, dststride, rows);
}

} // namespace pelrin
