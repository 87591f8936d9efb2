// GIF through giflib: every frame of an animation becomes a frame of the image, composed as a
// viewer shows it. The canvas starts as the background: transparent when the file has a
// transparent colour (the first frame's that names one), else the logical screen's background
// colour. Each frame is drawn over the canvas without its transparent pixels; afterwards its
// disposal leaves the canvas, clears the frame's rectangle to the background, or puts back what
// was there before. Frame delays are kept (milliseconds, in the frames' `time` field).
// In images of 8 bits or fewer the canvas holds palette indices and each frame keeps its
// palette, the background being the transparent index; a frame whose palette differs from
// the one of the pixels it leaves visible cannot be shown with one palette, and such a file
// loads only at 15 bits and above (errfalsebpp). Deeper images get composed colours: at 32
// bits with alpha 0 where the background shows through, at 15, 16 and 24 bits with the
// transparent colour as the image's key.
#include <cstring>

#include <gif_lib.h>

#include "pelrin/core/pl_glob.h"
#include "pelrin/image/formats/picture_sink.h"
#include "pelrin/image/formats/readers.h"

namespace pelrin::formats {

namespace {

struct memory_input {
    const uint8_t* data;
    uint32_t size, pos;
};

int read_memory(GifFileType* gif, GifByteType* out, int n) {
    auto* in = static_cast<memory_input*>(gif->UserData);
    if (n <= 0) return 0;
    const uint32_t k = in->size - in->pos < uint32_t(n) ? in->size - in->pos : uint32_t(n);
    std::memcpy(out, in->data + in->pos, k);
    in->pos += k;
    return int(k);
}

struct gif_file {
    memory_input in;
    GifFileType* gif = nullptr;
    int err = 0;
    gif_file(const uint8_t* data, uint32_t size) : in{data, size, 0} {
        gif = DGifOpen(&in, read_memory, &err);
    }
    ~gif_file() {
        if (gif) DGifCloseFile(gif, nullptr);
    }
};

struct frame_control {
    int disposal = DISPOSAL_UNSPECIFIED;
    int delay_cs = 0;
    int transparent = NO_TRANSPARENT_COLOR;
};

// Reads an extension; a graphic control block sets `ctl`. False on a damaged file.
bool read_extension(GifFileType* gif, frame_control& ctl) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) != GIF_OK) return false;
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    // giflib reads control blocks of exactly 4 bytes; others are passed over.
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr &&
        DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) {
        ctl.disposal = gcb.DisposalMode;
        ctl.delay_cs = gcb.DelayTime;
        ctl.transparent = gcb.TransparentColor;
    }
    while (block != nullptr)
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
    return true;
}

const ColorMapObject* frame_map(const GifFileType* gif) {
    if (gif->Image.ColorMap != nullptr) return gif->Image.ColorMap;
    return gif->SColorMap;
}

// A colour map's entries, kept beyond the record giflib frees at the next frame.
struct kept_map {
    int count = -1; // -1: none yet
    GifColorType colours[256];
    bool same(const ColorMapObject* m) const {
        const int n = m->ColorCount < 256 ? m->ColorCount : 256;
        return n == count && std::memcmp(colours, m->Colors, sizeof(GifColorType) * size_t(n)) == 0;
    }
    void keep(const ColorMapObject* m) {
        count = m->ColorCount < 256 ? m->ColorCount : 256;
        std::memcpy(colours, m->Colors, sizeof(GifColorType) * size_t(count));
    }
};

// What the first pass learns: the number of frames and the background.
struct gif_outline {
    uint32_t frames = 0;
    bool transparent = false;
    uint8_t background = 0; // index
    trgb colour{};          // the background's colour
};

