// JPEG through libjpeg-turbo's libjpeg interface: baseline and progressive, greyscale (as grey
// palette indices), colour, and CMYK / YCCK converted to colour. The EXIF orientation is applied:
// the picture comes upright, as a camera's viewer shows it (sides exchanged for the turned ones).
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "pelrin/core/pl_glob.h"
#include "pelrin/image/formats/picture_sink.h"
#include "pelrin/image/formats/readers.h"

namespace pelrin::formats {

namespace {

// A progressive file may hold any number of scans; past this many it is refused, so that a
// small hostile file cannot keep the decoder busy for minutes.
constexpr int max_scans = 500;

struct jpeg_failure {
    jpeg_error_mgr mgr;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    uint16_t code;
};

[[noreturn]] void on_error(j_common_ptr cinfo) {
    auto* f = reinterpret_cast<jpeg_failure*>(cinfo->err);
    if (f->code == errnoerror)
        f->code = cinfo->err->msg_code == JERR_OUT_OF_MEMORY || cinfo->err->msg_code == JERR_NO_BACKING_STORE
                      ? errnomem
                      : errfalseformat;
    std::longjmp(f->jump, 1);
}

// Warnings: damaged data fails the load (errfalseend for a file cut short); stray bytes between
// markers, which many writers leave, and informational messages do not.
void on_message(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    auto* f = reinterpret_cast<jpeg_failure*>(cinfo->err);
    const int m = cinfo->err->msg_code;
    if (m == JWRN_EXTRANEOUS_DATA) return;
    f->code = m == JWRN_JPEG_EOF ? errfalseend : errfalseformat;
    std::longjmp(f->jump, 1);
}

void on_progress(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->is_decompressor && d->input_scan_number > max_scans) {
        reinterpret_cast<jpeg_failure*>(cinfo->err)->code = errfalseformat;
        std::longjmp(reinterpret_cast<jpeg_failure*>(cinfo->err)->jump, 1);
    }
}

uint8_t mul255(uint32_t a, uint32_t b) { return uint8_t((a * b + 127) / 255); }

// The orientation (1 ... 8) an EXIF block in an APP1 marker gives; 1 without one, or for
// anything the block does not hold within itself.
uint32_t exif_orientation(const jpeg_saved_marker_ptr markers) {
    for (jpeg_saved_marker_ptr m = markers; m != nullptr; m = m->next) {
        const uint8_t* e = m->data;
        const uint32_t n = m->data_length;
        if (m->marker != JPEG_APP0 + 1 || n < 14 || std::memcmp(e, "Exif\0\0", 6) != 0) continue;
        const uint8_t* t = e + 6; // the TIFF header
        const uint32_t tn = n - 6;
        const bool little = t[0] == 'I' && t[1] == 'I';
        if (!little && !(t[0] == 'M' && t[1] == 'M')) return 1;
        const auto u16 = [&](uint32_t at) {
            return little ? uint32_t(t[at]) | uint32_t(t[at + 1]) << 8 : uint32_t(t[at]) << 8 | t[at + 1];
        };
        const auto u32 = [&](uint32_t at) {
            return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
        };
        const uint32_t ifd = u32(4);
        if (ifd > tn || tn - ifd < 2) return 1;
        const uint32_t count = u16(ifd);
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t at = uint64_t(ifd) + 2 + 12 * uint64_t(i);
            if (at + 12 > tn) return 1;
            if (u16(uint32_t(at)) == 0x0112 && u16(uint32_t(at) + 2) == 3) {
                const uint32_t v = u16(uint32_t(at) + 8);
                return v >= 1 && v <= 8 ? v : 1;
            }
        }
        return 1;
    }
    return 1;
}

