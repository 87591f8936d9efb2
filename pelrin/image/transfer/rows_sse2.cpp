// The block kernels of the vector row forms on 16-byte SSE2 registers (the x86-64 baseline).
// Elsewhere the table's kernels do no blocks and the per-pixel rules do every pixel.
#include "pelrin/image/transfer/rows_simd.h"

#if defined(__SSE2__)
#include "pelrin/platform/vector_sse2.h"
#endif

namespace pelrin::simd {

#if defined(__SSE2__)
constinit const block_kernels sse2_blocks = table_of<sse2::v128>();
#else
constinit const block_kernels sse2_blocks = no_blocks;
#endif

} // namespace pelrin::simd
