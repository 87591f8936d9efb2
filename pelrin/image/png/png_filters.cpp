/*
 * Turns filtered PNG rows back into pixel bytes, in place, and works out how many bytes a row and
 * a pixel take. applyfilter reads the type in the row's first byte and picks the decoder. Sub,
 * Average and Paeth offer the row to a vector form and run the plain loop when that returns false;
 * Up has a single loop. Rows of a pass must come in order from the top, because the prior row has
 * to be decoded already when the next one is added to it.
 */
#include "pelrin/image/png/png_filters.h"

#include "pelrin/image/png/png_filters_simd.h"

#include <cstdlib>

namespace pelrin::pnglib {

// Types 2, 4 and 6 have 3, 2 and 4 samples a pixel, and the shifts suit 8- and 16-bit samples:
// type 6 at 16 bits is 16 >> 1 = 8 bytes. The default case rounds packed pixels up: 10 pixels of 1
// bit take 17 / 8 = 2 bytes, 3 with the filter byte.
uint64_t GetLineSize(uint32_t width, uint8_t colortype, uint8_t bitspersample) {
    const uint64_t w = width;
    switch (colortype) {
    case 2:
        return 3u * (bitspersample >> 3) * w + 1;
    case 4:
        return (bitspersample >> 2) * w + 1;
    case 6:
        return (bitspersample >> 1) * w + 1;
    default:
        return (bitspersample * w + 7) / 8 + 1;
    }
}

uint32_t getbypp(uint8_t colortype, uint8_t bitspersample) {
    const uint32_t bytes = bitspersample >= 8 ? bitspersample / 8 : 1;
    switch (colortype) {
    case 2:
        return 3 * bytes;
    case 4:
        return 2 * bytes;
    case 6:
        return 4 * bytes;
    default:
        return bytes;
    }
}

// Ties go to a, then b, then c, the order PNG encoders rely on. With a = 10, b = 20, c = 15, p is
// 15, the distances are 5, 5 and 0, and c is returned.
int paethpredictor(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    if (pb <= pc) return b;
    return c;
}

namespace {

// The pixel stride as a constant lets the compiler keep the loops tight for the usual depths.
template <uint32_t B> void sub_rows(uint8_t* row, uint32_t n) {
    // Runs forwards because row[i - B] must already be decoded; the first B bytes have no left
    // neighbour and stay as they are.
    for (uint32_t i = B; i < n; ++i) row[i] = uint8_t(row[i] + row[i - B]);
}

template <uint32_t B> void average_rows(uint8_t* row, const uint8_t* prior, uint32_t n) {
    const uint32_t head = n < B ? n : B;
    for (uint32_t i = 0; i < head; ++i) row[i] = uint8_t(row[i] + (prior[i] >> 1));
    // The sum is an int, so its ninth bit survives the halving: 200 and 100 give 150, where a byte
    // sum would wrap to 44 and give 22.
    for (uint32_t i = B; i < n; ++i) row[i] = uint8_t(row[i] + ((row[i - B] + prior[i]) >> 1));
}

template <uint32_t B> void paeth_rows(uint8_t* row, const uint8_t* prior, uint32_t n) {
    // With a = c = 0 the predictor is always b.
    const uint32_t head = n < B ? n : B;
    for (uint32_t i = 0; i < head; ++i) row[i] = uint8_t(row[i] + prior[i]);
    for (uint32_t i = B; i < n; ++i) {
        const int a = row[i - B], b = prior[i], c = prior[i - B];
        // pa = |b - c|, pb = |a - c|, pc = |a + b - 2c|: the same tests as paethpredictor.
        const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
        // Chosen by masks, not branches: the choice follows the picture, which no branch
        // predictor guesses well.
        const int use_b = -int(pb <= pc), use_a = -int((pa <= pb) & (pa <= pc));
        // -1 has all bits set, so each mask keeps a value whole or drops it. use_a is applied
        // last, so a wins when use_b is set too.
        const int b_or_c = (b & use_b) | (c & ~use_b);
        row[i] = uint8_t(row[i] + ((a & use_a) | (b_or_c & ~use_a)));
    }
}

} // namespace

void subfilt_decode(uint8_t* row, uint32_t n, uint32_t b) {
    if (!subfilt_decode_simd(row, n, b)) subfilt_decode_plain(row, n, b);
}

void subfilt_decode_plain(uint8_t* row, uint32_t n, uint32_t b) {
    switch (b) {
    case 1:
        sub_rows<1>(row, n);
        break;
    case 2:
        sub_rows<2>(row, n);
        break;
    case 3:
        sub_rows<3>(row, n);
        break;
    case 4:
        sub_rows<4>(row, n);
        break;
    default:
        // Strides above 4 come here, such as the 6 and 8 bytes of 16-bit types 2 and 6.
        for (uint32_t i = b; i < n; ++i) row[i] = uint8_t(row[i] + row[i - b]);
    }
}

void upfilt_decode(uint8_t* row, const uint8_t* prior, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) row[i] = uint8_t(row[i] + prior[i]);
}

void averagefilt_decode(uint8_t* row, const uint8_t* prior, uint32_t n, uint32_t b) {
    if (!averagefilt_decode_simd(row, prior, n, b)) averagefilt_decode_plain(row, prior, n, b);
}

void paethfilt_decode(uint8_t* row, const uint8_t* prior, uint32_t n, uint32_t b) {
    if (!paethfilt_decode_simd(row, prior, n, b)) paethfilt_decode_plain(row, prior, n, b);
}

void averagefilt_decode_plain(uint8_t* row, const uint8_t* prior, uint32_t n, uint32_t b) {
    switch (b) {
    case 1:
        average_rows<1>(row, prior, n);
        break;
    case 2:
        average_rows<2>(row, prior, n);
        break;
    case 3:
        average_rows<3>(row, prior, n);
        break;
    case 4:
        average_rows<4>(row, prior, n);
        break;
    default:
        for (uint32_t i = 0; i < n; ++i) {
            const int left = i >= b ? row[i - b] : 0;
            row[i] = uint8_t(row[i] + ((left + prior[i]) >> 1));
        }
    }
}

void paethfilt_decode_plain(uint8_t* row, const uint8_t* prior, uint32_t n, uint32_t b) {
    switch (b) {
    case 1:
        paeth_rows<1>(row, prior, n);
        break;
    case 2:
        paeth_rows<2>(row, prior, n);
        break;
    case 3:
        paeth_rows<3>(row, prior, n);
        break;
    case 4:
        paeth_rows<4>(row, prior, n);
        break;
    default:
        for (uint32_t i = 0; i < n; ++i) {
            const int a = i >= b ? row[i - b] : 0, c = i >= b ? prior[i - b] : 0;
            row[i] = uint8_t(row[i] + paethpredictor(a, prior[i], c));
        }
    }
}

bool applyfilter(uint8_t* datarow, const uint8_t* lastrow, uint32_t bytesperline, uint32_t b) {
    // A row of just the filter byte has nothing to decode, but its type is still checked.
    if (bytesperline < 2) return datarow[0] <= 4;
    uint8_t* row = datarow + 1;
    const uint8_t* prior = lastrow + 1;
    const uint32_t n = bytesperline - 1;
    switch (datarow[0]) {
    case 1:
        subfilt_decode(row, n, b);
        break;
    case 2:
        upfilt_decode(row, prior, n);
        break;
    case 3:
        averagefilt_decode(row, prior, n, b);
        break;
    case 4:
        paethfilt_decode(row, prior, n, b);
        break;
    case 0:
        break;
    default:
        return false;
    }
    return true;
}

} // namespace pelrin::pnglib
