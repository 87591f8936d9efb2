// The vector (_mmx) forms of the span kernels on 16-byte SSE2 registers, instantiated from
// kernels_simd.h. On processors without SSE2 the same results come from the portable engine.
#include "pelrin/core/kernel_forms.h"
#include "pelrin/core/kernels.h"

#include "pelrin/core/kernels_generic.h"
#include "pelrin/core/kernels_simd.h"

#if defined(__SSE2__)
#include "pelrin/platform/vector_sse2.h"
#endif

namespace pelrin {

using namespace kernel_detail;

#if defined(__SSE2__)

namespace {

// The string instructions of x86-64 as the bulk moves of the span kernels.
struct string_moves {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // From a few KiB on, the string instructions move whole cache lines per step and beat 16-byte
    // vectors; below that their start-up cost does not pay. Copies larger than the caches stream
    // from memory, where the vector loop with aligned stores keeps up better than the string copy.
    static constexpr size_t string_from = 2048;
    // 256 << 10 is 262144 bytes, so string copies are meant for lengths between 2 KiB and 256 KiB.
    // This upper limit concerns copies; it is separate from the start threshold above.
    static constexpr size_t string_copy_until = size_t(256) << 10;
    // The instruction advances both pointers and counts n down to zero in its registers, hence the
    // read-write constraints. The memory clobber stops the compiler from keeping values of the
    // copied bytes across the statement. The copy runs upwards, as the ABI keeps the direction
    // flag clear, and n of 0 copies nothing.
    static void string_copy(uint8_t* d, const uint8_t* s, size_t n) {
        asm volatile("rep movsb" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
    }
    // units counts 8-byte words: a 2048-byte run is 256 units. v is a pure input, since the
    // instruction leaves rax unchanged, while the pointer and the count are altered and must be
    // read-write.
    static void string_store64(uint8_t* d, uint64_t v, size_t units) {
        asm volatile("rep stosq" : "+D"(d), "+c"(units) : "a"(v) : "memory");
    }
#else
    // Other processors and compilers lack the instructions or the GNU assembly syntax. Raising
    // both limits to the largest size_t keeps the vector loops in charge for real spans.
    static constexpr size_t string_from = SIZE_MAX;
    static constexpr size_t string_copy_until = SIZE_MAX;
    static void string_copy(uint8_t* d, const uint8_t* s, size_t n) { std::memcpy(d, s, n); }
    // memcpy stores each word without asking for an aligned d.
    static void string_store64(uint8_t* d, uint64_t v, size_t units) {
        for (size_t i = 0; i < units; ++i) std::memcpy(d + 8 * i, &v, 8);
    }
#endif
};

using K = span_kernels<sse2::v128, string_moves>;

} // namespace

// Turns the two run-time flags into one of four template instances, so the choice is made once per
// run and not per pixel. The 15-bit and 16-bit formats need separate instances because saturation
// depends on where each colour field ends. The length is in pixels here, not in bytes as in the
// span forms. The function stays outside the unnamed namespace so that other units can link to it.
void kernel_detail::saturate_1516(uint8_t* d, size_t pixels, uint32_t col, uint8_t sel, bool sixteen,
                                  bool add) {
    if (sixteen)
        add ? K::saturate_run<px16, true>(d, pixels, col, sel) : K::saturate_run<px16, false>(d, pixels, col, sel);
    else
        add ? K::saturate_run<px15, true>(d, pixels, col, sel) : K::saturate_run<px15, false>(d, pixels, col, sel);
}

// count and col go on as given; the rounding and colour doubling of fillword_mmx are not done at
// this level.
void fillword_rows_sse2(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
    K::fillrows_16(dst, count, stride, rows, col);
}
void filldword_rows_sse2(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
    K::fillrows_32(dst, count, stride, rows, col);
}
// The 2 is the size of one 15- or 16-bit pixel, matching a col that holds a single pixel; the
// 32-bit rows forms below pass 4.
void fillxor_1516_rows_sse2(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
    K::colour_rows<K::v_xor, 2>(dst, count, stride, rows, col);
}
void fillxor_32_rows_sse2(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
    K::colour_rows<K::v_xor, 4>(dst, count, stride, rows, col);
}
void addfill_32_rows_sse2(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
    K::colour_rows<K::v_adds, 4>(dst, count, stride, rows, col);
}
void subfill_32_rows_sse2(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
    K::colour_rows<K::v_subs, 4>(dst, count, stride, rows, col);
}

void move2screen_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { K::move_vec<true>(src, dst, count); }
void movefromscreen_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { K::move_vec<false>(src, dst, count); }
// The second flag sets this apart from the plain moves. The portable build likewise sends it to
// its own routine, backmove2_386, so it must not be swapped for move2screen_mmx.
void backmove2_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { K::move_vec<true, true>(src, dst, count); }
void movemul2screen_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t width, int32_t srcstride, int32_t dststride,
                        uint32_t rows) {
    K::movemul(src, dst, width, srcstride, dststride, rows);
}

// count is passed unrounded, so a length such as 7 reaches combine_kernel whole.
void xor2screen_sse2(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { K::combine_kernel<K::v_xor>(src, dst, count); }
void and2screen_sse2(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { K::combine_kernel<K::v_and>(src, dst, count); }
void or2screen_sse2(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { K::combine_kernel<K::v_or>(src, dst, count); }

// Works on whole 2-byte pixels: count 9 fills 8 bytes. The mask on col must come before the
// multiplication, or bits above the low 16 would spill into the second copy; 0xF800 becomes
// 0xF800F800.
void fillword_mmx(TSelOfs32 dst, uint32_t count, uint32_t col) {
    K::fill_at<K::fill_vec>(dst, count & ~1u, (col & 0xFFFF) * 0x10001u);
}
void filldword_mmx(TSelOfs32 dst, uint32_t count, uint32_t col) { K::fill_at<K::fill_vec>(dst, count & ~3u, col); }
// Rounds down to a multiple of 3, so 16 bytes become 15, which is five whole pixels.
void fill24_mmx(TSelOfs32 dst, uint32_t count, uint32_t col) { K::fill_at<K::fill24_vec>(dst, count / 3 * 3, col); }

// Xor works bit by bit, so the position of the colour fields does not matter and one form covers
// both 15 and 16 bits.
void fillxor_1516_mmx(TSelOfs32 dst, uint32_t count, uint32_t col) {
    K::colour_kernel<K::v_xor, 4>(dst, count & ~1u, (col & 0xFFFF) * 0x10001u, 0xFF);
}
void fillxor_32_mmx(TSelOfs32 dst, uint32_t count, uint32_t col) {
    K::colour_kernel<K::v_xor, 4>(dst, count & ~3u, col, 0xFF);
}
// Saturating bytes keep a bright channel from wrapping round to dark. The 0xFF select takes every
// pixel, and a count of 11 is cut to 8, two whole pixels.
void addfill_32_sse2(TSelOfs32 dst, uint32_t count, uint32_t col) {
    K::colour_kernel<K::v_adds, 4>(dst, count & ~3u, col, 0xFF);
}
// The counterpart stops at zero: 0x10 minus 0x20 gives 0, not 0xF0.
void subfill_32_sse2(TSelOfs32 dst, uint32_t count, uint32_t col) {
    K::colour_kernel<K::v_subs, 4>(dst, count & ~3u, col, 0xFF);
}
// The select byte has a bit for each of eight pixels, so the pattern repeats every 32 bytes; the
// solid fills need a period of just 4.
void pattxor_32_sse2(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row) {
    K::colour_kernel<K::v_xor, 32>(dst, count & ~3u, col, pattern_select(xphase, row));
}
void pattadd_32_sse2(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row) {
    K::colour_kernel<K::v_adds, 32>(dst, count & ~3u, col, pattern_select(xphase, row));
}
void pattsub_32_sse2(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row) {
    K::colour_kernel<K::v_subs, 32>(dst, count & ~3u, col, pattern_select(xphase, row));
}

#else // no SSE2: the portable engine, with the vector forms' byte-3 saturation

// Same contract as the SSE2 version, with the four instances taken from word_pixels. The two
// definitions sit in opposite branches of the #if, so a build holds exactly one; a change to the
// signature has to be made in both.
void kernel_detail::saturate_1516(uint8_t* d, size_t pixels, uint32_t col, uint8_t sel, bool sixteen,
                                  bool add) {
    if (sixteen)
        add ? word_pixels<px16, op16_adds>(d, pixels, col, sel)
            : word_pixels<px16, op16_subs>(d, pixels, col, sel);
    else
        add ? word_pixels<px15, op16_adds>(d, pixels, col, sel)
            : word_pixels<px15, op16_subs>(d, pixels, col, sel);
}

// The rows forms: the span form once per row.
namespace {
// dst is a by-value copy, so advancing its offset leaves the caller's pointer alone. With stride
// 640 and 3 rows the spans start 0, 640 and 1280 bytes from the given offset, and 0 rows write
// nothing. The span form is a template argument, which lets the compiler call it directly.
template <fill_kernel span>
void each_row(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
    for (uint32_t r = 0; r < rows; ++r, dst.Offset32 += stride) span(dst, count, col);
}
} // namespace
void fillword_rows_sse2(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
    each_row<fillword_mmx>(dst, count, stride, rows, col);
}
void filldword_rows_sse2(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
    each_row<filldword_mmx>(dst, count, stride, rows, col);
}
void fillxor_1516_rows_sse2(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
    each_row<fillxor_1516_mmx>(dst, count, stride, rows, col);
}
void fillxor_32_rows_sse2(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
    each_row<fillxor_32_mmx>(dst, count, stride, rows, col);
}
// Looping over addfill_32_sse2, not a _386 routine, keeps the byte-3 saturation in the rows form
// too.
void addfill_32_rows_sse2(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
    each_row<addfill_32_sse2>(dst, count, stride, rows, col);
}
void subfill_32_rows_sse2(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
    each_row<subfill_32_sse2>(dst, count, stride, rows, col);
}
// Plain memory serves both directions, so this and the from-screen move share one routine.
void move2screen_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { move2_386(src, dst, count); }
void movefromscreen_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { move2_386(src, dst, count); }
void backmove2_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { backmove2_386(src, dst, count); }
void movemul2screen_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t width, int32_t srcstride, int32_t dststride,
                        uint32_t rows) {
    movemul2screen_386(src, dst, width, srcstride, dststride, rows);
}
void xor2screen_sse2(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { xor2screen_386(src, dst, count); }
void and2screen_sse2(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { and2screen_386(src, dst, count); }
void or2screen_sse2(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { or2screen_386(src, dst, count); }
void fillword_mmx(TSelOfs32 dst, uint32_t count, uint32_t col) { fillword_386(dst, count, col); }
void filldword_mmx(TSelOfs32 dst, uint32_t count, uint32_t col) { filldword_386(dst, count, col); }
void fill24_mmx(TSelOfs32 dst, uint32_t count, uint32_t col) { fill24_386(dst, count, col); }
void fillxor_1516_mmx(TSelOfs32 dst, uint32_t count, uint32_t col) { fillxor_1516_386(dst, count, col); }
void fillxor_32_mmx(TSelOfs32 dst, uint32_t count, uint32_t col) { fillxor_32_386(dst, count, col); }
// Goes to byte_kernel with op_adds so that byte 3 saturates like the other three and the results
// agree with the vector build. The xor forms have nothing to saturate and can use the _386
// routines directly.
void addfill_32_sse2(TSelOfs32 dst, uint32_t count, uint32_t col) {
    byte_kernel<px32, op_adds>(dst, count, col, 0xFF);
}
void subfill_32_sse2(TSelOfs32 dst, uint32_t count, uint32_t col) {
    byte_kernel<px32, op_subs>(dst, count, col, 0xFF);
}
// Passes xphase and row on as they are, whereas the add and subtract patterns below must compute
// the select byte first, because byte_kernel expects it ready-made.
void pattxor_32_sse2(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row) {
    pattxor_32_386(dst, count, col, xphase, row);
}
void pattadd_32_sse2(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row) {
    byte_kernel<px32, op_adds>(dst, count, col, pattern_select(xphase, row));
}
void pattsub_32_sse2(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row) {
    byte_kernel<px32, op_subs>(dst, count, col, pattern_select(xphase, row));
}

#endif

} // namespace pelrin
