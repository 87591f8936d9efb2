// The block kernels of the vector row forms on 32-byte AVX2 registers. Only this file is compiled
// for AVX2; the switches choose the forms that use it when the processor has AVX2. Built for a
// processor without it, the table's kernels do no blocks and the narrower forms do the pixels.
#include "pelrin/image/transfer/rows_simd.h"

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace pelrin::simd {

namespace {

#if defined(__AVX2__)
struct v256 {
    using T = __m256i;
    static constexpr size_t lanes16 = 16, bytes = 32;
    static T load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void store(uint8_t* p, T v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static T zero() { return _mm256_setzero_si256(); }
    static T set16(uint16_t v) { return _mm256_set1_epi16(short(v)); }
    static T set32(uint32_t v) { return _mm256_set1_epi32(int(v)); }
    static T and_(T a, T b) { return _mm256_and_si256(a, b); }
    static T or_(T a, T b) { return _mm256_or_si256(a, b); }
    static T andnot(T a, T b) { return _mm256_andnot_si256(a, b); }
    static T select(T m, T a, T b) { return _mm256_blendv_epi8(b, a, m); }
    static T add16(T a, T b) { return _mm256_add_epi16(a, b); }
    static T sub16(T a, T b) { return _mm256_sub_epi16(a, b); }
    static T mullo16(T a, T b) { return _mm256_mullo_epi16(a, b); }
    static T mulhi_u16(T a, T b) { return _mm256_mulhi_epu16(a, b); }
    static T adds_u16(T a, T b) { return _mm256_adds_epu16(a, b); }
    static T subs_u16(T a, T b) { return _mm256_subs_epu16(a, b); }
    static T min_u16(T a, T b) { return _mm256_min_epu16(a, b); }
    static T adds_u8(T a, T b) { return _mm256_adds_epu8(a, b); }
    static T subs_u8(T a, T b) { return _mm256_subs_epu8(a, b); }
    static T cmpeq16(T a, T b) { return _mm256_cmpeq_epi16(a, b); }
    static T cmpeq32(T a, T b) { return _mm256_cmpeq_epi32(a, b); }
    template <int K> static T slli16(T a) { return _mm256_slli_epi16(a, K); }
    template <int K> static T srli16(T a) { return _mm256_srli_epi16(a, K); }
    template <int K> static T slli32(T a) { return _mm256_slli_epi32(a, K); }
    template <int K> static T srli32(T a) { return _mm256_srli_epi32(a, K); }
    template <int K> static T srai32(T a) { return _mm256_srai_epi32(a, K); }
    // The packing works within each 128-bit half; the 64-bit quarters are put back in order.
    static T pack32(T a, T b) {
        return _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), _MM_SHUFFLE(3, 1, 2, 0));
    }
    static T swap_pairs32(T a) { return _mm256_shuffle_epi32(a, _MM_SHUFFLE(2, 3, 0, 1)); }
    static bool all_set(T m) { return _mm256_movemask_epi8(m) == -1; }
};
#else
size_t no_pairs(const uint8_t*, uint8_t*, size_t) { return 0; }
size_t no_fade(uint8_t*, size_t, uint32_t) { return 0; }
size_t no_bright(const uint8_t*, uint8_t*, size_t, uint32_t) { return 0; }
size_t no_blend(const uint8_t*, const uint8_t*, uint8_t*, size_t, uint32_t) { return 0; }
size_t no_sprite(const uint8_t*, uint8_t*, size_t, uint32_t) { return 0; }
#endif

} // namespace

#if defined(__AVX2__)
constinit const block_kernels avx2_blocks = table_of<v256, true>();
#else
constinit const block_kernels avx2_blocks = {no_pairs, no_pairs, no_pairs, no_pairs,  no_pairs,
                                             no_pairs, no_fade,  no_fade,  no_bright, no_bright,
                                             no_pairs, no_pairs, no_pairs, no_bright, no_bright,
                                             no_blend,  no_sprite, no_sprite};
#endif

} // namespace pelrin::simd
