// Images: the 64-byte image record, the layout of single and multi-frame pixel blocks, and the
// six operations that create, select, copy, convert and release images.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pelrin/core/pl_glob.h"
#include "pelrin/platform/newfrontier.h"

namespace pelrin {

#pragma pack(push, 1)
// Header of one frame inside a multi-frame block: the fields sizex .. reserved of timage.
struct tsubimage {
    int32_t sizex, sizey;
    uint16_t bpp;
    int32_t bpl;   // bytes per row, a multiple of 8
    int32_t pixel; // bytes per pixel, at least 1
    int32_t size;
    int32_t imagestart; // offset of the frame's first row in the block
    int32_t palstart;   // offset of the frame's palette in the block
    int32_t flags;
    uint32_t transcol; // packed in the image's own depth
    uint16_t time;
    uint16_t spotx, spoty;
    uint8_t reserved[8];
};

struct timage {
    uint32_t id; // idimage while opened; a closed record is all zero
    uint16_t version;
    uint16_t numofimages;
    TSelector data; // the pixel block; 0 = none
    uint8_t space[2];
    int32_t sizex, sizey;
    uint16_t bpp;
    int32_t bpl;
    int32_t pixel;
    int32_t size; // bytes of the whole block
    int32_t imagestart;
    int32_t palstart;
    int32_t flags;
    uint32_t transcol;
    uint16_t time;
    uint16_t spotx, spoty;
    uint8_t reserved[8];
};
#pragma pack(pop)

static_assert(sizeof(tsubimage) == 52);
static_assert(sizeof(timage) == 64);
static_assert(offsetof(timage, version) == 4 && offsetof(timage, numofimages) == 6);
static_assert(offsetof(timage, data) == 8 && offsetof(timage, sizex) == 12 && offsetof(timage, sizey) == 16);
static_assert(offsetof(timage, bpp) == 20 && offsetof(timage, bpl) == 22 && offsetof(timage, pixel) == 26);
static_assert(offsetof(timage, size) == 30 && offsetof(timage, imagestart) == 34);
static_assert(offsetof(timage, palstart) == 38 && offsetof(timage, flags) == 42);
static_assert(offsetof(timage, transcol) == 46 && offsetof(timage, time) == 50);
static_assert(offsetof(timage, spotx) == 52 && offsetof(timage, spoty) == 54 &&
              offsetof(timage, reserved) == 56);
static_assert(offsetof(tsubimage, bpp) == 8 && offsetof(tsubimage, flags) == 30 &&
              offsetof(tsubimage, time) == 38);
// A frame header is the tail of the image record.
constexpr size_t timage_frame_offset = offsetof(timage, sizex);
static_assert(sizeof(timage) - timage_frame_offset == sizeof(tsubimage));

inline bool image_opened(const timage& image) { return image.id == idimage && image.data != 0; }

// All return an error code (0 = success).
uint16_t openimage(timage& image, uint16_t sx, uint16_t sy, uint16_t bipp, uint16_t images, int32_t flags);
uint16_t closeimage(timage& image);
uint16_t setsubimage(timage& image, uint16_t subimage);
uint16_t duplicateimage(timage source, timage& dest);
uint16_t flipimage(timage source, timage& dest);
uint16_t convertimage(timage source, timage& dest, uint16_t destbpp);

} // namespace pelrin
