// Cross-blend of two images into a third: a table blend in the plain variant, the image unit's
// factor blend in the vector one.
#include "pelrin/core/kernels.h"
#include "pelrin/core/pl_glob.h"
#include "pelrin/core/switching.h"
#include "pelrin/image/effects/fx_choice.h"
#include "pelrin/image/pl_fx.h"
#include "pelrin/image/pl_image.h"
#include "pelrin/image/transfer/row_forms.h"

namespace pelrin {

namespace {

// T[i] = floor((i - 255) * h / 128) as a byte: the low byte of the 16-bit product, shifted
// logically by 7.
void fill_blend_table(uint8_t coverage) {
    // Index i stands for a difference of i - 255, so 511 entries cover -255 to 255. The table
    // overwrites the start of the shared gfxbufptr buffer.
    uint8_t* t = ptr48(gfxbufptr, 511);
    // Halving keeps h at 127 or less, so the largest product, 255 * 127 = 32385, fits 16 signed
    // bits.
    const int32_t h = coverage >> 1;
    // With coverage 128, h is 64: a difference of 100 gives 6400 >> 7 = 50, and -100 gives 206,
    // which is -50 modulo 256.
    for (int32_t i = 0; i < 511; ++i) t[i] = uint8_t(uint16_t(int16_t((i - 255) * h)) >> 7);
}

} // namespace

// Coverage 0 yields source1 and 255 yields source2. The sources are checked before dest is
// touched, so a refused pair leaves dest as it was.
uint16_t blend(timage source1, timage source2, timage& dest, uint8_t coverage) {
    const fx::table_blend table = fx::choose("blend", fx::blend_rules, source1);
    if (!table) return errfalsebpp;
    if (source2.bpp != source1.bpp) return errfalsebpp;
    if (source1.data == 0 || source2.data == 0) return errempty;
    if (source1.sizex != source2.sizex || source1.sizey != source2.sizey) return errwrongsize;
    // A dest that does not match is closed and reopened in source1's size and depth, losing its
    // old picture.
    if (dest.data == 0 || dest.bpp != source1.bpp || dest.sizex != source1.sizex ||
        dest.sizey != source1.sizey) {
        if (uint16_t r = closeimage(dest)) return r;
        if (uint16_t r = openimage(dest, uint16_t(source1.sizex), uint16_t(source1.sizey), source1.bpp, 1, 0))
            return r;
    }
    const bool mmx = (cpuext & cpummx) != 0;
    if (!mmx) fill_blend_table(coverage);

    const uint32_t rows = uint32_t(source1.sizey), bpl = uint32_t(source1.bpl);
    const TSelOfs32 a = ptr48_of(source1.data, uint32_t(source1.imagestart));
    const TSelOfs32 b = ptr48_of(source2.data, uint32_t(source2.imagestart));
    const TSelOfs32 d = ptr48_of(dest.data, uint32_t(dest.imagestart));
    if (rows == 0 || bpl == 0) return errnoerror;
    // The ends are copied because the table cannot reach 255: h would be 127, and a difference of
    // 255 would give only 253.
    if (coverage == 0 || coverage == 255) {
        move2(coverage == 0 ? a : b, d, bpl * rows);
    } else if (mmx) {
        (level_of(cpuext) == cpu_level::avx2 ? blend_32_avx2 : blend_32_mmx)(a, b, d, bpl * rows, coverage);
    } else if (!table.per_row) {
        table.kernel(a, b, d, gfxbufptr, bpl * rows);
    } else {
        // Only pixel bytes are counted, leaving out any padding at the row's end.
        const uint32_t bytes = uint32_t(source1.sizex) * uint32_t(source1.pixel);
        for (uint32_t r = 0; r < rows; ++r)
            table.kernel(a + r * bpl, b + r * uint32_t(source2.bpl), d + r * uint32_t(dest.bpl), gfxbufptr,
                         bytes);
    }
    return errnoerror;
}

} // namespace pelrin
