// The buffered byte reader and the chunk layer of the PNG reader.
#include <cstring>
#if PELRIN_HAVE_ISAL
#include <isa-l/crc.h>
#else
#include <zlib.h>
#endif

#include "pelrin/core/pl_glob.h"
#include "pelrin/image/png/png_state.h"

namespace pelrin::pnglib {

// Feeds the PNG reader from a stream through one buffer, keeping the chunk's unread length, its
// running CRC and any read error in this single shared state, so one image is read at a time.
// ReadChunkHead opens a chunk, readcheck or the png_inputspan and png_consume pair take its data,
// and SkipChunk must close it, since that passes over the rest and the stored CRC.
constinit png_state png{};

namespace {

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Moves the unread tail to the buffer's start and fills the rest from the stream.
void refill() {
    // The tail is kept so that a read across the buffer's end finds its bytes together: with 3
    // bytes unread, they move to offsets 0 to 2 and new data start at 3.
    const uint32_t tail = png.rbend - png.rbpos;
    if (tail != 0 && png.rbpos != 0) std::memmove(png.readbuff, png.readbuff + png.rbpos, tail);
    png.rbpos = 0;
    png.rbend = tail;
    if (png.stream_ended || png.iostatus != io_none) return;
    TStream32& s = *png.PNGStream;
    const int32_t want = int32_t(readbuffsize - tail);
    const int32_t got = s.Read32(ptr48_of(png.readsel, tail), want);
    if (got > 0) png.rbend = tail + uint32_t(got);
    if (s.Status != stOk) {
        if (s.Status == stReadError && s.ErrorInfo == 0 && got >= 0 && got < want) {
            // A short read is the end of the stream, not a failure: clear the status so that a
            // later move back can still seek.
            png.stream_ended = true;
            s.Status = stOk;
        } else {
            png.iostatus = io_failed;
        }
    }
}

} // namespace

// Passing the previous result back in continues the sum, so a chunk taken in pieces gives the same
// CRC as in one.
uint32_t chunk_crc(uint32_t crc, const uint8_t* data, uint32_t n) {
#if PELRIN_HAVE_ISAL
    return crc32_gzip_refl(crc, data, n);
#else
    return uint32_t(crc32(crc, data, n));
#endif
}

void ResetReadBuffer() {
    png.rbpos = readbuffsize;
    png.rbend = readbuffsize;
}

// All or nothing: on failure the position stays before the unread bytes. There is only one refill,
// so count must not exceed readbuffsize.
bool bufferedread(void* dest, uint16_t count) {
    if (png.rbpos + count > png.rbend) refill();
    if (png.rbpos + count > png.rbend) {
        // An earlier read failure is kept, so it is not reported as a plain end of data.
        if (png.iostatus == io_none) png.iostatus = io_past_end;
        return false;
    }
    std::memcpy(dest, png.readbuff + png.rbpos, count);
    png.rbpos += count;
    return true;
}

void bufferskipback(uint32_t count) {
    if (count <= png.rbpos) {
        png.rbpos -= count;
        return;
    }
    TStream32& s = *png.PNGStream;
    // The stream stands after the buffered bytes, so the unread ones are subtracted too: at 5000
    // with 200 unread, going back 400 seeks to 4400.
    const int64_t pos = int64_t(s.GetPos()) - int64_t(png.rbend - png.rbpos) - int64_t(count);
    ResetReadBuffer();
    png.stream_ended = false;
    if (pos < 0) {
        png.iostatus = io_failed;
        return;
    }
    s.Seek(int32_t(pos));
    if (s.Status != stOk) png.iostatus = io_failed;
}

// Fetching the status also clears it, so a second call reports no error.
uint16_t CheckIO() {
    const uint16_t st = png.iostatus;
    png.iostatus = io_none;
    if (st == io_none) return errnoerror;
    return st == io_past_end ? errfalseend : errfileerror;
}

uint16_t readcheck(void* dest, uint16_t count) {
    const bool ok = bufferedread(dest, count);
    const uint16_t code = CheckIO();
    // Reading more than the chunk holds makes the length negative, which SkipChunk uses to step
    // back.
    png.head.length -= count;
    if (ok) png.runCRC = chunk_crc(png.runCRC, static_cast<const uint8_t*>(dest), count);
    return code;
}

uint16_t ReadChunkHead() {
    uint8_t raw[8];
    if (!bufferedread(raw, 8)) return CheckIO();
    const uint32_t len = be32(raw);
    std::memcpy(png.head.name, raw + 4, 4);
    // Chunk lengths are limited to 2^31 - 1 bytes.
    if (len > 0x7FFFFFFFu) return errfalseformat;
    png.head.length = int32_t(len);
    // The stored CRC covers the name and data but not the length field, so the sum starts with the
    // name.
    png.runCRC = chunk_crc(0, raw + 4, 4);
    return errnoerror;
}

bool chunk_is(const char name[4]) { return std::memcmp(png.head.name, name, 4) == 0; }

namespace {
// The chunks without which the image cannot be decoded have their CRC compared.
bool critical_chunk() { return chunk_is("IHDR") || chunk_is("PLTE") || chunk_is("IDAT") || chunk_is("IEND"); }
} // namespace

uint16_t SkipChunk() {
    // A 4-byte chunk read as 6 bytes leaves -2, and stepping back 2 lands on its stored CRC.
    if (png.head.length < 0) {
        bufferskipback(uint32_t(-int64_t(png.head.length)));
        png.head.length = 0;
    }
    while (png.head.length > 0) {
        if (png.rbpos == png.rbend) refill();
        if (png.rbpos == png.rbend) {
            if (png.iostatus == io_none) png.iostatus = io_past_end;
            return CheckIO();
        }
        uint32_t n = png.rbend - png.rbpos;
        if (n > uint32_t(png.head.length)) n = uint32_t(png.head.length);
        png.runCRC = chunk_crc(png.runCRC, png.readbuff + png.rbpos, n);
        png.rbpos += n;
        png.head.length -= int32_t(n);
    }
    uint8_t crc[4];
    if (!bufferedread(crc, 4)) return CheckIO();
    if (critical_chunk() && be32(crc) != png.runCRC) return errfalseformat;
    return CheckIO();
}

// The result counts from 1, so the entry's index in chunks is one less; -1 means an unknown name.
int FindChunk(const char name[4]) {
    for (int i = 0; i < numchunks; ++i)
        if (std::memcmp(chunks[i].name, name, 4) == 0) return i + 1;
    return -1;
}

namespace {
// Moves on to the next chunk of compressed data once the current one is used up.
bool next_idat(uint16_t& code) {
    // A loop, because a data chunk may be empty and the next one has to be tried.
    while (png.head.length == 0) {
        if ((code = SkipChunk()) != 0) return false;
        if ((code = ReadChunkHead()) != 0) return false;
        if (!chunk_is("IDAT")) {
            // This header is already consumed, so the flag keeps it for the chunk loop and makes
            // png_inputspan report the end from now on.
            png.headpending = true;
            return false;
        }
    }
    return true;
}
} // namespace

// Returning 0 with code 0 means the data ended; any other code is an error. The pointer leads into
// the read buffer and holds only until the next refill.
uint32_t png_inputspan(const uint8_t*& p, uint16_t& code) {
    code = 0;
    if (png.headpending) return 0;
    if (png.head.length <= 0 && !next_idat(code)) return 0;
    if (png.rbpos == png.rbend) refill();
    if (png.rbpos == png.rbend) {
        if (png.iostatus == io_none) png.iostatus = io_past_end;
        code = CheckIO();
        return 0;
    }
    uint32_t n = png.rbend - png.rbpos;
    if (n > uint32_t(png.head.length)) n = uint32_t(png.head.length);
    p = png.readbuff + png.rbpos;
    return n;
}

void png_consume(uint32_t count) {
    // Must come before the position moves, as it sums the bytes being consumed; count may be less
    // than the span but not more.
    png.runCRC = chunk_crc(png.runCRC, png.readbuff + png.rbpos, count);
    png.rbpos += count;
    png.head.length -= int32_t(count);
}

bool png_readbyte(uint8_t& b, uint16_t& code) {
    const uint8_t* p = nullptr;
    if (png_inputspan(p, code) == 0) return false;
    b = *p;
    png_consume(1);
    return true;
}

} // namespace pelrin::pnglib
