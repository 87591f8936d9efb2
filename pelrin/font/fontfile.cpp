// PLR font files: loading into a bare record, releasing, the loading step of the font object's
// constructor and the writer.
#include <cstring>

#include "pelrin/font/font_glyphs.h"
#include "pelrin/font/pl_font.h"

namespace pelrin {

namespace {

void clear_record(tfont& font) { std::memset(&font, 0, sizeof font); }

// Header checks shared by both loaders. A negative size or a reversed character range cannot
// describe any font; a file offering one is not of this format.
bool header_usable(const tfont& font) {
    return font_has_id(font) && font.version == fontversion && font.size >= 0 &&
           font.endchar >= font.startchar;
}

// Room for the block: the budget must cover the data, and the rounded-up allocation must stay a
// valid 32-bit signed size.
bool room_for(const tfont& font) {
    return MemAvail32() >= uint32_t(font.size) && font.size <= INT32_MAX - 15;
}

// Allocates the block and reads it. On failure the block is released and the record cleared.
uint16_t read_block(TStream32& stream, tfont& font) {
    TSelector sel = 0;
    GetMem32(sel, int32_t(fontdata::block_bytes(font.size)));
    if (sel == 0) {
        clear_record(font);
        return errnomem;
    }
    font.data = sel;
    const int32_t got = stream.Read32(ptr48_of(sel), font.size);
    if (got != font.size) {
        FreeMem32(sel);
        clear_record(font);
        return errfalseend;
    }
    font.fontstart = 0;
    return errnoerror;
}

// Reads the header. A handle in a file means nothing here: it is dropped at once, so no later
// release can free a block this record never owned.
void read_header(TStream32& stream, tfont& font) {
    stream.Read(&font, sizeof font);
    font.data = 0;
}

} // namespace

uint16_t loadfont(TStream32& stream, tfont& font) {
    if (stream.Status != 0) return errfileerror;
    if (font_loaded(font)) {
        const uint16_t e = closefont(font);
        if (e != 0) return e;
    }
    read_header(stream, font);
    if (stream.Status != 0) {
        stream.Done();
        return errfalseend;
    }
    if (!header_usable(font)) {
        stream.Done();
        return errfalseformat;
    }
    if (!room_for(font)) {
        stream.Done();
        return errnomem;
    }
    const uint16_t e = read_block(stream, font);
    stream.Done();
    return e;
}

uint16_t closefont(tfont& font) {
    if (!font_loaded(font)) {
        clear_record(font);
        return errnotopen;
    }
    if (font.flags & fnlocked) return errlocked;
    TSelector sel = font.data;
    FreeMem32(sel);
    clear_record(font);
    return errnoerror;
}

bool tplr::load_from(TStream32& stream) {
    if (stream.Status != 0) return false;
    read_header(stream, font);
    if (stream.Status != 0 || !header_usable(font) || !room_for(font)) {
        clear_record(font);
        return false;
    }
    return read_block(stream, font) == errnoerror;
}

uint16_t tplr::savefont(TStream32& stream) {
    if (stream.Status != 0) return errfileerror;
    if (!loaded()) return errnotopen;
    // The data written starts at fontstart; it must lie inside the block.
    const uint64_t avail = fontdata::block_bytes(font.size);
    if (font.size < 0 || uint64_t(font.fontstart) + uint64_t(font.size) > avail) return errrangeerror;
    tfont head = font;
    head.data = 0;
    stream.Write(&head, sizeof head);
    if (stream.Status != 0) return errnodiskmem;
    stream.Write32(ptr48_of(font.data, font.fontstart), font.size);
    if (stream.Status != 0) return errnodiskmem;
    return errnoerror;
}

} // namespace pelrin
