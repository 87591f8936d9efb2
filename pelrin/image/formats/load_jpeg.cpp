// JPEG through libjpeg-turbo's libjpeg interface: baseline and progressive, greyscale (as grey
// palette indices), colour, and CMYK / YCCK converted to colour. The EXIF orientation is not
// applied: the picture comes as stored.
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

// Decoding proper; everything with a destructor lives in the caller, so the jump out of the
// library skips none.
uint16_t decode(jpeg_decompress_struct& cinfo, jpeg_failure& fail, picture_sink& sink,
                std::vector<uint8_t>& cmyk, const uint8_t* data, uint32_t size, timage& image, int32_t usebpp,
                int32_t flags) {
    if (setjmp(fail.jump)) return fail.code;
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &fail.progress;
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);

    picture_desc d;
    d.width = cinfo.image_width;
    d.height = cinfo.image_height;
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
        cinfo.out_color_space = four ? JCS_CMYK : bytes == 4 ? JCS_EXT_BGRA : JCS_EXT_BGR;
        sink.frame(0);
    }
    // The decoder's own memory comes out of what the library may still take.
    cinfo.mem->max_memory_to_use = long(MaxAvail32());
    jpeg_start_decompress(&cinfo);
    if (four) cmyk.resize(size_t(d.width) * 4);
    const bool inverted = cinfo.saw_Adobe_marker; // Adobe's writers store the inks inverted
    for (uint32_t y = 0; y < d.height; ++y) {
        uint8_t* out = sink.row(y);
        JSAMPROW rowp = four ? cmyk.data() : out;
        if (jpeg_read_scanlines(&cinfo, &rowp, 1) != 1) return errfalseend;
        if (four) {
            const uint8_t* s = cmyk.data();
            for (uint32_t x = 0; x < d.width; ++x, s += 4, out += bytes) {
                const uint32_t k = inverted ? s[3] : 255u - s[3];
                const uint32_t c = inverted ? s[0] : 255u - s[0], m = inverted ? s[1] : 255u - s[1],
                               yl = inverted ? s[2] : 255u - s[2];
                out[0] = mul255(yl, k);
                out[1] = mul255(m, k);
                out[2] = mul255(c, k);
                if (bytes == 4) out[3] = 255;
            }
        }
        if (const uint16_t code = sink.commit(y)) return code;
    }
    jpeg_finish_decompress(&cinfo);
    return sink.finish();
}

} // namespace

uint16_t load_jpeg(const uint8_t* data, uint32_t size, timage& image, int32_t usebpp, int32_t flags) {
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    jpeg_failure fail;
    std::memset(&fail, 0, sizeof fail);
    cinfo.err = jpeg_std_error(&fail.mgr);
    fail.mgr.error_exit = on_error;
    fail.mgr.emit_message = on_message;
    fail.progress.progress_monitor = on_progress;
    fail.code = errnoerror;
    picture_sink sink;
    std::vector<uint8_t> cmyk;
    const uint16_t code = decode(cinfo, fail, sink, cmyk, data, size, image, usebpp, flags);
    jpeg_destroy_decompress(&cinfo);
    return code;
}

} // namespace pelrin::formats
