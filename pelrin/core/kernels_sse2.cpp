// The vector (_mmx) forms of the span kernels, 16 bytes per step with SSE2, the written side
// aligned first. They give the bytes of the plain forms, except that the 32-bit saturating
// kernels saturate byte 3 too, as a byte-wise saturating vector operation does. On processors
// without SSE2 the same results come from the portable engine.
#include "pelrin/core/kernel_forms.h"
#include "pelrin/core/kernels.h"

#include "pelrin/core/kernels_generic.h"

#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelrin {

using namespace kernel_detail;

#if defined(__SSE2__)

namespace {

// True when the runs share bytes without being the same run.
inline bool overlap(const uint8_t* d, const uint8_t* s, size_t n) { return d != s && d < s + n && s < d + n; }

inline __m128i ld(const uint8_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i ldu(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void st(uint8_t* p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
inline void stu(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

inline size_t to_align16(const void* p) { return size_t(-reinterpret_cast<uintptr_t>(p)) & 15; }
inline size_t to_align64(const void* p) { return size_t(-reinterpret_cast<uintptr_t>(p)) & 63; }

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// From a few KiB on, the string instructions move whole cache lines per step and beat 16-byte
// vectors; below that their start-up cost does not pay. Copies larger than the caches stream from
// memory, where the vector loop with aligned stores keeps up better than the string copy.
constexpr size_t string_from = 2048;
constexpr size_t string_copy_until = size_t(256) << 10;
inline void string_copy(uint8_t* d, const uint8_t* s, size_t n) {
    asm volatile("rep movsb" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
}
inline void string_store64(uint8_t* d, uint64_t v, size_t units) {
    asm volatile("rep stosq" : "+D"(d), "+c"(units) : "a"(v) : "memory");
}
#else
constexpr size_t string_from = SIZE_MAX;
constexpr size_t string_copy_until = SIZE_MAX;
inline void string_copy(uint8_t* d, const uint8_t* s, size_t n) { std::memcpy(d, s, n); }
inline void string_store64(uint8_t* d, uint64_t v, size_t units) {
    for (size_t i = 0; i < units; ++i) std::memcpy(d + 8 * i, &v, 8);
}
#endif

// Copy of runs that do not overlap. The first and last 16 bytes are stored unaligned and may be
// written twice with the same bytes; in between the destination (or the source) is aligned.
template <bool AlignDst> inline void copy_vec(uint8_t* d, const uint8_t* s, size_t n) {
    if (n < 16) {
        std::memcpy(d, s, n);
        return;
    }
    if (n <= 64) {
        // Two or four overlapping 16-byte pieces, all loaded before any is stored: no loop and
        // no alignment, whose set-up would cost more than such a run.
        const __m128i a = ldu(s), b = ldu(s + n - 16);
        if (n > 32) {
            const __m128i c = ldu(s + 16), e = ldu(s + n - 32);
            stu(d + 16, c), stu(d + n - 32, e);
        }
        stu(d, a), stu(d + n - 16, b);
        return;
    }
    if (n >= string_from && n < string_copy_until) {
        // The first 64 bytes unaligned, then from the aligned side's first cache line on.
        __m128i a = ldu(s), b = ldu(s + 16), c = ldu(s + 32), e = ldu(s + 48);
        stu(d, a), stu(d + 16, b), stu(d + 32, c), stu(d + 48, e);
        size_t i = AlignDst ? to_align64(d) : to_align64(s);
        string_copy(d + i, s + i, n - i);
        return;
    }
    const __m128i head = ldu(s), tail = ldu(s + n - 16);
    size_t i = AlignDst ? to_align16(d) : to_align16(s);
    stu(d, head);
    if constexpr (AlignDst) {
        for (; i + 64 <= n; i += 64) {
            __m128i a = ldu(s + i), b = ldu(s + i + 16), c = ldu(s + i + 32), e = ldu(s + i + 48);
            st(d + i, a), st(d + i + 16, b), st(d + i + 32, c), st(d + i + 48, e);
        }
        for (; i + 16 <= n; i += 16) st(d + i, ldu(s + i));
    } else {
        for (; i + 64 <= n; i += 64) {
            __m128i a = ld(s + i), b = ld(s + i + 16), c = ld(s + i + 32), e = ld(s + i + 48);
            stu(d + i, a), stu(d + i + 16, b), stu(d + i + 32, c), stu(d + i + 48, e);
        }
        for (; i + 16 <= n; i += 16) stu(d + i, ld(s + i));
    }
    stu(d + n - 16, tail);
}

inline uint32_t rotr32(uint32_t v, unsigned bits) { return bits ? (v >> bits) | (v << (32 - bits)) : v; }

// Fewer than 16 bytes of a colour repeating every 4 bytes, n even: two overlapping stores of 8,
// 4 or 2 bytes, the second one at the colour's phase of its offset.
inline void fill_short(uint8_t* d, size_t n, uint32_t c32) {
    const uint64_t c64 = uint64_t(c32) | uint64_t(c32) << 32;
    if (n >= 8) {
        const uint64_t t = uint64_t(rotr32(c32, 8 * ((n - 8) & 3))) * 0x100000001ull;
        std::memcpy(d, &c64, 8);
        std::memcpy(d + n - 8, &t, 8);
    } else if (n >= 4) {
        const uint32_t t = rotr32(c32, 8 * ((n - 4) & 3));
        std::memcpy(d, &c32, 4);
        std::memcpy(d + n - 4, &t, 4);
    } else if (n >= 2) {
        const uint16_t a = uint16_t(c32), b = uint16_t(rotr32(c32, 8 * ((n - 2) & 3)));
        std::memcpy(d, &a, 2);
        std::memcpy(d + n - 2, &b, 2);
    } else if (n == 1) {
        d[0] = uint8_t(c32);
    }
}

// Stores a colour repeating every 4 bytes (a 16-bit colour doubled, or a 32-bit one) over n bytes.
// Stores are idempotent, so head and tail overlap the aligned middle.
inline void fill_vec(uint8_t* d, size_t n, uint32_t c32) {
    if (n < 16) {
        fill_short(d, n, c32);
        return;
    }
    if (n <= 64) {
        // Two or four overlapping unaligned stores; the pieces at 0 and 16 start at phase 0, the
        // last two at the phase of n (n - 16 and n - 32 share it).
        const __m128i v = _mm_set1_epi32(int32_t(c32));
        const __m128i t = _mm_set1_epi32(int32_t(rotr32(c32, 8 * ((n - 16) & 3))));
        stu(d, v);
        if (n > 32) stu(d + 16, v), stu(d + n - 32, t);
        stu(d + n - 16, t);
        return;
    }
    if (n >= string_from) {
        const __m128i v0 = _mm_set1_epi32(int32_t(c32));
        stu(d, v0), stu(d + 16, v0), stu(d + 32, v0), stu(d + 48, v0);
        size_t i = to_align64(d);
        uint64_t c = rotr32(c32, 8 * (i & 3));
        string_store64(d + i, c | c << 32, (n - i) / 8);
        stu(d + n - 16, _mm_set1_epi32(int32_t(rotr32(c32, 8 * ((n - 16) & 3)))));
        return;
    }
    stu(d, _mm_set1_epi32(int32_t(c32)));
    size_t i = to_align16(d);
    const __m128i v = _mm_set1_epi32(int32_t(rotr32(c32, 8 * (i & 3))));
    for (; i + 64 <= n; i += 64) st(d + i, v), st(d + i + 16, v), st(d + i + 32, v), st(d + i + 48, v);
    for (; i + 16 <= n; i += 16) st(d + i, v);
    if (i < n) stu(d + n - 16, _mm_set1_epi32(int32_t(rotr32(c32, 8 * ((n - 16) & 3)))));
}

// A 24-bit colour over n bytes, n a multiple of 3. The colour repeats every 48 bytes: three
// 16-byte vectors, one for each phase (offset mod 3) a store can start at; 16 is 1 mod 3, so
// consecutive vectors step through the phases. Short runs are two to four overlapping stores.
inline void fill24_vec(uint8_t* d, size_t n, uint32_t col) {
    const uint64_t c = col & 0xFFFFFF, spread = 1 | uint64_t(1) << 24 | uint64_t(1) << 48;
    // w[p]: the 8 bytes from phase p
    const uint64_t w[3] = {c * spread, ((c >> 8) | (c & 0xFF) << 16) * spread,
                           ((c >> 16) | (c & 0xFFFF) << 8) * spread};
    if (n < 16) {
        if (n >= 8) { // 9, 12, 15: the last 8 bytes start at phase 1
            std::memcpy(d, &w[0], 8), std::memcpy(d + n - 8, &w[1], 8);
        } else if (n == 6) {
            std::memcpy(d, &w[0], 4), std::memcpy(d + 2, &w[2], 4);
        } else if (n == 3) {
            std::memcpy(d, &w[0], 2), d[2] = uint8_t(c >> 16);
        }
        return;
    }
    // v[p]: the 16 bytes from phase p (their second half starts at phase p + 8, i.e. p + 2)
    const __m128i v[3] = {_mm_set_epi64x(int64_t(w[2]), int64_t(w[0])),
                          _mm_set_epi64x(int64_t(w[0]), int64_t(w[1])),
                          _mm_set_epi64x(int64_t(w[1]), int64_t(w[2]))};
    // n - 16 is at phase 2 and n - 32 at phase 1 for every multiple of 3
    stu(d, v[0]);
    if (n <= 64) {
        if (n > 32) stu(d + 16, v[1]);
        if (n > 48) stu(d + 32, v[2]);
        stu(d + n - 16, v[2]);
        return;
    }
    size_t i = to_align16(d);
    const size_t p = i % 3;
    const __m128i a = v[p], b = v[(p + 1) % 3], e = v[(p + 2) % 3];
    for (; i + 96 <= n; i += 96) {
        st(d + i, a), st(d + i + 16, b), st(d + i + 32, e);
        st(d + i + 48, a), st(d + i + 64, b), st(d + i + 80, e);
    }
    if (i + 48 <= n) st(d + i, a), st(d + i + 16, b), st(d + i + 32, e), i += 48;
    if (i + 16 <= n) st(d + i, a), i += 16;
    if (i + 16 <= n) st(d + i, b);
    stu(d + n - 16, v[2]);
}

struct v_xor {
    static __m128i vec(__m128i a, __m128i b) { return _mm_xor_si128(a, b); }
    static uint8_t one(uint8_t a, uint8_t b) { return uint8_t(a ^ b); }
};
struct v_and {
    static __m128i vec(__m128i a, __m128i b) { return _mm_and_si128(a, b); }
    static uint8_t one(uint8_t a, uint8_t b) { return uint8_t(a & b); }
};
struct v_or {
    static __m128i vec(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
    static uint8_t one(uint8_t a, uint8_t b) { return uint8_t(a | b); }
};
struct v_adds {
    static __m128i vec(__m128i a, __m128i b) { return _mm_adds_epu8(a, b); }
    static uint8_t one(uint8_t a, uint8_t b) { return op_adds::apply(a, b, 0); }
};
struct v_subs {
    static __m128i vec(__m128i a, __m128i b) { return _mm_subs_epu8(a, b); }
    static uint8_t one(uint8_t a, uint8_t b) { return op_subs::apply(a, b, 0); }
};

// d[i] = d[i] OP s[i]; byte steps up to the aligned destination, 64-byte steps, byte tail.
template <class Op> inline void combine_vec(uint8_t* d, const uint8_t* s, size_t n) {
    size_t i = 0, h = std::min(n, to_align16(d));
    for (; i < h; ++i) d[i] = Op::one(d[i], s[i]);
    for (; i + 64 <= n; i += 64) {
        __m128i a = Op::vec(ld(d + i), ldu(s + i)), b = Op::vec(ld(d + i + 16), ldu(s + i + 16));
        __m128i c = Op::vec(ld(d + i + 32), ldu(s + i + 32)), e = Op::vec(ld(d + i + 48), ldu(s + i + 48));
        st(d + i, a), st(d + i + 16, b), st(d + i + 32, c), st(d + i + 48, e);
    }
    for (; i + 16 <= n; i += 16) st(d + i, Op::vec(ld(d + i), ldu(s + i)));
    for (; i < n; ++i) d[i] = Op::one(d[i], s[i]);
}

// d[i] = d[i] OP colour byte (i mod P), P a divisor of 32; cb holds 64 bytes of the colour from
// run offset 0; n is a multiple of 4, or of 2 with P = 4. These operations are not idempotent, so
// the unaligned first and last blocks are worked out from the bytes as they were before anything
// is stored and written last: where they overlap the aligned middle they store the very bytes the
// middle did.
template <class Op, size_t P> inline void colour_vec(uint8_t* d, size_t n, const uint8_t* cb) {
    static_assert(32 % P == 0);
    if (n < 16) {
        // 2 to 14 bytes: two overlapping pieces of 8, 4 or 2 bytes, both from the old bytes.
        const size_t w = n >= 8 ? 8 : n >= 4 ? 4 : 2;
        if (n < 2) return;
        __m128i a = _mm_setzero_si128(), b = a;
        std::memcpy(&a, d, w), std::memcpy(&b, d + n - w, w);
        a = Op::vec(a, ldu(cb)), b = Op::vec(b, ldu(cb + (n - w) % P));
        std::memcpy(d, &a, w), std::memcpy(d + n - w, &b, w);
        return;
    }
    const __m128i head = Op::vec(ldu(d), ldu(cb)), tail = Op::vec(ldu(d + n - 16), ldu(cb + (n - 16) % P));
    size_t i = to_align16(d);
    const __m128i c0 = ldu(cb + i % P), c1 = ldu(cb + (i + 16) % P);
    // 32 bytes a step, walking a pointer: a loop this short sits in one 64-byte line wherever
    // the linker puts it (the 64-byte step measured 1.4 times slower at some placements).
    uint8_t* p = d + i;
    for (uint8_t* const end = d + n - 32; p <= end; p += 32) {
        const __m128i a = Op::vec(ld(p), c0), b = Op::vec(ld(p + 16), c1);
        st(p, a), st(p + 16, b);
    }
    if (p + 16 <= d + n) st(p, Op::vec(ld(p), c0));
    stu(d, head);
    stu(d + n - 16, tail);
}

// Colour bytes of a 32-bit kernel for 8 pixels (pattern bits in `sel`), repeated to 64 bytes.
struct colour64 {
    alignas(16) uint8_t b[64];
    colour64(uint32_t col, uint8_t sel) {
        uint32_t px[8];
        for (unsigned k = 0; k < 8; ++k) px[k] = ((sel >> k) & 1) ? col : 0;
        std::memcpy(b, px, 32);
        std::memcpy(b + 32, px, 32);
    }
};

// One channel of 8 pixels of 15/16 bits, moved to the top of its lane, where the saturating
// vector operation clamps exactly at the channel's maximum (or at 0), and moved back.
template <int Low, int Width, bool Add> inline __m128i channel16(__m128i p, __m128i c) {
    constexpr int up = 16 - Low - Width;
    const __m128i top = _mm_set1_epi16(int16_t(uint16_t(0xFFFFu << (16 - Width))));
    __m128i a = _mm_and_si128(_mm_slli_epi16(p, up), top), b = _mm_and_si128(_mm_slli_epi16(c, up), top);
    __m128i s = Add ? _mm_adds_epu16(a, b) : _mm_subs_epu16(a, b);
    return _mm_and_si128(_mm_srli_epi16(s, up),
                         _mm_set1_epi16(int16_t(uint16_t(((1u << Width) - 1) << Low))));
}

// Eight pixels are one pattern period: the mask of pixels left alone is one constant vector.
template <class F, bool Add> void saturate_run(uint8_t* d, size_t px, uint32_t col, uint8_t sel) {
    constexpr int gw = int(F::g_width), rlow = 5 + gw;
    const __m128i c = _mm_set1_epi16(int16_t(uint16_t(col)));
    alignas(16) uint16_t keep[8];
    for (unsigned k = 0; k < 8; ++k) keep[k] = ((sel >> k) & 1) ? 0 : 0xFFFF;
    const __m128i kv = _mm_load_si128(reinterpret_cast<const __m128i*>(keep));
    size_t i = 0;
    for (; i + 8 <= px; i += 8) {
        __m128i p = ldu(d + 2 * i);
        __m128i r = _mm_or_si128(_mm_or_si128(channel16<0, 5, Add>(p, c), channel16<5, gw, Add>(p, c)),
                                 channel16<rlow, 5, Add>(p, c));
        stu(d + 2 * i, _mm_or_si128(_mm_and_si128(p, kv), _mm_andnot_si128(kv, r)));
    }
    using Op = std::conditional_t<Add, op16_adds, op16_subs>;
    if (i < px) word_pixels<F, Op>(d + 2 * i, px - i, col, sel); // the phase is unchanged after 8k pixels
}

template <class Op, size_t P> void colour_kernel(TSelOfs32 dst, uint32_t nbytes, uint32_t col, uint8_t sel) {
    uint8_t* d = resolve(dst, nbytes);
    if (!d || sel == 0) return;
    colour64 cb(col, sel);
    colour_vec<Op, P>(d, nbytes, cb.b);
}

template <bool AlignDst> inline void move_run(uint8_t* d, const uint8_t* s, size_t n) {
    if (overlap(d, s, n))
        forward_copy(d, s, n);
    else
        copy_vec<AlignDst>(d, s, n);
}
template <bool AlignDst> [[gnu::noinline]] void move_resolving(TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
    if (count == 0) return;
    const uint8_t* s = ptr48(src, count);
    uint8_t* d = ptr48(dst, count);
    if (s && d) move_run<AlignDst>(d, s, count);
}
// Runs in blocks are copied with no call on the way (a short run costs little more than its
// stores); others resolve out of line.
template <bool AlignDst> void move_vec(TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
    const uint8_t* s = block_ptr48(src, count);
    uint8_t* d = block_ptr48(dst, count);
    if (count && s && d)
        move_run<AlignDst>(d, s, count);
    else
        move_resolving<AlignDst>(src, dst, count);
}

// A fill of n bytes at p by `fill`: inline for a run in a block, out of line otherwise.
using fill_run = void (*)(uint8_t* d, size_t n, uint32_t col);
template <fill_run F> [[gnu::noinline]] void fill_resolving(TSelOfs32 p, uint32_t n, uint32_t col) {
    if (uint8_t* d = resolve(p, n)) F(d, n, col);
}
template <fill_run F> inline void fill_at(TSelOfs32 p, uint32_t n, uint32_t col) {
    if (uint8_t* d = n ? block_ptr48(p, n) : nullptr)
        F(d, n, col);
    else
        fill_resolving<F>(p, n, col);
}

template <class Op> void combine_kernel(TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
    if (count == 0) return;
    const uint8_t* s = ptr48(src, count);
    uint8_t* d = ptr48(dst, count);
    if (s && d) combine_vec<Op>(d, s, count);
}

// One fill over `rows` rows `stride` bytes apart: one resolve, and the kernel's choices (colour
// vectors, phases) made once for all rows.
template <class Body>
inline void for_rows(TSelOfs32 dst, uint32_t n, uint32_t stride, uint32_t rows, Body body) {
    if (n == 0 || rows == 0) return;
    uint8_t* d = resolve_rows(dst, n, int32_t(stride), rows);
    if (!d) return;
    for (uint32_t r = 0; r < rows; ++r, d += stride) body(d);
}

void fillrows_16(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
    const uint32_t n = count & ~1u, c = (col & 0xFFFF) * 0x10001u;
    for_rows(dst, n, stride, rows, [&](uint8_t* d) { fill_vec(d, n, c); });
}
void fillrows_32(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
    const uint32_t n = count & ~3u;
    for_rows(dst, n, stride, rows, [&](uint8_t* d) { fill_vec(d, n, col); });
}
template <class Op, uint32_t Unit>
void colour_rows(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
    const uint32_t n = count & ~(Unit - 1);
    const colour64 cb(Unit == 2 ? (col & 0xFFFF) * 0x10001u : col, 0xFF);
    for_rows(dst, n, stride, rows, [&](uint8_t* d) { colour_vec<Op, 4>(d, n, cb.b); });
}

} // namespace

void kernel_detail::saturate_1516(uint8_t* d, size_t pixels, uint32_t col, uint8_t sel, bool sixteen,
                                  bool add) {
    if (sixteen)
        add ? saturate_run<px16, true>(d, pixels, col, sel) : saturate_run<px16, false>(d, pixels, col, sel);
    else
        add ? saturate_run<px15, true>(d, pixels, col, sel) : saturate_run<px15, false>(d, pixels, col, sel);
}

void fillword_rows_sse2(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
    fillrows_16(dst, count, stride, rows, col);
}
void filldword_rows_sse2(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
    fillrows_32(dst, count, stride, rows, col);
}
void fillxor_1516_rows_sse2(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
    colour_rows<v_xor, 2>(dst, count, stride, rows, col);
}
void fillxor_32_rows_sse2(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
    colour_rows<v_xor, 4>(dst, count, stride, rows, col);
}
void addfill_32_rows_sse2(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
    colour_rows<v_adds, 4>(dst, count, stride, rows, col);
}
void subfill_32_rows_sse2(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
    colour_rows<v_subs, 4>(dst, count, stride, rows, col);
}

void move2screen_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { move_vec<true>(src, dst, count); }
void movefromscreen_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { move_vec<false>(src, dst, count); }

void backmove2_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
    if (count == 0) return;
    const uint8_t* s = ptr48(src, count);
    uint8_t* d = ptr48(dst, count);
    if (!s || !d) return;
    if (overlap(d, s, count))
        backward_copy(d, s, count);
    else
        copy_vec<true>(d, s, count);
}

void movemul2screen_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t width, int32_t srcstride, int32_t dststride,
                        uint32_t rows) {
    if (width == 0 || rows == 0) return;
    const uint8_t* s = resolve_rows(src, width, srcstride, rows);
    uint8_t* d = resolve_rows(dst, width, dststride, rows);
    if (!s || !d) return;
    // Rows back to back on both sides and apart from each other: one copy of them all, which
    // pays the start-up of the string copy once instead of once a row.
    const size_t all = size_t(width) * rows;
    if (srcstride == dststride && uint32_t(srcstride) == width && !overlap(d, s, all)) {
        copy_vec<true>(d, s, all);
        return;
    }
    for (uint32_t r = 0; r < rows; ++r, s += srcstride, d += dststride) {
        if (overlap(d, s, width))
            forward_copy(d, s, width);
        else
            copy_vec<true>(d, s, width);
    }
}

void xor2screen_sse2(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { combine_kernel<v_xor>(src, dst, count); }
void and2screen_sse2(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { combine_kernel<v_and>(src, dst, count); }
void or2screen_sse2(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { combine_kernel<v_or>(src, dst, count); }

void fillword_mmx(TSelOfs32 dst, uint32_t count, uint32_t col) {
    fill_at<fill_vec>(dst, count & ~1u, (col & 0xFFFF) * 0x10001u);
}
void filldword_mmx(TSelOfs32 dst, uint32_t count, uint32_t col) { fill_at<fill_vec>(dst, count & ~3u, col); }
void fill24_mmx(TSelOfs32 dst, uint32_t count, uint32_t col) { fill_at<fill24_vec>(dst, count / 3 * 3, col); }

void fillxor_1516_mmx(TSelOfs32 dst, uint32_t count, uint32_t col) {
    colour_kernel<v_xor, 4>(dst, count & ~1u, (col & 0xFFFF) * 0x10001u, 0xFF);
}
void fillxor_32_mmx(TSelOfs32 dst, uint32_t count, uint32_t col) {
    colour_kernel<v_xor, 4>(dst, count & ~3u, col, 0xFF);
}
void addfill_32_sse2(TSelOfs32 dst, uint32_t count, uint32_t col) {
    colour_kernel<v_adds, 4>(dst, count & ~3u, col, 0xFF);
}
void subfill_32_sse2(TSelOfs32 dst, uint32_t count, uint32_t col) {
    colour_kernel<v_subs, 4>(dst, count & ~3u, col, 0xFF);
}
void pattxor_32_sse2(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row) {
    colour_kernel<v_xor, 32>(dst, count & ~3u, col, pattern_select(xphase, row));
}
void pattadd_32_sse2(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row) {
    colour_kernel<v_adds, 32>(dst, count & ~3u, col, pattern_select(xphase, row));
}
void pattsub_32_sse2(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row) {
    colour_kernel<v_subs, 32>(dst, count & ~3u, col, pattern_select(xphase, row));
}

#else // no SSE2: the portable engine, with the vector forms' byte-3 saturation

void kernel_detail::saturate_1516(uint8_t* d, size_t pixels, uint32_t col, uint8_t sel, bool sixteen,
                                  bool add) {
    if (sixteen)
        add ? word_pixels<px16, op16_adds>(d, pixels, col, sel)
            : word_pixels<px16, op16_subs>(d, pixels, col, sel);
    else
        add ? word_pixels<px15, op16_adds>(d, pixels, col, sel)
            : word_pixels<px15, op16_subs>(d, pixels, col, sel);
}

// The rows forms: the span form once per row.
namespace {
template <fill_kernel span>
void each_row(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
    for (uint32_t r = 0; r < rows; ++r, dst.Offset32 += stride) span(dst, count, col);
}
} // namespace
void fillword_rows_sse2(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
    each_row<fillword_mmx>(dst, count, stride, rows, col);
}
void filldword_rows_sse2(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
    each_row<filldword_mmx>(dst, count, stride, rows, col);
}
void fillxor_1516_rows_sse2(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
    each_row<fillxor_1516_mmx>(dst, count, stride, rows, col);
}
void fillxor_32_rows_sse2(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
    each_row<fillxor_32_mmx>(dst, count, stride, rows, col);
}
void addfill_32_rows_sse2(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
    each_row<addfill_32_sse2>(dst, count, stride, rows, col);
}
void subfill_32_rows_sse2(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
    each_row<subfill_32_sse2>(dst, count, stride, rows, col);
}
void move2screen_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { move2_386(src, dst, count); }
void movefromscreen_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { move2_386(src, dst, count); }
void backmove2_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { backmove2_386(src, dst, count); }
void movemul2screen_mmx(TSelOfs32 src, TSelOfs32 dst, uint32_t width, int32_t srcstride, int32_t dststride,
                        uint32_t rows) {
    movemul2screen_386(src, dst, width, srcstride, dststride, rows);
}
void xor2screen_sse2(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { xor2screen_386(src, dst, count); }
void and2screen_sse2(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { and2screen_386(src, dst, count); }
void or2screen_sse2(TSelOfs32 src, TSelOfs32 dst, uint32_t count) { or2screen_386(src, dst, count); }
void fillword_mmx(TSelOfs32 dst, uint32_t count, uint32_t col) { fillword_386(dst, count, col); }
void filldword_mmx(TSelOfs32 dst, uint32_t count, uint32_t col) { filldword_386(dst, count, col); }
void fill24_mmx(TSelOfs32 dst, uint32_t count, uint32_t col) { fill24_386(dst, count, col); }
void fillxor_1516_mmx(TSelOfs32 dst, uint32_t count, uint32_t col) { fillxor_1516_386(dst, count, col); }
void fillxor_32_mmx(TSelOfs32 dst, uint32_t count, uint32_t col) { fillxor_32_386(dst, count, col); }
void addfill_32_sse2(TSelOfs32 dst, uint32_t count, uint32_t col) {
    byte_kernel<px32, op_adds>(dst, count, col, 0xFF);
}
void subfill_32_sse2(TSelOfs32 dst, uint32_t count, uint32_t col) {
    byte_kernel<px32, op_subs>(dst, count, col, 0xFF);
}
void pattxor_32_sse2(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row) {
    pattxor_32_386(dst, count, col, xphase, row);
}
void pattadd_32_sse2(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row) {
    byte_kernel<px32, op_adds>(dst, count, col, pattern_select(xphase, row));
}
void pattsub_32_sse2(TSelOfs32 dst, uint32_t count, uint32_t col, uint8_t xphase, uint8_t row) {
    byte_kernel<px32, op_subs>(dst, count, col, pattern_select(xphase, row));
}

#endif

} // namespace pelrin
