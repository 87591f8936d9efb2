// The Sub, Average and Paeth filters of PNG rows written once over a 16-byte register type
// (png_filters_sse2.cpp instantiates them on SSE2's): Sub for pixels of 1 to 3 bytes in blocks of a
// register, Average and Paeth for pixels of 2 to 4 bytes one pixel per step, with the same
// arithmetic as the plain loops.
//
// Each pixel depends on the one before it, so the steps form one chain; what keeps it short is
// that no step waits on memory: a pixel's filtered bytes are loaded (4 at a time) before the
// pixel ahead of them is stored, so no load ever reads back a store still in flight, and 3-byte
// pixels are stored whole with the untouched fourth byte put back as it was.
//
// Read only by the files of 16-byte levels: it holds only templates over the register type (which
// has internal linkage in each of them).
//
// V offers: T, bytes, load, store, zero, set8, set16, from32 (a 32-bit value in the first lane, the
// rest 0), to32 (the first 32 bits), and_, or_, xor_, andnot (~a & b), add8, sub8, avg_u8 (rounded
// up), add16, sub16, max_i16, min_i16 (signed), cmpeq16, unpacklo8 (the bytes of the low halves of a
// and b interleaved, a's first), packus16 (the 16-bit lanes of a then b packed to bytes with
// unsigned saturation), slli_bytes/srli_bytes<k> (the register shifted by k bytes).
#pragma once

#include <cstdint>
#include <cstring>

namespace pelrin::pnglib {

template <class V> struct filter_steps {
    using T = typename V::T;
    static_assert(V::bytes == 16);

    static uint32_t load4(const uint8_t* p) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }

    static T widen(uint32_t v) { return V::unpacklo8(V::from32(v), V::zero()); }

    static uint32_t narrow(T v) { return V::to32(V::packus16(v, v)); }

    // Stores the B bytes of a pixel; `ahead` is the 4 bytes loaded at p, whose bytes past the pixel
    // are put back unchanged.
    template <uint32_t B> static void store_pixel(uint8_t* p, uint32_t v, uint32_t ahead) {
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

    static T abs16(T v) { return V::max_i16(v, V::sub16(V::zero(), v)); }

    // The plain steps for the last bytes of a row.
    template <uint32_t B> static void average_tail(uint8_t* row, const uint8_t* prior, uint32_t i, uint32_t n) {
        for (; i < n; ++i) row[i] = uint8_t(row[i] + (((i >= B ? row[i - B] : 0) + prior[i]) >> 1));
    }

    template <uint32_t B> static void paeth_tail(uint8_t* row, const uint8_t* prior, uint32_t i, uint32_t n) {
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
    template <uint32_t B> static void average(uint8_t* row, const uint8_t* prior, uint32_t n) {
        if (n < B + 4) return average_tail<B>(row, prior, 0, n);
        const T one = V::set8(1);
        T a = V::zero();
        uint32_t x = load4(row);
        uint32_t i = 0;
        for (; i + B + 4 <= n; i += B) {
            const uint32_t next = load4(row + i + B);
            const T up = V::from32(load4(prior + i));
            const T sum = V::add8(V::from32(x), V::avg_u8(a, up));
            a = V::sub8(sum, V::and_(V::xor_(a, up), one));
            store_pixel<B>(row + i, V::to32(a), x);
            x = next;
        }
        average_tail<B>(row, prior, i, n);
    }

    template <uint32_t B> static void paeth(uint8_t* row, const uint8_t* prior, uint32_t n) {
        if (n < B + 4) return paeth_tail<B>(row, prior, 0, n);
        const T mask = V::set16(0xFF);
        T a = V::zero(), c = V::zero();
        uint32_t x = load4(row);
        uint32_t i = 0;
        for (; i + B + 4 <= n; i += B) {
            const uint32_t next = load4(row + i + B);
            const T b = widen(load4(prior + i));
            const T db = V::sub16(b, c), da = V::sub16(a, c);
            // pa = |b - c|, pb = |a - c|, pc = |a + b - 2c|
            const T pa = abs16(db), pb = abs16(da), pc = abs16(V::add16(da, db));
            const T smallest = V::min_i16(pc, V::min_i16(pa, pb));
            const T use_a = V::cmpeq16(pa, smallest), use_b = V::cmpeq16(pb, smallest);
            const T b_or_c = V::or_(V::and_(use_b, b), V::andnot(use_b, c));
            const T pred = V::or_(V::and_(use_a, a), V::andnot(use_a, b_or_c));
            c = b;
            a = V::and_(V::add16(widen(x), pred), mask);
            store_pixel<B>(row + i, narrow(a), x);
            x = next;
        }
        paeth_tail<B>(row, prior, i, n);
    }

    // Sub is a running sum along the row: a block of 16 bytes (15 for 3-byte pixels) takes the last
    // pixel of the block before it into its first pixel, then sums in log steps of 1, 2, 4, ...
    // pixels. The next block is loaded before this one is stored, and with 3-byte pixels the 16th
    // byte (the next block's first) is stored back as it was.
    template <uint32_t B> static void sub(uint8_t* row, uint32_t n) {
        constexpr uint32_t step = B == 3 ? 15 : 16;
        uint32_t i = 0;
        if (n >= step + 16) {
            const T keep16 = V::template slli_bytes<15>(V::set8(0xFF)); // byte 15 alone
            T last = V::zero();
            T x = V::load(row);
            for (; i + step + 16 <= n; i += step) {
                const T next = V::load(row + i + step);
                // The previous block's last pixel, moved to the first pixel's bytes.
                T carry;
                if constexpr (B == 3)
                    carry = V::template srli_bytes<13>(V::template slli_bytes<1>(last));
                else
                    carry = V::template srli_bytes<16 - B>(last);
                T v = V::add8(x, carry);
                v = V::add8(v, V::template slli_bytes<B>(v));
                v = V::add8(v, V::template slli_bytes<2 * B>(v));
                if constexpr (B <= 3) v = V::add8(v, V::template slli_bytes<4 * B>(v));
                if constexpr (B == 1) v = V::add8(v, V::template slli_bytes<8>(v));
                if constexpr (B == 3) v = V::or_(V::andnot(keep16, v), V::and_(keep16, x));
                V::store(row + i, v);
                last = v;
                x = next;
            }
        }
        for (i = i < B ? B : i; i < n; ++i) row[i] = uint8_t(row[i] + row[i - B]);
    }
};

} // namespace pelrin::pnglib
