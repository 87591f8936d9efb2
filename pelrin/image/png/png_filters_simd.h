// Vector forms of the Sub, Average and Paeth filters. Each returns false (and does nothing) where
// it has no form for the stride or the processor.
#pragma once

#include <cstdint>

namespace pelrin::pnglib {

bool subfilt_decode_simd(uint8_t* row, uint32_t n, uint32_t b);
bool averagefilt_decode_simd(uint8_t* row, const uint8_t* prior, uint32_t n, uint32_t b);
bool paethfilt_decode_simd(uint8_t* row, const uint8_t* prior, uint32_t n, uint32_t b);

} // namespace pelrin::pnglib
