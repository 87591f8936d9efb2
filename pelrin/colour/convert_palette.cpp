// Converters from palette images of 1, 4 and 8 bits: each pixel indexes the palette `cnvpal`.
#include <cstring>

#include "pelrin/colour/pl_col.h"

namespace pelrin {

namespace {

// What one palette entry becomes in the destination.
struct to1516 {
    static constexpr uint32_t bytes = 2;
    static void put(uint8_t* d, const uint8_t* e) { std::memcpy(d, e, 2); } // low 16 bits of the slot
};
struct to24 {
    static constexpr uint32_t bytes = 3;
    static void put(uint8_t* d, const uint8_t* e) { std::memcpy(d, e, 3); }
};
struct to32 {
    static constexpr uint32_t bytes = 4;
    static void put(uint8_t* d, const uint8_t* e) { std::memcpy(d, e, 4); }
};

// Bits per index; pixels are packed most significant bits first. `n` is the pixel count for
// 1 and 4 bits, the byte count (= pixels) for 8 bits.
template <unsigned Bits, class D> void from_palette(TSelOfs32 src, TSelOfs32 dst, uint32_t n) {
    if (n == 0) return;
    constexpr unsigned per_byte = 8 / Bits;
    constexpr uint32_t mask = (1u << Bits) - 1;
    const uint8_t* pal = ptr48(cnvpal, 4u << Bits);
    const uint8_t* s = ptr48(src, (n + per_byte - 1) / per_byte);
    uint8_t* d = ptr48(dst, n * D::bytes);
    uint32_t whole = n / per_byte;
    for (uint32_t i = 0; i < whole; ++i) {
        uint32_t byte = s[i];
        for (unsigned k = 0; k < per_byte; ++k, d += D::bytes)
            D::put(d, pal + 4 * ((byte >> (8 - Bits * (k + 1))) & mask));
    }
    // The last byte's leading pixels, when the count does not fill it.
    uint32_t rest = n % per_byte;
    if (rest) {
        uint32_t byte = s[whole];
        for (unsigned k = 0; k < rest; ++k, d += D::bytes)
            D::put(d, pal + 4 * ((byte >> (8 - Bits * (k + 1))) & mask));
    }
}

} // namespace

void conv_1to1516(TSelOfs32 s, TSelOfs32 d, uint32_t n) { from_palette<1, to1516>(s, d, n); }
void conv_1to32(TSelOfs32 s, TSelOfs32 d, uint32_t n) { from_palette<1, to32>(s, d, n); }
void conv_4to1516(TSelOfs32 s, TSelOfs32 d, uint32_t n) { from_palette<4, to1516>(s, d, n); }
void conv_4to32(TSelOfs32 s, TSelOfs32 d, uint32_t n) { from_palette<4, to32>(s, d, n); }
void conv_8to1516(TSelOfs32 s, TSelOfs32 d, uint32_t n) { from_palette<8, to1516>(s, d, n); }
void conv_8to24(TSelOfs32 s, TSelOfs32 d, uint32_t n) { from_palette<8, to24>(s, d, n); }
void conv_8to32(TSelOfs32 s, TSelOfs32 d, uint32_t n) { from_palette<8, to32>(s, d, n); }

} // namespace pelrin
