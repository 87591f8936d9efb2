// Block kernels of the vector row forms, written once over a vector width: each *_sse2.cpp,
// *_avx2.cpp and *_simd128.cpp file instantiates them with its level's register type
// (platform/vector_LEVEL.h) and fills a block_kernels table.
// A block kernel does whole blocks only and answers how many pixels it did; the row forms
// (rows_vector.cpp, fx16_vector.cpp) resolve memory, treat the first pixel, the narrower blocks
// and the last pixels by the shared per-pixel rules.
//
// This header is read by files compiled for wider instruction sets than the rest of the library,
// so it holds only templates (instantiated on each file's own register type, which has internal
// linkage) and declarations: no inline function here may end up shared with plain code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pelrin::simd {

// --- the tables of block kernels ------------------------------------------------------------------
// Counts are pixels; 15/16-bit rows read and write 2-byte pixels, alpha rows read 4-byte sources,
// 32-bit rows 4-byte pixels on both sides.
using pair_blocks = size_t (*)(const uint8_t* src, uint8_t* dst, size_t pixels);
using fade_blocks = size_t (*)(uint8_t* row, size_t pixels, uint32_t colour); // colour in the format's fields
using bright_blocks = size_t (*)(const uint8_t* src, uint8_t* dst, size_t pixels, uint32_t bright);
using blend_blocks = size_t (*)(const uint8_t* src1, const uint8_t* src2, uint8_t* dst, size_t pixels,
                                uint32_t weight);
using sprite_blocks = size_t (*)(const uint8_t* src, uint8_t* dst, size_t pixels, uint32_t key);

struct block_kernels {
    pair_blocks add15, add16, sub15, sub16, alpha15, alpha16;
    fade_blocks fade15, fade16;
    bright_blocks bright15, bright16;
    // The 32-bit vector rules, fourth bytes combined: AVX2 blocks only, the 16-byte forms live
    // in rows_sse2.cpp (nullptr in the 16-byte tables).
    pair_blocks add32, sub32, alpha32;
    // 4-byte pixels in both tables: the vector brightness with every byte scaled (bright24, the
    // 24-bit rows taken 4 bytes at a time) or with byte 3 kept (bright32), and the vector
    // cross-blend (blend32).
    bright_blocks bright24, bright32;
    blend_blocks blend32;
    // Sprite rows of 2- and 4-byte pixels (the key as the sprite rows take it).
    sprite_blocks sprite16, sprite32;
};

// Blocks of 16 bytes (rows16_sse2.cpp), of 32 bytes (rows_avx2.cpp) and of 16 bytes of
// WebAssembly SIMD (rows16_simd128.cpp). Built for a processor without these instructions, a
// table's kernels do nothing and the per-pixel rules do every pixel.
extern const block_kernels sse2_blocks;
extern const block_kernels avx2_blocks;
extern const block_kernels simd128_blocks;

// That table of kernels that do nothing. Internal linkage: each file has its own copy, so none is
// shared between files built for different instruction sets.
namespace {
size_t no_pairs(const uint8_t*, uint8_t*, size_t) { return 0; }
size_t no_fade(uint8_t*, size_t, uint32_t) { return 0; }
size_t no_bright(const uint8_t*, uint8_t*, size_t, uint32_t) { return 0; }
size_t no_blend(const uint8_t*, const uint8_t*, uint8_t*, size_t, uint32_t) { return 0; }
size_t no_sprite(const uint8_t*, uint8_t*, size_t, uint32_t) { return 0; }
constexpr block_kernels no_blocks = {no_pairs,  no_pairs,  no_pairs,  no_pairs, no_pairs,  no_pairs,
                                     no_fade,   no_fade,   no_bright, no_bright, no_pairs, no_pairs,
                                     no_pairs,  no_bright, no_bright, no_blend, no_sprite, no_sprite};
} // namespace

// --- the kernels, over a register type V -----------------------------------------------------------
// V offers: T, lanes16, bytes, load, store, zero, set16, set32, and_, or_, andnot (~a & b),
// select (mask ? a : b), add16, sub16, mullo16, mulhi_u16, adds_u16, subs_u16, min_u16, cmpeq16, cmpeq32,
// slli16/srli16/slli32/srli32/srai32<k>, pack32 (the 32-bit lanes of a then b, in order, packed
// to 16 bits with signed saturation), adds_u8, subs_u8, swap_pairs32 (exchange the 32-bit halves of each
// 64-bit lane), all_set (every byte of a mask set).

// 15/16 bits: blue in bits 0-4, green (G bits) from bit 5, red (5 bits) above it.
template <unsigned G> struct hc_fields {
    static constexpr unsigned rshift = 5 + G;
    static constexpr uint16_t bmask = 0x1F, gmask = uint16_t(((1u << G) - 1) << 5),
                              rmask = uint16_t(0x1Fu << rshift);
};

