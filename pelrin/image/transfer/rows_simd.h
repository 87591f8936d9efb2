// Block kernels of the vector row forms, written once over a vector width: rows_sse2.cpp and
// rows_avx2.cpp instantiate them with their level's register type (platform/vector_*.h) and fill a
// block_kernels table.
// A block kernel does whole blocks only and answers how many pixels it did; the row forms
// (rows_vector.cpp, fx16_vector.cpp, fx32_vector.cpp) resolve memory, treat the first pixel, the
// narrower blocks and the last pixels by the shared per-pixel rules.
//
// This header is read by files compiled for wider instruction sets than the rest of the library,
// so it holds only templates (instantiated on a level's register type, which has internal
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
// Halving: `pixels` results from two rows `stride` bytes apart; doubling: `pixels` source pixels
// (and their right and lower neighbours) to two rows 2 * stride apart.
using resize_blocks = size_t (*)(const uint8_t* src, uint8_t* dst, size_t pixels, size_t stride);
// A filter whose pixels form one chain along the row: the whole row (answers `pixels`) or nothing.
using chain_row = size_t (*)(uint8_t* row, const uint8_t* below, size_t pixels);

struct block_kernels {
    pair_blocks add15, add16, sub15, sub16, alpha15, alpha16;
    fade_blocks fade15, fade16;
    bright_blocks bright15, bright16;
    // The 32-bit vector rules, fourth bytes combined.
    pair_blocks add32, sub32, alpha32;
    // 4-byte pixels in both tables: the vector brightness with every byte scaled (bright24, the
    // 24-bit rows taken 4 bytes at a time) or with byte 3 kept (bright32), and the vector
    // cross-blend (blend32).
    bright_blocks bright24, bright32;
    blend_blocks blend32;
    // Sprite rows of 1-, 2- and 4-byte pixels (the key as the sprite rows take it).
    sprite_blocks sprite8, sprite16, sprite32;
    // The 32-bit fade (the colour's fourth byte 0): every byte less the colour's, saturating.
    fade_blocks fade32;
    // 32-bit kernels that work in 64-bit halves of a 16-byte register: the exact halving and
    // doubling and the vector blur (all four bytes filtered). nullptr in the tables of other widths.
    resize_blocks half32, double32;
    chain_row blur32;
};

// Blocks of 16 bytes (rows_sse2.cpp) and of 32 bytes (rows_avx2.cpp). Built for a processor
// without these instructions, a table's kernels do nothing and the per-pixel rules do every pixel.
extern const block_kernels sse2_blocks;
extern const block_kernels avx2_blocks;

// That table of kernels that do nothing. Internal linkage: each file has its own copy, so none is
// shared between files built for different instruction sets.
namespace {
size_t no_pairs(const uint8_t*, uint8_t*, size_t) { return 0; }
size_t no_fade(uint8_t*, size_t, uint32_t) { return 0; }
size_t no_bright(const uint8_t*, uint8_t*, size_t, uint32_t) { return 0; }
size_t no_blend(const uint8_t*, const uint8_t*, uint8_t*, size_t, uint32_t) { return 0; }
size_t no_sprite(const uint8_t*, uint8_t*, size_t, uint32_t) { return 0; }
size_t no_resize(const uint8_t*, uint8_t*, size_t, size_t) { return 0; }
size_t no_chain(uint8_t*, const uint8_t*, size_t) { return 0; }
constexpr block_kernels no_blocks = {.add15 = no_pairs,
                                     .add16 = no_pairs,
                                     .sub15 = no_pairs,
                                     .sub16 = no_pairs,
                                     .alpha15 = no_pairs,
                                     .alpha16 = no_pairs,
                                     .fade15 = no_fade,
                                     .fade16 = no_fade,
                                     .bright15 = no_bright,
                                     .bright16 = no_bright,
                                     .add32 = no_pairs,
                                     .sub32 = no_pairs,
                                     .alpha32 = no_pairs,
                                     .bright24 = no_bright,
                                     .bright32 = no_bright,
                                     .blend32 = no_blend,
                                     .sprite8 = no_sprite,
                                     .sprite16 = no_sprite,
                                     .sprite32 = no_sprite,
                                     .fade32 = no_fade,
                                     .half32 = no_resize,
                                     .double32 = no_resize,
                                     .blur32 = no_chain};
} // namespace

