// The block kernels of the vector row forms on 16-byte WebAssembly SIMD registers. Only the
// WebAssembly build with SIMD compiles this file with -msimd128; elsewhere the table's kernels do
// no blocks and the per-pixel rules do every pixel.
#include "pelrin/image/transfer/rows_simd.h"

#if defined(__wasm_simd128__)
#include "pelrin/platform/vector_simd128.h"
#endif

namespace pelrin::simd {

#if defined(__wasm_simd128__)
constinit const block_kernels simd128_blocks = table_of<simd128::v128>();
#else
constinit const block_kernels simd128_blocks = no_blocks;
#endif

} // namespace pelrin::simd
