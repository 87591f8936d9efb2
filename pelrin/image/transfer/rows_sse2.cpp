// The block kernels of the vector row forms on 16-byte SSE2 registers (the x86-64 baseline).
// Elsewhere the table's kernels do no blocks and the per-pixel rules do every pixel.
#include "pelrin/image/transfer/rows_simd.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelrin::simd {

namespace {

#if defined(__SSE2__)
struct v128 {
    using T = __m128i;
    static constexpr size_t lanes16 = 8, bytes = 16;
    static T load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(uint8_t* p, T v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static T zero() { return _mm_setzero_si128(); }
    static T set8(uint8_t v) { return _mm_set1_epi8(char(v)); }
    static T set16(uint16_t v) { return _mm_set1_epi16(short(v)); }
    static T set32(uint32_t v) { return _mm_set1_epi32(int(v)); }
    static T and_(T a, T b) { return _mm_and_si128(a, b); }
    static T or_(T a, T b) { return _mm_or_si128(a, b); }
    static T andnot(T a, T b) { return _mm_andnot_si128(a, b); }
    static T select(T m, T a, T b) { return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b)); }
    static T add16(T a, T b) { return _mm_add_epi16(a, b); }
    static T sub16(T a, T b) { return _mm_sub_epi16(a, b); }
    static T mullo16(T a, T b) { return _mm_mullo_epi16(a, b); }
    static T mulhi_u16(T a, T b) { return _mm_mulhi_epu16(a, b); }
    static T adds_u16(T a, T b) { return _mm_adds_epu16(a, b); }
    static T subs_u16(T a, T b) { return _mm_subs_epu16(a, b); }
    static T min_u16(T a, T b) { return _mm_sub_epi16(a, _mm_subs_epu16(a, b)); } // a - (a - b if above)
    static T adds_u8(T a, T b) { return _mm_adds_epu8(a, b); }
    static T subs_u8(T a, T b) { return _mm_subs_epu8(a, b); }
    static T cmpeq8(T a, T b) { return _mm_cmpeq_epi8(a, b); }
    static T cmpeq16(T a, T b) { return _mm_cmpeq_epi16(a, b); }
    static T cmpeq32(T a, T b) { return _mm_cmpeq_epi32(a, b); }
    template <int K> static T slli16(T a) { return _mm_slli_epi16(a, K); }
    template <int K> static T srli16(T a) { return _mm_srli_epi16(a, K); }
    template <int K> static T slli32(T a) { return _mm_slli_epi32(a, K); }
    template <int K> static T srli32(T a) { return _mm_srli_epi32(a, K); }
    template <int K> static T srai32(T a) { return _mm_srai_epi32(a, K); }
    static T pack32(T a, T b) { return _mm_packs_epi32(a, b); }
    static T swap_pairs32(T a) { return _mm_shuffle_epi32(a, _MM_SHUFFLE(2, 3, 0, 1)); }
    static bool all_set(T m) { return _mm_movemask_epi8(m) == 0xFFFF; }
    static T load32(const uint8_t* p) {
        int32_t v;
        std::memcpy(&v, p, 4);
        return _mm_cvtsi32_si128(v);
    }
    static T load64(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
    static void store32(uint8_t* p, T v) {
        const int32_t w = _mm_cvtsi128_si32(v);
        std::memcpy(p, &w, 4);
    }
    static T unpacklo8(T a, T b) { return _mm_unpacklo_epi8(a, b); }
    static T unpackhi8(T a, T b) { return _mm_unpackhi_epi8(a, b); }
    static T unpacklo64(T a, T b) { return _mm_unpacklo_epi64(a, b); }
    static T unpackhi64(T a, T b) { return _mm_unpackhi_epi64(a, b); }
    static T packus16(T a, T b) { return _mm_packus_epi16(a, b); }
    template <int K> static T srli_bytes(T a) { return _mm_srli_si128(a, K); }
};
#endif

} // namespace

#if defined(__SSE2__)
constinit const block_kernels sse2_blocks = table_of<v128>();
#else
constinit const block_kernels sse2_blocks = no_blocks;
#endif

} // namespace pelrin::simd
