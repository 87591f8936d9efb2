// Image copies: duplicating a block, copying pixels between images of the same geometry, and
// converting the current frame to another depth.
#include <cstring>

#include "pelrin/colour/pl_col.h"
#include "pelrin/core/images.h"
#include "pelrin/core/images_layout.h"
#include "pelrin/core/kernels.h"

namespace pelrin {

using namespace image_detail;

namespace {

// The block a record describes: the whole of it for several frames, else from the current rows.
bool source_in_block(const timage& s) {
    if (s.size < 0) return false;
    return in_block(s.data, (s.flags & immulti) ? 0 : s.imagestart, s.size);
}

bool same_block(const timage& a, const timage& b) { return image_opened(b) && a.data == b.data; }

} // namespace

uint16_t duplicateimage(timage source, timage& dest) {
    if (!image_opened(source)) return errnotopen;
    // A memory surface draws into a locked image; replacing its record under it would leave the
    // surface on a block nobody owns.
    if (image_opened(dest) && (dest.flags & imlocked)) return errlocked;
    // When dest is the source itself, its block is the one copied: release it only afterwards.
    const bool alias = same_block(source, dest);
    if (!alias && image_opened(dest)) closeimage(dest);
    if (!source_in_block(source)) {
        if (!alias) clear(dest);
        return errwrongsize;
    }

    timage copy = source;
    copy.data = 0;
    if (MaxAvail32() < uint32_t(source.size)) {
        if (!alias) clear(dest);
        return errnomem;
    }
    copy.flags &= ~imlocked;
    GetMem32(copy.data, copy.size);
    if (copy.data == 0) {
        if (!alias) clear(dest);
        return erralloc;
    }
    if (source.flags & immulti) {
        move2(ptr48_of(source.data), ptr48_of(copy.data), uint32_t(source.size));
    } else {
        copy.imagestart = 0;
        move2(ptr48_of(source.data, uint32_t(source.imagestart)), ptr48_of(copy.data), uint32_t(source.size));
    }
    if (alias) closeimage(dest);
    dest = copy;
    return errnoerror;
}

uint16_t flipimage(timage source, timage& dest) {
    if (!image_opened(source)) return errnotopen;
    if (!image_opened(dest))
        openimage(dest, uint16_t(source.sizex), uint16_t(source.sizey), source.bpp, 1, source.flags);
    if (source.sizex != dest.sizex || source.sizey != dest.sizey) return errwrongsize;

    const bool multi = ((source.flags | dest.flags) & immulti) != 0;
    if (!multi) {
        if (source.size != dest.size) return errwrongsize;
        if (source.bpp != dest.bpp) return errfalsebpp;
        // Pixels and palette of a single image: the whole block from its current rows on.
        const int64_t len = int64_t(source.size) - source.imagestart;
        if (len < 0 || !frame_in_block(source) || !frame_in_block(dest) ||
            !in_block(source.data, source.imagestart, len) || !in_block(dest.data, dest.imagestart, len))
            return errwrongsize;
        move2(ptr48_of(source.data, uint32_t(source.imagestart)),
              ptr48_of(dest.data, uint32_t(dest.imagestart)), uint32_t(len));
        return errnoerror;
    }

    // With several frames on either side the current frame is copied: its rows with their spare
    // bytes, and its palette where both sides have one that belongs to the current frame only.
    if (source.bpp != dest.bpp) return errfalsebpp;
    if (source.bpl != dest.bpl || !frame_in_block(source) || !frame_in_block(dest)) return errwrongsize;
    const bool src_pal = (source.flags & impalette) && palette_in_block(source);
    const bool dst_own_pal = (dest.flags & impalette) && !((dest.flags & immulti) && (dest.flags & imallpal));
    if (src_pal && dst_own_pal && !palette_in_block(dest)) return errwrongsize;

    move2(ptr48_of(source.data, uint32_t(source.imagestart)), ptr48_of(dest.data, uint32_t(dest.imagestart)),
          uint32_t(int64_t(source.sizey) * source.bpl + 8));
    if (src_pal && dst_own_pal)
        move2(ptr48_of(source.data, uint32_t(source.palstart)), ptr48_of(dest.data, uint32_t(dest.palstart)),
              palette_bytes(source.bpp));
    return errnoerror;
}

uint16_t convertimage(timage source, timage& dest, uint16_t destbpp) {
    if (!image_opened(source)) return errnotopen;
    if (source.flags & imrle) return errfalseformat;
    if (!frame_in_block(source)) return errwrongsize;
    // A locked dest would be converted into with the wrong geometry; it stays as it is.
    if (image_opened(dest) && (dest.flags & imlocked)) return errlocked;

    if (source.bpp <= 8) {
        if (!(source.flags & impalette)) return errnopal;
        if (!palette_in_block(source)) return errwrongsize;
        const TSelOfs32 pal = ptr48_of(source.data, uint32_t(source.palstart));
        const uint32_t entries = 1u << source.bpp;
        if (destbpp == 24 || destbpp == 32)
            cnvpal = pal;
        else {
            cnvpal = gfxbufptr;
            if (destbpp == 16) pal_32to16(pal, gfxbufptr, entries);
            if (destbpp == 15) pal_32to15(pal, gfxbufptr, entries);
        }
    }

    // When dest is the source itself, keep its block until the conversion has read it.
    const bool alias = same_block(source, dest);
    timage target{};
    if (!alias) {
        if (image_opened(dest)) closeimage(dest);
        target = dest;
    }
    const uint16_t opened =
        openimage(target, uint16_t(source.sizex), uint16_t(source.sizey), destbpp, 1, imdefault);
    if (opened != errnoerror) {
        // The reason is passed on: a lack of memory is not a wrong depth.
        if (!alias) dest = target;
        return opened;
    }
    const pcnvproc cnv = getcnvproc(source.bpp, target.bpp, cnvdefault);
    if (cnv == nullptr) {
        closeimage(target);
        if (!alias) dest = target;
        return errfalsebpp;
    }

    // Converters from 1 and 4 bits count pixels, but the same-depth copy counts bytes: given the
    // pixel count it would run past the row and, on the last rows, past the block.
    uint32_t count =
        source.bpp >= 8 ? uint32_t(source.sizex) * uint32_t(source.pixel) : uint32_t(source.sizex);
    if (source.bpp < 8 && target.bpp == source.bpp) count = uint32_t(row_bytes(source));
    for (int32_t r = 0; r < source.sizey; ++r)
        cnv(ptr48_of(source.data, uint32_t(source.imagestart + int64_t(r) * source.bpl)),
            ptr48_of(target.data, uint32_t(target.imagestart + int64_t(r) * target.bpl)), count);

    target.spotx = source.spotx;
    target.spoty = source.spoty;
    if (source.flags & imsprite) {
        // One pixel through the same converter, from the far end of the scratch buffer (its
        // start may hold the converted palette). Palette indexes are placed where the
        // converters read the first pixel of a byte.
        uint8_t* scratch = ptr48(gfxbufptr + (gfxbufsize - 16), 16);
        std::memset(scratch, 0, 16);
        uint32_t key = source.transcol;
        if (source.bpp == 1) key = (key & 1) << 7;
        if (source.bpp == 4) key = (key & 15) << 4;
        if (source.bpp == 8) key &= 0xFF;
        std::memcpy(scratch, &key, 4);
        cnv(gfxbufptr + (gfxbufsize - 16), gfxbufptr + (gfxbufsize - 8), uint32_t(source.pixel));
        uint32_t out = 0;
        std::memcpy(&out, scratch + 8, uint32_t(target.pixel));
        target.transcol = out;
        target.flags |= imsprite;
    }
    if (alias) closeimage(dest);
    dest = target;
    return errnoerror;
}

} // namespace pelrin