// Walks the records without decoding pixels (the sub-blocks are stepped over where they lie):
// counts the frames, checks that each has sides and a colour map, and finds the background. A
// file that ends after a complete frame (without its trailer) counts as complete, as viewers
// take it.
uint16_t outline(const uint8_t* d, uint32_t size, gif_outline& o) {
    if (size < 13) return errfalseend;
    uint64_t at = 13;
    const bool global = d[10] & 0x80;
    const uint64_t global_at = at;
    if (global) at += 3u << ((d[10] & 7) + 1);
    if (at > size) return errfalseend;
    // Steps over a chain of sub-blocks; false when the file ends inside it.
    const auto skip_blocks = [&]() {
        for (;;) {
            if (at >= size) return false;
            const uint8_t n = d[at++];
            if (n == 0) return true;
            at += n;
        }
    };
    int transparent = -1; // of the graphic control block before the next frame
    bool have_transparent = false;
    for (;;) {
        if (at >= size) return o.frames ? errnoerror : errfalseend;
        const uint8_t kind = d[at++];
        if (kind == 0x3B) return o.frames ? errnoerror : errempty;
        if (kind == 0x21) {
            if (at >= size) return errfalseend;
            const uint8_t label = d[at++];
            if (label == 0xF9 && at + 5 <= size && d[at] == 4) transparent = (d[at + 1] & 1) ? d[at + 4] : -1;
            if (!skip_blocks()) return errfalseend;
            continue;
        }
        if (kind != 0x2C) return errfalseformat;
        if (at + 9 > size) return errfalseend;
        const uint32_t fw = uint32_t(d[at + 4]) | uint32_t(d[at + 5]) << 8,
                       fh = uint32_t(d[at + 6]) | uint32_t(d[at + 7]) << 8;
        const uint8_t packed = d[at + 8];
        at += 9;
        const bool local = packed & 0x80;
        const uint64_t map_at = local ? at : global_at;
        if (local) at += 3u << ((packed & 7) + 1);
        if ((!local && !global) || fw == 0 || fh == 0) return errfalseformat;
        if (at + 1 > size) return errfalseend;
        if (!have_transparent && transparent >= 0) {
            have_transparent = true;
            o.transparent = true;
            o.background = uint8_t(transparent);
            const uint32_t entries = 2u << ((local ? packed : d[10]) & 7);
            if (uint32_t(transparent) < entries) {
                const uint8_t* c = d + map_at + 3 * uint32_t(transparent);
                o.colour.r = c[0], o.colour.g = c[1], o.colour.b = c[2];
            }
        }
        ++at; // the code size
        if (!skip_blocks()) return errfalseend;
        ++o.frames;
        transparent = -1;
    }
}

void palette_of(const ColorMapObject* map, trgb* pal) {
    std::memset(pal, 0, 256 * sizeof(trgb));
    for (int i = 0; i < map->ColorCount && i < 256; ++i) {
        pal[i].r = map->Colors[i].Red;
        pal[i].g = map->Colors[i].Green;
        pal[i].b = map->Colors[i].Blue;
        pal[i].d = 255;
    }
}

// The rows of a frame in the order the file stores them.
uint32_t stored_row(uint32_t k, uint32_t h, bool interlaced) {
    if (!interlaced) return k;
    static constexpr uint32_t start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int p = 0; p < 4; ++p) {
        const uint32_t n = h > start[p] ? (h - start[p] + step[p] - 1) / step[p] : 0;
        if (k < n) return start[p] + k * step[p];
        k -= n;
    }
    return 0;
}

struct canvas_geometry {
    uint32_t w, h;
    uint32_t pixel; // 1 (indices) or 4 (b, g, r, a)
    size_t stride;  // bytes from one row to the next
};

void fill_rect(uint8_t* canvas, const canvas_geometry& g, int32_t left, int32_t top, int32_t fw, int32_t fh,
               const uint8_t* value) {
    const int64_t x0 = left < 0 ? 0 : left, y0 = top < 0 ? 0 : top;
    const int64_t x1 = std::min<int64_t>(int64_t(left) + fw, g.w),
                  y1 = std::min<int64_t>(int64_t(top) + fh, g.h);
    if (x1 <= x0 || y1 <= y0) return;
    // The first row pixel by pixel, the others copied from it.
    uint8_t* first = canvas + size_t(y0) * g.stride + size_t(x0) * g.pixel;
    for (int64_t x = x0; x < x1; ++x) std::memcpy(first + size_t(x - x0) * g.pixel, value, g.pixel);
    const size_t bytes = size_t(x1 - x0) * g.pixel;
    for (int64_t y = y0 + 1; y < y1; ++y) std::memcpy(first + size_t(y - y0) * g.stride, first, bytes);
}

} // namespace

