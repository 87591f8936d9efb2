// Vector forms of the row routines (SSE2 where the processor has it, the same results in
// portable code elsewhere). Blocks of 16 bytes, scalar tails by the shared per-pixel rules.
#include "pelrin/image/pl_image.h"
#include "pelrin/image/transfer/row_forms.h"
#include "pelrin/image/transfer/rows_pixel.h"
#include "pelrin/image/transfer/rows_simd.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelrin {

namespace {

#if defined(__SSE2__)
inline __m128i ldu(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void stu(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
// destination where the mask is set, source elsewhere
inline __m128i keep_where(__m128i mask, __m128i d, __m128i s) {
    return _mm_or_si128(_mm_and_si128(mask, d), _mm_andnot_si128(mask, s));
}
#endif

// 8-bit rows in 16-byte blocks here; 2- and 4-byte rows by the block kernels: the wide ones (none
// without them), then those of 16 bytes.
template <class P>
void sprite_vec(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t transcol, uint32_t srcstride,
                uint32_t dststride, uint32_t rows, simd::sprite_blocks wide) {
    uint32_t pixels = count / P::bytes;
    if (rows == 0 || pixels == 0) return;
    uint32_t rowbytes = pixels * P::bytes;
    const uint8_t* s = ptr48(src, rows::span_bytes(rowbytes, srcstride, rows));
    uint8_t* d = ptr48(dst, rows::span_bytes(rowbytes, dststride, rows));
    uint32_t key = P::key(transcol);
    const simd::sprite_blocks narrow = P::bytes == 2 ? simd::sse2_blocks.sprite16 : simd::sse2_blocks.sprite32;
    for (uint32_t r = 0; r < rows; ++r, s += srcstride, d += dststride) {
        uint32_t i = 0;
        if constexpr (P::bytes == 1) {
#if defined(__SSE2__)
            const __m128i k = _mm_set1_epi8(char(key));
            for (; i + 16 <= rowbytes; i += 16) {
                const __m128i sv = ldu(s + i), m = _mm_cmpeq_epi8(sv, k);
                // Only wholly transparent blocks are skipped (see the block kernels).
                if (_mm_movemask_epi8(m) == 0xFFFF) continue;
                stu(d + i, keep_where(m, ldu(d + i), sv));
            }
#endif
        } else {
            size_t done = wide ? wide(s, d, pixels, key) : 0;
            done += narrow(s + P::bytes * done, d + P::bytes * done, pixels - done, key);
            i = uint32_t(done) * P::bytes;
        }
        rows::sprite_row<P>(s + i, d + i, (rowbytes - i) / P::bytes, key);
    }
}

// Pairs of pixels: a pair whose two colours are black is skipped, any other pair gets all eight
// bytes combined; a last single pixel is always combined.
template <bool Add> void addsub32_vec(TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
    uint32_t n = count / 4;
    if (n == 0) return;
    const uint8_t* s = ptr48(src, n * 4);
    uint8_t* d = ptr48(dst, n * 4);
    uint32_t bytes = n * 4, i = 0;
#if defined(__SSE2__)
    __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    for (; i + 16 <= bytes; i += 16) {
        __m128i sv = ldu(s + i);
        __m128i z = _mm_cmpeq_epi32(_mm_and_si128(sv, colour), _mm_setzero_si128());
        // both dwords of a pair black -> skip that pair
        __m128i pairz = _mm_and_si128(z, _mm_shuffle_epi32(z, _MM_SHUFFLE(2, 3, 0, 1)));
        if (_mm_movemask_epi8(pairz) == 0xFFFF) continue;
        // a skipped pair combines with nothing, which leaves it as it was
        sv = _mm_andnot_si128(pairz, sv);
        __m128i dv = ldu(d + i);
        stu(d + i, Add ? _mm_adds_epu8(dv, sv) : _mm_subs_epu8(dv, sv));
    }
#endif
    for (; i + 8 <= bytes; i += 8) {
        uint32_t s0 = rows::load32(s + i), s1 = rows::load32(s + i + 4);
        if (((s0 | s1) & 0xFFFFFF) == 0) continue;
        uint32_t d0 = rows::load32(d + i), d1 = rows::load32(d + i + 4);
        rows::store32(d + i, Add ? rows::add4(d0, s0) : rows::sub4(d0, s0));
        rows::store32(d + i + 4, Add ? rows::add4(d1, s1) : rows::sub4(d1, s1));
    }
    if (i < bytes) {
        uint32_t sv = rows::load32(s + i), dv = rows::load32(d + i);
        rows::store32(d + i, Add ? rows::add4(dv, sv) : rows::sub4(dv, sv));
    }
}

// Every byte, the fourth included, as floor((s*w + d*(256-w)) / 256) with w the pixel's alpha;
// alpha 0 gives the destination back unchanged.
void alpha32_vec(TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
    uint32_t n = count / 4;
    if (n == 0) return;
    const uint8_t* s = ptr48(src, n * 4);
    uint8_t* d = ptr48(dst, n * 4);
    uint32_t bytes = n * 4, i = 0;
#if defined(__SSE2__)
    // Alpha 0 gives the destination back unchanged: 32 bytes of clear pixels are left alone
    // without reading the destination (one test per 32 bytes keeps its cost low where few
    // pixels are clear). The even and odd bytes are weighed in 16-bit lanes where they lie,
    // which needs no shuffles: the sums d * 256 + (s - d) * w leave each result in their high
    // bytes.
    const __m128i low = _mm_set1_epi16(0x00FF), high = _mm_set1_epi16(short(0xFF00));
    // True when every alpha (lanes of a = source >> 24) is 0.
    auto clear = [](__m128i a) {
        return _mm_movemask_epi8(_mm_cmpeq_epi32(a, _mm_setzero_si128())) == 0xFFFF;
    };
    auto block = [&](uint32_t at, __m128i sv, __m128i a) {
        const __m128i dv = ldu(d + at);
        // each pixel's alpha into both halves of its 32 bits
        const __m128i w = _mm_or_si128(a, _mm_slli_epi32(a, 16));
        const __m128i even =
            _mm_add_epi16(_mm_slli_epi16(dv, 8),
                          _mm_mullo_epi16(_mm_sub_epi16(_mm_and_si128(sv, low), _mm_and_si128(dv, low)), w));
        const __m128i odd =
            _mm_add_epi16(_mm_and_si128(dv, high),
                          _mm_mullo_epi16(_mm_sub_epi16(_mm_srli_epi16(sv, 8), _mm_srli_epi16(dv, 8)), w));
        stu(d + at, _mm_or_si128(_mm_srli_epi16(even, 8), _mm_and_si128(odd, high)));
    };
    for (; i + 32 <= bytes; i += 32) {
        const __m128i s0 = ldu(s + i), s1 = ldu(s + i + 16);
        const __m128i a0 = _mm_srli_epi32(s0, 24), a1 = _mm_srli_epi32(s1, 24);
        if (clear(_mm_or_si128(a0, a1))) continue;
        block(i, s0, a0);
        block(i + 16, s1, a1);
    }
    for (; i + 16 <= bytes; i += 16) {
        const __m128i s0 = ldu(s + i), a0 = _mm_srli_epi32(s0, 24);
        if (!clear(a0)) block(i, s0, a0);
    }
#endif
    for (; i < bytes; i += 4) {
        uint32_t a = s[i + 3];
        if (a == 0) continue;
        for (uint32_t c = 0; c < 4; ++c) d[i + c] = uint8_t(rows::mix8(s[i + c], d[i + c], a));
    }
}

// Pairs only: every byte s2 + floor((s1 - s2) * (255 - factor) / 256); a last odd pixel stays.
// Blocks of the wide kernel (none without one), of 16 bytes, then bytes.
void blend32_vec(TSelOfs32 src1, TSelOfs32 src2, TSelOfs32 dst, uint32_t count, uint8_t factor,
                 simd::blend_blocks wide) {
    uint32_t bytes = count / 8 * 8;
    if (bytes == 0) return;
    const uint8_t* a = ptr48(src1, bytes);
    const uint8_t* b = ptr48(src2, bytes);
    uint8_t* d = ptr48(dst, bytes);
    const uint32_t w = 255u - factor, n = bytes / 4;
    size_t done = wide ? wide(a, b, d, n, w) : 0;
    done += simd::sse2_blocks.blend32(a + 4 * done, b + 4 * done, d + 4 * done, n - done, w);
    for (uint32_t i = uint32_t(4 * done); i < bytes; ++i) d[i] = uint8_t(rows::mix8(a[i], b[i], w));
}

// All four bytes averaged alike; (2x, 0) keeps P.
void double32_vec(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t stride) {
    uint32_t n = count / 4;
    if (n == 0) return;
    const uint8_t* s = ptr48(src, stride + (n + 1) * 4);
    uint8_t* d = ptr48(dst, 2 * stride + 2 * n * 4);
    uint8_t* d1 = d + 2 * stride;
    uint32_t x = 0;
#if defined(__SSE2__)
    __m128i zero = _mm_setzero_si128();
    for (; x + 2 <= n; x += 2) {
        // two source pixels P0 P1, their right neighbours R0 R1 and the pixels below
        __m128i p = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 4 * x)), zero);
        __m128i r = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 4 * x + 4)), zero);
        __m128i dn =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + stride + 4 * x)), zero);
        __m128i e = _mm_unpacklo_epi8(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + stride + 4 * x + 4)), zero);
        __m128i pr = _mm_srli_epi16(_mm_add_epi16(p, r), 1);
        __m128i pd = _mm_srli_epi16(_mm_add_epi16(p, dn), 1);
        __m128i all = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(p, r), _mm_add_epi16(dn, e)), 2);
        // rows: P0 PR0 P1 PR1 and PD0 ALL0 PD1 ALL1
        __m128i top = _mm_packus_epi16(_mm_unpacklo_epi64(p, pr), _mm_unpackhi_epi64(p, pr));
        __m128i bot = _mm_packus_epi16(_mm_unpacklo_epi64(pd, all), _mm_unpackhi_epi64(pd, all));
        stu(d + 8 * x, top);
        stu(d1 + 8 * x, bot);
    }
