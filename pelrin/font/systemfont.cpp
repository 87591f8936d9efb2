// The built-in system font: its PLR image, made at compile time from the glyph sheet, the loaded
// record `fnsystem` and the font object `sysfont`.
#include <array>
#include <cstring>

#include "pelrin/core/failure.h"
#include "pelrin/font/pl_font.h"
#include "pelrin/font/systemfont_sheet.h"
#include "pelrin/machine/console.h"
#include "pelrin/platform/exitproc.h"

namespace pelrin {

namespace {

constexpr uint32_t header_bytes = 128;
constexpr uint32_t table_bytes = 256 * 4;
constexpr uint32_t glyph_bytes = 10; // width, height, 8 rows of one byte

constexpr void put16(std::array<uint8_t, systemfont_bytes>& a, uint32_t at, uint32_t v) {
    a[at] = uint8_t(v);
    a[at + 1] = uint8_t(v >> 8);
}
constexpr void put32(std::array<uint8_t, systemfont_bytes>& a, uint32_t at, uint32_t v) {
    put16(a, at, v & 0xFFFF);
    put16(a, at + 2, v >> 16);
}
constexpr void puttext(std::array<uint8_t, systemfont_bytes>& a, uint32_t at, const char* s) {
    for (uint32_t i = 0; s[i]; ++i) a[at + i] = uint8_t(s[i]);
}

// Row r of glyph c from the sheet; the leftmost column is bit 0.
constexpr uint8_t sheet_row(uint32_t c, uint32_t r) {
    const char* line = systemfont_sheet::rows[(c / 8) * 8 + r];
    const uint32_t at = (c % 8) * 9;
    uint8_t v = 0;
    for (uint32_t x = 0; x < 8; ++x)
        if (line[at + x] == '#') v = uint8_t(v | (1u << x));
    return v;
}

constexpr std::array<uint8_t, systemfont_bytes> make_image() {
    std::array<uint8_t, systemfont_bytes> a{};
    puttext(a, 0, "Fnt2");
    put16(a, 4, fontversion);
    puttext(a, 6, "System Font");
    puttext(a, 70, "BMP1");
    put16(a, 74, 0);                               // numofsubfonts
    put32(a, 80, systemfont_bytes - header_bytes); // size
    put32(a, 84, uint32_t(fnfixed | fnscaleable)); // flags
    a[92] = 1;                                     // bpp
    put16(a, 93, 1);                               // bpl
    put16(a, 95, 8);                               // sizex
    put16(a, 97, 8);                               // sizey
    put16(a, 99, 8);                               // baseline
    put16(a, 103, 0);                              // startchar
    put16(a, 105, 255);                            // endchar
    put32(a, 110, 2);                              // usedcolors
    for (uint32_t c = 0; c < 256; ++c) {
        const uint32_t ofs = table_bytes + glyph_bytes * c;
        put32(a, header_bytes + c * 4, ofs);
        a[header_bytes + ofs] = 8;
        a[header_bytes + ofs + 1] = 8;
        for (uint32_t r = 0; r < 8; ++r) a[header_bytes + ofs + 2 + r] = sheet_row(c, r);
    }
    return a;
}

constexpr std::array<uint8_t, systemfont_bytes> image = make_image();
static_assert(header_bytes + table_bytes + 256 * glyph_bytes == systemfont_bytes);
// The letter A: a pointed top over two legs joined by a bar.
static_assert(image[header_bytes + 1024 + 650 + 2] == 0x1C && image[header_bytes + 1024 + 650 + 6] == 0x7F);

void close_sysfont() { sysfont.close(); }

} // namespace

constinit tfont fnsystem{};
constinit tplr sysfont;

const uint8_t* systemfont_image() { return image.data(); }

uint16_t load_system_font(tfont& font) {
    // The image lives in the program; the stream reads it from a block of its own.
    TSelector sel = 0;
    GetMem32(sel, int32_t(systemfont_bytes));
    if (sel == 0) return errnomem;
    std::memcpy(ptr48(ptr48_of(sel), systemfont_bytes), image.data(), systemfont_bytes);
    TMemStream32 stream;
    stream.Init(ptr48_of(sel), int32_t(systemfont_bytes));
    const uint16_t e = loadfont(stream, font);
    FreeMem32(sel);
    return e;
}

void start_system_font() {
    // Without its font no surface can write text: the program cannot go on.
    const uint16_t e = load_system_font(fnsystem);
    if (e != errnoerror) {
        machine::console_write("\nError while loading system font: " + geterrorstring(e) + "\nQuitting...\n");
        halt(1);
    }
}

void start_pl_font() {
    TSelector sel = 0;
    GetMem32(sel, int32_t(systemfont_bytes));
    if (sel != 0) {
        std::memcpy(ptr48(ptr48_of(sel), systemfont_bytes), image.data(), systemfont_bytes);
        TMemStream32 stream;
        stream.Init(ptr48_of(sel), int32_t(systemfont_bytes));
        sysfont.init(stream); // a failure leaves the object not loaded; nothing is reported
        stream.Done();
        FreeMem32(sel);
    }
    add_exit_proc(close_sysfont);
}

} // namespace pelrin