// Saturating add of one field in place. A field that ends below bit 15 cannot carry out of its
// lane: the sum is clamped to the field's maximum (the mask). The top field's sum can: there the
// unsigned saturating add clamps to 0xFFFF, which the mask turns into the field's maximum.
template <class V, bool Top> typename V::T add_field(typename V::T d, typename V::T s, typename V::T mask) {
    if constexpr (Top)
        return V::and_(V::adds_u16(V::and_(d, mask), V::and_(s, mask)), mask);
    else
        return V::min_u16(V::add16(V::and_(d, mask), V::and_(s, mask)), mask);
}
// Saturating subtract of one field: isolated fields never borrow from each other.
template <class V> typename V::T sub_field(typename V::T d, typename V::T s, typename V::T mask) {
    return V::subs_u16(V::and_(d, mask), V::and_(s, mask));
}

// Each pixel saturates field by field; a black source pixel leaves its destination as it was (on
// 15 bits that keeps bit 15, which a computed result clears).
template <class V, unsigned G, bool Add> size_t addsub16(const uint8_t* s, uint8_t* d, size_t n) {
    using F = hc_fields<G>;
    const typename V::T zero = V::zero();
    const typename V::T mb = V::set16(F::bmask), mg = V::set16(F::gmask), mr = V::set16(F::rmask);
    size_t i = 0;
    for (; i + V::lanes16 <= n; i += V::lanes16) {
        const typename V::T sv = V::load(s + 2 * i);
        const typename V::T black = V::cmpeq16(sv, zero);
        if (V::all_set(black)) continue;
        const typename V::T dv = V::load(d + 2 * i);
        typename V::T r;
        if constexpr (Add)
            r = V::or_(V::or_(add_field<V, false>(dv, sv, mb), add_field<V, false>(dv, sv, mg)),
                       add_field<V, G == 6>(dv, sv, mr));
        else
            r = V::or_(V::or_(sub_field<V>(dv, sv, mb), sub_field<V>(dv, sv, mg)), sub_field<V>(dv, sv, mr));
        V::store(d + 2 * i, V::select(black, dv, r));
    }
    return i;
}

// Source channels of lanes16 32-bit pixels, one per 16-bit lane: blue, green, red, alpha.
template <class V> struct channels { typename V::T b, g, r, a; };
template <class V> channels<V> split_argb(const uint8_t* s) {
    const typename V::T s0 = V::load(s), s1 = V::load(s + V::bytes);
    // low halves (green << 8 | blue) and high halves (alpha << 8 | red), sign-extended so that
    // packing them keeps their bits
    const typename V::T gb = V::pack32(V::template srai32<16>(V::template slli32<16>(s0)),
                                       V::template srai32<16>(V::template slli32<16>(s1)));
    const typename V::T ar = V::pack32(V::template srai32<16>(s0), V::template srai32<16>(s1));
    const typename V::T low = V::set16(0xFF);
    return {V::and_(gb, low), V::template srli16<8>(gb), V::and_(ar, low), V::template srli16<8>(ar)};
}

// s * a + d * (256 - a) per 16-bit lane, s, d, a in 0..255, whose high byte is the mix
// floor((s * a + d * (256 - a)) / 256): computed as d * 256 + (s - d) * a, which lies in
// 0..65280, so lane arithmetic modulo 2^16 gives it exactly.
template <class V> typename V::T mix_sum(typename V::T s, typename V::T d, typename V::T a) {
    return V::add16(V::template slli16<8>(d), V::mullo16(V::sub16(s, d), a));
}

// A 32-bit source with its alpha in byte 3 over 15/16-bit pixels: the destination widened to
// 8-bit channels (low bits 0), mixed, narrowed by truncation. Alpha 0 leaves the pixel as it was.
template <class V, unsigned G> size_t alpha16(const uint8_t* s, uint8_t* d, size_t n) {
    const typename V::T zero = V::zero();
    const typename V::T f8 = V::set16(0xF8), g8mask = V::set16(G == 6 ? 0xFC : 0xF8);
    size_t i = 0;
    for (; i + V::lanes16 <= n; i += V::lanes16) {
        const channels<V> c = split_argb<V>(s + 4 * i);
        const typename V::T clear = V::cmpeq16(c.a, zero);
        if (V::all_set(clear)) continue;
        const typename V::T dv = V::load(d + 2 * i);
        const typename V::T db = V::and_(V::template slli16<3>(dv), f8);
        const typename V::T dg = V::and_(V::template srli16 < G == 6 ? 3 : 2 > (dv), g8mask);
        const typename V::T dr = V::and_(V::template srli16 < G == 6 ? 8 : 7 > (dv), f8);
        // The mixed channels are the high bytes of the sums; each field is cut from its sum
        // directly: red's top 5 bits, green's top G bits, blue's top 5 bits, moved into place.
        const typename V::T tb = mix_sum<V>(c.b, db, c.a), tg = mix_sum<V>(c.g, dg, c.a),
                            tr = mix_sum<V>(c.r, dr, c.a);
        const typename V::T r_field = G == 6 ? V::and_(tr, V::set16(0xF800))
                                             : V::template srli16<1>(V::and_(tr, V::set16(0xF800)));
        const typename V::T g_field =
            V::and_(V::template srli16 < G == 6 ? 5 : 6 > (tg), V::set16(G == 6 ? 0x07E0 : 0x03E0));
        const typename V::T out = V::or_(V::or_(r_field, g_field), V::template srli16<11>(tb));
        V::store(d + 2 * i, V::select(clear, dv, out));
    }
    return i;
}

