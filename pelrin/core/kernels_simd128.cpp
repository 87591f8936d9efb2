// The WebAssembly SIMD forms of the span kernels on 16-byte registers, instantiated from
// kernels_simd.h: the same blocks as the SSE2 forms, without bulk string moves (WebAssembly has
// none, so the vector loops do every size). Only the WebAssembly build with SIMD compiles this
// file with -msimd128; elsewhere these forms are never chosen and hand the work to the SSE2 forms.
#include "pelrin/core/kernel_forms.h"
#include "pelrin/core/kernels.h"

#include "pelrin/core/kernels_generic.h"
#include "pelrin/core/kernels_simd.h"

#if defined(__wasm_simd128__)
#include "pelrin/platform/vector_simd128.h"
#endif

namespace pelrin {

using namespace kernel_detail;

#if defined(__wasm_simd128__)

namespace {

// Gives span_kernels the same four members as string_moves in the SSE2 file. Both limits sit at
// the largest size_t, a length no real span reaches, and the two functions are plain portable
// bodies, so nothing here needs inline assembly.
struct no_bulk_moves {
    static constexpr size_t string_from = SIZE_MAX;
    static constexpr size_t string_copy_until = SIZE_MAX;
    static void string_copy(uint8_t* d, const uint8_t* s, size_t n) { std::memcpy(d, s, n); }
    // units counts 8-byte words, not bytes: 3 units write 24 bytes, at offsets 0, 8 and 16. Going
    // through memcpy lets d have any alignment.
    static void string_store64(uint8_t* d, uint64_t v, size_t units) {
        for (size_t i = 0; i < units; ++i) std::memcpy(d + 8 * i, &v, 8);
    }
};

using K = span_kernels<simd128::v128, no_bulk_moves>;

} // namespace

// The bool argument is all that separates this from the from-screen move below. Without SSE2 both
// directions end in the single routine move2_386, so the flag must not change which bytes arrive.
void move2screen_simd128(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { K::move_vec<true>(src, dst, count); }
void movefromscreen_simd128(TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
    K::move_vec<false>(src, dst, count);
}
// Both strides are signed here, unlike the unsigned stride of the rows fills further down. They go
// on unchanged, so a negative stride keeps its sign.
void movemul2screen_simd128(TSelOfs32 src, TSelOfs32 dst, uint32_t width, int32_t srcstride,
                            int32_t dststride, uint32_t rows) {
    K::movemul(src, dst, width, srcstride, dststride, rows);
}
// The three combining forms differ in the operation passed to combine_kernel. count goes on
// unrounded, whereas the colour fills below first cut it to whole pixels.
void xor2screen_simd128(TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
    K::combine_kernel<K::v_xor>(src, dst, count);
}
void and2screen_simd128(TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
    K::combine_kernel<K::v_and>(src, dst, count);
}
void or2screen_simd128(TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
    K::combine_kernel<K::v_or>(src, dst, count);
}

// count is in bytes, and clearing bit 0 drops a trailing half pixel: 7 becomes 6. The colour is
// masked before it is doubled, because stray high bits would otherwise add into the upper pixel;
// 0x1234 becomes 0x12341234, and even 0xFFFF gives 0xFFFFFFFF without overflow.
void fillword_simd128(TSelOfs32 dst, uint32_t count, uint32_t col) {
    K::fill_at<K::fill_vec>(dst, count & ~1u, (col & 0xFFFF) * 0x10001u);
}
void filldword_simd128(TSelOfs32 dst, uint32_t count, uint32_t col) {
    K::fill_at<K::fill_vec>(dst, count & ~3u, col);
}
// A 3-byte pixel has no power-of-two size, so a bit mask cannot round the count. The integer
// division does it instead: 10 / 3 * 3 is 9.
void fill24_simd128(TSelOfs32 dst, uint32_t count, uint32_t col) {
    K::fill_at<K::fill24_vec>(dst, count / 3 * 3, col);
}
// One form serves both 15 and 16 bits per pixel, since xor carries nothing from one colour field
// to the next. Two copies of the pixel make a 4-byte unit, and 0xFF stands where the pattern forms
// pass their select byte, so every pixel is taken.
void fillxor_1516_simd128(TSelOfs32 dst, uint32_t count, uint32_t col) {
    K::colour_kernel<K::v_xor, 4>(dst, count & ~1u, (col & 0xFFFF) * 0x10001u, 0xFF);
}
void fillxor_32_simd128(TSelOfs32 dst, uint32_t count, uint32_t col) {
    K::colour_kernel<K::v_xor, 4>(dst, count & ~3u, col, 0xFF);
}
// The sum saturates in each byte, byte 3 included: 0xF0 plus 0x20 stays at 0xFF instead of
// wrapping to 0x10.
void addfill_32_simd128(TSelOfs32 dst, uint32_t count, uint32_t col) {
    K::colour_kernel<K::v_adds, 4>(dst, count & ~3u, col, 0xFF);
}
void subfill_32_simd128(TSelOfs32 dst, uint32_t count, uint32_t col) {
    K::colour_kernel<K::v_subs, 4>(dst, count & ~3u, col, 0xFF);
}
// pattern_select turns xphase and row into the select byte, one bit per pixel. Eight 4-byte pixels
// make the 32-byte period in the template argument, which is two 16-byte registers, while a solid
// colour repeats after 4 bytes.
void pattxor_32_simd128(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row) {
    K::colour_kernel<K::v_xor, 32>(dst, count & ~3u, col, pattern_select(xphase, row));
}
void pattadd_32_simd128(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row) {
    K::colour_kernel<K::v_adds, 32>(dst, count & ~3u, col, pattern_select(xphase, row));
}
void pattsub_32_simd128(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row) {
    K::colour_kernel<K::v_subs, 32>(dst, count & ~3u, col, pattern_select(xphase, row));
}

// Unlike the span form, this neither rounds count nor doubles the colour; both reach fillrows_16
// as the caller gave them.
void fillword_rows_simd128(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
    K::fillrows_16(dst, count, stride, rows, col);
}
void filldword_rows_simd128(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
    K::fillrows_32(dst, count, stride, rows, col);
}
// The unit is 2 bytes because col arrives as a single pixel. The span form passes 4, having
// doubled the colour itself.
void fillxor_1516_rows_simd128(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
    K::colour_rows<K::v_xor, 2>(dst, count, stride, rows, col);
}
void fillxor_32_rows_simd128(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
    K::colour_rows<K::v_xor, 4>(dst, count, stride, rows, col);
}
void addfill_32_rows_simd128(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
    K::colour_rows<K::v_adds, 4>(dst, count, stride, rows, col);
}
void subfill_32_rows_simd128(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
    K::colour_rows<K::v_subs, 4>(dst, count, stride, rows, col);
}

#else // never chosen in this build: the SSE2 forms, which fall back to the portable engine themselves

void move2screen_simd128(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { move2screen_mmx(src, dst, count); }
void movefromscreen_simd128(TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
    movefromscreen_mmx(src, dst, count);
}
void movemul2screen_simd128(TSelOfs32 src, TSelOfs32 dst, uint32_t width, int32_t srcstride,
                            int32_t dststride, uint32_t rows) {
    movemul2screen_mmx(src, dst, width, srcstride, dststride, rows);
}
void xor2screen_simd128(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { xor2screen_sse2(src, dst, count); }
void and2screen_simd128(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { and2screen_sse2(src, dst, count); }
void or2screen_simd128(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { or2screen_sse2(src, dst, count); }
void fillword_simd128(TSelOfs32 dst, uint32_t count, uint32_t col) { fillword_mmx(dst, count, col); }
void filldword_simd128(TSelOfs32 dst, uint32_t count, uint32_t col) { filldword_mmx(dst, count, col); }
void fill24_simd128(TSelOfs32 dst, uint32_t count, uint32_t col) { fill24_mmx(dst, count, col); }
void fillxor_1516_simd128(TSelOfs32 dst, uint32_t count, uint32_t col) { fillxor_1516_mmx(dst, count, col); }
void fillxor_32_simd128(TSelOfs32 dst, uint32_t count, uint32_t col) { fillxor_32_mmx(dst, count, col); }
void addfill_32_simd128(TSelOfs32 dst, uint32_t count, uint32_t col) { addfill_32_sse2(dst, count, col); }
void subfill_32_simd128(TSelOfs32 dst, uint32_t count, uint32_t col) { subfill_32_sse2(dst, count, col); }
// xphase and row are handed on raw, because the target derives the select byte itself.
void pattxor_32_simd128(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row) {
    pattxor_32_sse2(dst, count, col, xphase, row);
}
void pattadd_32_simd128(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row) {
    pattadd_32_sse2(dst, count, col, xphase, row);
}
void pattsub_32_simd128(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row) {
    pattsub_32_sse2(dst, count, col, xphase, row);
}
// Without SSE2 the rows targets loop over their span forms through each_row, so the result per row
// is that of the span form.
void fillword_rows_simd128(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
    fillword_rows_sse2(dst, count, stride, rows, col);
}
void filldword_rows_simd128(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
    filldword_rows_sse2(dst, count, stride, rows, col);
}
void fillxor_1516_rows_simd128(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
    fillxor_1516_rows_sse2(dst, count, stride, rows, col);
}
void fillxor_32_rows_simd128(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
    fillxor_32_rows_sse2(dst, count, stride, rows, col);
}
void addfill_32_rows_simd128(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
    addfill_32_rows_sse2(dst, count, stride, rows, col);
}
void subfill_32_rows_simd128(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
    subfill_32_rows_sse2(dst, count, stride, rows, col);
}

#endif

} // namespace pelrin
