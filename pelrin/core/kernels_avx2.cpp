// The AVX2 forms of the solid fills and the screen copy: 32-byte stores, two to four overlapping ones on short runs,
// an aligned loop on longer ones, where the rate of stores decides. Only this file of the core is compiled for AVX2; built for a processor without it, the
// forms are the SSE2 ones.
#include "pelrin/core/kernels.h"

#include "pelrin/core/kernels_generic.h"

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace pelrin {

using namespace kernel_detail;

#if defined(__AVX2__)

namespace {

inline void st(uint8_t* p, __m256i v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }
inline void stu(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
inline size_t to_align32(const void* p) { return size_t(-reinterpret_cast<uintptr_t>(p)) & 31; }
inline uint32_t rotr32(uint32_t v, unsigned bits) { return bits ? (v >> bits) | (v << (32 - bits)) : v; }
inline __m256i repeat4(uint32_t c) { return _mm256_set1_epi32(int32_t(c)); }

// A colour repeating every 4 bytes over n >= 32 bytes. Up to 128 bytes: two to four overlapping
// stores; longer: the first and last 32 bytes unaligned (at their phases), the aligned middle four
// stores a step.
void fill4_run(uint8_t* d, size_t n, uint32_t c32) {
    const __m256i v = repeat4(c32), t = repeat4(rotr32(c32, 8 * ((n - 32) & 3)));
    stu(d, v);
    if (n <= 128) {
        if (n > 64) stu(d + 32, v);
        if (n > 96) stu(d + 64, v);
        stu(d + n - 32, t);
        return;
    }
    size_t i = to_align32(d);
    const __m256i a = repeat4(rotr32(c32, 8 * (i & 3)));
    for (; i + 128 <= n; i += 128) st(d + i, a), st(d + i + 32, a), st(d + i + 64, a), st(d + i + 96, a);
    for (; i + 32 <= n; i += 32) st(d + i, a);
    stu(d + n - 32, t);
}

// A 24-bit colour over n >= 32 bytes, n a multiple of 3. 32 is 2 mod 3, so consecutive stores
// start at phases p, p + 2, p + 1: the colour repeats every 96 bytes, three vectors.
void fill3_run(uint8_t* d, size_t n, uint32_t col) {
    const uint64_t c = col & 0xFFFFFF, spread = 1 | uint64_t(1) << 24 | uint64_t(1) << 48;
    // w[p]: the 8 bytes from phase p; the 8-byte quarters of a vector step by 2 phases
    const uint64_t w[3] = {c * spread, ((c >> 8) | (c & 0xFF) << 16) * spread,
                           ((c >> 16) | (c & 0xFFFF) << 8) * spread};
    auto from = [&](size_t p) {
        return _mm256_set_epi64x(int64_t(w[p]), int64_t(w[(p + 1) % 3]), int64_t(w[(p + 2) % 3]), int64_t(w[p]));
    };
    const __m256i v0 = from(0), v1 = from(1);
    stu(d, v0);
    if (n <= 128) { // at 32 phase 2, at 64 phase 1; n - 32 is at phase 1 for every multiple of 3
        if (n > 64) stu(d + 32, from(2));
        if (n > 96) stu(d + 64, v1);
        stu(d + n - 32, v1);
        return;
    }
    size_t i = to_align32(d);
    const size_t p = i % 3;
    const __m256i a = from(p), b = from((p + 2) % 3), e = from((p + 1) % 3);
    for (; i + 96 <= n; i += 96) st(d + i, a), st(d + i + 32, b), st(d + i + 64, e);
    if (i + 32 <= n) st(d + i, a), i += 32;
    if (i + 32 <= n) st(d + i, b);
    stu(d + n - 32, v1);
}

inline __m256i ldu(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// Copy of n >= 32 bytes between runs that do not overlap. Up to 128 bytes: two to four
// overlapping pieces, all loaded before any is stored; longer: the first and last 32 bytes
// unaligned, the middle to the aligned destination four vectors a step.
void copy_run(uint8_t* d, const uint8_t* s, size_t n) {
    const __m256i head = ldu(s), tail = ldu(s + n - 32);
    if (n <= 128) {
        if (n > 64) {
            const __m256i b = ldu(s + 32), c = n > 96 ? ldu(s + 64) : b;
            stu(d + 32, b);
            if (n > 96) stu(d + 64, c);
        }
        stu(d, head), stu(d + n - 32, tail);
        return;
    }
    size_t i = to_align32(d);
    for (; i + 128 <= n; i += 128) {
        const __m256i a = ldu(s + i), b = ldu(s + i + 32), c = ldu(s + i + 64), e = ldu(s + i + 96);
        st(d + i, a), st(d + i + 32, b), st(d + i + 64, c), st(d + i + 96, e);
    }
    for (; i + 32 <= n; i += 32) st(d + i, ldu(s + i));
    stu(d, head), stu(d + n - 32, tail);
}

} // namespace

// Runs that overlap (a forward copy byte by byte, defined for them), runs under 32 bytes or
// through other handles, and runs past the first-level cache (where the SSE2 form's string copy
// and aligned loop measured faster) are the SSE2 form's.
constexpr uint32_t wide_copy_until = 16u << 10;
void move2screen_avx2(TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
    const bool wide = count >= 32 && count < wide_copy_until;
    const uint8_t* s = wide ? block_ptr48(src, count) : nullptr;
    uint8_t* d = wide ? block_ptr48(dst, count) : nullptr;
    if (!s || !d || (d < s + count && s < d + count)) return move2screen_mmx(src, dst, count);
    copy_run(d, s, count);
}

// Runs under 32 bytes and runs through handles other than blocks (descriptors, faults) are the
// SSE2 forms': the same bytes, and no call on the way of the others.
void fillword_avx2(TSelOfs32 dst, uint32_t count, uint32_t col) {
    const uint32_t n = count & ~1u;
    uint8_t* d = n >= 32 ? block_ptr48(dst, n) : nullptr;
    if (!d) return fillword_mmx(dst, count, col);
    fill4_run(d, n, (col & 0xFFFF) * 0x10001u);
}
void filldword_avx2(TSelOfs32 dst, uint32_t count, uint32_t col) {
    const uint32_t n = count & ~3u;
    uint8_t* d = n >= 32 ? block_ptr48(dst, n) : nullptr;
    if (!d) return filldword_mmx(dst, count, col);
    fill4_run(d, n, col);
}
void fill24_avx2(TSelOfs32 dst, uint32_t count, uint32_t col) {
    const uint32_t n = count / 3 * 3;
    uint8_t* d = n >= 32 ? block_ptr48(dst, n) : nullptr;
    if (!d) return fill24_mmx(dst, count, col);
    fill3_run(d, n, col);
}

#else

void fillword_avx2(TSelOfs32 dst, uint32_t count, uint32_t col) { fillword_mmx(dst, count, col); }
void filldword_avx2(TSelOfs32 dst, uint32_t count, uint32_t col) { filldword_mmx(dst, count, col); }
void fill24_avx2(TSelOfs32 dst, uint32_t count, uint32_t col) { fill24_mmx(dst, count, col); }
void move2screen_avx2(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { move2screen_mmx(src, dst, count); }

#endif

} // namespace pelrin
