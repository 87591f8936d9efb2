// The plain (_386) forms of the span kernels, the kernels that have no other form, and the
// procedure pointers with their initial values.
#include "pelrin/core/kernels.h"
#include "pelrin/core/kernel_forms.h"

#include "pelrin/core/kernels_generic.h"
#include "pelrin/platform/random.h"

namespace pelrin {

using namespace kernel_detail;

// Constant initialisation puts these addresses in place before any dynamic initialiser runs, so
// start-up code in other units can already call through the pointers.
constinit move_kernel move2 = move2_386;
constinit move_kernel backmove2 = move2_386;
constinit move_kernel move2screen = move2screen_386;
constinit move_kernel movefromscreen = movefromscreen_386;
constinit movemul_kernel movemul2screen = movemul2screen_386;
constinit move_kernel xor2screen = xor2screen_386;
constinit move_kernel and2screen = and2screen_386;
constinit move_kernel or2screen = or2screen_386;

constinit fill_kernel fillbyte = fillbyte_386;
constinit fill_kernel fill8screen = fillbyte_386;
// The separate pointers matter although both start at one form: kernel_routines gives fill16screen
// an AVX2 form and fillword none, so the two can differ after a switch. The same holds for
// filldword and fill32screen.
constinit fill_kernel fillword = fillword_386;
constinit fill_kernel fill16screen = fillword_386;
constinit fill_kernel fill24 = fill24_386;
constinit fill_kernel fill24screen = fill24_386;
constinit fill_kernel filldword = filldword_386;
constinit fill_kernel fill32screen = filldword_386;

constinit fill_kernel fillxor_1516 = fillxor_1516_386;
constinit fill_kernel fillxor_32 = fillxor_32_386;
constinit fill_kernel addfill_32 = addfill_32_386;
constinit fill_kernel subfill_32 = subfill_32_386;
constinit patt_kernel pattadd_32 = pattadd_32_386;
constinit patt_kernel pattsub_32 = pattsub_32_386;
constinit patt_kernel pattxor_32 = pattxor_32_386;

// Null is a normal value here, so test the pointer before calling through it.
constinit fill_rows_kernel fillword_rows = nullptr;
constinit fill_rows_kernel filldword_rows = nullptr;
constinit fill_rows_kernel fillxor_1516_rows = nullptr;
constinit fill_rows_kernel fillxor_32_rows = nullptr;
constinit fill_rows_kernel addfill_32_rows = nullptr;
constinit fill_rows_kernel subfill_32_rows = nullptr;

namespace {

// The plain 32-bit saturating forms leave byte 3 alone: it gets nothing added or taken away.
constexpr uint32_t low3 = 0x00FFFFFF;

// Both runs are resolved before the first write, so if either fails the destination stays as it
// was. The parameters come source first, but combine_bytes takes the destination first.
template <class Op> void combine(TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
    if (count == 0) return;
    const uint8_t* s = ptr48(src, count);
    uint8_t* d = ptr48(dst, count);
    if (s && d) combine_bytes<Op>(d, s, count);
}

} // namespace

// --- copies --------------------------------------------------------------------------------------

void move2_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
    // An empty run leaves before either pointer is resolved, so its addresses need not be valid.
    if (count == 0) return;
    const uint8_t* s = ptr48(src, count);
    uint8_t* d = ptr48(dst, count);
    if (s && d) forward_copy(d, s, count);
}

// Alignment changes only the order of whole units, never the bytes: the screen copies share the
// reference copy.
void move2screen_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { move2_386(src, dst, count); }
void movefromscreen_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { move2_386(src, dst, count); }

// Working downwards keeps an overlapping copy to a higher address intact. With bytes A B C D,
// source 0, destination 1 and count 3, byte 2 moves to 3, then 1 to 2, then 0 to 1, giving A A B
// C.
void backmove2_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
    if (count == 0) return;
    const uint8_t* s = ptr48(src, count);
    uint8_t* d = ptr48(dst, count);
    if (s && d) backward_copy(d, s, count);
}

void movemul2screen_386(TSelOfs32 src, TSelOfs32 dst, uint32_t width, int32_t srcstride, int32_t dststride,
                        uint32_t rows) {
    // Either dimension being zero makes the whole call a no-op, before the strides are looked at.
    if (width == 0 || rows == 0) return;
    const uint8_t* s = resolve_rows(src, width, srcstride, rows);
    uint8_t* d = resolve_rows(dst, width, dststride, rows);
    if (!s || !d) return;
    // Strides are signed, so rows may run towards lower addresses. With width 10 and stride 16,
    // three rows start at 0, 16 and 32 and the last byte touched is 41; the bytes between rows are
    // left alone.
    for (uint32_t r = 0; r < rows; ++r, s += srcstride, d += dststride) forward_copy(d, s, width);
}

