// savepng: the current frame of an image (or a surface's viewport) as a PNG file, encoded by
// libpng; the bytes go through a sink (a stream here, a file in png_write_file.cpp).
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "pelrin/colour/channels.h"
#include "pelrin/colour/pl_col.h"
#include "pelrin/core/images.h"
#include "pelrin/core/pl_glob.h"
#include "pelrin/core/surfaces.h"
#include "pelrin/image/png/png_write.h"
#include "pelrin/image/pnglib.h"
#include "pelrin/platform/dosfile.h"

namespace pelrin::pnglib {

namespace {

// --- rows in the file's sample order ------------------------------------------------------------

// 15/16-bit pixels to R, G, B bytes, each channel widened by the library's one rule, so that
// loading the file at the image's depth gives back the same pixels.
template <bool Green6, bool Swap> void row_from_1516(const uint8_t* s, uint8_t* d, uint32_t n) {
    constexpr uint32_t hi_shift = Green6 ? 11 : 10;
    for (uint32_t x = 0; x < n; ++x, s += 2, d += 3) {
        const uint32_t v = uint32_t(s[0]) | uint32_t(s[1]) << 8;
        const uint8_t lo = uint8_t(widen5(v)), hi = uint8_t(widen5(v >> hi_shift));
        d[0] = Swap ? lo : hi;
        d[1] = uint8_t(Green6 ? widen6(v >> 5) : widen5(v >> 5));
        d[2] = Swap ? hi : lo;
    }
}

// 24/32-bit pixels (blue first, or red first when swapped) to R, G, B or R, G, B, A bytes.
// Fixed byte places let the compiler move several pixels at a time.
template <uint32_t Pix, bool Alpha, bool Swap>
void row_from_direct(const uint8_t* s, uint8_t* d, uint32_t n) {
    constexpr uint32_t r = Swap ? 0 : 2, b = Swap ? 2 : 0;
    for (uint32_t x = 0; x < n; ++x, s += Pix, d += Alpha ? 4 : 3) {
        d[0] = s[r];
        d[1] = s[1];
        d[2] = s[b];
        if constexpr (Alpha) d[3] = s[3];
    }
}

using row_fn = void (*)(const uint8_t*, uint8_t*, uint32_t);

template <bool Swap> row_fn row_converter(int32_t bpp, bool alpha) {
    switch (bpp) {
    case 15:
        return row_from_1516<false, Swap>;
    case 16:
        return row_from_1516<true, Swap>;
    case 24:
        return row_from_direct<3, false, Swap>;
    case 32:
        return alpha ? row_from_direct<4, true, Swap> : row_from_direct<4, false, Swap>;
    default:
        return nullptr; // palette indices and grey levels are stored as they are
    }
}
row_fn row_converter(int32_t bpp, bool alpha, bool swap) {
    return swap ? row_converter<true>(bpp, alpha) : row_converter<false>(bpp, alpha);
}

// One pixel of the source as 8-bit R, G, B; the alpha byte plays no part in a key colour.
void pixel_rgb(const png_source& src, uint32_t pixel, uint8_t rgb[3]) {
    uint8_t bytes[4], out[4] = {};
    std::memcpy(bytes, &pixel, 4);
    if (const row_fn f = row_converter(src.bpp, false, src.swap)) f(bytes, out, 1);
    std::memcpy(rgb, out, 3);
}

// --- libpng -------------------------------------------------------------------------------------

[[noreturn]] void on_error(png_structp p, png_const_charp) { png_longjmp(p, 1); }
void on_warning(png_structp, png_const_charp) {}

struct write_context {
    png_sink* sink;
    bool sink_failed = false;
};

void on_write(png_structp p, png_bytep data, png_size_t n) {
    auto* ctx = static_cast<write_context*>(png_get_io_ptr(p));
    if (!ctx->sink->put(data, n)) {
        ctx->sink_failed = true;
        png_error(p, "write failed");
    }
}
void on_flush(png_structp) {}

// Rows that only move storage (palette indices, grey levels) gain nothing from the filters;
// for colour the Sub filter alone costs one subtraction a byte and gets most of what trying
// every filter on every row would.
int filters_for(const png_source& src) { return src.bpp <= 8 ? PNG_FILTER_NONE : PNG_FILTER_SUB; }

// Everything that a longjmp may skip is made before it: this frame holds only plain values.
bool run_libpng(png_structp png, png_infop info, const png_source& src, int32_t level, const png_color* plte,
                int nplte, const png_byte* trns, int ntrns, const png_color_16* trns_colour,
                uint8_t* rowbuf) {
    if (setjmp(png_jmpbuf(png))) return false;
    const bool indexed = src.bpp <= 8;
    const int depth = indexed ? src.bpp : 8;
    const int ct = indexed ? (src.palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_GRAY)
                           : (src.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
    png_set_IHDR(png, info, src.width, src.height, depth, ct, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, level);
    png_set_compression_buffer_size(png, 1 << 15); // fewer, larger IDAT chunks
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filters_for(src));
    if (nplte) png_set_PLTE(png, info, plte, nplte);
    if (ntrns || trns_colour) png_set_tRNS(png, info, trns, ntrns, trns_colour);
    png_write_info(png, info);
    const row_fn convert = row_converter(src.bpp, src.alpha, src.swap);
    const uint8_t* row = src.rows;
    for (uint32_t y = 0; y < src.height; ++y, row += src.stride) {
        if (convert) {
            convert(row, rowbuf, src.width);
            png_write_row(png, rowbuf);
        } else {
            png_write_row(png, row);
        }
    }
    png_write_end(png, nullptr);
    return true;
}

// --- the stream sink ----------------------------------------------------------------------------

// Collects the bytes in a block of its own and hands them to the stream in large writes.
class stream_sink final : public png_sink {
  public:
    explicit stream_sink(TStream32& s) : stream_(s) {
        GetMem32(sel_, int32_t(capacity));
        if (sel_) buf_ = ptr48(ptr48_of(sel_, 0), capacity);
    }
    ~stream_sink() {
        if (sel_) FreeMem32(sel_);
    }
    bool ok() const { return sel_ != 0; }
    bool put(const uint8_t* data, size_t count) override {
        while (count > 0) {
            if (used_ == capacity && !flush()) return false;
            const size_t n = std::min<size_t>(count, capacity - used_);
            std::memcpy(buf_ + used_, data, n);
            used_ += uint32_t(n);
            data += n;
            count -= n;
        }
        return true;
    }
    bool flush() {
        if (used_ == 0) return stream_.Status == stOk;
        const int32_t moved = stream_.Write32(ptr48_of(sel_, 0), int32_t(used_));
        const bool whole = moved == int32_t(used_) && stream_.Status == stOk;
        // A file that takes fewer bytes than it was given, without another error, is on a full
        // disk (the file layer reports a full disk so); a memory stream is only too small.
        if (!whole && dynamic_cast<TFileStream32*>(&stream_) && stream_.Status == stWriteError &&
            (stream_.ErrorInfo == 0 || stream_.ErrorInfo == int16_t(dos::io_disk_write_error)))
            disk_full_ = true;
        used_ = 0;
        return whole;
    }
    bool disk_full() const { return disk_full_; }
    stream_sink(const stream_sink&) = delete;
    stream_sink& operator=(const stream_sink&) = delete;

