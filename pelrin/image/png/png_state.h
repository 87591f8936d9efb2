// The PNG reader's state for one load (one load at a time), shared by the chunk layer, the
// header handlers and the scanline decoder.
#pragma once

#include <cstdint>

#include "pelrin/image/pl_image.h"
#include "pelrin/image/pnglib.h"
#include "pelrin/platform/newfrontier.h"

namespace pelrin::pnglib {

using chunkproc = uint16_t (*)();

struct chunk_entry {
    char name[4];
    chunkproc process;
    bool haveit;
};

// Pending read status of the buffered reader.
constexpr uint16_t io_none = 0;
constexpr uint16_t io_past_end = 100;
constexpr uint16_t io_failed = 1;

constexpr uint8_t prepass_none = 0, prepass_greyalpha = 1, prepass_rgba = 2;

struct png_state {
    TStream32* PNGStream = nullptr;
    timage* PNGImage = nullptr;

    // Buffered reader.
    TSelector readsel = 0;
    uint8_t* readbuff = nullptr;
    uint32_t rbpos = readbuffsize, rbend = readbuffsize;
    uint16_t iostatus = io_none;
    bool stream_ended = false; // a refill met the end of the stream

    // Chunk layer.
    chunkhead head;
    pnghead hdr;
    uint32_t runCRC = 0;
    bool headpending = false; // `head` holds a chunk header the chunk loop has not seen yet

    // Decoder buffers: the inflate window and the two row buffers (selectors and host bytes).
    TSelector windowsel = 0;
    uint8_t* window = nullptr;
    TSelector rowsel[2] = {0, 0};
    uint8_t* rowbuf[2] = {nullptr, nullptr};
    int datarow = 0;         // index into rowsel/rowbuf; the other one is lastrow
    TSelector expandsel = 0; // grey + alpha rows widened to 32 bits
    // The compressed data gathered ahead of decoding (after the zlib header): `gatherlen`
    // bytes, of which the decoder has taken `gatherpos`. When `gathered` is set the gathering
    // reached the end of the data, and `gathercode` is the read result that ended it.
    TSelector gathersel = 0;
    uint8_t* gatherbuf = nullptr;
    uint32_t gathercap = 0, gatherlen = 0, gatherpos = 0;
    bool gathered = false;
    uint16_t gathercode = 0;
    TSelector wholesel = 0; // every filtered row of the image, inflated in one piece
    TSelector passsel = 0;  // an interlaced pass row in the image's depth

    // Scanline state.
    uint32_t linesize = 0; // filtered row of the full width, filter byte included
    uint32_t bytesperline = 0;
    uint32_t currentoffset = 0;
    int currentpass = 0;
    uint32_t cury = 0;
    uint32_t bypp = 1;
    int32_t bpp = 0; // source depth handed to the converter
    bool complete = false;
    bool badfilter = false;
    uint32_t adler = 1;

    // Row delivery.
    trowproc cnv = nullptr; // delivered source pixels -> the image's depth
    bool dither = false;    // the converter depends on the pixel position
    // Grey + alpha and RGB + alpha rows are first made 32-bit blue, green, red, alpha pixels, so
    // the alpha reaches the fourth byte whatever the converter does with it.
    uint8_t prepass = 0;   // prepass_none, prepass_greyalpha, prepass_rgba
    bool copysame = false; // palette-index image of the source's own depth: indices are copied
    uint32_t srcbits = 8;  // bits per delivered source pixel (after widening)
    uint32_t palcap = 0;   // palette entries cnvpal can hold
    uint32_t palcount = 0; // entries the PLTE chunk listed
};

extern constinit png_state png;

// Parts of the shared scratch buffer the reader borrows during a load. The palette of images
// deeper than 8 bits sits at its start (cnvpal).
constexpr uint32_t scratch_paltemp = 0x1000; // a palette being converted to 15/16 bits
constexpr uint32_t scratch_plte = 0x2000;    // the PLTE chunk's triples
constexpr uint32_t scratch_pixel = 0x3000;   // one pixel converted on its own (16 bytes in, 16 out)
extern constinit chunk_entry chunks[16];

// --- chunk layer (png_chunks.cpp) ---------------------------------------------------------------
void ResetReadBuffer();
bool bufferedread(void* dest, uint16_t count);
void bufferskipback(uint32_t count);
uint16_t CheckIO();
uint16_t readcheck(void* dest, uint16_t count);
uint16_t ReadChunkHead();
uint16_t SkipChunk();
int FindChunk(const char name[4]);
bool chunk_is(const char name[4]);

// The compressed data, continuing through the following IDAT chunks. A span is at most what the
// current chunk still holds; 0 when the data end (a non-IDAT chunk follows: its header is left
// pending) or a read fails (the status is pending for CheckIO; `png.iostatus`).
// The CRC-32 of the chunk layer (the same values as zlib's crc32).
uint32_t chunk_crc(uint32_t crc, const uint8_t* data, uint32_t n);
uint32_t png_inputspan(const uint8_t*& p, uint16_t& code);
void png_consume(uint32_t count);
// One byte of the compressed data; false when there is none.
bool png_readbyte(uint8_t& b, uint16_t& code);

// --- scanline decoding (png_decode.cpp, png_rows.cpp) ---------------------------------------------
uint16_t Process_IDAT();
// Takes the next `w` inflated bytes into the rows; each finished row is unfiltered and delivered.
uint16_t png_flush(const uint8_t* src, uint32_t w);
void setgreypal();
// Converts `width` source pixels starting at byte `offset` of the current data row into the
// image at column x of row y.
void showline(uint16_t x, uint16_t y, uint16_t width, uint32_t offset);
// Delivers the finished (unfiltered) data row: a whole image row, or one interlace pass row.
void deliver_row();
// One source pixel (its bytes as the converter takes them) in the image's depth, without dithering.
uint32_t convert_pixel(const uint8_t* src, uint32_t nbytes, int32_t srcbpp);
// Palette entries at cnvpal made 16-bit values for 15- and 16-bit images.
void palette_to_image_depth(uint32_t count);

} // namespace pelrin::pnglib
