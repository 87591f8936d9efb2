// The one way every picture reader hands its pixels to an image: it checks the sides before
// anything is allocated, picks the image's depth as loadpng does, opens a fresh image (the
// caller's is replaced only when the load succeeds) and turns each delivered row into the
// image's depth with the library's converters (dithering included). Readers deliver rows of
// 8-bit palette indices, or direct colour as blue, green, red (3 bytes) or blue, green, red,
// alpha (4 bytes), or the same with red first for readers whose library gives that order.
#pragma once

#include <cstdint>
#include <cstring>

#include "pelrin/colour/pl_col.h"
#include "pelrin/core/images.h"
#include "pelrin/image/pl_image.h"
#include "pelrin/platform/newfrontier.h"

namespace pelrin::formats {

// A block of work memory for a reader, taken from the library's allocator (so the memory budget
// applies), released when it goes.
struct work_block {
    TSelector sel = 0;
    uint8_t* p = nullptr;
    work_block() = default;
    work_block(const work_block&) = delete;
    work_block& operator=(const work_block&) = delete;
    ~work_block() {
        if (sel != 0) FreeMem32(sel);
    }
    // False when the memory is not there (or the size cannot be described).
    bool take(uint64_t size) {
        if (sel != 0) FreeMem32(sel);
        p = nullptr;
        if (size + 16 > uint64_t(MaxAvail32()) || size + 16 > 0x7FFFFFFF) return false;
        GetMem32(sel, int32_t(size + 16));
        if (sel == 0) return false;
        p = selbase(sel);
        return true;
    }
};

// n pixels of blue, green, red made blue, green, red, 255 (reading each pixel with the byte after
// it, but the last).
inline void expand_bgr(uint8_t* out, const uint8_t* s, uint32_t n) {
    if (n == 0) return;
    for (uint32_t i = 0; i + 1 < n; ++i) {
        uint32_t v;
        std::memcpy(&v, s + 3 * i, 4);
        v |= 0xFF000000u;
        std::memcpy(out + 4 * i, &v, 4);
    }
    const uint8_t* l = s + 3 * (n - 1);
    uint8_t* o = out + 4 * (n - 1);
    o[0] = l[0], o[1] = l[1], o[2] = l[2], o[3] = 255;
}

struct picture_desc {
    uint32_t width = 0, height = 0, frames = 1;
    uint32_t filebpp = 24;  // the depth ldauto gives: 1, 2, 4 or 8 (palette or grey), 24, 32
    bool indexed = false;   // rows arrive as 8-bit palette indices
    bool alpha = false;     // the file carries alpha or a transparent colour
    bool greyscale = false; // a grey picture (imgreyscale in images of 8 bits or fewer)
    bool red_first = false; // direct rows are red, green, blue (, alpha)
};

class picture_sink {
  public:
    picture_sink() = default;
    picture_sink(const picture_sink&) = delete;
    picture_sink& operator=(const picture_sink&) = delete;
    ~picture_sink();

    // The depth begin will give the image (0 when the request names none the image can have).
    static int32_t depth_for(const timage& caller, const picture_desc& desc, int32_t usebpp, int32_t flags);

    // Checks the sides against the image record's limits and the memory there is, then opens the
    // image the picture goes into. Nothing is allocated before the checks.
    uint16_t begin(timage& caller, const picture_desc& desc, int32_t usebpp, int32_t flags);

    uint16_t depth() const { return uint16_t(work_.bpp); }
    // Bytes of one delivered direct-colour pixel: 4 when the image is 32 bits or the picture
    // has alpha, else 3. (Readers of indexed rows deliver one byte a pixel.)
    uint32_t direct_bytes() const { return direct_bytes_; }

    // Makes frame f the one rows go to; its palette starts black.
    uint16_t frame(uint32_t f);
    // The palette indexed rows refer to, for the current frame (entries past `count` black).
    void palette(const trgb* entries, uint32_t count);
    // Where row y of the current frame is to be written (width pixels of the delivered kind),
    // then commit(y) puts it into the image (errfalsebpp for an index the image's depth cannot
    // hold).
    uint8_t* row(uint32_t y);
    // The current frame's rows as one block of `stride`-byte rows, when rows written there need
    // no commit (the image's own rows, or the gathered frame); else nullptr.
    uint8_t* whole_frame(uint32_t& stride);
    uint16_t commit(uint32_t y);
    // The current frame's display time (milliseconds) and transparent colour: an index for
    // images of 8 bits or fewer, else a colour as b, g, r of a trgb entry.
    void set_time(uint16_t ms);
    void set_transparent(uint32_t index_or_bgr);

    // Ends the load: the image replaces the caller's (whose old block is released). Before it,
    // the image is released when the sink goes away.
    uint16_t finish();

  private:
    uint16_t end_frame();
    void write_header(uint32_t f);

    timage* caller_ = nullptr;
    timage work_{};
    bool in_place_ = false; // a locked image of the picture's size is written where it is
    picture_desc desc_;
    int32_t flags_ = 0;
    uint32_t direct_bytes_ = 3;
    trowproc cnv_ = nullptr;
    bool copy_rows_ = false; // rows go straight into the image
    bool pack_rows_ = false; // indices packed into 1, 2 or 4 bits
    bool gather_ = false;    // direct colour for an image of 8 bits or fewer: indexed at frame end
    TSelector rowsel_ = 0;   // the delivered row, when it needs converting
    work_block whole_;       // the gathered frame
    int32_t current_ = -1;
    uint16_t time_ = 0;
    bool keyed_ = false;
    uint32_t key_ = 0;
};

// The depth and frame count of the picture the last begin accepted (for loadimage's report).
extern constinit uint16_t begun_depth, begun_frames;

// The image's frame record (frame f of a multi-frame image, else the image itself).
uint16_t frame_time(const timage& image, uint16_t frame);

} // namespace pelrin::formats
