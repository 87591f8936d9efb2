// Delivery of decoded rows into an image: depth choice, palettes, conversion, frames.
#include "pelrin/image/formats/picture_sink.h"

#include <cstring>

#include "pelrin/core/images_layout.h"
#include "pelrin/core/pl_glob.h"

namespace pelrin::formats {

constinit uint16_t begun_depth = 0, begun_frames = 0;

namespace {

// Where frame f's header sits in a multi-frame block, or -1 when the block does not hold it.
int64_t header_offset(const timage& image, uint32_t f) {
    const uint32_t size = selsize(image.data);
    // The block starts with a table of 32-bit offsets, one per frame: frame 3's entry fills bytes
    // 12 to 15. Both checks add in 64 bits, so a huge offset cannot wrap round and pass.
    if (uint64_t(4) * f + 4 > size) return -1;
    uint32_t head;
    std::memcpy(&head, ptr48(ptr48_of(image.data, 4 * f), 4), 4);
    if (uint64_t(head) + sizeof(tsubimage) > size) return -1;
    return head;
}

void set_index(uint8_t* row, uint32_t x, uint32_t bits, uint32_t v) {
    // The leftmost pixel takes the highest bits. With 4 bits, x = 5 lands in byte 2 with shift 0
    // and x = 4 in the same byte with shift 4; with 1 bit, x = 10 is bit 5 of byte 1. The
    // neighbours in the byte are kept.
    const uint32_t per = 8 / bits, shift = (per - 1 - x % per) * bits, mask = (1u << bits) - 1;
    uint8_t& b = row[x / per];
    b = uint8_t((b & ~(mask << shift)) | ((v & mask) << shift));
}

} // namespace

picture_sink::~picture_sink() {
    if (rowsel_ != 0) FreeMem32(rowsel_);
    // For an in-place load work_ shares the caller's block, which must not be released here.
    if (!in_place_ && image_opened(work_)) closeimage(work_);
    // palette may have pointed cnvpal into the image's block, so it goes back to the scratch
    // buffer before that block can vanish under it.
    cnvpal = gfxbufptr;
}

// ldauto wins over ldalpha, and ldalpha over usebpp: a 24-bit file asked for at 16 gives 24 with
// ldauto. A caller's open image with the same sides and frame count overrides all three, so an
// 8-bit one stays 8-bit.
int32_t picture_sink::depth_for(const timage& caller, const picture_desc& desc, int32_t usebpp,
                                int32_t flags) {
    int32_t bpp = (flags & ldauto) ? int32_t(desc.filebpp) : ((flags & ldalpha) && desc.alpha) ? 32 : usebpp;
    // An image of the picture's shape keeps its depth.
    if (image_opened(caller) && uint32_t(caller.sizex) == desc.width &&
        uint32_t(caller.sizey) == desc.height && caller.numofimages == desc.frames)
        bpp = caller.bpp;
    return bpp > 0 && image_detail::valid_bpp(uint32_t(bpp)) ? bpp : 0;
}

// Sets up one of three routes for the rows: straight into the image (copy_rows_), through a
// scratch row that commit packs or converts (pack_rows_ or cnv_), or into a whole gathered frame
// that end_frame indexes (gather_). row, whole_frame and commit all depend on this choice.
uint16_t picture_sink::begin(timage& caller, const picture_desc& desc, int32_t usebpp, int32_t flags) {
    caller_ = &caller;
    desc_ = desc;
    flags_ = flags;
    if (desc.width == 0 || desc.height == 0 || desc.frames == 0) return errfalseformat;
    // The image record holds 16-bit sides and frame counts.
    if (desc.width > 65535 || desc.height > 65535 || desc.frames > 65535) return errtoolarge;

    const int32_t bpp = depth_for(caller, desc, usebpp, flags);
    const bool same_shape = image_opened(caller) && uint32_t(caller.sizex) == desc.width &&
                            uint32_t(caller.sizey) == desc.height && caller.numofimages == desc.frames;
    // A memory surface holds a locked image: it cannot be replaced.
    if (!same_shape && image_opened(caller) && (caller.flags & imlocked)) return errlocked;
    if (bpp == 0) return errfalsebpp;
    // Set once the request is accepted but before any memory is taken, so they can describe a
    // picture whose load then fails.
    begun_depth = uint16_t(desc.filebpp);
    begun_frames = uint16_t(desc.frames);

    // A locked image of the same shape keeps its block: work_ becomes a second record of it, and
    // rows land in the caller's pixels before finish runs. An unlocked one of the same shape still
    // gets a fresh image, at the old depth.
    if (same_shape && (caller.flags & imlocked)) {
        in_place_ = true;
        work_ = caller;
        work_.flags &= ~(imsprite | imalpha | imgreyscale);
        work_.transcol = 0;
    } else {
        const uint16_t code = openimage(work_, uint16_t(desc.width), uint16_t(desc.height), uint16_t(bpp),
                                        uint16_t(desc.frames), impalette | (flags & ldallpal));
        if (code != errnoerror) return code;
    }

    const uint32_t w = desc.width;
    // The swap applies only to direct colour; indexed rows get their colours from palette, whose
    // entries name red and blue by field.
    const int32_t swap = desc.red_first ? cnvswap : 0;
    if (desc.indexed) {
        if (bpp == 8)
            copy_rows_ = true;
        else if (bpp < 8)
            pack_rows_ = true;
        else
            cnv_ = getcnvproc(8, bpp, cnvimgmd);
        direct_bytes_ = 1;
    } else {
        // A 24-bit image of a picture with alpha still receives 4-byte pixels, which the converter
        // brings down to 3.
        direct_bytes_ = bpp == 32 || desc.alpha ? 4 : 3;
        if (bpp <= 8) {
            gather_ = true;
            if (!whole_.take(uint64_t(w) * desc.height * direct_bytes_)) return errnomem;
        } else if (uint32_t(bpp) == direct_bytes_ * 8 && swap == 0 && cnvimgmd == 0) {
            copy_rows_ = true;
        } else {
            cnv_ = getcnvproc(int32_t(direct_bytes_ * 8), bpp, (flags & lddither) + (cnvimgmd | swap));
        }
    }
    // One scratch row of 4 bytes a pixel fits every delivered kind. The 16-bit limit on width
    // keeps its size small.
    if (!copy_rows_ && !gather_) {
        if (!pack_rows_ && cnv_ == nullptr) return errfalsebpp;
        GetMem32(rowsel_, int32_t(w * 4 + 16));
        if (rowsel_ == 0) return errnomem;
        std::memset(selbase(rowsel_), 0, w * 4 + 16);
    }
    if (bpp == 32 && desc.alpha) work_.flags |= imalpha;
    if (bpp <= 8 && desc.greyscale) work_.flags |= imgreyscale;
    return errnoerror;
}

uint16_t picture_sink::frame(uint32_t f) {
    // The previous frame is closed first, since end_frame writes through work_, which still
    // describes that frame until setsubimage moves it on.
    if (current_ >= 0)
        if (const uint16_t code = end_frame()) return code;
    if (f >= desc_.frames) return errfalseformat;
    current_ = int32_t(f);
    // Selecting a frame can bring in that frame's stored flags, so the picture-wide alpha and grey
    // flags chosen in begin are carried across and any old sprite flag is dropped.
    const int32_t keep = work_.flags & (imalpha | imgreyscale);
    if (work_.numofimages > 1 && setsubimage(work_, uint16_t(f)) != errnoerror) return errfalseformat;
    work_.flags = (work_.flags & ~(imsprite | imalpha | imgreyscale)) | keep;
    time_ = 0;
    keyed_ = false;
    key_ = 0;
    // Also points cnvpal at this frame's palette, so a reader that sets no palette converts
    // against black rather than the last frame's colours.
    palette(nullptr, 0);
    return errnoerror;
}

// Indexed rows for images deeper than 8 bits are converted as they are committed, so the palette
// has to be set before the first commit of the frame.
void picture_sink::palette(const trgb* entries, uint32_t count) {
    if (work_.bpp <= 8) {
        const uint32_t cap = 1u << work_.bpp;
        uint8_t* pal = ptr48(ptr48_of(work_.data, uint32_t(work_.palstart)), cap * 4);
        std::memset(pal, 0, cap * 4);
        // Entries beyond the image's palette are ignored: a 4-bit image keeps 16 of them, even
        // when count is 256.
        for (uint32_t i = 0; i < count && i < cap; ++i) {
            pal[4 * i] = entries[i].b;
            pal[4 * i + 1] = entries[i].g;
            pal[4 * i + 2] = entries[i].r;
        }
        cnvpal = ptr48_of(work_.data, uint32_t(work_.palstart));
        return;
    }
    // Deeper images have no palette: the converters read it from the scratch buffer, packed for
    // 15 and 16 bits.
    uint8_t* pal = gfxbufptr32;
    std::memset(pal, 0, 256 * 4);
    if (count > 256) count = 256;
    if (count) std::memcpy(pal, entries, count * 4);
    cnvpal = gfxbufptr;
    if (work_.bpp == 15 || work_.bpp == 16) {
        // The 32-bit entries are moved aside first, so the packed palette can be written at
        // gfxbufptr, where cnvpal points, without overwriting its own source.
        const TSelOfs32 tmp = gfxbufptr + 0x1000;
        Move32(gfxbufptr, tmp, 256 * 4);
        if (work_.bpp == 16)
            pal_32to16(tmp, gfxbufptr, 256);
        else
            pal_32to15(tmp, gfxbufptr, 256);
    }
}

// Returns a place to write, not to read. On the converting routes it is the same scratch row for
// every y, so its content has to be committed before the next row is filled.
uint8_t* picture_sink::row(uint32_t y) {
    const uint32_t w = desc_.width;
    if (gather_) return whole_.p + size_t(y) * w * direct_bytes_;
    if (copy_rows_)
        return ptr48(ptr48_of(work_.data, uint32_t(work_.imagestart) + y * uint32_t(work_.bpl)),
                     w * direct_bytes_);
    return selbase(rowsel_);
}

uint8_t* picture_sink::whole_frame(uint32_t& stride) {
    if (gather_) {
        stride = desc_.width * direct_bytes_;
        return whole_.p;
    }
    // The scratch row holds one row only, so there is no whole frame to offer and the reader must
    // deliver row by row.
    if (!copy_rows_) return nullptr;
    stride = uint32_t(work_.bpl);
    return ptr48(ptr48_of(work_.data, uint32_t(work_.imagestart)), uint32_t(work_.bpl) * desc_.height);
}

uint16_t picture_sink::commit(uint32_t y) {
    // On these two routes the pixels are already where they belong; a gathered frame is turned
    // into indices later, in end_frame.
    if (gather_ || copy_rows_) return errnoerror;
    const uint32_t w = desc_.width;
    const TSelOfs32 dst = ptr48_of(work_.data, uint32_t(work_.imagestart) + y * uint32_t(work_.bpl));
    if (pack_rows_) {
        uint8_t* d = ptr48(dst, uint32_t(work_.bpl));
        const uint8_t* s = selbase(rowsel_);
        const uint32_t limit = 1u << work_.bpp;
        for (uint32_t x = 0; x < w; ++x) {
            // An index of 16 in a 4-bit image would lose its top bit and show a wrong colour, so
            // the load stops instead.
            if (s[x] >= limit) return errfalsebpp;
            set_index(d, x, work_.bpp, s[x]);
        }
        return errnoerror;
    }
    cnvxpos = 0;
    cnvypos = int32_t(y);
    // The length is counted in source bytes, not pixels: 100 pixels of 3 bytes pass 300, and
    // indexed rows pass just the width.
    cnv_(ptr48_of(rowsel_, 0), dst, w * direct_bytes_);
    return errnoerror;
}

void picture_sink::set_time(uint16_t ms) { time_ = ms; }

void picture_sink::set_transparent(uint32_t index_or_bgr) {
    keyed_ = true;
    key_ = index_or_bgr;
}

uint16_t picture_sink::end_frame() {
    if (gather_) {
        // The frame's colours become its palette, in order of first appearance.
        const uint32_t cap = 1u << work_.bpp, w = desc_.width, n = desc_.width * desc_.height;
        const uint32_t bytes = direct_bytes_;
        const bool rf = desc_.red_first;
        // An open-addressed table of the colours met so far (24-bit colour + 1, 0 = empty).
        constexpr uint32_t slots = 1024;
        // Storing the colour plus one lets black, which is 0, differ from an empty slot. At most
        // 256 of the 1024 slots fill up, so the probing below always meets a match or a gap and
        // ends.
        uint32_t colour[slots] = {};
        uint8_t index[slots] = {};
        trgb entries[256] = {};
        uint32_t used = 0;
        work_block indices;
        if (!indices.take(n)) return errnomem;
        const uint8_t* p = whole_.p;
        for (uint32_t i = 0; i < n; ++i, p += bytes) {
            // Only the three colour bytes count, so pixels that differ in alpha alone share one
            // palette entry.
            const uint32_t c = rf ? uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]
                                  : uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            // The shift keeps the top 10 bits of the product, a slot from 0 to 1023.
            uint32_t h = (c * 2654435761u) >> 22;
            while (colour[h] != 0 && colour[h] != c + 1) h = (h + 1) & (slots - 1);
            if (colour[h] == 0) {
                // Tested before the entry is stored, so used never runs past the table: in a 4-bit
                // image the 17th colour ends the load.
                if (used == cap) return errfalsebpp; // more colours than the palette holds
                colour[h] = c + 1;
                index[h] = uint8_t(used);
                entries[used].r = uint8_t(c >> 16);
                entries[used].g = uint8_t(c >> 8);
                entries[used].b = uint8_t(c);
                ++used;
            }
            indices.p[i] = index[h];
        }
        // The palette and the pixels are written only after the whole frame has been counted, so a
        // frame with too many colours changes neither.
        palette(entries, used);
        for (uint32_t y = 0; y < desc_.height; ++y) {
            uint8_t* d = ptr48(ptr48_of(work_.data, uint32_t(work_.imagestart) + y * uint32_t(work_.bpl)),
                               uint32_t(work_.bpl));
            const uint8_t* s = indices.p + size_t(y) * w;
            if (work_.bpp == 8)
                std::memcpy(d, s, w);
            else
                for (uint32_t x = 0; x < w; ++x) set_index(d, x, work_.bpp, s[x]);
        }
    }
    write_header(uint32_t(current_));
    return errnoerror;
}