// --- the kernels, over a register type V -----------------------------------------------------------
// V offers: T, lanes16, bytes, load, store, zero, set8, set16, set32, and_, or_, andnot (~a & b),
// select (mask ? a : b), add16, sub16, mullo16, mulhi_u16, adds_u16, subs_u16, min_u16, cmpeq8,
// cmpeq16, cmpeq32, slli16/srli16/slli32/srli32/srai32<k>, pack32 (the 32-bit lanes of a then b, in
// order, packed to 16 bits with signed saturation), adds_u8, subs_u8, swap_pairs32 (exchange the
// 32-bit halves of each 64-bit lane), all_set (every byte of a mask set).
// The kernels of 16-byte registers alone also use: load32/load64 (the first 4 or 8 bytes, the rest
// 0), store32 (the first 4 bytes), unpacklo8/unpackhi8 (the bytes of the low or high halves of a and
// b interleaved, a's first), unpacklo64/unpackhi64 (the low or high 64-bit halves of a then b),
// packus16 (the 16-bit lanes of a then b packed to bytes with unsigned saturation), srli_bytes<k>
// (the register shifted down by k bytes).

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
    auto block = [&](size_t at) {
        const typename V::T sv = V::load(s + 2 * at);
        const typename V::T black = V::cmpeq16(sv, zero);
        if (V::all_set(black)) return;
        const typename V::T dv = V::load(d + 2 * at);
        typename V::T r;
        if constexpr (Add)
            r = V::or_(V::or_(add_field<V, false>(dv, sv, mb), add_field<V, false>(dv, sv, mg)),
                       add_field<V, G == 6>(dv, sv, mr));
        else
            r = V::or_(V::or_(sub_field<V>(dv, sv, mb), sub_field<V>(dv, sv, mg)), sub_field<V>(dv, sv, mr));
        V::store(d + 2 * at, V::select(black, dv, r));
    };
    // 32 bytes a step (two 16-byte registers): the loop's speed then depends less on where it is
    // placed.
    size_t i = 0;
    if constexpr (V::bytes < 32)
        for (; i + 2 * V::lanes16 <= n; i += 2 * V::lanes16) block(i), block(i + V::lanes16);
    for (; i + V::lanes16 <= n; i += V::lanes16) block(i);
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
// d * 256 + (s - d) * w leave each result in the high byte of its lane. Clear pixels (alpha 0)
// give the destination back: 32 bytes of them at a time are left alone without reading the
// destination (one test per 32 bytes keeps its cost low where few pixels are clear), then single
// registers.
template <class V> size_t alpha32(const uint8_t* s, uint8_t* d, size_t n) {
    const typename V::T low = V::set16(0x00FF), high = V::set16(0xFF00), zero = V::zero();
    constexpr size_t per = V::bytes / 4, group = V::bytes < 32 ? 32 / V::bytes : 1;
    auto clear = [&](typename V::T a) { return V::all_set(V::cmpeq32(a, zero)); };
    auto block = [&](size_t at, typename V::T sv, typename V::T a) {
        const typename V::T dv = V::load(d + 4 * at);
        const typename V::T w = V::or_(a, V::template slli32<16>(a));
        const typename V::T even =
            V::add16(V::template slli16<8>(dv), V::mullo16(V::sub16(V::and_(sv, low), V::and_(dv, low)), w));
        const typename V::T odd = V::add16(
            V::and_(dv, high), V::mullo16(V::sub16(V::template srli16<8>(sv), V::template srli16<8>(dv)), w));
        V::store(d + 4 * at, V::or_(V::template srli16<8>(even), V::and_(odd, high)));
    };
    size_t i = 0;
    for (; i + group * per <= n; i += group * per) {
        typename V::T sv[group], a[group];
        typename V::T any = zero;
        for (size_t k = 0; k < group; ++k) {
            sv[k] = V::load(s + 4 * (i + k * per));
            a[k] = V::template srli32<24>(sv[k]);
            any = V::or_(any, a[k]);
        }
        if (clear(any)) continue;
        for (size_t k = 0; k < group; ++k) block(i + k * per, sv[k], a[k]);
    }
    if constexpr (group > 1) {
        for (; i + per <= n; i += per) {
            const typename V::T sv = V::load(s + 4 * i), a = V::template srli32<24>(sv);
            if (!clear(a)) block(i, sv, a);
        }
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
    const typename V::T k = Bytes == 1   ? V::set8(uint8_t(key))
                            : Bytes == 2 ? V::set16(uint16_t(key))
                                         : V::set32(key);
    const typename V::T colour = V::set32(0x00FFFFFF);
    const size_t per = V::bytes / Bytes;
    auto block = [&](size_t at) {
        typename V::T sv = V::load(s + Bytes * at);
        if constexpr (Bytes == 4) sv = V::and_(sv, colour);
        const typename V::T m = Bytes == 1 ? V::cmpeq8(sv, k) : Bytes == 2 ? V::cmpeq16(sv, k) : V::cmpeq32(sv, k);
        if (!V::all_set(m)) V::store(d + Bytes * at, V::select(m, V::load(d + Bytes * at), sv));
    };
    // Two registers a step: the loop's speed then depends less on where it is placed.
    size_t i = 0;
    for (; i + 2 * per <= n; i += 2 * per) block(i), block(i + per);
    if (i + per <= n) block(i), i += per;
    return i;
}

// The 32-bit fade: saturating byte subtraction of the colour (its fourth byte 0), 4-byte groups.
template <class V> size_t fade32(uint8_t* p, size_t n, uint32_t colour) {
    const typename V::T c = V::set32(colour);
    const size_t per = V::bytes / 4;
    size_t i = 0;
    for (; i + 2 * per <= n; i += 2 * per) {
        const typename V::T a = V::load(p + 4 * i), b = V::load(p + 4 * i + V::bytes);
        V::store(p + 4 * i, V::subs_u8(a, c));
        V::store(p + 4 * i + V::bytes, V::subs_u8(b, c));
    }
    if (i + per <= n) V::store(p + 4 * i, V::subs_u8(V::load(p + 4 * i), c)), i += per;
    return i;
}

// --- 32-bit kernels on the 64-bit halves of 16-byte registers ---------------------------------------
// A pixel's four bytes widened to 16-bit lanes fill one half: two pixels a register.

// Exact halving, four results a step: each byte the truncated mean of its 2 x 2 block.
template <class V> size_t half32(const uint8_t* s, uint8_t* d, size_t n, size_t stride) {
    static_assert(V::bytes == 16);
    const typename V::T zero = V::zero();
    size_t x = 0;
    for (; x + 4 <= n; x += 4) {
        const typename V::T t0 = V::load(s + 8 * x), t1 = V::load(s + 8 * x + 16);
        const typename V::T b0 = V::load(s + stride + 8 * x), b1 = V::load(s + stride + 8 * x + 16);
        // vertical sums of pixel pairs on 16-bit lanes, then the horizontal pair
        const typename V::T v0 = V::add16(V::unpacklo8(t0, zero), V::unpacklo8(b0, zero));
        const typename V::T v1 = V::add16(V::unpackhi8(t0, zero), V::unpackhi8(b0, zero));
        const typename V::T v2 = V::add16(V::unpacklo8(t1, zero), V::unpacklo8(b1, zero));
        const typename V::T v3 = V::add16(V::unpackhi8(t1, zero), V::unpackhi8(b1, zero));
        const typename V::T h0 = V::add16(V::unpacklo64(v0, v1), V::unpackhi64(v0, v1));
        const typename V::T h1 = V::add16(V::unpacklo64(v2, v3), V::unpackhi64(v2, v3));
        V::store(d + 4 * x, V::packus16(V::template srli16<2>(h0), V::template srli16<2>(h1)));
    }
    return x;
}

// Doubling, two source pixels a step: P, the mean of P and its right neighbour R on the upper
// row; the mean of P and the pixel below, the mean of all four on the lower one.
template <class V> size_t double32(const uint8_t* s, uint8_t* d, size_t n, size_t stride) {
    static_assert(V::bytes == 16);
    const typename V::T zero = V::zero();
    uint8_t* d1 = d + 2 * stride;
    size_t x = 0;
    for (; x + 2 <= n; x += 2) {
        const typename V::T p = V::unpacklo8(V::load64(s + 4 * x), zero);
        const typename V::T r = V::unpacklo8(V::load64(s + 4 * x + 4), zero);
        const typename V::T dn = V::unpacklo8(V::load64(s + stride + 4 * x), zero);
        const typename V::T e = V::unpacklo8(V::load64(s + stride + 4 * x + 4), zero);
        const typename V::T pr = V::template srli16<1>(V::add16(p, r));
        const typename V::T pd = V::template srli16<1>(V::add16(p, dn));
        const typename V::T all = V::template srli16<2>(V::add16(V::add16(p, r), V::add16(dn, e)));
        // rows: P0 PR0 P1 PR1 and PD0 ALL0 PD1 ALL1
        V::store(d + 8 * x, V::packus16(V::unpacklo64(p, pr), V::unpackhi64(p, pr)));
        V::store(d1 + 8 * x, V::packus16(V::unpacklo64(pd, all), V::unpackhi64(pd, all)));
    }
    return x;
}

// The vector blur of a row in place (n >= 3), all four bytes filtered: the sums of the row's old
// pixel, its right neighbour and the pixel below are formed two pixels at a time; the
// left-to-right chain then runs on four 16-bit lanes. Pixel x - 1 is written only after the sums
// for x and x + 1 have read the old row.
template <class V> size_t blur32(uint8_t* p, const uint8_t* below, size_t n) {
    static_assert(V::bytes == 16);
    using T = typename V::T;
    const T zero = V::zero();
    auto w = [&](const uint8_t* q) { return V::unpacklo8(V::load32(q), zero); };
    T prev = V::template srli16<2>(V::add16(V::add16(V::template slli16<1>(w(p)), w(p + 4)), w(below)));
    T out = V::packus16(prev, zero);
    size_t x = 1;
    for (; x + 2 < n; x += 2) {
        const T cur = V::unpacklo8(V::load64(p + 4 * x), zero);
        const T nxt = V::unpacklo8(V::load64(p + 4 * x + 4), zero);
        const T dn = V::unpacklo8(V::load64(below + 4 * x), zero);
        const T sum = V::add16(V::add16(cur, nxt), dn); // pixels x and x + 1
        V::store32(p + 4 * (x - 1), out);
        prev = V::template srli16<2>(V::add16(prev, sum));
        const T first = prev;
        prev = V::template srli16<2>(V::add16(prev, V::template srli_bytes<8>(sum)));
        const T two = V::packus16(V::unpacklo64(first, prev), zero);
        V::store32(p + 4 * x, two);
        out = V::template srli_bytes<4>(two); // pixel x + 1, written next step
    }
    V::store32(p + 4 * (x - 1), out);
    for (; x + 1 < n; ++x) {
        prev = V::template srli16<2>(V::add16(V::add16(prev, w(p + 4 * x)), V::add16(w(p + 4 * x + 4), w(below + 4 * x))));
        V::store32(p + 4 * x, V::packus16(prev, zero));
    }
    prev = V::template srli16<2>(
        V::add16(V::add16(V::template slli16<1>(w(p + 4 * (n - 1))), prev), w(below + 4 * (n - 1))));
    V::store32(p + 4 * (n - 1), V::packus16(prev, zero));
    return n;
}

// The table of one register type.
template <class V> constexpr block_kernels table_of() {
    block_kernels t{.add15 = addsub16<V, 5, true>,
            .add16 = addsub16<V, 6, true>,
            .sub15 = addsub16<V, 5, false>,
            .sub16 = addsub16<V, 6, false>,
            .alpha15 = alpha16<V, 5>,
            .alpha16 = alpha16<V, 6>,
            .fade15 = fade16<V, 5>,
            .fade16 = fade16<V, 6>,
            .bright15 = bright16<V, 5>,
            .bright16 = bright16<V, 6>,
            .add32 = addsub32<V, true>,
            .sub32 = addsub32<V, false>,
            .alpha32 = alpha32<V>,
            .bright24 = bright_bytes<V, false>,
            .bright32 = bright_bytes<V, true>,
            .blend32 = blend32<V>,
            .sprite8 = sprite<V, 1>,
            .sprite16 = sprite<V, 2>,
            .sprite32 = sprite<V, 4>,
            .fade32 = fade32<V>,
            .half32 = nullptr,
            .double32 = nullptr,
            .blur32 = nullptr};
    if constexpr (V::bytes == 16) t.half32 = half32<V>, t.double32 = double32<V>, t.blur32 = blur32<V>;
    return t;
}

} // namespace pelrin::simd