// Where pixel (x, y) of the upright picture lies in the stored one (w x h as stored).
inline size_t stored_index(uint32_t o, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    switch (o) {
    case 2: // mirrored left to right
        return size_t(y) * w + (w - 1 - x);
    case 3: // turned half round
        return size_t(h - 1 - y) * w + (w - 1 - x);
    case 4: // mirrored top to bottom
        return size_t(h - 1 - y) * w + x;
    case 5: // mirrored along the main diagonal
        return size_t(x) * w + y;
    case 6: // stored a quarter turn anticlockwise: shown a quarter turn clockwise
        return size_t(h - 1 - x) * w + y;
    case 7: // mirrored along the other diagonal
        return size_t(h - 1 - x) * w + (w - 1 - y);
    case 8: // stored a quarter turn clockwise
        return size_t(x) * w + (w - 1 - y);
    default:
        return size_t(y) * w + x;
    }
}

// The next `count` output rows into rows `stride` bytes apart from `base`, as many a call as the
// decoder gives; false when the data ends early.
bool read_rows(jpeg_decompress_struct& cinfo, uint8_t* base, size_t stride, uint32_t count) {
    constexpr uint32_t batch = 32; // more than any row group the decoder hands out at once
    JSAMPROW rows[batch];
    for (uint32_t done = 0; done < count;) {
        const uint32_t n = count - done < batch ? count - done : batch;
        for (uint32_t i = 0; i < n; ++i) rows[i] = base + (done + i) * stride;
        const JDIMENSION got = jpeg_read_scanlines(&cinfo, rows, n);
        if (got == 0) return false;
        done += got;
    }
    return true;
}

// Decoding proper; everything with a destructor lives in the caller, so the jump out of the
// library skips none.
uint16_t decode(jpeg_decompress_struct& cinfo, jpeg_failure& fail, picture_sink& sink,
                std::vector<uint8_t>& cmyk, work_block& stored, const uint8_t* data, uint32_t size,
                timage& image, int32_t usebpp, int32_t flags) {
    if (setjmp(fail.jump)) return fail.code;
    cinfo.progress = &fail.progress;
    jpeg_mem_src(&cinfo, data, size);
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    // Only a file whose first scan leaves components out, or a progressive one, can have more
    // scans (the decoder refuses any other after the first); the others need no count of them.
    if (!cinfo.progressive_mode && cinfo.comps_in_scan >= cinfo.num_components) cinfo.progress = nullptr;
    const uint32_t orientation = exif_orientation(cinfo.marker_list);
    const uint32_t sw = cinfo.image_width, sh = cinfo.image_height; // as stored
    const bool turned = orientation >= 5;

    picture_desc d;
    d.width = turned ? sh : sw;
    d.height = turned ? sw : sh;
    const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    const bool four = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    d.indexed = d.greyscale = grey;
    d.filebpp = grey ? 8 : 24;
    if (const uint16_t code = sink.begin(image, d, usebpp, flags)) return code;
    const uint32_t bytes = sink.direct_bytes();
    if (grey) {
        cinfo.out_color_space = JCS_GRAYSCALE;
        trgb pal[256];
        for (uint32_t i = 0; i < 256; ++i) pal[i].b = pal[i].g = pal[i].r = uint8_t(i), pal[i].d = 255;
        sink.frame(0);
        sink.palette(pal, 256);
    } else {
        // The decoder writes the image's own pixel layout, so rows need no conversion pass.
        cinfo.out_color_space = four ? JCS_CMYK : bytes == 4 ? JCS_EXT_BGRA : JCS_EXT_BGR;
        sink.frame(0);
    }
    // The decoder's own memory comes out of what the library may still take.
    cinfo.mem->max_memory_to_use = long(MaxAvail32());
    jpeg_start_decompress(&cinfo);
    const uint32_t px = grey ? 1 : bytes;
    if (!four) {
        // Upright pictures go straight into the image's rows where they hold the decoder's
        // pixels; the others row by row through the sink, or whole into a block to be turned.
        uint32_t stride = 0;
        uint8_t* rows = orientation == 1 ? sink.whole_frame(stride) : nullptr;
        if (rows == nullptr && orientation != 1) {
            if (!stored.take(uint64_t(sw) * sh * px)) return errnomem;
            rows = stored.p, stride = sw * px;
        }
        if (rows != nullptr) {
            if (!read_rows(cinfo, rows, stride, sh)) return errfalseend;
        } else {
            for (uint32_t y = 0; y < sh; ++y) {
                if (!read_rows(cinfo, sink.row(y), 0, 1)) return errfalseend;
                if (const uint16_t code = sink.commit(y)) return code;
            }
        }
    } else {
        cmyk.resize(size_t(sw) * 4);
        if (orientation != 1 && !stored.take(uint64_t(sw) * sh * px)) return errnomem;
        const bool inverted = cinfo.saw_Adobe_marker; // Adobe's writers store the inks inverted
        for (uint32_t y = 0; y < sh; ++y) {
            uint8_t* out = orientation == 1 ? sink.row(y) : stored.p + size_t(y) * sw * px;
            if (!read_rows(cinfo, cmyk.data(), 0, 1)) return errfalseend;
            const uint8_t* s = cmyk.data();
            for (uint32_t x = 0; x < sw; ++x, s += 4, out += bytes) {
                const uint32_t k = inverted ? s[3] : 255u - s[3];
                const uint32_t c = inverted ? s[0] : 255u - s[0], m = inverted ? s[1] : 255u - s[1],
                               yl = inverted ? s[2] : 255u - s[2];
                out[0] = mul255(yl, k);
                out[1] = mul255(m, k);
                out[2] = mul255(c, k);
                if (bytes == 4) out[3] = 255;
            }
            if (orientation == 1)
                if (const uint16_t code = sink.commit(y)) return code;
        }
    }
    jpeg_finish_decompress(&cinfo);
    for (uint32_t y = 0; y < d.height && orientation != 1; ++y) {
        uint8_t* out = sink.row(y);
        for (uint32_t x = 0; x < d.width; ++x, out += px)
            std::memcpy(out, stored.p + stored_index(orientation, x, y, sw, sh) * px, px);
        if (const uint16_t code = sink.commit(y)) return code;
    }
    return sink.finish();
}