  private:
    static constexpr uint32_t capacity = 1 << 16;
    TStream32& stream_;
    TSelector sel_ = 0;
    uint8_t* buf_ = nullptr;
    uint32_t used_ = 0;
    bool disk_full_ = false;
};

// The current frame of an opened image as a source, its rows and palette resolved once; an
// error code when it cannot be written.
uint16_t source_of(const timage& image, png_source& src) {
    if (!image_opened(image)) return errnotopen;
    if (image.flags & imrle) return errfalseformat;
    const int32_t bpp = image.bpp;
    if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8 && bpp != 15 && bpp != 16 && bpp != 24 && bpp != 32)
        return errfalsebpp;
    if (image.sizex <= 0 || image.sizey <= 0) return errempty;
    const uint64_t rowbytes = (uint64_t(image.sizex) * uint32_t(bpp == 15 ? 16 : bpp) + 7) / 8;
    const uint64_t span = uint64_t(uint32_t(image.bpl)) * uint32_t(image.sizey - 1) + rowbytes;
    // A record whose rows do not lie inside its block is not read.
    if (image.bpl < 0 || uint64_t(image.bpl) < rowbytes || image.imagestart < 0 ||
        uint64_t(image.imagestart) + span > uint64_t(uint32_t(image.size)))
        return errgenerror;
    src = png_source{};
    src.rows = ptr48(ptr48_of(image.data, uint32_t(image.imagestart)), uint32_t(span));
    src.stride = uint32_t(image.bpl);
    src.width = uint32_t(image.sizex);
    src.height = uint32_t(image.sizey);
    src.bpp = bpp;
    src.alpha = bpp == 32 && (image.flags & imalpha) != 0;
    src.swap = bpp > 8 && (image.flags & imswap) != 0;
    if (bpp <= 8) {
        const uint32_t palbytes = 4u << bpp;
        if (image.flags & impalette) {
            if (image.palstart < 0 || uint64_t(image.palstart) + palbytes > uint64_t(uint32_t(image.size)))
                return errgenerror;
            src.palette = ptr48(ptr48_of(image.data, uint32_t(image.palstart)), palbytes);
        } else if (!(image.flags & imgreyscale)) {
            return errnopal;
        }
    }
    // With an alpha channel the alpha tells what shows; a key colour has no place beside it.
    src.has_transcol = (image.flags & imsprite) != 0 && !src.alpha;
    src.transcol = uint32_t(image.transcol);
    return errnoerror;
}

// Reads the surface's viewport into a new image of its depth. A viewport without a pixel has no
// picture to write.
uint16_t grab(tpelrin& surface, timage& image) {
    if (!surface.surface_open) return errnotopen;
    if (surface.mode.actviewport.empty()) return errempty;
    surface.get(0, 0, surface.maxx, surface.maxy, image);
    return image_opened(image) ? errnoerror : errnomem;
}

} // namespace