uint16_t load_gif(const uint8_t* data, uint32_t size, timage& image, int32_t usebpp, int32_t flags) {
    gif_outline o;
    if (const uint16_t code = outline(data, size, o)) return code;
    gif_file file(data, size);
    if (file.gif == nullptr) return errfalseformat;
    GifFileType* gif = file.gif;

    picture_desc d;
    d.width = uint32_t(gif->SWidth);
    d.height = uint32_t(gif->SHeight);
    d.frames = o.frames;
    d.filebpp = 8;
    d.alpha = o.transparent;
    const int32_t depth = picture_sink::depth_for(image, d, usebpp, flags);
    const bool indices = depth != 0 && depth <= 8;
    d.indexed = indices;
    picture_sink sink;
    if (const uint16_t code = sink.begin(image, d, usebpp, flags)) return code;

    // The background: the transparent index (or colour, with alpha 0), else the screen's colour.
    uint8_t bg[4] = {o.background, 0, 0, 0};
    if (!o.transparent) {
        bg[0] = uint8_t(gif->SBackGroundColor);
        o.colour = trgb{};
        if (gif->SColorMap != nullptr && gif->SBackGroundColor < gif->SColorMap->ColorCount) {
            const GifColorType& c = gif->SColorMap->Colors[gif->SBackGroundColor];
            o.colour.r = c.Red, o.colour.g = c.Green, o.colour.b = c.Blue;
        }
    }
    if (!indices) {
        bg[0] = o.colour.b, bg[1] = o.colour.g, bg[2] = o.colour.r;
        bg[3] = o.transparent ? 0 : 255;
    }
    // A still picture is composed straight into the image when its rows hold canvas pixels.
    uint32_t stride = 0;
    if (const uint16_t code = sink.frame(0)) return code;
    uint8_t* rows =
        o.frames == 1 && (indices || sink.direct_bytes() == 4) ? sink.whole_frame(stride) : nullptr;
    const uint32_t pixel = indices ? 1u : 4u;
    const canvas_geometry g{d.width, d.height, pixel, rows ? size_t(stride) : size_t(d.width) * pixel};
    const uint64_t canvas_bytes = uint64_t(g.stride) * g.h;
    work_block canvas_block, saved, line;
    if (!line.take(65536)) return errnomem;
    if (rows == nullptr) {
        if (!canvas_block.take(canvas_bytes)) return errnomem;
        rows = canvas_block.p;
    }
    uint8_t* const canvas = rows;
    kept_map canvas_map; // the colour map of the indices on the canvas

    frame_control ctl;
    trgb pal[256];
    for (uint32_t f = 0; f < o.frames;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) != GIF_OK) return errfalseend;
        if (type == EXTENSION_RECORD_TYPE) {
            if (!read_extension(gif, ctl)) return errfalseend;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) return errfalseformat;
        if (DGifGetImageDesc(gif) != GIF_OK) return errfalseend;
        const GifImageDesc& desc = gif->Image;
        const ColorMapObject* map = frame_map(gif);
        if (map == nullptr) return errfalseformat;
        const int32_t left = desc.Left, top = desc.Top, fw = desc.Width, fh = desc.Height;
        const bool covers = left <= 0 && top <= 0 && int64_t(left) + fw >= g.w && int64_t(top) + fh >= g.h &&
                            ctl.transparent == NO_TRANSPARENT_COLOR;
        if (indices) {
            if (canvas_map.count >= 0 && !covers && !canvas_map.same(map)) return errfalsebpp;
            canvas_map.keep(map);
        }
        // The canvas starts as the background, unless the first frame covers all of it and
        // nothing is to be put back after it.
        if (f == 0 && !(covers && (ctl.disposal != DISPOSE_PREVIOUS || o.frames == 1)))
            fill_rect(canvas, g, 0, 0, int32_t(g.w), int32_t(g.h), bg);
        if (ctl.disposal == DISPOSE_PREVIOUS && f + 1 < o.frames) {
            if (saved.p == nullptr && !saved.take(canvas_bytes)) return errnomem;
            std::memcpy(saved.p, canvas, canvas_bytes);
        }
        palette_of(map, pal);
        uint32_t lut[256]; // the palette as composed pixels: b, g, r, 255
        for (int i = 0; i < 256; ++i)
            lut[i] = pal[i].b | uint32_t(pal[i].g) << 8 | uint32_t(pal[i].r) << 16 | 0xFF000000u;
        for (uint32_t k = 0; k < uint32_t(fh); ++k) {
            if (DGifGetLine(gif, line.p, fw) != GIF_OK) return errfalseend;
            const int64_t y = int64_t(top) + stored_row(k, uint32_t(fh), desc.Interlace);
            if (y < 0 || y >= g.h) continue;
            uint8_t* crow = canvas + size_t(y) * g.stride;
            const int32_t x0 = left < 0 ? -left : 0;
            const int64_t x1 = std::min<int64_t>(fw, int64_t(g.w) - left);
            const uint8_t* src = line.p;
            const int tr = ctl.transparent;
            if (indices && tr == NO_TRANSPARENT_COLOR) {
                if (x1 > x0) std::memcpy(crow + (left + x0), src + x0, size_t(x1 - x0));
            } else if (indices) {
                for (int64_t x = x0; x < x1; ++x)
                    if (int(src[x]) != tr) crow[left + x] = src[x];
            } else {
                uint32_t* c = reinterpret_cast<uint32_t*>(crow);
                if (tr == NO_TRANSPARENT_COLOR)
                    for (int64_t x = x0; x < x1; ++x) c[left + x] = lut[src[x]];
                else
                    for (int64_t x = x0; x < x1; ++x)
                        if (int(src[x]) != tr) c[left + x] = lut[src[x]];
            }
        }
        // The composed frame into the image.
        if (f > 0)
            if (const uint16_t code = sink.frame(f)) return code;
        sink.set_time(uint16_t(std::min<int64_t>(int64_t(ctl.delay_cs < 0 ? 0 : ctl.delay_cs) * 10, 65535)));
        if (indices) {
            sink.palette(pal, 256);
            if (o.transparent) sink.set_transparent(o.background);
        } else if (o.transparent) {
            sink.set_transparent(o.colour.l & 0xFFFFFF);
        }
        const uint32_t bytes = indices ? 1 : sink.direct_bytes();
        for (uint32_t y = 0; y < g.h && canvas_block.p != nullptr; ++y) {
            uint8_t* out = sink.row(y);
            const uint8_t* c = canvas + size_t(y) * g.stride;
            if (bytes == g.pixel) {
                std::memcpy(out, c, size_t(g.w) * bytes);
            } else {
                for (uint32_t x = 0; x < g.w; ++x, out += 3, c += 4)
                    out[0] = c[0], out[1] = c[1], out[2] = c[2];
            }
            if (const uint16_t code = sink.commit(y)) return code;
        }
        // The disposal prepares the canvas for the next frame; after the last there is none (and
        // a still picture's canvas is the image itself).
        if (f + 1 == o.frames) {
        } else if (ctl.disposal == DISPOSE_BACKGROUND) {
            fill_rect(canvas, g, left, top, fw, fh, bg);
        } else if (ctl.disposal == DISPOSE_PREVIOUS) {
            std::memcpy(canvas, saved.p, canvas_bytes);
        }
        ctl = frame_control{};
        ++f;
    }
    return sink.finish();
}

} // namespace pelrin::formats
