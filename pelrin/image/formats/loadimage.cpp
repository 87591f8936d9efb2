// loadimage: the file's first bytes choose the reader; PNG goes to loadpng, the others are read
// whole into a block first (their libraries decode from memory).
#include <cstring>

#include "pelrin/core/images.h"
#include "pelrin/core/pl_glob.h"
#include "pelrin/image/formats/formats.h"
#include "pelrin/image/formats/picture_sink.h"
#include "pelrin/image/formats/readers.h"
#include "pelrin/image/pnglib.h"

namespace pelrin {

namespace {

// Written only after a successful load, so a failed one leaves the facts of the picture before it.
constinit picture_facts last_facts{};

// Gives null for PNG, which loadimage handles on its own, and for formats whose library was not
// built in.
formats::reader_proc reader_of(picture_format f) {
    switch (f) {
#ifdef PELRIN_HAVE_JPEG
    case picture_format::jpeg:
        return formats::load_jpeg;
#endif
#ifdef PELRIN_HAVE_GIF
    case picture_format::gif:
        return formats::load_gif;
#endif
#ifdef PELRIN_HAVE_WEBP
    case picture_format::webp:
        return formats::load_webp;
#endif
    case picture_format::bmp:
        return formats::load_bmp;
    case picture_format::tga:
        return formats::load_tga;
    case picture_format::pnm:
        return formats::load_pnm;
    case picture_format::pcx:
        return formats::load_pcx;
    default:
        return nullptr;
    }
}

// The stream from its position to its end, into a new block (0 when it could not be read).
uint16_t read_rest(TStream32& stream, TSelector& sel, uint32_t& size) {
    // sel is passed back even when the read fails, so the caller has to free it whenever it is not
    // 0.
    const int32_t pos = stream.GetPos(), end = stream.GetSize();
    if (stream.Status != stOk || end < pos) return errfileerror;
    size = uint32_t(end - pos);
    // The extra byte keeps the request above zero for an empty rest, so a sel of 0 can only mean
    // that memory ran out.
    GetMem32(sel, int32_t(size + 1));
    if (sel == 0) return errnomem;
    const int32_t got = size ? stream.Read32(ptr48_of(sel, 0), int32_t(size)) : 0;
    if (stream.Status != stOk || got != int32_t(size)) return errfileerror;
    return errnoerror;
}

} // namespace

bool picture_format_readable(picture_format f) { return f == picture_format::png || reader_of(f) != nullptr; }

uint16_t loadimage(TStream32& stream, timage& image, int32_t usebpp, int32_t flags) {
    if (stream.Status != stOk) return errfileerror;
    const int32_t pos = stream.GetPos();
    // Besides holding the bytes to sniff, head serves as a valid address for a reader given zero
    // bytes.
    uint8_t head[128] = {};
    const int32_t avail = stream.GetSize() - pos;
    // With 50 bytes left n is 50, with 1000 it is 128, and a position past the end gives 0.
    const int32_t n = avail < 128 ? (avail > 0 ? avail : 0) : 128;
    TSelector hsel = 0;
    GetMem32(hsel, 128);
    if (hsel == 0) {
        stream.Done();
        return errnomem;
    }
    const int32_t got = n ? stream.Read32(ptr48_of(hsel, 0), n) : 0;
    std::memcpy(head, selbase(hsel), 128);
    FreeMem32(hsel);
    // A short read counts as a file error, so sniffing never works on fewer bytes than n says.
    if (stream.Status != stOk || got != n) {
        stream.Done();
        return errfileerror;
    }
    const picture_format f = sniff_picture(head, uint32_t(n));
    // The sniffed bytes are part of the picture, and the reader must see them again. Going back to
    // pos rather than 0 lets a picture start in the middle of a stream.
    stream.Seek(pos);
    if (f == picture_format::png) {
        const uint16_t code = loadpng(stream, image, usebpp, flags);
        if (code == errnoerror) {
            // The header's sample depth and colour type: grey, -, colour, palette, grey + alpha, -, colour +
            // alpha.
            static constexpr uint8_t samples[7] = {1, 1, 3, 1, 2, 1, 4};
            // Bytes 24 and 25 of a PNG are its sample depth and colour type: depth 8 with type 6
            // gives 8 * 4 = 32. The remainder keeps a bad type inside the table, and a head
            // shorter than 26 bytes reports depth 0.
            last_facts = {f, uint16_t(n >= 26 ? head[24] * samples[head[25] % 7] : 0), 1};
        }
        return code;
    }
    const formats::reader_proc reader = reader_of(f);
    if (reader == nullptr) {
        stream.Done();
        return errfalseformat;
    }
    uint16_t code;
    auto* mem = dynamic_cast<TMemStream32*>(&stream);
    // The direct path needs a sane position and a block that really holds Size bytes from its
    // offset; the sum is made in 64 bits so that it cannot wrap. Other memory streams are copied
    // like files.
    if (mem && mem->Position >= 0 && mem->Position <= mem->Size &&
        uint64_t(mem->Data.Offset32) + uint64_t(mem->Size) <= selsize(mem->Data.Selector)) {
        // A memory stream's bytes are read where they are.
        const uint32_t size = uint32_t(mem->Size - mem->Position);
        const uint8_t* bytes = size ? ptr48(mem->Data + uint32_t(mem->Position), size) : head;
        code = reader(bytes, size, image, usebpp, flags);
        // The reader was using the stream's own bytes, so the stream is closed only after it
        // returns. The copying branch can close it before decoding.
        stream.Done();
    } else {
        TSelector sel = 0;
        uint32_t size = 0;
        code = read_rest(stream, sel, size);
        stream.Done();
        if (code == errnoerror) code = reader(selbase(sel), size, image, usebpp, flags);
        if (sel != 0) FreeMem32(sel);
    }
    // The begun_ values come from the sink's begin and may also change in a load that fails later,
    // so they are taken over only on success.
    if (code == errnoerror) last_facts = {f, formats::begun_depth, formats::begun_frames};
    return code;
}

uint16_t loadimage(const std::string& path, timage& image, int32_t usebpp, int32_t flags) {
    TFileStream32 file;
    // Any failure to open, whatever its cause, is reported as a file not found.
    if (!file.Init(path, stOpenRead)) {
        file.Done();
        return errfilenotfound;
    }
    return loadimage(file, image, usebpp, flags);
}

picture_facts last_loaded_picture() { return last_facts; }
picture_format last_loaded_format() { return last_facts.format; }

uint16_t frame_delay_ms(const timage& image, uint16_t frame) { return formats::frame_time(image, frame); }

} // namespace pelrin