// Stores the frame's time and transparent colour twice: in work_, which describes the current
// frame, and in the frame's own header when the block holds several.
void picture_sink::write_header(uint32_t f) {
    if (keyed_) {
        work_.flags |= imsprite;
        if (work_.bpp <= 8) {
            work_.transcol = key_ & ((1u << work_.bpp) - 1);
        } else {
            // The colour in the image's own depth, as its pixels of that colour hold it.
            trgb c{};
            c.l = key_;
            work_.transcol = work_.bpp == 15   ? rgb_15(c.r, c.g, c.b)
                             : work_.bpp == 16 ? rgb_16(c.r, c.g, c.b)
                                               : rgb_2432(c.r, c.g, c.b) & 0xFFFFFF;
        }
    } else {
        work_.flags &= ~imsprite;
        work_.transcol = 0;
    }
    work_.time = time_;
    if (work_.numofimages <= 1) return;
    const int64_t at = header_offset(work_, f);
    if (at < 0) return;
    uint8_t* h = ptr48(ptr48_of(work_.data, uint32_t(at)), sizeof(tsubimage));
    tsubimage sub;
    // The header is read, changed and written back, so its other fields survive; memcpy also
    // spares any need for alignment at that offset.
    std::memcpy(&sub, h, sizeof sub);
    sub.flags = work_.flags & 0x00FFFFFF;
    sub.transcol = work_.transcol;
    sub.time = time_;
    std::memcpy(h, &sub, sizeof sub);
}

