// Small helpers on image records shared by the image operations. Internal to the core unit.
#pragma once

#include <cstdint>
#include <cstring>

#include "pelrin/core/images.h"

namespace pelrin::image_detail {

inline void clear(timage& image) { std::memset(&image, 0, sizeof image); }

inline bool valid_bpp(uint32_t bpp) {
    switch (bpp) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 15:
    case 16:
    case 24:
    case 32:
        return true;
    default:
        return false;
    }
}

inline uint32_t palette_bytes(uint32_t bpp) { return bpp <= 8 ? 4u << bpp : 0; }

// True when [offset, offset + length) lies inside the block of `sel`.
inline bool in_block(TSelector sel, int64_t offset, int64_t length) {
    return sel != 0 && offset >= 0 && length >= 0 && offset + length <= int64_t(selsize(sel));
}

// Bytes one row of pixels occupies (before the stride's padding).
inline int64_t row_bytes(const timage& im) {
    int64_t b = int64_t(im.sizex) * (im.pixel > 0 ? im.pixel : 1);
    if (im.bpp == 1) return (b + 7) / 8;
    if (im.bpp == 2) return (b + 3) / 4;
    if (im.bpp == 4) return (b + 1) / 2;
    return b;
}

// The current frame's rows (and its 8 spare bytes) lie inside the block.
inline bool frame_in_block(const timage& im) {
    if (im.sizex < 0 || im.sizey < 0 || im.bpl < row_bytes(im)) return false;
    return in_block(im.data, im.imagestart, int64_t(im.sizey) * im.bpl + 8);
}

inline bool palette_in_block(const timage& im) {
    return in_block(im.data, im.palstart, palette_bytes(im.bpp));
}

} // namespace pelrin::image_detail
