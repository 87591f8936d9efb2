// Transparent-copy rows: every source pixel that differs from the key is copied.
#include "pelrin/image/pl_image.h"
#include "pelrin/image/transfer/rows_pixel.h"

namespace pelrin {


// Binds one shared row loop to a per-pixel rule for each pixel size, with both block kernels null
// so that the rule decides every pixel.
void sprite_8(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t transcol, uint32_t srcstride,
              uint32_t dststride, uint32_t rows) {
    rows::sprite_rows<rows::sprite8>(src, dst, count, transcol, srcstride, dststride, rows, nullptr, nullptr);
}
void sprite_1516(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t transcol, uint32_t srcstride,
                 uint32_t dststride, uint32_t rows) {
    // The vector forms run this same rule on what their blocks leave over, so a change to it must
    // be matched in the kernels.
    rows::sprite_rows<rows::sprite1516>(src, dst, count, transcol, srcstride, dststride, rows, nullptr, nullptr);
}
void sprite_24(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t transcol, uint32_t srcstride,
               uint32_t dststride, uint32_t rows) {
    // Three-byte pixels cannot go through sprite_vec, which takes the 32-bit kernel for any size
    // but one or two bytes.
    rows::sprite_rows<rows::sprite24>(src, dst, count, transcol, srcstride, dststride, rows, nullptr, nullptr);
}
void sprite_32(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t transcol, uint32_t srcstride,
               uint32_t dststride, uint32_t rows) {
    rows::sprite_rows<rows::sprite32>(src, dst, count, transcol, srcstride, dststride, rows, nullptr, nullptr);
}

} // namespace pelrin
