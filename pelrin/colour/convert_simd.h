// The 32 -> 15/16-bit converter blocks written once over a vector width: convert_sse2.cpp,
// convert_avx2.cpp and convert_simd128.cpp instantiate them with their level's register type
// (platform/vector_LEVEL.h). Read by files compiled for wider instruction sets than the rest of
// the library, so it holds only templates.
//
// V offers: T, bytes, load, store, set32, and_, or_, madd16 (signed 16-bit products summed in
// pairs into 32-bit lanes) and narrow<Shift>(a, b) (the 32-bit lanes of a then b, in order,
// shifted right by Shift and kept to their low 16 bits).
#pragma once

#include <cstddef>
#include <cstdint>

#include "pelrin/colour/pl_col.h"

namespace pelrin::colour_simd {

// One result per 32-bit lane. Masked in place, red and blue sit in bits 3-7 of their 16-bit
// halves and one multiply-add moves both next to the green bits, which stay where they are: the
// packed value lands at bit 5 (16-bit) or bit 6 (15-bit) of the lane.
template <class V, bool Swap, bool To16> typename V::T pack_lanes(typename V::T v) {
    const typename V::T m_rb = V::set32(0x00F800F8);
    const typename V::T m_g = V::set32(To16 ? 0xFC00 : 0xF800);
    constexpr uint32_t low_weight = To16 ? 4 : 8; // to the low field
    constexpr uint32_t high_weight = 8192;        // to the high field
    // Lanes: blue in the low half, red in the high half.
    const typename V::T weights =
        Swap ? V::set32(low_weight << 16 | high_weight) : V::set32(high_weight << 16 | low_weight);
    return V::or_(V::madd16(V::and_(v, m_rb), weights), V::and_(v, m_g));
}

// Whole steps of four registers of source pixels (two of results); answers the pixels done.
template <class V, bool Swap, bool To16> size_t from32_blocks(const uint8_t* s, uint8_t* d, size_t n) {
    constexpr int shift = To16 ? 5 : 6;
    constexpr size_t per = V::bytes / 4, step = 4 * per;
    size_t i = 0;
    // Walking pointers: index arithmetic costs as much as the work here.
    for (const uint8_t* end = s + 4 * (n - n % step); s != end; s += 4 * step, d += 2 * step, i += step) {
        const typename V::T a = pack_lanes<V, Swap, To16>(V::load(s));
        const typename V::T b = pack_lanes<V, Swap, To16>(V::load(s + V::bytes));
        const typename V::T c = pack_lanes<V, Swap, To16>(V::load(s + 2 * V::bytes));
        const typename V::T e = pack_lanes<V, Swap, To16>(V::load(s + 3 * V::bytes));
        V::store(d, V::template narrow<shift>(a, b));
        V::store(d + V::bytes, V::template narrow<shift>(c, e));
    }
    return i;
}

// A converter form on V's blocks: the whole blocks of a row here, the rest (fewer pixels than a
// block) by `rest`, a narrower form of the same converter, so every form gives its pixels.
template <class V, bool Swap, bool To16>
void from32_then(pcnvproc rest, TSelOfs32 src, TSelOfs32 dst, uint32_t count) {
    const uint32_t n = count / 4;
    if (n == 0) return;
    const uint32_t done = uint32_t(from32_blocks<V, Swap, To16>(ptr48(src, n * 4), ptr48(dst, n * 2), n));
    if (done < n) rest(src + 4 * done, dst + 2 * done, count - 4 * done);
}

} // namespace pelrin::colour_simd
