// Sub, Average and Paeth filters with SSE2 (the x86-64 baseline; elsewhere the plain loops
// serve): Sub for pixels of 1 to 3 bytes in blocks of a register, Average and Paeth for pixels of
// 2 to 4 bytes one pixel per step, with the same arithmetic as the plain loops.
//
// Each pixel depends on the one before it, so the steps form one chain; what keeps it short is
// that no step waits on memory: a pixel's filtered bytes are loaded (4 at a time) before the
// pixel ahead of them is stored, so no load ever reads back a store still in flight, and 3-byte
// pixels are stored whole with the untouched fourth byte put back as it was.
#include "pelrin/image/png/png_filters_simd.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>

namespace pelrin::pnglib {

namespace {

inline uint32_t load4(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline __m128i widen(uint32_t v) { return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(v)), _mm_setzero_si128()); }

inline uint32_t narrow(__m128i v) { return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(v, v))); }

// Stores the B bytes of a pixel; `ahead` is the 4 bytes loaded at p, whose bytes past the pixel
// are put back unchanged.
template <uint32_t B> inline void store_pixel(uint8_t* p, uint32_t v, uint32_t ahead) {
    if constexpr (B == 4) {
        std::memcpy(p, &v, 4);
    } else if constexpr (B == 3) {
        const uint32_t w = (v & 0x00FFFFFFu) | (ahead & 0xFF000000u);
        std::memcpy(p, &w, 4);
    } else {
        const uint16_t w = uint16_t(v);
        std::memcpy(p, &w, 2);
    }
}

inline __m128i abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

// The plain steps for the last bytes of a row.
template <uint32_t B> void average_tail(uint8_t* row, const uint8_t* prior, uint32_t i, uint32_t n) {
    for (; i < n; ++i) row[i] = uint8_t(row[i] + (((i >= B ? row[i - B] : 0) + prior[i]) >> 1));
}

template <uint32_t B> void paeth_tail(uint8_t* row, const uint8_t* prior, uint32_t i, uint32_t n) {
    for (; i < n; ++i) {
        const int a = i >= B ? row[i - B] : 0, b = prior[i], c = i >= B ? prior[i - B] : 0;
        const int p = a + b - c;
        const int da = p > a ? p - a : a - p, db = p > b ? p - b : b - p, dc = p > c ? p - c : c - p;
        row[i] = uint8_t(row[i] + ((da <= db && da <= dc) ? a : (db <= dc ? b : c)));
    }
}

// Pixels are stepped while the 4 bytes after the next pixel are still inside the row. The
// average is taken in byte lanes: (a + up) >> 1 is the rounded-up average less the low bit of
// a ^ up, which keeps the chain from one pixel to the next at three steps.
template <uint32_t B> void average_sse2(uint8_t* row, const uint8_t* prior, uint32_t n) {
    if (n < B + 4) return average_tail<B>(row, prior, 0, n);
    const __m128i one = _mm_set1_epi8(1);
    __m128i a = _mm_setzero_si128();
    uint32_t x = load4(row);
    uint32_t i = 0;
    for (; i + B + 4 <= n; i += B) {
        const uint32_t next = load4(row + i + B);
        const __m128i up = _mm_cvtsi32_si128(int(load4(prior + i)));
        const __m128i sum = _mm_add_epi8(_mm_cvtsi32_si128(int(x)), _mm_avg_epu8(a, up));
        a = _mm_sub_epi8(sum, _mm_and_si128(_mm_xor_si128(a, up), one));
        store_pixel<B>(row + i, uint32_t(_mm_cvtsi128_si32(a)), x);
        x = next;
    }
    average_tail<B>(row, prior, i, n);
}

