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
#include <utility>
#include <wasm_simd128.h>

namespace pelrin::simd128 {
namespace {

struct v128 {
    using T = v128_t;
    static constexpr size_t lanes16 = 8, bytes = 16;
    static T load(const void* p) { return wasm_v128_load(p); }
    static void store(void* p, T v) { wasm_v128_store(p, v); }
    static T load_aligned(const void* p) { return wasm_v128_load(p); }
    static void store_aligned(void* p, T v) { wasm_v128_store(p, v); }
    // The first 4 or 8 bytes, the rest 0; stores of the first 4 or 8 bytes.
    static T load32(const void* p) { return wasm_v128_load32_zero(p); }
    static T load64(const void* p) { return wasm_v128_load64_zero(p); }
    static void store32(void* p, T v) { wasm_v128_store32_lane(p, v, 0); }
    static void store64(void* p, T v) { wasm_v128_store64_lane(p, v, 0); }
    static T from32(uint32_t v) { return wasm_i32x4_make(int32_t(v), 0, 0, 0); } // in the first lane, the rest 0
    static uint32_t to32(T v) { return uint32_t(wasm_i32x4_extract_lane(v, 0)); } // the first lane
    static T zero() { return wasm_i32x4_const_splat(0); }
    static T set8(uint8_t v) { return wasm_i8x16_splat(int8_t(v)); }
    static T set16(uint16_t v) { return wasm_i16x8_splat(int16_t(v)); }
    static T set32(uint32_t v) { return wasm_i32x4_splat(int32_t(v)); }
    static T set64(uint64_t v) { return wasm_i64x2_splat(int64_t(v)); }
    static T set64x2(uint64_t lo, uint64_t hi) { return wasm_i64x2_make(int64_t(lo), int64_t(hi)); } // halves in order
    static T setr32(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { // lanes in this order
        return wasm_i32x4_make(int32_t(a), int32_t(b), int32_t(c), int32_t(d));
    }
    static uint64_t low64(T v) { return uint64_t(wasm_i64x2_extract_lane(v, 0)); }
    static T and_(T a, T b) { return wasm_v128_and(a, b); }
    static T or_(T a, T b) { return wasm_v128_or(a, b); }
    static T xor_(T a, T b) { return wasm_v128_xor(a, b); }
    static T andnot(T a, T b) { return wasm_v128_andnot(b, a); } // ~a & b (the instruction is b & ~a)
    static T select(T m, T a, T b) { return wasm_v128_bitselect(a, b, m); }
    static T add8(T a, T b) { return wasm_i8x16_add(a, b); }
    static T sub8(T a, T b) { return wasm_i8x16_sub(a, b); }
    static T avg_u8(T a, T b) { return wasm_u8x16_avgr(a, b); } // rounded up
    static T add16(T a, T b) { return wasm_i16x8_add(a, b); }
    static T sub16(T a, T b) { return wasm_i16x8_sub(a, b); }
    static T mullo16(T a, T b) { return wasm_i16x8_mul(a, b); }
    // The high halves of the 32-bit products.
    static T mulhi_u16(T a, T b) {
        return wasm_i16x8_shuffle(wasm_u32x4_extmul_low_u16x8(a, b), wasm_u32x4_extmul_high_u16x8(a, b), 1, 3, 5,
                                  7, 9, 11, 13, 15);
    }
    static T madd16(T a, T b) { return wasm_i32x4_dot_i16x8(a, b); }
    static T adds_u16(T a, T b) { return wasm_u16x8_add_sat(a, b); }
    static T subs_u16(T a, T b) { return wasm_u16x8_sub_sat(a, b); }
    static T min_u16(T a, T b) { return wasm_u16x8_min(a, b); }
    static T min_i16(T a, T b) { return wasm_i16x8_min(a, b); }
    static T max_i16(T a, T b) { return wasm_i16x8_max(a, b); }
    static T adds_u8(T a, T b) { return wasm_u8x16_add_sat(a, b); }
    static T subs_u8(T a, T b) { return wasm_u8x16_sub_sat(a, b); }
    static T cmpeq8(T a, T b) { return wasm_i8x16_eq(a, b); }
    static T cmpeq16(T a, T b) { return wasm_i16x8_eq(a, b); }
    static T cmpgt16(T a, T b) { return wasm_i16x8_gt(a, b); } // signed
    static T cmpeq32(T a, T b) { return wasm_i32x4_eq(a, b); }
    template <int K> static T slli16(T a) { return wasm_i16x8_shl(a, K); }
    template <int K> static T srli16(T a) { return wasm_u16x8_shr(a, K); }
    template <int K> static T slli32(T a) { return wasm_i32x4_shl(a, K); }
    template <int K> static T srli32(T a) { return wasm_u32x4_shr(a, K); }
    template <int K> static T srai32(T a) { return wasm_i32x4_shr(a, K); }
    // The register shifted by K bytes (towards the last byte, or the first), zeros shifted in.
    template <int K> static T slli_bytes(T a) { return shifted<-K>(a, std::make_index_sequence<16>()); }
    template <int K> static T srli_bytes(T a) { return shifted<K>(a, std::make_index_sequence<16>()); }
    static T pack32(T a, T b) { return wasm_i16x8_narrow_i32x4(a, b); }
    static T packus16(T a, T b) { return wasm_u8x16_narrow_i16x8(a, b); }
    // The bytes (32-bit lanes, 64-bit halves) of the low or high halves of a and b interleaved, a's first.
    static T unpacklo8(T a, T b) {
        return wasm_i8x16_shuffle(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    }
    static T unpackhi8(T a, T b) {
        return wasm_i8x16_shuffle(a, b, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    }
    static T unpacklo32(T a, T b) { return wasm_i32x4_shuffle(a, b, 0, 4, 1, 5); }
    static T unpacklo64(T a, T b) { return wasm_i64x2_shuffle(a, b, 0, 2); }
    static T unpackhi64(T a, T b) { return wasm_i64x2_shuffle(a, b, 1, 3); }
    // 32-bit lane D first, then C, B, A (the order of SSE2's shuffle).
    template <int A, int B, int C, int D> static T shuffle32(T a) { return wasm_i32x4_shuffle(a, a, D, C, B, A); }
    // The bytes of the first or second half, in order, each in the high byte of a 16-bit lane.
    static T spread_lo(T v) { return unpacklo8(zero(), v); }
    static T spread_hi(T v) { return unpackhi8(zero(), v); }
    // Each 64-bit half plus the halves before it (16-bit lanes); the last half in both.
    static T prefix64(T a) { return wasm_i16x8_add(a, slli_bytes<8>(a)); }
    static T last64(T a) { return wasm_i64x2_shuffle(a, a, 1, 1); }
    // The 32-bit lanes of a then b shifted right by Shift, each kept to its low 16 bits.
    template <int Shift> static T narrow(T a, T b) {
        return wasm_i16x8_shuffle(wasm_u32x4_shr(a, Shift), wasm_u32x4_shr(b, Shift), 0, 2, 4, 6, 8, 10, 12, 14);
    }
    static T swap_pairs32(T a) { return wasm_i32x4_shuffle(a, a, 1, 0, 3, 2); }
    // The masks tested are compare results, whose bytes are all set or all clear: every byte
    // not zero is every byte set.
    static bool all_set(T m) { return wasm_i8x16_all_true(m); }

  private:
    // Byte i of the result is byte i + Shift of a, or 0 where that is outside the register.
    using bytes16 = int8_t __attribute__((vector_size(16)));
    template <int Shift, size_t... I> static T shifted(T a, std::index_sequence<I...>) {
        return T(__builtin_shufflevector(bytes16(a), bytes16(wasm_i32x4_const_splat(0)),
                                         (int(I) + Shift >= 0 && int(I) + Shift < 16 ? int(I) + Shift : 16)...));
    }
};

} // namespace
} // namespace pelrin::simd128
