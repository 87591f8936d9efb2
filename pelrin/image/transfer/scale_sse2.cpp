// The filter rows of 32-bit images on 16-byte SSE2 registers (the x86-64 baseline), instantiated
// from scale_filter_simd.h. Elsewhere the plain rows serve.
#include "pelrin/image/transfer/scale_filter_simd.h"

#include "pelrin/image/pl_image.h"
#include "pelrin/image/transfer/scale_filter.h"
#include "pelrin/image/transfer/scale_wide.h"

#if defined(__SSE2__)
#include "pelrin/platform/vector_sse2.h"
#endif

namespace pelrin {

// Both functions only forward their arguments; whether the SSE2 or the plain row runs is fixed
// when this file is compiled, with no test at run time. The pointer is constant-initialised, so it
// is null before any dynamic initialiser runs and cannot overwrite a choice one of them stores.
constinit filter::column_blocks filter::down_column_blocks = nullptr;

namespace {

#if defined(__SSE2__)
using rows128 = filter::filter_rows<sse2::v128>;
#endif

} // namespace

void biscale_32(TSelOfs32 src, TSelOfs32 dst, uint32_t width, uint32_t bpl, uint32_t bottomval,
                uint32_t topval, uint32_t fx, uint32_t gyab, uint32_t eyab) {
#if defined(__SSE2__)
    rows128::up(src, dst, width, bpl, bottomval, topval, fx, gyab, eyab);
#else
    filter::filter_up<filter::filttrue<4>>(src, dst, width, bpl, bottomval, topval, fx, gyab, eyab);
#endif
}

// Unlike biscale_32 this takes fxy, between fx and gyab. All the numbers are uint32_t, so
// arguments in the wrong order would still compile; keep both branches in step with the signature.
void biscaledown_32(TSelOfs32 src, TSelOfs32 dst, uint32_t width, uint32_t bpl, uint32_t bottomval,
                    uint32_t topval, uint32_t fx, uint32_t fxy, uint32_t gyab, uint32_t eyab) {
#if defined(__SSE2__)
    rows128::down(src, dst, width, bpl, bottomval, topval, fx, fxy, gyab, eyab);
#else
    filter::filter_down<filter::filttrue<4>>(src, dst, width, bpl, bottomval, topval, fx, fxy, gyab, eyab);
#endif
}

} // namespace pelrin
