// The compressed image data: zlib header and Adler-32 checks, raw inflate through the window,
// scanline assembly, unfiltering and the Adam7 pass walk.
#include <cstring>
#include <zlib.h>

#include "pelrin/core/pl_glob.h"
#include "pelrin/image/png/png_filters.h"
#include "pelrin/image/png/png_state.h"

namespace pelrin::pnglib {

namespace {

constexpr uint32_t windowsize = 32768;
constexpr int idat_entry = 3; // index of IDAT in the chunk table

uint8_t* datarow() { return png.rowbuf[png.datarow]; }
uint8_t* lastrow() { return png.rowbuf[png.datarow ^ 1]; }

// Makes the first pass from `pass` on that has pixels current; the image is complete when none
// is left. Every pass starts against an all-zero prior row.
void start_pass(int pass) {
    for (; pass < 7; ++pass) {
        const uint32_t pw = passwidth(png.hdr.sizex, pass), ph = passheight(png.hdr.sizey, pass);
        if (pw == 0 || ph == 0) continue;
        png.currentpass = pass;
        png.cury = adam7_startrow[pass];
        png.bytesperline = uint32_t(GetLineSize(pw, png.hdr.colortype, png.hdr.bitspersample));
        std::memset(lastrow(), 0, png.linesize);
        return;
    }
    png.currentpass = 7;
    png.complete = true;
}

// Hands the finished row on and moves to the next one.
void row_done() {
    deliver_row();
    png.datarow ^= 1;
    if (png.hdr.il != 1) {
        if (++png.cury >= png.hdr.sizey) png.complete = true;
        return;
    }
    png.cury += adam7_incrmrow[png.currentpass];
    if (png.cury >= png.hdr.sizey) start_pass(png.currentpass + 1);
}

bool read_be32(uint32_t& v, uint16_t& code) {
    v = 0;
    for (int i = 0; i < 4; ++i) {
        uint8_t b;
        if (!png_readbyte(b, code)) return false;
        v = v << 8 | b;
    }
    return true;
}

struct inflater {
    z_stream z{};
    bool open = false;
    ~inflater() {
        if (open) inflateEnd(&z);
    }
};

} // namespace

uint16_t png_flush(uint32_t w) {
    png.adler = uint32_t(adler32(png.adler, png.window, w));
    const uint8_t* src = png.window;
    while (w != 0 && !png.complete) {
        uint32_t n = png.bytesperline - png.currentoffset;
        if (n > w) n = w;
        std::memcpy(datarow() + png.currentoffset, src, n);
        src += n;
        w -= n;
        png.currentoffset += n;
        if (png.currentoffset == png.bytesperline) {
            png.currentoffset = 0;
            if (!applyfilter(datarow(), lastrow(), png.bytesperline, png.bypp)) {
                png.badfilter = true;
                return errfalseformat;
            }
            row_done();
        }
    }
    return 0;
}

uint16_t Process_IDAT() {
    if (chunks[idat_entry].haveit) return SkipChunk();

    uint16_t code = 0;
    uint8_t cmf = 0, flg = 0;
    if (!png_readbyte(cmf, code) || !png_readbyte(flg, code)) return code ? code : errfalseend;
    // Deflate with a window of at most 32 KiB, a valid check value and no preset dictionary.
    if ((cmf & 0x0F) != 8 || (cmf >> 4) > 7 || (cmf * 256u + flg) % 31 != 0 || (flg & 0x20) != 0)
        return errfalseformat;

    png.adler = 1;
    png.currentoffset = 0;
    png.currentpass = 0;
    png.cury = 0;
    png.complete = false;
    png.datarow = 0;
    if (png.hdr.il == 1) {
        start_pass(0);
    } else {
        png.bytesperline = png.linesize;
        std::memset(lastrow(), 0, png.linesize);
    }

    inflater inf;
    if (inflateInit2(&inf.z, -15) != Z_OK) return errnomem;
    inf.open = true;

    bool streamend = false;
    for (;;) {
        const uint8_t* p = nullptr;
        const uint32_t n = png_inputspan(p, code);
        if (n == 0) break; // the data ended (or a read failed: code)
        inf.z.next_in = const_cast<Bytef*>(p);
        inf.z.avail_in = n;
        int ret;
        uint32_t produced_total = 0;
        do {
            inf.z.next_out = png.window;
            inf.z.avail_out = windowsize;
            ret = inflate(&inf.z, Z_NO_FLUSH);
            const uint32_t produced = windowsize - inf.z.avail_out;
            produced_total += produced;
            if (produced != 0 && (code = png_flush(produced)) != 0) break;
        } while (ret == Z_OK && inf.z.avail_out == 0);
        png_consume(n - inf.z.avail_in);
        if (code != 0) break;
        if (ret == Z_STREAM_END) {
            streamend = true;
            break;
        }
        if (ret == Z_MEM_ERROR) return errnomem;
        if (ret != Z_OK && ret != Z_BUF_ERROR) return errfalseformat;          // corrupt deflate data
        if (inf.z.avail_in == n && produced_total == 0) return errfalseformat; // no progress
    }
    if (code != 0) return code;

    if (streamend) {
        uint32_t stored = 0;
        if (read_be32(stored, code)) {
            if (stored != png.adler) return errfalseformat;
        } else if (code != 0) {
            return code;
        }
    }
    // Without every row the image data ended too early.
    if (!png.complete) return errfalseend;
    // The header of the chunk after the data may already be read; the chunk loop takes it.
    if (png.headpending) return 0;
    return SkipChunk();
}

} // namespace pelrin::pnglib