// One decoder per thread, kept from load to load: its setup is done once, and after every load,
// finished or failed, it is put back to its idle state (which frees the picture's memory).
struct kept_decoder {
    jpeg_decompress_struct cinfo;
    jpeg_failure fail;
    bool made = false;
    kept_decoder() {
        std::memset(&cinfo, 0, sizeof cinfo);
        std::memset(&fail, 0, sizeof fail);
        cinfo.err = jpeg_std_error(&fail.mgr);
        fail.mgr.error_exit = on_error;
        fail.mgr.emit_message = on_message;
        fail.progress.progress_monitor = on_progress;
    }
    kept_decoder(const kept_decoder&) = delete;
    kept_decoder& operator=(const kept_decoder&) = delete;
    ~kept_decoder() {
        if (made) jpeg_destroy_decompress(&cinfo);
    }
    // Makes the decoder the first time (false when there is no memory for it).
    bool make() {
        if (made) return true;
        fail.code = errnoerror;
        if (setjmp(fail.jump)) {
            jpeg_destroy_decompress(&cinfo);
            cinfo.err = &fail.mgr;
            return false;
        }
        jpeg_create_decompress(&cinfo);
        made = true;
        return true;
    }
};

thread_local kept_decoder decoder;

} // namespace

uint16_t load_jpeg(const uint8_t* data, uint32_t size, timage& image, int32_t usebpp, int32_t flags) {
    kept_decoder& k = decoder;
    if (!k.make()) return errnomem;
    k.fail.code = errnoerror;
    picture_sink sink;
    std::vector<uint8_t> cmyk;
    work_block stored;
    const uint16_t code = decode(k.cinfo, k.fail, sink, cmyk, stored, data, size, image, usebpp, flags);
    jpeg_abort_decompress(&k.cinfo);
    return code;
}

} // namespace pelrin::formats