uint16_t picture_sink::finish() {
    // A reader that never selected a frame has delivered nothing, so the caller's image is left
    // alone.
    if (current_ < 0) return errempty;
    if (const uint16_t code = end_frame()) return code;
    // The caller receives the image with its first frame selected, whichever was decoded last.
    if (work_.numofimages > 1) setsubimage(work_, 0);
    if (rowsel_ != 0) FreeMem32(rowsel_);
    cnvpal = gfxbufptr;
    if (!in_place_) {
        if (image_opened(*caller_))
            if (const uint16_t code = closeimage(*caller_)) return code;
        *caller_ = work_;
        // The caller now owns the block; clearing the record keeps the destructor from closing it
        // a second time.
        std::memset(&work_, 0, sizeof work_);
    } else {
        *caller_ = work_;
    }
    return errnoerror;
}

uint16_t frame_time(const timage& image, uint16_t frame) {
    if (!image_opened(image)) return 0;
    // A single image keeps its time in its own record and has no frame table to look in. Closed
    // images, frames out of range and headers outside the block all give 0.
    if (image.numofimages <= 1) return frame == 0 ? image.time : 0;
    if (frame >= image.numofimages) return 0;
    const int64_t at = header_offset(image, frame);
    if (at < 0) return 0;
    tsubimage sub;
    std::memcpy(&sub, ptr48(ptr48_of(image.data, uint32_t(at)), sizeof sub), sizeof sub);
    return sub.time;
}

} // namespace pelrin::formats