template <uint32_t B> void paeth_sse2(uint8_t* row, const uint8_t* prior, uint32_t n) {
    if (n < B + 4) return paeth_tail<B>(row, prior, 0, n);
    const __m128i mask = _mm_set1_epi16(0xFF);
    __m128i a = _mm_setzero_si128(), c = _mm_setzero_si128();
    uint32_t x = load4(row);
    uint32_t i = 0;
    for (; i + B + 4 <= n; i += B) {
        const uint32_t next = load4(row + i + B);
        const __m128i b = widen(load4(prior + i));
        const __m128i db = _mm_sub_epi16(b, c), da = _mm_sub_epi16(a, c);
        // pa = |b - c|, pb = |a - c|, pc = |a + b - 2c|
        const __m128i pa = abs16(db), pb = abs16(da), pc = abs16(_mm_add_epi16(da, db));
        const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
        const __m128i use_a = _mm_cmpeq_epi16(pa, smallest), use_b = _mm_cmpeq_epi16(pb, smallest);
        const __m128i b_or_c = _mm_or_si128(_mm_and_si128(use_b, b), _mm_andnot_si128(use_b, c));
        const __m128i pred = _mm_or_si128(_mm_and_si128(use_a, a), _mm_andnot_si128(use_a, b_or_c));
        c = b;
        a = _mm_and_si128(_mm_add_epi16(widen(x), pred), mask);
        store_pixel<B>(row + i, narrow(a), x);
        x = next;
    }
    paeth_tail<B>(row, prior, i, n);
}

// Sub is a running sum along the row: a block of 16 bytes (15 for 3-byte pixels) takes the last
// pixel of the block before it into its first pixel, then sums in log steps of 1, 2, 4, ...
// pixels. The next block is loaded before this one is stored, and with 3-byte pixels the 16th
// byte (the next block's first) is stored back as it was.
template <uint32_t B> void sub_sse2(uint8_t* row, uint32_t n) {
    constexpr uint32_t step = B == 3 ? 15 : 16;
    uint32_t i = 0;
    if (n >= step + 16) {
        const __m128i keep16 = _mm_set_epi8(-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        __m128i last = _mm_setzero_si128();
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
        for (; i + step + 16 <= n; i += step) {
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i + step));
            // The previous block's last pixel, moved to the first pixel's bytes.
            const __m128i carry =
                B == 3 ? _mm_srli_si128(_mm_slli_si128(last, 1), 13) : _mm_srli_si128(last, 16 - B);
            __m128i v = _mm_add_epi8(x, carry);
            v = _mm_add_epi8(v, _mm_slli_si128(v, B));
            v = _mm_add_epi8(v, _mm_slli_si128(v, 2 * B));
            if constexpr (B <= 3) v = _mm_add_epi8(v, _mm_slli_si128(v, 4 * B));
            if constexpr (B == 1) v = _mm_add_epi8(v, _mm_slli_si128(v, 8));
            if constexpr (B == 3) v = _mm_or_si128(_mm_andnot_si128(keep16, v), _mm_and_si128(keep16, x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), v);
            last = v;
            x = next;
        }
    }
    for (i = i < B ? B : i; i < n; ++i) row[i] = uint8_t(row[i] + row[i - B]);
}

} // namespace

bool subfilt_decode_simd(uint8_t* row, uint32_t n, uint32_t b) {
    switch (b) {
    case 1:
        sub_sse2<1>(row, n);
        return true;
    case 2:
        sub_sse2<2>(row, n);
        return true;
    case 3:
        sub_sse2<3>(row, n);
        return true;
    default:
        return false; // 4-byte pixels: the plain loop is already as fast
    }
}

// Single-byte pixels keep the plain loops: a vector step per byte costs more than it saves.
bool averagefilt_decode_simd(uint8_t* row, const uint8_t* prior, uint32_t n, uint32_t b) {
    switch (b) {
    case 2:
        average_sse2<2>(row, prior, n);
        return true;
    case 3:
        average_sse2<3>(row, prior, n);
        return true;
    case 4:
        average_sse2<4>(row, prior, n);
        return true;
    default:
        return false;
    }
}

bool paethfilt_decode_simd(uint8_t* row, const uint8_t* prior, uint32_t n, uint32_t b) {
    switch (b) {
    case 2:
        paeth_sse2<2>(row, prior, n);
        return true;
    case 3:
        paeth_sse2<3>(row, prior, n);
        return true;
    case 4:
        paeth_sse2<4>(row, prior, n);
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
