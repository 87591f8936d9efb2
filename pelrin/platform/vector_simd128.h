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
#include <wasm_simd128.h>

namespace pelrin::simd128 {
namespace {

struct v128 {
    using T = v128_t;
    static constexpr size_t lanes16 = 8, bytes = 16;
    static T load(const uint8_t* p) { return wasm_v128_load(p); }
    static void store(uint8_t* p, T v) { wasm_v128_store(p, v); }
    static T zero() { return wasm_i32x4_const_splat(0); }
    static T set16(uint16_t v) { return wasm_i16x8_splat(int16_t(v)); }
    static T set32(uint32_t v) { return wasm_i32x4_splat(int32_t(v)); }
    static T and_(T a, T b) { return wasm_v128_and(a, b); }
    static T or_(T a, T b) { return wasm_v128_or(a, b); }
    static T andnot(T a, T b) { return wasm_v128_andnot(b, a); } // ~a & b (the instruction is b & ~a)
    static T select(T m, T a, T b) { return wasm_v128_bitselect(a, b, m); }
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
    static T adds_u8(T a, T b) { return wasm_u8x16_add_sat(a, b); }
    static T subs_u8(T a, T b) { return wasm_u8x16_sub_sat(a, b); }
    static T cmpeq16(T a, T b) { return wasm_i16x8_eq(a, b); }
    static T cmpeq32(T a, T b) { return wasm_i32x4_eq(a, b); }
    template <int K> static T slli16(T a) { return wasm_i16x8_shl(a, K); }
    template <int K> static T srli16(T a) { return wasm_u16x8_shr(a, K); }
    template <int K> static T slli32(T a) { return wasm_i32x4_shl(a, K); }
    template <int K> static T srli32(T a) { return wasm_u32x4_shr(a, K); }
    template <int K> static T srai32(T a) { return wasm_i32x4_shr(a, K); }
    static T pack32(T a, T b) { return wasm_i16x8_narrow_i32x4(a, b); }
    // The 32-bit lanes of a then b shifted right by Shift, each kept to its low 16 bits.
    template <int Shift> static T narrow(T a, T b) {
        return wasm_i16x8_shuffle(wasm_u32x4_shr(a, Shift), wasm_u32x4_shr(b, Shift), 0, 2, 4, 6, 8, 10, 12, 14);
    }
    static T swap_pairs32(T a) { return wasm_i32x4_shuffle(a, a, 1, 0, 3, 2); }
    // The masks tested are compare results, whose bytes are all set or all clear: every byte
    // not zero is every byte set.
    static bool all_set(T m) { return wasm_i8x16_all_true(m); }
};

} // namespace
} // namespace pelrin::simd128