// Each field less the colour's field, saturating at 0; bits outside the fields become 0.
template <class V, unsigned G> size_t fade16(uint8_t* p, size_t n, uint32_t colour) {
    using F = hc_fields<G>;
    const typename V::T mb = V::set16(F::bmask), mg = V::set16(F::gmask), mr = V::set16(F::rmask);
    const typename V::T k = V::set16(uint16_t(colour));
    size_t i = 0;
    for (; i + V::lanes16 <= n; i += V::lanes16) {
        const typename V::T v = V::load(p + 2 * i);
        V::store(p + 2 * i,
                 V::or_(V::or_(sub_field<V>(v, k, mb), sub_field<V>(v, k, mg)), sub_field<V>(v, k, mr)));
    }
    return i;
}

// Each field f (in place) becomes floor(f * bright / 256) masked to the field: the high half of
// f * (bright << 8) is exactly that.
template <class V, unsigned G> size_t bright16(const uint8_t* s, uint8_t* d, size_t n, uint32_t bright) {
    using F = hc_fields<G>;
    const typename V::T mb = V::set16(F::bmask), mg = V::set16(F::gmask), mr = V::set16(F::rmask);
    const typename V::T b = V::set16(uint16_t(bright << 8));
    auto field = [&](typename V::T v, typename V::T m) { return V::and_(V::mulhi_u16(V::and_(v, m), b), m); };
    size_t i = 0;
    for (; i + V::lanes16 <= n; i += V::lanes16) {
        const typename V::T v = V::load(s + 2 * i);
        V::store(d + 2 * i, V::or_(V::or_(field(v, mb), field(v, mg)), field(v, mr)));
    }
    return i;
}

// 32 bits, the vector rule: pairs of pixels whose two colours are black are skipped, any other
// pair combines all eight bytes with unsigned saturation. Blocks hold whole pairs.
template <class V, bool Add> size_t addsub32(const uint8_t* s, uint8_t* d, size_t n) {
    const typename V::T colour = V::set32(0x00FFFFFF), zero = V::zero();
    const size_t per = V::bytes / 4;
    size_t i = 0;
    for (; i + per <= n; i += per) {
        typename V::T sv = V::load(s + 4 * i);
        const typename V::T black = V::cmpeq32(V::and_(sv, colour), zero);
        const typename V::T pair = V::and_(black, V::swap_pairs32(black));
        if (V::all_set(pair)) continue;
        sv = V::andnot(pair, sv); // a skipped pair combines with nothing, which leaves it as it was
        const typename V::T dv = V::load(d + 4 * i);
        V::store(d + 4 * i, Add ? V::adds_u8(dv, sv) : V::subs_u8(dv, sv));
    }
    return i;
}

// 32 bits, the vector rule: every byte, the fourth included, floor((s*w + d*(256-w)) / 256) with w
// the source pixel's alpha. The even and odd bytes are weighed in place in 16-bit lanes: the sums
// d * 256 + (s - d) * w leave each result in the high byte of its lane.
template <class V> size_t alpha32(const uint8_t* s, uint8_t* d, size_t n) {
    const typename V::T low = V::set16(0x00FF), high = V::set16(0xFF00), zero = V::zero();
    const size_t per = V::bytes / 4;
    size_t i = 0;
    for (; i + per <= n; i += per) {
        const typename V::T sv = V::load(s + 4 * i);
        const typename V::T a = V::template srli32<24>(sv);
        if (V::all_set(V::cmpeq32(a, zero))) continue; // alpha 0 everywhere: nothing changes
        const typename V::T dv = V::load(d + 4 * i);
        const typename V::T w = V::or_(a, V::template slli32<16>(a));
        const typename V::T even =
            V::add16(V::template slli16<8>(dv), V::mullo16(V::sub16(V::and_(sv, low), V::and_(dv, low)), w));
        const typename V::T odd = V::add16(
            V::and_(dv, high), V::mullo16(V::sub16(V::template srli16<8>(sv), V::template srli16<8>(dv)), w));
        V::store(d + 4 * i, V::or_(V::template srli16<8>(even), V::and_(odd, high)));
    }
    return i;
}

