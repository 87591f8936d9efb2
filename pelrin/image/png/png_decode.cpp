// The compressed image data: zlib header and Adler-32 checks, inflating, scanline assembly,
// unfiltering and the Adam7 pass walk.
//
// The data are first gathered from the IDAT chunks into one block (up to a bound set by the
// image's size) and inflated in one piece with ISA-L, well over twice as fast as zlib inflating
// through a window. That is only a shortcut for data that decode cleanly: whatever it does not
// take (data that end early, run on, fail to inflate or to match their check value, or a block
// that cannot be had) is decoded by the streaming inflater from the start of the gathered
// bytes, and on through the chunks when the gathering stopped at its bound, so every picture,
// partial picture and result is the streaming decoder's.
#if PELRIN_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#endif
#include <zlib.h>

#include <cstring>
#include <memory>
#include <new>

#include "pelrin/core/pl_glob.h"
#include "pelrin/image/png/png_filters.h"
#include "pelrin/image/png/png_state.h"

namespace pelrin::pnglib {

namespace {

constexpr uint32_t windowsize = 32768;
constexpr int idat_entry = 3; // index of IDAT in the chunk table
// Deflate encodes at most 258 bytes in a little over 1 bit: no stream of n bytes inflates to
// more than about 1032 n.
[[maybe_unused]] constexpr uint64_t deflate_max_ratio = 1100; // used with ISA-L only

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

// Bytes of every filtered row of the image, pass by pass when interlaced.
uint64_t filtered_size() {
    const pnghead& h = png.hdr;
    if (h.il != 1) return uint64_t(png.linesize) * h.sizey;
    uint64_t n = 0;
    for (int pass = 0; pass < 7; ++pass) {
        const uint32_t pw = passwidth(h.sizex, pass), ph = passheight(h.sizey, pass);
        if (pw != 0 && ph != 0) n += GetLineSize(pw, h.colortype, h.bitspersample) * ph;
    }
    return n;
}

// --- gathering --------------------------------------------------------------------------------

void drop(TSelector& sel) {
    if (sel != 0) FreeMem32(sel);
}

// Room for `more` bytes behind the gathered ones, within `bound`; false when the bound or the
// memory does not allow it.
bool gather_room(uint32_t more, uint32_t bound) {
    const uint64_t need = uint64_t(png.gatherlen) + more;
    if (need <= png.gathercap) return true;
    if (need > bound) return false;
    uint64_t cap = png.gathercap ? uint64_t(png.gathercap) * 2 : 65536;
    if (cap < need) cap = need;
    if (cap > bound) cap = bound;
    TSelector sel = 0;
    GetMem32(sel, int32_t(cap));
    if (sel == 0) return false;
    uint8_t* buf = ptr48(ptr48_of(sel, 0), uint32_t(cap));
    if (png.gatherlen != 0) std::memcpy(buf, png.gatherbuf, png.gatherlen);
    drop(png.gathersel);
    png.gathersel = sel;
    png.gatherbuf = buf;
    png.gathercap = uint32_t(cap);
    return true;
}

// Reads the compressed data into the gathering block until they end or `bound` bytes are held.
void gather(uint32_t bound) {
    for (;;) {
        const uint8_t* p = nullptr;
        uint16_t code = 0;
        const uint32_t n = png_inputspan(p, code);
        if (n == 0) {
            png.gathered = true;
            png.gathercode = code;
            return;
        }
        if (!gather_room(n, bound)) return;
        std::memcpy(png.gatherbuf + png.gatherlen, p, n);
        png.gatherlen += n;
        png_consume(n);
    }
}

// The compressed data as the streaming decoder takes them: the gathered bytes first, then what
// ended the gathering, or the chunks themselves where the gathering stopped at its bound.
uint32_t data_span(const uint8_t*& p, uint16_t& code) {
    if (png.gatherpos < png.gatherlen) {
        code = 0;
        p = png.gatherbuf + png.gatherpos;
        return png.gatherlen - png.gatherpos;
    }
    if (png.gathered) {
        code = png.gathercode;
        return 0;
    }
    return png_inputspan(p, code);
}

void data_consume(uint32_t count) {
    if (png.gatherpos < png.gatherlen)
        png.gatherpos += count;
    else
        png_consume(count);
}

bool read_be32(uint32_t& v, uint16_t& code) {
    v = 0;
    for (int i = 0; i < 4; ++i) {
        const uint8_t* p = nullptr;
        if (data_span(p, code) == 0) return false;
        v = v << 8 | *p;
        data_consume(1);
    }
    return true;
}

// --- the whole data at once -------------------------------------------------------------------

// Inflates the gathered data in one piece when they hold exactly the image's rows and their
// check value, and delivers the rows. False (nothing delivered) when the data are not of that
// kind; otherwise `code` is the load's result.
bool decode_whole(uint16_t& code) {
#if PELRIN_HAVE_ISAL
    const uint64_t size = filtered_size();
    if (png.gatherlen * deflate_max_ratio < size || size > 0x7FFFFFFFu) return false;
    const std::unique_ptr<inflate_state> inf(new (std::nothrow) inflate_state);
    if (!inf) return false;
    const uint32_t total = uint32_t(size);
    GetMem32(png.wholesel, int32_t(total));
    if (png.wholesel == 0) return false;
    uint8_t* out = ptr48(ptr48_of(png.wholesel, 0), total);
    isal_inflate_init(inf.get());
    // Raw deflate followed by the Adler-32 of the output, which is compared.
    inf->crc_flag = ISAL_ZLIB_NO_HDR_VER;
    inf->next_in = png.gatherbuf;
    inf->avail_in = png.gatherlen;
    inf->next_out = out;
    inf->avail_out = total;
    if (isal_inflate(inf.get()) != ISAL_DECOMP_OK || inf->block_state != ISAL_BLOCK_FINISH ||
        inf->total_out != total)
        return false;
    // The rows are taken in as the streaming decoder takes them, so each is unfiltered and
    // delivered from the same buffers.
    code = png_flush(out, total);
    // What ended the gathering comes next in the file, after the data.
    if (code == 0) code = png.gathercode;
    return true;
#else
    // Built without ISA-L (the WebAssembly build): the streaming inflater takes everything.
    (void)code;
    return false;
#endif
}

uint32_t adler_of(uint32_t adler, const uint8_t* data, uint32_t n) {
#if PELRIN_HAVE_ISAL
    return isal_adler32(adler, data, n);
#else
    return uint32_t(adler32(adler, data, n));
#endif
}

// --- streaming --------------------------------------------------------------------------------

struct inflater {
    z_stream z{};
    bool open = false;
    ~inflater() {
        if (open) inflateEnd(&z);
    }
};

// Inflates through the window from the first gathered byte on.
uint16_t decode_streaming() {
    inflater inf;
    if (inflateInit2(&inf.z, -15) != Z_OK) return errnomem;
    inf.open = true;

    uint16_t code = 0;
    bool streamend = false;
    for (;;) {
        const uint8_t* p = nullptr;
        const uint32_t n = data_span(p, code);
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
            if (produced == 0) continue;
            png.adler = adler_of(png.adler, png.window, produced);
            if ((code = png_flush(png.window, produced)) != 0) break;
        } while (ret == Z_OK && inf.z.avail_out == 0);
        data_consume(n - inf.z.avail_in);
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
    // Gathered to their end, the data were followed by what ended the gathering.
    if (png.gathered) return png.gathercode;
    // The header of the chunk after the data may already be read; the chunk loop takes it.
    if (png.headpending) return 0;
    return SkipChunk();
}

} // namespace

uint16_t png_flush(const uint8_t* src, uint32_t w) {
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

    // Clean data of the image's rows are little more than the rows when stored, and a run of
    // stored blocks adds 5 bytes in 65,535: data beyond this bound go through the window.
    const uint64_t size = filtered_size();
    const uint64_t bound = size + size / 4096 + 4096;
    gather(bound < 0x7FFF0000u ? uint32_t(bound) : 0x7FFF0000u);
    if (png.gathered && decode_whole(code)) {
        drop(png.wholesel);
        drop(png.gathersel);
        return code;
    }
    drop(png.wholesel);
    code = decode_streaming();
    drop(png.gathersel);
    return code;
}

} // namespace pelrin::pnglib
