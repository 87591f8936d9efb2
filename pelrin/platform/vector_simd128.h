// The 16-byte register type of the WebAssembly SIMD forms (simd128), which the kernels written
// once over a register type are instantiated with. Only files built with -msimd128
// (*_simd128.cpp) include it, where __wasm_simd128__ is defined.
//
// The type sits in an unnamed namespace: each file that includes it has its own copy, and so has
// every template instantiated with it, so no inline function compiled for SIMD is shared with
// plain code.
#pragma once

#if !defined(__wasm_simd128__)
#error "vector_simd128.h is for files built with -msimd128"
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <wasm_simd128.h>

namespace pelrin::simd128 {
namespace {

struct v128 {
    using T = v128_t;
    static constexpr size_t lanes16 = 8, bytes = 16;
    // --- memory
    static T load(const void* p) { return wasm_v128_load(p); }
    static T load_aligned(const uint8_t* p) { return wasm_v128_load(p); }
    static void store(void* p, T v) { wasm_v128_store(p, v); }
    static void store_aligned(uint8_t* p, T v) { wasm_v128_store(p, v); }
    static T load32(const uint8_t* p) { return wasm_v128_load32_zero(p); } // the rest 0
    static T load64(const uint8_t* p) { return wasm_v128_load64_zero(p); }
    static void store32(uint8_t* p, T v) { wasm_v128_store32_lane(p, v, 0); }
    static void store64(uint8_t* p, T v) { wasm_v128_store64_lane(p, v, 0); }
    // WebAssembly has no string instructions: the vector loops do every size.
    static constexpr size_t string_from = SIZE_MAX;
    static constexpr size_t string_copy_until = SIZE_MAX;
    static void string_copy(uint8_t* d, const uint8_t* s, size_t n) { std::memcpy(d, s, n); }
    static void string_store64(uint8_t* d, uint64_t v, size_t units) {
        for (size_t i = 0; i < units; ++i) std::memcpy(d + 8 * i, &v, 8);
    }
    // --- values
    static T zero() { return wasm_i32x4_const_splat(0); }
    static T set8(uint8_t v) { return wasm_i8x16_splat(int8_t(v)); }
    static T set16(uint16_t v) { return wasm_i16x8_splat(int16_t(v)); }
    static T set32(uint32_t v) { return wasm_i32x4_splat(int32_t(v)); }
    static T set64(uint64_t v) { return wasm_i64x2_splat(int64_t(v)); }
    static T set64x2(uint64_t lo, uint64_t hi) {
        return wasm_i64x2_make(int64_t(lo), int64_t(hi));
    } // halves in order
    static T setr32(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        return wasm_i32x4_make(int32_t(a), int32_t(b), int32_t(c), int32_t(d));
    }
    static T from32(uint32_t v) { return wasm_i32x4_make(int32_t(v), 0, 0, 0); }
    static uint32_t to32(T v) { return uint32_t(wasm_i32x4_extract_lane(v, 0)); }
    static uint64_t low64(T v) { return uint64_t(wasm_i64x2_extract_lane(v, 0)); }
    // --- bits
    static T and_(T a, T b) { return wasm_v128_and(a, b); }
    static T or_(T a, T b) { return wasm_v128_or(a, b); }
    static T xor_(T a, T b) { return wasm_v128_xor(a, b); }
    static T andnot(T a, T b) { return wasm_v128_andnot(b, a); } // ~a & b (the instruction is b & ~a)
    static T select(T m, T a, T b) { return wasm_v128_bitselect(a, b, m); }
    // --- arithmetic
    static T add8(T a, T b) { return wasm_i8x16_add(a, b); }
    static T sub8(T a, T b) { return wasm_i8x16_sub(a, b); }
    static T avg_u8(T a, T b) { return wasm_u8x16_avgr(a, b); } // rounded up
    static T add16(T a, T b) { return wasm_i16x8_add(a, b); }
    static T sub16(T a, T b) { return wasm_i16x8_sub(a, b); }
    static T mullo16(T a, T b) { return wasm_i16x8_mul(a, b); }
    // The high halves of the 32-bit products.
    static T mulhi_u16(T a, T b) {
        return wasm_i16x8_shuffle(wasm_u32x4_extmul_low_u16x8(a, b), wasm_u32x4_extmul_high_u16x8(a, b), 1, 3,
                                  5, 7, 9, 11, 13, 15);
    }
    static T madd16(T a, T b) { return wasm_i32x4_dot_i16x8(a, b); }
    static T adds_u8(T a, T b) { return wasm_u8x16_add_sat(a, b); }
    static T subs_u8(T a, T b) { return wasm_u8x16_sub_sat(a, b); }
    static T adds_u16(T a, T b) { return wasm_u16x8_add_sat(a, b); }
    static T subs_u16(T a, T b) { return wasm_u16x8_sub_sat(a, b); }
    static T min_u16(T a, T b) { return wasm_u16x8_min(a, b); }
    static T min_i16(T a, T b) { return wasm_i16x8_min(a, b); }
    static T max_i16(T a, T b) { return wasm_i16x8_max(a, b); }
    // --- comparisons (each lane all set or all clear)
    static T cmpeq8(T a, T b) { return wasm_i8x16_eq(a, b); }
    static T cmpeq16(T a, T b) { return wasm_i16x8_eq(a, b); }
    static T cmpeq32(T a, T b) { return wasm_i32x4_eq(a, b); }
    static T cmpgt16(T a, T b) { return wasm_i16x8_gt(a, b); }
    // The byte mask rather than all_true: node's engine answers the one-instruction mask and a
    // compare faster than its all_true sequence (the 15/16-bit rows 5-12% slower with it).
    static bool all_set(T m) { return wasm_i8x16_bitmask(m) == 0xFFFF; }
    // --- shifts
    template <int K> static T slli16(T a) { return wasm_i16x8_shl(a, K); }
    template <int K> static T srli16(T a) { return wasm_u16x8_shr(a, K); }
    template <int K> static T slli32(T a) { return wasm_i32x4_shl(a, K); }
    template <int K> static T srli32(T a) { return wasm_u32x4_shr(a, K); }
    template <int K> static T srai32(T a) { return wasm_i32x4_shr(a, K); }
    // The whole register moved by K bytes towards its high (slli) or low (srli) end, zeros in.
    template <int K> static T slli_bytes(T a) {
        return wasm_i8x16_shuffle(zero(), a, up<K>(0), up<K>(1), up<K>(2), up<K>(3), up<K>(4), up<K>(5),
                                  up<K>(6), up<K>(7), up<K>(8), up<K>(9), up<K>(10), up<K>(11), up<K>(12),
                                  up<K>(13), up<K>(14), up<K>(15));
    }
    template <int K> static T srli_bytes(T a) {
        return wasm_i8x16_shuffle(a, zero(), down<K>(0), down<K>(1), down<K>(2), down<K>(3), down<K>(4),
                                  down<K>(5), down<K>(6), down<K>(7), down<K>(8), down<K>(9), down<K>(10),
                                  down<K>(11), down<K>(12), down<K>(13), down<K>(14), down<K>(15));
    }
    // --- rearranging
    // The low (high) halves of a and b interleaved, a's element first.
    static T unpacklo8(T a, T b) {
        return wasm_i8x16_shuffle(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    }
    static T unpackhi8(T a, T b) {
        return wasm_i8x16_shuffle(a, b, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    }
    static T unpacklo32(T a, T b) { return wasm_i32x4_shuffle(a, b, 0, 4, 1, 5); }
    static T unpacklo64(T a, T b) { return wasm_i64x2_shuffle(a, b, 0, 2); }
    static T unpackhi64(T a, T b) { return wasm_i64x2_shuffle(a, b, 1, 3); }
    // Each byte of v's low (high) half in the high byte of a 16-bit lane, the low byte 0.
    static T spread_lo(T v) {
        return wasm_i8x16_shuffle(zero(), v, 0, 16, 0, 17, 0, 18, 0, 19, 0, 20, 0, 21, 0, 22, 0, 23);
    }
    static T spread_hi(T v) {
        return wasm_i8x16_shuffle(zero(), v, 0, 24, 0, 25, 0, 26, 0, 27, 0, 28, 0, 29, 0, 30, 0, 31);
    }
    // The 32-bit lanes as the x86 shuffle names them: lane 3 from a[A], lane 2 from a[B], ...
    template <int A, int B, int C, int D> static T shuffle32(T a) {
        return wasm_i32x4_shuffle(a, a, D, C, B, A);
    }
    static T swap_pairs32(T a) { return wasm_i32x4_shuffle(a, a, 1, 0, 3, 2); }
    static T prefix64(T a) { return add16(a, slli_bytes<8>(a)); } // the low half added to the high one
    static T last64(T a) { return unpackhi64(a, a); }
    // --- narrowing
    static T pack32(T a, T b) { return wasm_i16x8_narrow_i32x4(a, b); }   // signed saturation
    static T packus16(T a, T b) { return wasm_u8x16_narrow_i16x8(a, b); } // signed to unsigned saturation
    // The 32-bit lanes of a then b shifted right by Shift, each kept to its low 16 bits. The
    // callers' shifted lanes fit 16 bits, so the unsigned narrowing keeps them (one instruction
    // where a shuffle of two registers is several).
    template <int Shift> static T narrow(T a, T b) {
        return wasm_u16x8_narrow_i32x4(wasm_u32x4_shr(a, Shift), wasm_u32x4_shr(b, Shift));
    }

  private:
    // Shuffle indices of the byte moves: one window of 16 consecutive bytes of the zeros and a
    // (slli: zeros first), which node's engine turns into a single byte shift where any other
    // choice of the zero bytes becomes a general shuffle (blocks 1.5 times slower).
    template <int K> static constexpr int up(int i) { return 16 + i - K; }
    template <int K> static constexpr int down(int i) { return i + K; }
};

} // namespace
} // namespace pelrin::simd128
