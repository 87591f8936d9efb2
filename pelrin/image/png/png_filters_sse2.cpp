// The Sub, Average and Paeth filters on 16-byte SSE2 registers (the x86-64 baseline; elsewhere the
// plain loops serve), instantiated from png_filters_steps_simd.h.
#include "pelrin/image/png/png_filters_simd.h"
#include "pelrin/image/png/png_filters_steps_simd.h"

#include <cstring>

#if defined(__SSE2__)
#include "pelrin/platform/vector_sse2.h"

namespace pelrin::pnglib {

namespace {

using steps = filter_steps<sse2::v128>;

} // namespace

bool subfilt_decode_simd(uint8_t* row, uint32_t n, uint32_t b) {
    switch (b) {
    case 1:
        steps::sub<1>(row, n);
        return true;
    case 2:
        steps::sub<2>(row, n);
        return true;
    case 3:
        steps::sub<3>(row, n);
        return true;
    default:
        return false; // 4-byte pixels: the plain loop is already as fast
    }
}

// Single-byte pixels keep the plain loops: a vector step per byte costs more than it saves.
bool averagefilt_decode_simd(uint8_t* row, const uint8_t* prior, uint32_t n, uint32_t b) {
    switch (b) {
    case 2:
        steps::average<2>(row, prior, n);
        return true;
    case 3:
        steps::average<3>(row, prior, n);
        return true;
    case 4:
        steps::average<4>(row, prior, n);
        return true;
    default:
        return false;
    }
}

bool paethfilt_decode_simd(uint8_t* row, const uint8_t* prior, uint32_t n, uint32_t b) {
    switch (b) {
    case 2:
        steps::paeth<2>(row, prior, n);
        return true;
    case 3:
        steps::paeth<3>(row, prior, n);
        return true;
    case 4:
        steps::paeth<4>(row, prior, n);
        return true;
    default:
        return false;
    }
}

} // namespace pelrin::pnglib

#else

namespace pelrin::pnglib {
bool subfilt_decode_simd(uint8_t*, uint32_t, uint32_t) { return false; }
bool averagefilt_decode_simd(uint8_t*, const uint8_t*, uint32_t, uint32_t) { return false; }
bool paethfilt_decode_simd(uint8_t*, const uint8_t*, uint32_t, uint32_t) { return false; }
} // namespace pelrin::pnglib

#endif
