// WebP through libwebp: still pictures (lossy and lossless, with alpha) and animations, whose
// frames the library's animation decoder composes; each frame's display time is the gap to the
// next frame's timestamp.
#include <cstring>

#include <webp/decode.h>
#include <webp/demux.h>

#include "pelrin/core/pl_glob.h"
#include "pelrin/image/formats/picture_sink.h"
#include "pelrin/image/formats/readers.h"

namespace pelrin::formats {

namespace {

// Rows of b, g, r, a pixels into the sink's current frame.
uint16_t deliver(picture_sink& sink, const uint8_t* pix, uint32_t stride, uint32_t w, uint32_t h) {
    const uint32_t bytes = sink.direct_bytes();
    for (uint32_t y = 0; y < h; ++y, pix += stride) {
        // Each row is committed before the next is requested, because row may hand back the same
        // scratch block for every y.
        uint8_t* out = sink.row(y);
        if (bytes == 4) {
            std::memcpy(out, pix, size_t(w) * 4);
        } else {
            const uint8_t* s = pix;
            for (uint32_t x = 0; x < w; ++x, s += 4, out += 3) out[0] = s[0], out[1] = s[1], out[2] = s[2];
        }
        if (const uint16_t code = sink.commit(y)) return code;
    }
    return errnoerror;
}

// Runs the animation in strict order: begin fixes the canvas and depth, then each decoded canvas
// gets its own sink.frame and rows, and finish publishes the image. Any early return leaves the
// caller's release to the two destructors, closer for the decoder and picture_sink for the
// unfinished image.
uint16_t load_animation(const uint8_t* data, uint32_t size, const WebPBitstreamFeatures& ft, timage& image,
                        int32_t usebpp, int32_t flags) {
    WebPAnimDecoderOptions opt;
    // The init call fails when the libwebp headers and the linked library disagree on the ABI
    // version.
    if (!WebPAnimDecoderOptionsInit(&opt)) return errfalseformat;
    // MODE_BGRA gives straight, not premultiplied, alpha in the byte order the sink takes by
    // default.
    opt.color_mode = MODE_BGRA;
    opt.use_threads = 0;
    // WebPData only points at the bytes, so data must stay valid until the decoder is deleted.
    const WebPData wd{data, size};
    // The decoder keeps two canvases of the picture's size.
    if (uint64_t(ft.width) * uint64_t(ft.height) * 8 > MaxAvail32()) return errnomem;
    WebPAnimDecoder* dec = WebPAnimDecoderNew(&wd, &opt);
    if (dec == nullptr) return errfalseformat;
    struct closer {
        WebPAnimDecoder* d;
        ~closer() { WebPAnimDecoderDelete(d); }
    } close_it{dec};
    WebPAnimInfo info;
    if (!WebPAnimDecoderGetInfo(dec, &info) || info.frame_count == 0) return errfalseformat;
    picture_desc d;
    d.width = info.canvas_width;
    d.height = info.canvas_height;
    d.frames = info.frame_count;
    d.filebpp = 32;
    // Setting alpha makes direct_bytes() 4, the same pixel size the decoder's canvas has.
    d.alpha = true;
    picture_sink sink;
    if (const uint16_t code = sink.begin(image, d, usebpp, flags)) return code;
    int before = 0;
    for (uint32_t f = 0; f < info.frame_count; ++f) {
        // The canvas belongs to the decoder and is reused by the next call, so deliver copies it
        // out within the same pass.
        uint8_t* pix = nullptr;
        int stamp = 0;
        if (!WebPAnimDecoderGetNext(dec, &pix, &stamp)) return errfalseformat;
        if (const uint16_t code = sink.frame(f)) return code;
        // Stamps run on from zero and the record wants durations: stamps 100 and 250 give times
        // 100 and 150.
        const int gap = stamp - before;
        before = stamp;
        // The time field has 16 bits, so a gap of 70000 ms is stored as 65535 and a negative one
        // as 0.
        sink.set_time(uint16_t(gap < 0 ? 0 : gap > 65535 ? 65535 : gap));
        if (const uint16_t code = deliver(sink, pix, d.width * 4, d.width, d.height)) return code;
    }
    return sink.finish();
}

} // namespace

uint16_t load_webp(const uint8_t* data, uint32_t size, timage& image, int32_t usebpp, int32_t flags) {
    WebPBitstreamFeatures ft;
    const VP8StatusCode st = WebPGetFeatures(data, size, &ft);
    // A header cut short gets its own code, apart from data that is no WebP at all.
    if (st == VP8_STATUS_NOT_ENOUGH_DATA) return errfalseend;
    if (st != VP8_STATUS_OK || ft.width <= 0 || ft.height <= 0) return errfalseformat;
    if (ft.has_animation) return load_animation(data, size, ft, image, usebpp, flags);

    picture_desc d;
    d.width = uint32_t(ft.width);
    d.height = uint32_t(ft.height);
    d.alpha = ft.has_alpha != 0;
    d.filebpp = d.alpha ? 32 : 24;
    picture_sink sink;
    if (const uint16_t code = sink.begin(image, d, usebpp, flags)) return code;
    if (const uint16_t code = sink.frame(0)) return code;
    const uint32_t bytes = sink.direct_bytes();
    uint32_t stride = 0;
    // When the image's own rows or the gathered frame can take the pixels, libwebp decodes
    // straight into them; otherwise the whole picture goes through tmp and is converted row by
    // row.
    uint8_t* rows = sink.whole_frame(stride);
    work_block tmp;
    if (rows == nullptr) {
        stride = d.width * bytes;
        if (!tmp.take(uint64_t(stride) * d.height)) return errnomem;
        rows = tmp.p;
    }
    // The last row counts without its padding: 5 pixels of 3 bytes with a stride of 16 and 4 rows
    // need 16 * 3 + 15 = 63 bytes.
    const size_t total = size_t(stride) * (d.height - 1) + size_t(d.width) * bytes;
    const uint8_t* ok = bytes == 4 ? WebPDecodeBGRAInto(data, size, rows, total, int(stride))
                                   : WebPDecodeBGRInto(data, size, rows, total, int(stride));
    if (ok == nullptr) return errfalseformat;
    if (tmp.p != nullptr) {
        for (uint32_t y = 0; y < d.height; ++y) {
            std::memcpy(sink.row(y), tmp.p + size_t(y) * stride, size_t(d.width) * bytes);
            if (const uint16_t code = sink.commit(y)) return code;
        }
    }
    return sink.finish();
}

} // namespace pelrin::formats
