// The filter rows of 32-bit images on 16-byte SSE2 registers (the x86-64 baseline), instantiated
// from scale_filter_simd.h. Elsewhere the plain rows serve.
#include "pelrin/image/transfer/scale_filter_simd.h"

#include "pelrin/image/pl_image.h"
#include "pelrin/image/transfer/scale_filter.h"
#include "pelrin/image/transfer/scale_wide.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelrin {

constinit filter::column_blocks filter::down_column_blocks = nullptr;

namespace {

#if defined(__SSE2__)
struct v128 {
    using T = __m128i;
    static constexpr size_t lanes16 = 8, bytes = 16;
    static T load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
    static void store(void* p, T v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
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
    static void store64(uint8_t* p, T v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
    static T zero() { return _mm_setzero_si128(); }
    static T set16(uint16_t v) { return _mm_set1_epi16(short(v)); }
    static T set32(uint32_t v) { return _mm_set1_epi32(int(v)); }
    static T setr32(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        return _mm_setr_epi32(int(a), int(b), int(c), int(d));
    }
    static T set64(uint64_t v) { return _mm_set1_epi64x(int64_t(v)); }
    static uint64_t low64(T v) { return uint64_t(_mm_cvtsi128_si64(v)); }
    static T and_(T a, T b) { return _mm_and_si128(a, b); }
    static T or_(T a, T b) { return _mm_or_si128(a, b); }
    static T andnot(T a, T b) { return _mm_andnot_si128(a, b); }
    static T add16(T a, T b) { return _mm_add_epi16(a, b); }
    static T sub16(T a, T b) { return _mm_sub_epi16(a, b); }
    static T mullo16(T a, T b) { return _mm_mullo_epi16(a, b); }
    static T mulhi_u16(T a, T b) { return _mm_mulhi_epu16(a, b); }
    static T adds_u16(T a, T b) { return _mm_adds_epu16(a, b); }
    static T subs_u16(T a, T b) { return _mm_subs_epu16(a, b); }
    static T min_i16(T a, T b) { return _mm_min_epi16(a, b); }
    static T cmpgt16(T a, T b) { return _mm_cmpgt_epi16(a, b); }
    template <int K> static T slli16(T a) { return _mm_slli_epi16(a, K); }
    template <int K> static T srli16(T a) { return _mm_srli_epi16(a, K); }
    template <int K> static T slli_bytes(T a) { return _mm_slli_si128(a, K); }
    static T unpacklo8(T a, T b) { return _mm_unpacklo_epi8(a, b); }
    static T unpackhi8(T a, T b) { return _mm_unpackhi_epi8(a, b); }
    static T unpacklo32(T a, T b) { return _mm_unpacklo_epi32(a, b); }
    static T unpacklo64(T a, T b) { return _mm_unpacklo_epi64(a, b); }
    static T unpackhi64(T a, T b) { return _mm_unpackhi_epi64(a, b); }
    static T packus16(T a, T b) { return _mm_packus_epi16(a, b); }
    template <int A, int B, int C, int D> static T shuffle32(T a) { return _mm_shuffle_epi32(a, _MM_SHUFFLE(A, B, C, D)); }
    static T spread_lo(T v) { return _mm_unpacklo_epi8(_mm_setzero_si128(), v); }
    static T spread_hi(T v) { return _mm_unpackhi_epi8(_mm_setzero_si128(), v); }
    static T prefix64(T a) { return _mm_add_epi16(a, _mm_slli_si128(a, 8)); }
    static T last64(T a) { return _mm_unpackhi_epi64(a, a); }
};
using rows128 = filter::filter_rows<v128>;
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

void biscaledown_32(TSelOfs32 src, TSelOfs32 dst, uint32_t width, uint32_t bpl, uint32_t bottomval,
                    uint32_t topval, uint32_t fx, uint32_t fxy, uint32_t gyab, uint32_t eyab) {
#if defined(__SSE2__)
    rows128::down(src, dst, width, bpl, bottomval, topval, fx, fxy, gyab, eyab);
#else
    filter::filter_down<filter::filttrue<4>>(src, dst, width, bpl, bottomval, topval, fx, fxy, gyab, eyab);
#endif
}

} // namespace pelrin
