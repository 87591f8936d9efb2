// The span kernels' forms of the vector levels that only the core table reaches (its SSE2 forms
// without a name of the older processors, and the rows forms of the fills) and the rows slots
// the table sets beside the fills. Not installed: programs reach the kernels through the
// procedure variables of kernels.h.
#pragma once

#include <cstdint>

#include "pelrin/core/kernels.h"

namespace pelrin {

void xor2screen_sse2(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void and2screen_sse2(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void or2screen_sse2(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void addfill_32_sse2(TSelOfs32 dst, uint32_t count, uint32_t col);
void subfill_32_sse2(TSelOfs32 dst, uint32_t count, uint32_t col);
void pattxor_32_sse2(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row);
void pattadd_32_sse2(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row);
void pattsub_32_sse2(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row);

// --- rows of one fill ----------------------------------------------------------------------------

// `rows` runs of `count` bytes, each starting `stride` bytes after the one before, resolved once:
// the bytes of calling the fill kernel once per row, at a cost per row close to the stores.
using fill_rows_kernel = void (*)(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows,
                                  uint32_t col);
// A fill as its two forms: one run, and runs of rows (nullptr where the fill has no rows form:
// callers then call the span form once per row).
struct fill_pair {
    fill_kernel span = nullptr;
    fill_rows_kernel rows = nullptr;
};

// The rows forms of the switched solid, exclusive-or and 32-bit saturating fills, set with their
// span forms (fillword_rows with fillword and fill16screen, filldword_rows with filldword and
// fill32screen); nullptr on the plain forms.
extern constinit fill_rows_kernel fillword_rows;
extern constinit fill_rows_kernel filldword_rows;
extern constinit fill_rows_kernel fillxor_1516_rows;
extern constinit fill_rows_kernel fillxor_32_rows;
extern constinit fill_rows_kernel addfill_32_rows;
extern constinit fill_rows_kernel subfill_32_rows;
void fillword_rows_sse2(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col);
void filldword_rows_sse2(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col);
void fillxor_1516_rows_sse2(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col);
void fillxor_32_rows_sse2(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col);
void addfill_32_rows_sse2(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col);
void subfill_32_rows_sse2(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col);

// The WebAssembly SIMD forms of the span kernels and of the fills' rows (kernels_simd128.cpp).
void move2screen_simd128(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void movefromscreen_simd128(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void movemul2screen_simd128(TSelOfs32 src, TSelOfs32 dst, uint32_t width, int32_t srcstride,
                            int32_t dststride, uint32_t rows);
void xor2screen_simd128(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void and2screen_simd128(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void or2screen_simd128(TSelOfs32 src, TSelOfs32 dst, uint32_t count);
void fillword_simd128(TSelOfs32 dst, uint32_t count, uint32_t col);
void filldword_simd128(TSelOfs32 dst, uint32_t count, uint32_t col);
void fill24_simd128(TSelOfs32 dst, uint32_t count, uint32_t col);
void fillxor_1516_simd128(TSelOfs32 dst, uint32_t count, uint32_t col);
void fillxor_32_simd128(TSelOfs32 dst, uint32_t count, uint32_t col);
void addfill_32_simd128(TSelOfs32 dst, uint32_t count, uint32_t col);
void subfill_32_simd128(TSelOfs32 dst, uint32_t count, uint32_t col);
void pattxor_32_simd128(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row);
void pattadd_32_simd128(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row);
void pattsub_32_simd128(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row);
void fillword_rows_simd128(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col);
void filldword_rows_simd128(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col);
void fillxor_1516_rows_simd128(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col);
void fillxor_32_rows_simd128(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col);
void addfill_32_rows_simd128(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col);
void subfill_32_rows_simd128(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col);

} // namespace pelrin