#endif
    for (; x < n; ++x) {
        const uint8_t* p = s + x * 4;
        const uint8_t* r = p + 4;
        const uint8_t* dn = p + stride;
        const uint8_t* e = dn + 4;
        uint8_t* o0 = d + 8 * x;
        uint8_t* o1 = d1 + 8 * x;
        for (uint32_t c = 0; c < 4; ++c) {
            o0[c] = p[c];
            o0[4 + c] = uint8_t((p[c] + r[c]) >> 1);
            o1[c] = uint8_t((p[c] + dn[c]) >> 1);
            o1[4 + c] = uint8_t((p[c] + r[c] + dn[c] + e[c]) >> 2);
        }
    }
}

void half32_vec(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t stride) {
    if (count == 0) return;
    const uint8_t* s = ptr48(src, stride + 2 * count * 4);
    uint8_t* d = ptr48(dst, count * 4);
    uint32_t x = 0;
#if defined(__SSE2__)
    __m128i zero = _mm_setzero_si128();
    for (; x + 4 <= count; x += 4) {
        __m128i t0 = ldu(s + 8 * x), t1 = ldu(s + 8 * x + 16);
        __m128i b0 = ldu(s + stride + 8 * x), b1 = ldu(s + stride + 8 * x + 16);
        // vertical sums of pixel pairs on 16-bit lanes, then the horizontal pair
        __m128i v0 = _mm_add_epi16(_mm_unpacklo_epi8(t0, zero), _mm_unpacklo_epi8(b0, zero));
        __m128i v1 = _mm_add_epi16(_mm_unpackhi_epi8(t0, zero), _mm_unpackhi_epi8(b0, zero));
        __m128i v2 = _mm_add_epi16(_mm_unpacklo_epi8(t1, zero), _mm_unpacklo_epi8(b1, zero));
        __m128i v3 = _mm_add_epi16(_mm_unpackhi_epi8(t1, zero), _mm_unpackhi_epi8(b1, zero));
        __m128i h0 = _mm_add_epi16(_mm_unpacklo_epi64(v0, v1), _mm_unpackhi_epi64(v0, v1));
        __m128i h1 = _mm_add_epi16(_mm_unpacklo_epi64(v2, v3), _mm_unpackhi_epi64(v2, v3));
        stu(d + 4 * x, _mm_packus_epi16(_mm_srli_epi16(h0, 2), _mm_srli_epi16(h1, 2)));
    }
#endif
    for (; x < count; ++x) {
        const uint8_t* a = s + 8 * x;
        const uint8_t* c2 = a + stride;
        for (uint32_t c = 0; c < 4; ++c) d[4 * x + c] = uint8_t((a[c] + a[4 + c] + c2[c] + c2[4 + c]) >> 2);
    }
}

} // namespace

