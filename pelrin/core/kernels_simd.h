// The vector forms of the span kernels written once over a 16-byte register type: kernels_sse2.cpp
// instantiates them on SSE2's registers. 16 bytes per step, the written side aligned first. They
// give the bytes of the plain forms, except that the 32-bit saturating kernels saturate byte 3 too,
// as a byte-wise saturating vector operation does.
//
// Read only by the files of 16-byte levels: it holds only templates over the register type (which
// has internal linkage in each of them) besides the plain declarations it includes.
//
// V offers: T, bytes, load/store (unaligned), load_aligned/store_aligned, zero, set16, set32,
// set64x2 (the low and the high 64 bits), and_,
// or_, xor_, andnot (~a & b), adds_u8, subs_u8, adds_u16, subs_u16, slli16/srli16<k>. Bulk holds the
// level's bulk moves: string_copy (n bytes), string_store64 (n 8-byte units of one value), used from
// string_from bytes on (string_copy below string_copy_until), SIZE_MAX where the level has none.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "pelrin/core/kernels_generic.h"

namespace pelrin::kernel_detail {

template <class V, class Bulk> struct span_kernels {
    using T = typename V::T;
    static_assert(V::bytes == 16);

    // True when the runs share bytes without being the same run.
    static bool overlap(const uint8_t* d, const uint8_t* s, size_t n) { return d != s && d < s + n && s < d + n; }
    static size_t to_align16(const void* p) { return size_t(-reinterpret_cast<uintptr_t>(p)) & 15; }
    static size_t to_align64(const void* p) { return size_t(-reinterpret_cast<uintptr_t>(p)) & 63; }

    // Copy of runs that do not overlap. The first and last 16 bytes are stored unaligned and may be
    // written twice with the same bytes; in between the destination (or the source) is aligned.
    template <bool AlignDst> static void copy_vec(uint8_t* d, const uint8_t* s, size_t n) {
        if (n < 16) {
            std::memcpy(d, s, n);
            return;
        }
        if (n <= 64) {
            // Two or four overlapping 16-byte pieces, all loaded before any is stored: no loop and
            // no alignment, whose set-up would cost more than such a run.
            const T a = V::load(s), b = V::load(s + n - 16);
            if (n > 32) {
                const T c = V::load(s + 16), e = V::load(s + n - 32);
                V::store(d + 16, c), V::store(d + n - 32, e);
            }
            V::store(d, a), V::store(d + n - 16, b);
            return;
        }
        if (n >= Bulk::string_from && n < Bulk::string_copy_until) {
            // The first 64 bytes unaligned, then from the aligned side's first cache line on.
            T a = V::load(s), b = V::load(s + 16), c = V::load(s + 32), e = V::load(s + 48);
            V::store(d, a), V::store(d + 16, b), V::store(d + 32, c), V::store(d + 48, e);
            size_t i = AlignDst ? to_align64(d) : to_align64(s);
            Bulk::string_copy(d + i, s + i, n - i);
            return;
        }
        const T head = V::load(s), tail = V::load(s + n - 16);
        size_t i = AlignDst ? to_align16(d) : to_align16(s);
        V::store(d, head);
        if constexpr (AlignDst) {
            for (; i + 64 <= n; i += 64) {
                T a = V::load(s + i), b = V::load(s + i + 16), c = V::load(s + i + 32), e = V::load(s + i + 48);
                V::store_aligned(d + i, a), V::store_aligned(d + i + 16, b), V::store_aligned(d + i + 32, c), V::store_aligned(d + i + 48, e);
            }
            for (; i + 16 <= n; i += 16) V::store_aligned(d + i, V::load(s + i));
        } else {
            for (; i + 64 <= n; i += 64) {
                T a = V::load_aligned(s + i), b = V::load_aligned(s + i + 16), c = V::load_aligned(s + i + 32), e = V::load_aligned(s + i + 48);
                V::store(d + i, a), V::store(d + i + 16, b), V::store(d + i + 32, c), V::store(d + i + 48, e);
            }
            for (; i + 16 <= n; i += 16) V::store(d + i, V::load_aligned(s + i));
        }
        V::store(d + n - 16, tail);
    }

    static uint32_t rotr32(uint32_t v, unsigned bits) { return bits ? (v >> bits) | (v << (32 - bits)) : v; }

    // Fewer than 16 bytes of a colour repeating every 4 bytes, n even: two overlapping stores of 8,
    // 4 or 2 bytes, the second one at the colour's phase of its offset.
    static void fill_short(uint8_t* d, size_t n, uint32_t c32) {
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
    static void fill_vec(uint8_t* d, size_t n, uint32_t c32) {
        if (n < 16) {
            fill_short(d, n, c32);
            return;
        }
        if (n <= 64) {
            // Two or four overlapping unaligned stores; the pieces at 0 and 16 start at phase 0, the
            // last two at the phase of n (n - 16 and n - 32 share it).
            const T v = V::set32(c32);
            const T t = V::set32(rotr32(c32, 8 * ((n - 16) & 3)));
            V::store(d, v);
            if (n > 32) V::store(d + 16, v), V::store(d + n - 32, t);
            V::store(d + n - 16, t);
            return;
        }
        if (n >= Bulk::string_from) {
            const T v0 = V::set32(c32);
            V::store(d, v0), V::store(d + 16, v0), V::store(d + 32, v0), V::store(d + 48, v0);
            size_t i = to_align64(d);
            uint64_t c = rotr32(c32, 8 * (i & 3));
            Bulk::string_store64(d + i, c | c << 32, (n - i) / 8);
            V::store(d + n - 16, V::set32(rotr32(c32, 8 * ((n - 16) & 3))));
            return;
        }
        V::store(d, V::set32(c32));
        size_t i = to_align16(d);
        const T v = V::set32(rotr32(c32, 8 * (i & 3)));
        for (; i + 64 <= n; i += 64) V::store_aligned(d + i, v), V::store_aligned(d + i + 16, v), V::store_aligned(d + i + 32, v), V::store_aligned(d + i + 48, v);
        for (; i + 16 <= n; i += 16) V::store_aligned(d + i, v);
        if (i < n) V::store(d + n - 16, V::set32(rotr32(c32, 8 * ((n - 16) & 3))));
    }

    // A 24-bit colour over n bytes, n a multiple of 3. The colour repeats every 48 bytes: three
    // 16-byte vectors, one for each phase (offset mod 3) a store can start at; 16 is 1 mod 3, so
    // consecutive vectors step through the phases. Short runs are two to four overlapping stores.
    static void fill24_vec(uint8_t* d, size_t n, uint32_t col) {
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
        const T v[3] = {V::set64x2(w[0], w[2]), V::set64x2(w[1], w[0]), V::set64x2(w[2], w[1])};
        // n - 16 is at phase 2 and n - 32 at phase 1 for every multiple of 3
        V::store(d, v[0]);
        if (n <= 64) {
            if (n > 32) V::store(d + 16, v[1]);
            if (n > 48) V::store(d + 32, v[2]);
            V::store(d + n - 16, v[2]);
            return;
        }
        size_t i = to_align16(d);
        const size_t p = i % 3;
        const T a = v[p], b = v[(p + 1) % 3], e = v[(p + 2) % 3];
        for (; i + 96 <= n; i += 96) {
            V::store_aligned(d + i, a), V::store_aligned(d + i + 16, b), V::store_aligned(d + i + 32, e);
            V::store_aligned(d + i + 48, a), V::store_aligned(d + i + 64, b), V::store_aligned(d + i + 80, e);
        }
        if (i + 48 <= n)
            V::store_aligned(d + i, a), V::store_aligned(d + i + 16, b), V::store_aligned(d + i + 32, e), i += 48;
        if (i + 16 <= n) V::store_aligned(d + i, a), i += 16;
        if (i + 16 <= n) V::store_aligned(d + i, b);
        V::store(d + n - 16, v[2]);
    }

    struct v_xor {
        static T vec(T a, T b) { return V::xor_(a, b); }
        static uint8_t one(uint8_t a, uint8_t b) { return uint8_t(a ^ b); }
    };
    struct v_and {
        static T vec(T a, T b) { return V::and_(a, b); }
        static uint8_t one(uint8_t a, uint8_t b) { return uint8_t(a & b); }
    };
    struct v_or {
        static T vec(T a, T b) { return V::or_(a, b); }
        static uint8_t one(uint8_t a, uint8_t b) { return uint8_t(a | b); }
    };
    struct v_adds {
        static T vec(T a, T b) { return V::adds_u8(a, b); }
        static uint8_t one(uint8_t a, uint8_t b) { return op_adds::apply(a, b, 0); }
    };
    struct v_subs {
        static T vec(T a, T b) { return V::subs_u8(a, b); }
        static uint8_t one(uint8_t a, uint8_t b) { return op_subs::apply(a, b, 0); }
    };

    // d[i] = d[i] OP s[i]; byte steps up to the aligned destination, 64-byte steps, byte tail.
    template <class Op> static void combine_vec(uint8_t* d, const uint8_t* s, size_t n) {
        size_t i = 0, h = std::min(n, to_align16(d));
        for (; i < h; ++i) d[i] = Op::one(d[i], s[i]);
        for (; i + 64 <= n; i += 64) {
            T a = Op::vec(V::load_aligned(d + i), V::load(s + i)), b = Op::vec(V::load_aligned(d + i + 16), V::load(s + i + 16));
            T c = Op::vec(V::load_aligned(d + i + 32), V::load(s + i + 32)), e = Op::vec(V::load_aligned(d + i + 48), V::load(s + i + 48));
            V::store_aligned(d + i, a), V::store_aligned(d + i + 16, b), V::store_aligned(d + i + 32, c), V::store_aligned(d + i + 48, e);
        }
        for (; i + 16 <= n; i += 16) V::store_aligned(d + i, Op::vec(V::load_aligned(d + i), V::load(s + i)));
        for (; i < n; ++i) d[i] = Op::one(d[i], s[i]);
    }

    // d[i] = d[i] OP colour byte (i mod P), P a divisor of 32; cb holds 64 bytes of the colour from
    // run offset 0; n is a multiple of 4, or of 2 with P = 4. These operations are not idempotent, so
    // the unaligned first and last blocks are worked out from the bytes as they were before anything
    // is stored and written last: where they overlap the aligned middle they store the very bytes the
    // middle did.
    template <class Op, size_t P> static void colour_vec(uint8_t* d, size_t n, const uint8_t* cb) {
        static_assert(32 % P == 0);
        if (n < 16) {
            // 2 to 14 bytes: two overlapping pieces of 8, 4 or 2 bytes, both from the old bytes.
            const size_t w = n >= 8 ? 8 : n >= 4 ? 4 : 2;
            if (n < 2) return;
            T a = V::zero(), b = a;
            std::memcpy(&a, d, w), std::memcpy(&b, d + n - w, w);
            a = Op::vec(a, V::load(cb)), b = Op::vec(b, V::load(cb + (n - w) % P));
            std::memcpy(d, &a, w), std::memcpy(d + n - w, &b, w);
            return;
        }
        const T head = Op::vec(V::load(d), V::load(cb)), tail = Op::vec(V::load(d + n - 16), V::load(cb + (n - 16) % P));
        size_t i = to_align16(d);
        const T c0 = V::load(cb + i % P), c1 = V::load(cb + (i + 16) % P);
        // 32 bytes a step, walking a pointer: a loop this short sits in one 64-byte line wherever
        // the linker puts it (the 64-byte step measured 1.4 times slower at some placements).
        uint8_t* p = d + i;
        for (uint8_t* const end = d + n - 32; p <= end; p += 32) {
            const T a = Op::vec(V::load_aligned(p), c0), b = Op::vec(V::load_aligned(p + 16), c1);
            V::store_aligned(p, a), V::store_aligned(p + 16, b);
        }
        if (p + 16 <= d + n) V::store_aligned(p, Op::vec(V::load_aligned(p), c0));
        V::store(d, head);
        V::store(d + n - 16, tail);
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
    template <int Low, int Width, bool Add> static T channel16(T p, T c) {
        constexpr int up = 16 - Low - Width;
        const T top = V::set16(uint16_t(0xFFFFu << (16 - Width)));
        T a = V::and_(V::template slli16<up>(p), top), b = V::and_(V::template slli16<up>(c), top);
        T s = Add ? V::adds_u16(a, b) : V::subs_u16(a, b);
        return V::and_(V::template srli16<up>(s),
                             V::set16(uint16_t(((1u << Width) - 1) << Low)));
    }

    // Eight pixels are one pattern period: the mask of pixels left alone is one constant vector.
    template <class F, bool Add> static void saturate_run(uint8_t* d, size_t px, uint32_t col, uint8_t sel) {
        constexpr int gw = int(F::g_width), rlow = 5 + gw;
        const T c = V::set16(uint16_t(col));
        alignas(16) uint16_t keep[8];
        for (unsigned k = 0; k < 8; ++k) keep[k] = ((sel >> k) & 1) ? 0 : 0xFFFF;
        const T kv = V::load_aligned(reinterpret_cast<const uint8_t*>(keep));
        size_t i = 0;
        for (; i + 8 <= px; i += 8) {
            T p = V::load(d + 2 * i);
            T r = V::or_(V::or_(channel16<0, 5, Add>(p, c), channel16<5, gw, Add>(p, c)),
                                     channel16<rlow, 5, Add>(p, c));
            V::store(d + 2 * i, V::or_(V::and_(p, kv), V::andnot(kv, r)));
        }
        using Op = std::conditional_t<Add, op16_adds, op16_subs>;
        if (i < px) word_pixels<F, Op>(d + 2 * i, px - i, col, sel); // the phase is unchanged after 8k pixels
    }

    template <class Op, size_t P> static void colour_kernel(TSelOfs32 dst, uint32_t nbytes, uint32_t col, uint8_t sel) {
        uint8_t* d = resolve(dst, nbytes);
        if (!d || sel == 0) return;
        colour64 cb(col, sel);
        colour_vec<Op, P>(d, nbytes, cb.b);
    }

    // Runs that overlap are copied byte by byte in the kernel's direction (see forward_copy).
    template <bool AlignDst, bool Backward> static void move_run(uint8_t* d, const uint8_t* s, size_t n) {
        if (!overlap(d, s, n))
            copy_vec<AlignDst>(d, s, n);
        else if constexpr (Backward)
            backward_copy(d, s, n);
        else
            forward_copy(d, s, n);
    }
    template <bool AlignDst, bool Backward>
    [[gnu::noinline]] static void move_resolving(TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
        if (count == 0) return;
        const uint8_t* s = ptr48(src, count);
        uint8_t* d = ptr48(dst, count);
        if (s && d) move_run<AlignDst, Backward>(d, s, count);
    }
    // Runs in blocks are copied with no call on the way (a short run costs little more than its
    // stores); others resolve out of line.
    template <bool AlignDst, bool Backward = false>
    static void move_vec(TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
        const uint8_t* s = block_ptr48(src, count);
        uint8_t* d = block_ptr48(dst, count);
        if (count && s && d)
            move_run<AlignDst, Backward>(d, s, count);
        else
            move_resolving<AlignDst, Backward>(src, dst, count);
    }

    // A fill of n bytes at p by `fill`: inline for a run in a block, out of line otherwise.
    using fill_run = void (*)(uint8_t* d, size_t n, uint32_t col);
    template <fill_run F> [[gnu::noinline]] static void fill_resolving(TSelOfs32 p, uint32_t n, uint32_t col) {
        if (uint8_t* d = resolve(p, n)) F(d, n, col);
    }
    template <fill_run F> static void fill_at(TSelOfs32 p, uint32_t n, uint32_t col) {
        if (uint8_t* d = n ? block_ptr48(p, n) : nullptr)
            F(d, n, col);
        else
            fill_resolving<F>(p, n, col);
    }

    template <class Op> static void combine_kernel(TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
        if (count == 0) return;
        const uint8_t* s = ptr48(src, count);
        uint8_t* d = ptr48(dst, count);
        if (s && d) combine_vec<Op>(d, s, count);
    }

    // One fill over `rows` rows `stride` bytes apart: one resolve, and the kernel's choices (colour
    // vectors, phases) made once for all rows.
    template <class Body>
    static void for_rows(TSelOfs32 dst, uint32_t n, uint32_t stride, uint32_t rows, Body body) {
        if (n == 0 || rows == 0) return;
        uint8_t* d = resolve_rows(dst, n, int32_t(stride), rows);
        if (!d) return;
        for (uint32_t r = 0; r < rows; ++r, d += stride) body(d);
    }

    static void fillrows_16(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
        const uint32_t n = count & ~1u, c = (col & 0xFFFF) * 0x10001u;
        for_rows(dst, n, stride, rows, [&](uint8_t* d) { fill_vec(d, n, c); });
    }
    static void fillrows_32(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
        const uint32_t n = count & ~3u;
        for_rows(dst, n, stride, rows, [&](uint8_t* d) { fill_vec(d, n, col); });
    }
    template <class Op, uint32_t Unit>
    static void colour_rows(TSelOfs32 dst, uint32_t count, uint32_t stride, uint32_t rows, uint32_t col) {
        const uint32_t n = count & ~(Unit - 1);
        const colour64 cb(Unit == 2 ? (col & 0xFFFF) * 0x10001u : col, 0xFF);
        for_rows(dst, n, stride, rows, [&](uint8_t* d) { colour_vec<Op, 4>(d, n, cb.b); });
    }

    static void movemul(TSelOfs32 src, TSelOfs32 dst, uint32_t width, int32_t srcstride, int32_t dststride,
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
};

} // namespace pelrin::kernel_detail
