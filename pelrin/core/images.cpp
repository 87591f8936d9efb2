// Image records: opening single and multi-frame blocks, selecting frames, closing.
#include "pelrin/core/images.h"

#include <cstring>

#include "pelrin/colour/pl_col.h"
#include "pelrin/core/images_layout.h"

namespace pelrin {

using namespace image_detail;

uint16_t openimage(timage& image, uint16_t sx, uint16_t sy, uint16_t bipp, uint16_t images, int32_t flags) {
    if (image_opened(image)) {
        if (uint16_t r = closeimage(image)) return r;
    }
    if (!valid_bpp(bipp)) return errfalsebpp;

    clear(image);
    image.id = idimage;
    image.version = 0x100;
    image.sizex = sx;
    image.sizey = sy;
    image.bpp = bipp;
    image.pixel = (bipp + 7) / 8;

    int64_t bpl = int64_t(sx) * image.pixel;
    if (bipp == 1) bpl = (bpl + 7) / 8;
    if (bipp == 2) bpl = (bpl + 3) / 4;
    if (bipp == 4) bpl = (bpl + 1) / 2;
    bpl = (bpl + 7) & ~int64_t(7);
    image.bpl = int32_t(bpl);

    const int64_t frame = int64_t(sy) * bpl + 8;
    const int64_t pal = palette_bytes(bipp);
    const bool low = bipp <= 8;
    int64_t size = frame;

    int32_t kept = flags & imsprite;
    if (low) kept |= flags & (imgreyscale | imallpal);
    if (!low) kept |= flags & imswap;
    if (bipp == 32) kept |= flags & imalpha;
    image.flags = kept;
    image.numofimages = 1;

    const int64_t n = images;
    int64_t f = frame; // one frame's share of the block: rows, spare bytes, own palette
    if (images <= 1) {
        if (low && (flags & impalette)) {
            image.palstart = int32_t(size);
            size += pal;
            image.flags |= impalette;
        }
    } else {
        const bool own_pal = low && (flags & impalette) && !(flags & imallpal);
        if (own_pal) {
            f = frame + pal;
            image.flags |= impalette;
        }
        image.flags |= immulti | imidentical;
        image.imagestart = int32_t(4 * n + 52);
        if (own_pal) image.palstart = int32_t(4 * n + 52 + frame);
        size = n * (56 + f);
        image.numofimages = images;
        if (low && (flags & impalette) && (flags & imallpal)) {
            image.palstart = int32_t(size);
            size += pal;
            image.flags |= impalette | imallpal;
        }
    }

    // The record keeps the block size in a signed 32-bit field; anything larger cannot be
    // described, so it is refused before any memory is asked for.
    if (size > INT32_MAX) {
        clear(image);
        return errtoolarge;
    }
    if (int64_t(MaxAvail32()) < size) {
        clear(image);
        return errnomem;
    }
    image.size = int32_t(size);
    GetMem32(image.data, image.size);
    if (image.data == 0) {
        clear(image);
        return erralloc;
    }

    if (n > 1) {
        uint8_t* block = ptr48(ptr48_of(image.data), uint32_t(size));
        const bool own_pal = (image.flags & impalette) && !(image.flags & imallpal);
        for (int64_t i = 0; i < n; ++i) {
            const int64_t head = 4 * n + i * (52 + f);
            const uint32_t entry = uint32_t(head);
            std::memcpy(block + 4 * i, &entry, 4);
            tsubimage sub{};
            sub.sizex = image.sizex;
            sub.sizey = image.sizey;
            sub.bpp = image.bpp;
            sub.bpl = image.bpl;
            sub.pixel = image.pixel;
            sub.size = int32_t(f);
            sub.imagestart = int32_t(head + 52);
            if (own_pal)
                sub.palstart = int32_t(head + 52 + frame);
            else if (image.flags & impalette)
                sub.palstart = image.palstart;
            sub.flags = image.flags & 0x00FFFFFF;
            sub.transcol = image.transcol;
            std::memcpy(block + head, &sub, sizeof sub);
        }
        setsubimage(image, 0);
    }
    return errnoerror;
}

uint16_t closeimage(timage& image) {
    if (!image_opened(image)) return errnoerror;
    if (image.flags & imlocked) return errlocked;
    // The converters may still point at this image's palette (draws and loads leave them there);
    // once the block is gone that would read freed memory, or another image's block.
    if (cnvpal.Selector == image.data) cnvpal = gfxbufptr;
    FreeMem32(image.data);
    clear(image);
    return errnoerror;
}

uint16_t setsubimage(timage& image, uint16_t subimage) {
    if (!image_opened(image) || subimage >= image.numofimages || image.numofimages <= 1) return errgenerror;
    // The table and the header are read only where the block holds them.
    if (!in_block(image.data, 4 * int64_t(subimage), 4)) return errgenerror;
    const uint8_t* table = ptr48(ptr48_of(image.data, 4u * subimage), 4);
    uint32_t head;
    std::memcpy(&head, table, 4);
    if (!in_block(image.data, head, sizeof(tsubimage))) return errgenerror;

    const int32_t size = image.size;
    const int32_t top = image.flags & int32_t(0xFF000000u);
    std::memcpy(reinterpret_cast<uint8_t*>(&image) + timage_frame_offset,
                ptr48(ptr48_of(image.data, head), sizeof(tsubimage)), sizeof(tsubimage));
    image.size = size;
    image.flags = (image.flags & 0x00FFFFFF) | top;
    return errnoerror;
}

} // namespace pelrin