// Every byte times its lane factor shifted right by 8: bright, and with KeepFourth 256 for byte 3
// of each pixel, which so stays as it was. The even and odd bytes are scaled in 16-bit lanes where
// they lie (no shuffles): the even ones from the low byte, the odd ones into the high byte.
template <class V, bool KeepFourth> size_t bright_bytes(const uint8_t* s, uint8_t* d, size_t n, uint32_t bright) {
    const uint32_t fourth = KeepFourth ? 256u : bright;
    const typename V::T k_even = V::set16(uint16_t(bright)), k_odd = V::set32(bright | fourth << 16);
    const typename V::T low = V::set16(0x00FF), high = V::set16(0xFF00);
    const size_t per = V::bytes / 4;
    size_t i = 0;
    for (; i + per <= n; i += per) {
        const typename V::T v = V::load(s + 4 * i);
        const typename V::T even = V::template srli16<8>(V::mullo16(V::and_(v, low), k_even));
        const typename V::T odd = V::and_(V::mullo16(V::template srli16<8>(v), k_odd), high);
        V::store(d + 4 * i, V::or_(even, odd));
    }
    return i;
}

// The vector cross-blend: every byte b + floor((a - b) * w / 256), w in 0..255. As in alpha32, the
// even and odd bytes are mixed in 16-bit lanes where they lie: b * 256 + (a - b) * w (in 0..65280,
// exact modulo 2^16) holds each result in its high byte.
template <class V> size_t blend32(const uint8_t* a, const uint8_t* b, uint8_t* d, size_t n, uint32_t w) {
    const typename V::T wv = V::set16(uint16_t(w));
    const typename V::T low = V::set16(0x00FF), high = V::set16(0xFF00);
    const size_t per = V::bytes / 4;
    size_t i = 0;
    for (; i + per <= n; i += per) {
        const typename V::T av = V::load(a + 4 * i), bv = V::load(b + 4 * i);
        const typename V::T even = V::add16(V::template slli16<8>(bv),
                                            V::mullo16(V::sub16(V::and_(av, low), V::and_(bv, low)), wv));
        const typename V::T odd = V::add16(
            V::and_(bv, high), V::mullo16(V::sub16(V::template srli16<8>(av), V::template srli16<8>(bv)), wv));
        V::store(d + 4 * i, V::or_(V::template srli16<8>(even), V::and_(odd, high)));
    }
    return i;
}

// A sprite row: every pixel but the key colour copied (32-bit pixels as their colour bytes, the
// fourth byte 0). Only wholly transparent blocks are skipped: a branch on mixed blocks would be
// mispredicted on every other block of a sprite with scattered holes.
template <class V, uint32_t Bytes> size_t sprite(const uint8_t* s, uint8_t* d, size_t n, uint32_t key) {
    const typename V::T k = Bytes == 2 ? V::set16(uint16_t(key)) : V::set32(key);
    const typename V::T colour = V::set32(0x00FFFFFF);
    const size_t per = V::bytes / Bytes;
    size_t i = 0;
    for (; i + per <= n; i += per) {
        typename V::T sv = V::load(s + Bytes * i);
        if constexpr (Bytes == 4) sv = V::and_(sv, colour);
        const typename V::T m = Bytes == 2 ? V::cmpeq16(sv, k) : V::cmpeq32(sv, k);
        if (V::all_set(m)) continue;
        V::store(d + Bytes * i, V::select(m, V::load(d + Bytes * i), sv));
    }
    return i;
}

// The table of one register type; With32: with the 32-bit kernels.
template <class V, bool With32> constexpr block_kernels table_of() {
    return {addsub16<V, 5, true>,
            addsub16<V, 6, true>,
            addsub16<V, 5, false>,
            addsub16<V, 6, false>,
            alpha16<V, 5>,
            alpha16<V, 6>,
            fade16<V, 5>,
            fade16<V, 6>,
            bright16<V, 5>,
            bright16<V, 6>,
            With32 ? addsub32<V, true> : nullptr,
            With32 ? addsub32<V, false> : nullptr,
            With32 ? alpha32<V> : nullptr,
            bright_bytes<V, false>,
            bright_bytes<V, true>,
            blend32<V>,
            sprite<V, 2>,
            sprite<V, 4>};
}

} // namespace pelrin::simd