void xor2screen_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { combine<comb_xor>(src, dst, count); }
void and2screen_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { combine<comb_and>(src, dst, count); }
void or2screen_386(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { combine<comb_or>(src, dst, count); }

// --- solid fills ---------------------------------------------------------------------------------

void fillbyte_386(TSelOfs32 dst, uint32_t count, uint32_t col) {
    // Only the low byte of the colour counts: 0x12345678 stores 0x78 throughout.
    if (uint8_t* d = resolve(dst, count)) std::memset(d, uint8_t(col), count);
}
void fillword_386(TSelOfs32 dst, uint32_t count, uint32_t col) {
    // Rounding comes before resolving, so a stray last byte is neither checked nor written: a
    // count of 7 becomes 6.
    uint32_t n = count & ~1u;
    if (uint8_t* d = resolve(dst, n)) fill_solid<2>(d, n, col);
}
void fill24_386(TSelOfs32 dst, uint32_t count, uint32_t col) {
    // Three is no power of two, so a mask cannot round here; the division does, taking 11 to 9.
    uint32_t n = count / 3 * 3;
    if (uint8_t* d = resolve(dst, n)) fill_solid<3>(d, n, col);
}
void filldword_386(TSelOfs32 dst, uint32_t count, uint32_t col) {
    // Clearing the low two bits rounds down to whole pixels: 11 becomes 8.
    uint32_t n = count & ~3u;
    if (uint8_t* d = resolve(dst, n)) fill_solid<4>(d, n, col);
}

// --- exclusive-or and saturating fills ----------------------------------------------------------

void fillxor_1516_386(TSelOfs32 dst, uint32_t count, uint32_t col) {
    // Exclusive-or carries nothing between bits, so one form serves both 15 and 16 bpp whatever
    // the channel layout. The 0xFF selection has all eight pattern bits set, so every pixel of the
    // run is touched.
    byte_kernel<px15, op_xor>(dst, count, col, 0xFF);
}
void fillxor_24_386(TSelOfs32 dst, uint32_t count, uint32_t col) {
    byte_kernel<px24, op_xor>(dst, count, col, 0xFF);
}
void fillxor_32_386(TSelOfs32 dst, uint32_t count, uint32_t col) {
    byte_kernel<px32, op_xor>(dst, count, col, 0xFF);
}

// Channels share bytes at this depth, so saturation has to work on whole words and 15 and 16 bpp
// need separate forms. The flag chooses adding (true) or subtracting (false). A five-bit channel
// of 20 plus 15 stops at 31.
void addfill_15(TSelOfs32 dst, uint32_t count, uint32_t col) {
    word_kernel<px15, true>(dst, count, col, 0xFF);
}
void addfill_16(TSelOfs32 dst, uint32_t count, uint32_t col) {
    word_kernel<px16, true>(dst, count, col, 0xFF);
}
void addfill_24_386(TSelOfs32 dst, uint32_t count, uint32_t col) {
    // Each channel is a whole byte here, so bytes saturate independently: 200 plus 100 gives 255.
    byte_kernel<px24, op_adds>(dst, count, col, 0xFF);
}
void addfill_32_386(TSelOfs32 dst, uint32_t count, uint32_t col) {
    // A colour of 0xFF102030 is reduced to 0x00102030, so byte 3 has zero added.
    byte_kernel<px32, op_adds>(dst, count, col & low3, 0xFF);
}
void subfill_15(TSelOfs32 dst, uint32_t count, uint32_t col) {
    word_kernel<px15, false>(dst, count, col, 0xFF);
}
void subfill_16(TSelOfs32 dst, uint32_t count, uint32_t col) {
    word_kernel<px16, false>(dst, count, col, 0xFF);
}
void subfill_24_386(TSelOfs32 dst, uint32_t count, uint32_t col) {
    // Subtraction stops at zero instead of wrapping: 50 minus 80 gives 0.
    byte_kernel<px24, op_subs>(dst, count, col, 0xFF);
}
void subfill_32_386(TSelOfs32 dst, uint32_t count, uint32_t col) {
    byte_kernel<px32, op_subs>(dst, count, col & low3, 0xFF);
}

// --- pattern kernels -----------------------------------------------------------------------------

void fillpatt_8(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row) {
    // Pixels whose pattern bit is clear keep their old value. With xphase 0, row 0x80 selects
    // pixels 1, 9, 17 and so on; with xphase 3 the first one selected is pixel 6, which is still
    // surface column 9.
    byte_kernel<px8, op_set>(dst, count, col, pattern_select(xphase, row));
}
void fillpatt_1516(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row) {
    // Setting stores the whole word without regard to channels, so 15 bpp pixels can go through
    // the 16 bpp type.
    byte_kernel<px16, op_set>(dst, count, col, pattern_select(xphase, row));
}
void fillpatt_24(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row) {
    byte_kernel<px24, op_set>(dst, count, col, pattern_select(xphase, row));
}
void fillpatt_32(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row) {
    byte_kernel<px32, op_set>(dst, count, col, pattern_select(xphase, row));
}

void pattxor_1516(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row) {
    byte_kernel<px16, op_xor>(dst, count, col, pattern_select(xphase, row));
}
void pattxor_24_386(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row) {
    byte_kernel<px24, op_xor>(dst, count, col, pattern_select(xphase, row));
}
// Repeating the call with the same arguments restores the run, since the same pixels are selected
// and exclusive-or undoes itself.
void pattxor_32_386(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row) {
    byte_kernel<px32, op_xor>(dst, count, col, pattern_select(xphase, row));
}

void pattadd_15(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row) {
    word_kernel<px15, true>(dst, count, col, pattern_select(xphase, row));
}
void pattadd_16(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row) {
    word_kernel<px16, true>(dst, count, col, pattern_select(xphase, row));
}
void pattadd_24_386(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row) {
    byte_kernel<px24, op_adds>(dst, count, col, pattern_select(xphase, row));
}
void pattadd_32_386(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row) {
    // Two limits combine: the pattern picks the pixels, and the mask keeps byte 3 of those pixels
    // unchanged.
    byte_kernel<px32, op_adds>(dst, count, col & low3, pattern_select(xphase, row));
}

void pattsub_15(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row) {
    word_kernel<px15, false>(dst, count, col, pattern_select(xphase, row));
}
void pattsub_16(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row) {
    word_kernel<px16, false>(dst, count, col, pattern_select(xphase, row));
}
void pattsub_24_386(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row) {
    byte_kernel<px24, op_subs>(dst, count, col, pattern_select(xphase, row));
}
void pattsub_32_386(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row) {
    byte_kernel<px32, op_subs>(dst, count, col & low3, pattern_select(xphase, row));
}

// --- random arrays -------------------------------------------------------------------------------

namespace {

template <class T> void randarray(TSelOfs32 dst, uint32_t count, uint32_t range) {
    // The product needs 64 bits: 0x80000000 words make 2^32 bytes, which would wrap to 0 in 32
    // bits and look like an empty run.
    uint64_t bytes = uint64_t(count) * sizeof(T);
    if (bytes == 0) return;
    // A run past 4 GiB fits no block: resolve the largest count, which the checked build refuses.
    uint8_t* d = ptr48(dst, bytes > UINT32_MAX ? UINT32_MAX : uint32_t(bytes));
    if (!d) return;
    // The loop works on a local copy of the seed, and the returns above leave the shared one
    // unadvanced.
    uint32_t seed = RandSeed;
    for (uint32_t i = 0; i < count; ++i) {
        seed = seed * 134775813u + 1u;
        // The top 16 bits of the seed are scaled as a fraction of the range. From seed 0 with
        // range 100, the first seed is 1 and gives 0; the next is 134775814, whose top half is
        // 2056, and 205600 >> 16 gives 3. A range of 0 stores zeros yet still advances the seed.
        T v = T(((seed >> 16) * range) >> 16);
        // Copying bytes avoids needing an aligned destination for the 16-bit elements.
        std::memcpy(d + size_t(i) * sizeof(T), &v, sizeof(T));
    }
    // Storing the final seed lets the next call carry on the sequence: filling 5 elements and then
    // 3 gives the same values as filling 8 at once.
    RandSeed = seed;
}

} // namespace

// Both widths advance the seed once per element, so from equal seeds and a range up to 256 they
// produce the same numbers.
void randarray_byte(TSelOfs32 dst, uint32_t count, uint32_t range) { randarray<uint8_t>(dst, count, range); }
void randarray_word(TSelOfs32 dst, uint32_t count, uint32_t range) { randarray<uint16_t>(dst, count, range); }

} // namespace pelrin