uint16_t encode_png(const png_source& src, png_sink& sink, int32_t level) {
    // The palette, the tRNS values and a row buffer are made before libpng may jump.
    const bool indexed = src.bpp <= 8;
    const int nplte = indexed && src.palette ? 1 << src.bpp : 0;
    png_color plte[256];
    for (int i = 0; i < nplte; ++i) {
        const uint8_t* e = src.palette + 4 * i; // blue, green, red, spare
        plte[i] = png_color{e[2], e[1], e[0]};
    }
    png_byte trns[256];
    int ntrns = 0;
    png_color_16 trns_colour{};
    bool key_colour = false;
    if (src.has_transcol) {
        if (indexed) {
            const uint32_t index = src.transcol & ((1u << src.bpp) - 1);
            if (nplte) {
                // Every entry before the transparent one is opaque; those after it are too.
                ntrns = int(index) + 1;
                std::memset(trns, 255, index);
                trns[index] = 0;
            } else {
                trns_colour.gray = png_uint_16(index);
                key_colour = true;
            }
        } else {
            uint8_t rgb[3];
            pixel_rgb(src, src.transcol, rgb);
            trns_colour.red = rgb[0];
            trns_colour.green = rgb[1];
            trns_colour.blue = rgb[2];
            key_colour = true;
        }
    }
    std::vector<uint8_t> rowbuf(indexed ? 0 : size_t(src.width) * 4);

    write_context ctx{&sink};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(png ? &png : nullptr, nullptr);
        return errnomem;
    }
    png_set_write_fn(png, &ctx, on_write, on_flush);
    const bool ok = run_libpng(png, info, src, level, plte, nplte, trns, ntrns,
                               key_colour ? &trns_colour : nullptr, rowbuf.data());
    png_destroy_write_struct(&png, &info);
    if (ok) return errnoerror;
    return ctx.sink_failed ? errwriteerror : errnomem;
}

} // namespace pelrin::pnglib

namespace pelrin {

uint16_t savepng(TStream32& stream, const timage& image, int32_t level) {
    if (level < 0 || level > 9) return errrangeerror;
    if (stream.Status != stOk) return errfileerror;
    pnglib::png_source src;
    if (const uint16_t code = pnglib::source_of(image, src)) return code;
    pnglib::stream_sink sink(stream);
    if (!sink.ok()) return errnomem;
    uint16_t code = pnglib::encode_png(src, sink, level);
    if (code == errnoerror && !sink.flush()) code = errwriteerror;
    return code == errwriteerror && sink.disk_full() ? errnodiskmem : code;
}

uint16_t savepng(TStream32& stream, tpelrin& surface, int32_t level) {
    timage image{};
    uint16_t code = pnglib::grab(surface, image);
    if (code == errnoerror) code = savepng(stream, image, level);
    closeimage(image);
    return code;
}

uint16_t savepng(const std::string& path, const timage& image, int32_t level) {
    if (level < 0 || level > 9) return errrangeerror;
    pnglib::png_source src;
    if (const uint16_t code = pnglib::source_of(image, src)) return code;
    int err = 0;
    return pnglib::write_png_file(path, src, level, err);
}

uint16_t savepng(const std::string& path, tpelrin& surface, int32_t level) {
    timage image{};
    uint16_t code = pnglib::grab(surface, image);
    if (code == errnoerror) code = savepng(path, image, level);
    closeimage(image);
    return code;
}

} // namespace pelrin