void spritemem_8_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t transcol, uint32_t srcstride,
                     uint32_t dststride, uint32_t rows) {
    sprite_vec<rows::sprite8>(src, dst, count, transcol, srcstride, dststride, rows, nullptr);
}
void spritemem_1516_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t transcol, uint32_t srcstride,
                        uint32_t dststride, uint32_t rows) {
    sprite_vec<rows::sprite1516>(src, dst, count, transcol, srcstride, dststride, rows, nullptr);
}
void spritemem_32_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t transcol, uint32_t srcstride,
                      uint32_t dststride, uint32_t rows) {
    sprite_vec<rows::sprite32>(src, dst, count, transcol, srcstride, dststride, rows, nullptr);
}
void spritemem_1516_avx2(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t transcol, uint32_t srcstride,
                         uint32_t dststride, uint32_t rows) {
    sprite_vec<rows::sprite1516>(src, dst, count, transcol, srcstride, dststride, rows, simd::avx2_blocks.sprite16);
}
void spritemem_32_avx2(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t transcol, uint32_t srcstride,
                       uint32_t dststride, uint32_t rows) {
    sprite_vec<rows::sprite32>(src, dst, count, transcol, srcstride, dststride, rows, simd::avx2_blocks.sprite32);
}
void add_32_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { addsub32_vec<true>(src, dst, count); }
void sub_32_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { addsub32_vec<false>(src, dst, count); }
void alpha_32_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { alpha32_vec(src, dst, count); }
void blend_32_mmx(TSelOfs32 src1, TSelOfs32 src2, TSelOfs32 dst, uint32_t count, uint8_t factor) {
    blend32_vec(src1, src2, dst, count, factor, nullptr);
}
void blend_32_avx2(TSelOfs32 src1, TSelOfs32 src2, TSelOfs32 dst, uint32_t count, uint8_t factor) {
    blend32_vec(src1, src2, dst, count, factor, simd::avx2_blocks.blend32);
}
void doublesize_32_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t stride) {
    double32_vec(src, dst, count, stride);
}
void halfsize_32_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count, uint32_t stride) {
    half32_vec(src, dst, count, stride);
}

} // namespace pelrin
