/*
 * Answers real-mode interrupts 10h and 1Ah by reading a register image and writing the results
 * back into it. simulate_realmode_int picks the interrupt, video_bios switches on AH, and AH 4Fh
 * goes on to vbe, which switches on AL. Text-mode state lives as BIOS data in low memory, where
 * later calls read back what earlier ones stored, while VBE calls work on the card's state and
 * configuration. Successful mode changes end with display_mode_changed, once the new state is in
 * place.
 */
#include "pelrin/machine/video_bios.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "pelrin/machine/card.h"
#include "pelrin/machine/conventional.h"
#include "pelrin/machine/display.h"

namespace pelrin::machine {

namespace {

constexpr uint32_t rom_oem = bios_rom + 0x00;
constexpr uint32_t rom_vendor = bios_rom + 0x40;
constexpr uint32_t rom_product = bios_rom + 0x60;
constexpr uint32_t rom_revision = bios_rom + 0x80;
constexpr uint32_t rom_modes = bios_rom + 0x100;
// End of the room for the mode list; write_rom stops early rather than write past it.
constexpr uint32_t rom_modes_end = bios_rom + 0x8000;
constexpr uint32_t rom_font8 = 0xFFA6E; // where the 8x8 character set would be

// Packs a linear address as a far pointer with an offset of 0 to 15: 0xFFA6E becomes 0xFFA6000E,
// segment FFA6h and offset Eh. The address must lie below 1 MiB, or the segment loses its top
// bits.
uint32_t linear_far(uint32_t linear) { return (linear >> 4) << 16 | (linear & 0xF); }

uint16_t lo16(uint32_t v) { return uint16_t(v); }
uint8_t lo8(uint32_t v) { return uint8_t(v); }
uint8_t hi8(uint32_t v) { return uint8_t(v >> 8); }
// The setters replace only the named part of a register, so the upper half of the 32-bit image
// survives a 16-bit result.
void set16(uint32_t& reg, uint32_t v) { reg = (reg & 0xFFFF0000u) | (v & 0xFFFF); }
void set_lo8(uint32_t& reg, uint32_t v) { reg = (reg & 0xFFFFFF00u) | (v & 0xFF); }
void set_hi8(uint32_t& reg, uint32_t v) { reg = (reg & 0xFFFF00FFu) | (v & 0xFF) << 8; }

// Host pointer to the caller's buffer at ES:DI, or null when `count` bytes from there would run
// past conventional memory. Callers must test it before they write.
uint8_t* es_di(const trealregs& r, uint32_t count) {
    uint32_t linear = uint32_t(r.RealES) * 16 + lo16(r.RealEDI);
    if (linear + count > conventional_size) return nullptr;
    return lowmem() + linear;
}

void put_string(uint32_t linear, const std::string& s) {
    std::memcpy(lowmem() + linear, s.c_str(), s.size() + 1);
}

// The ROM area: strings and the mode list the controller information points to.
void write_rom() {
    // Each string with its closing zero has to fit before the next address: 64 bytes for the
    // first, 32 each for vendor and product.
    put_string(rom_oem, "Pelrin stand-in display");
    put_string(rom_vendor, "Pelrin");
    put_string(rom_product, "Virtual VBE card");
    put_string(rom_revision, "1.0");
    uint32_t at = rom_modes;
    for (const vbe_mode& m : card().modes) {
        // Four bytes: this mode number and the end marker that must still fit after it.
        if (at + 4 > rom_modes_end) break;
        poke16(at, m.number);
        at += 2;
    }
    poke16(at, 0xFFFF);
}

// Derives the text layout from a 400-line screen: 16-line characters give 25 rows, 14 give 28 and
// 8 give 50. The page size is rounded up to a multiple of 256, so 80x25 cells of two bytes, 4000
// bytes, become 4096. The row count is stored less one, as the BIOS data area has it.
void set_text_geometry(uint8_t char_height) {
    uint8_t rows = uint8_t(400 / char_height);
    poke16(bda_columns, 80);
    poke16(bda_page_size, uint16_t((80u * rows * 2 + 255) & ~255u));
    lowmem()[bda_rows] = uint8_t(rows - 1);
    poke16(bda_char_height, char_height);
}

// --- VBE ------------------------------------------------------------------------------------------

const uint16_t vbe_ok = 0x004F;
// AL 4Fh says the function is supported, AH 01h that the call failed.
const uint16_t vbe_failed = 0x014F;

void vbe_controller_info(trealregs& r) {
    const card_config& c = card();
    bool vbe2 = false;
    uint8_t* p = es_di(r, 512);
    if (!p) return set16(r.RealEAX, vbe_failed);
    // The caller asks for the 2.0 block by placing "VBE2" in the buffer, so this must be read
    // before the copy below overwrites it.
    vbe2 = std::memcmp(p, "VBE2", 4) == 0 && c.vbe_version >= 0x200;
    write_rom();
    tvesainfo info{};
    // A signature shorter than four characters leaves zeros in the rest of the field.
    std::memcpy(info.VESASignature, c.signature.data(), std::min<size_t>(4, c.signature.size()));
    info.VESAVersion = c.vbe_version;
    info.OEMStringPtr = linear_far(rom_oem);
    info.Capabilities = 0;
    info.VideoModePtr = linear_far(rom_modes);
    info.totalmemory = uint16_t(std::min<uint32_t>(c.memory / 65536, 0xFFFF));
    if (vbe2) {
        info.OemSoftwareRev = 0x0100;
        info.OemVendorNamePtr = linear_far(rom_vendor);
        info.OemProductNamePtr = linear_far(rom_product);
        info.OemProductRevPtr = linear_far(rom_revision);
    }
    // A VBE 1.x BIOS fills 256 bytes; the larger block is VBE 2.0's.
    std::memcpy(p, &info, vbe2 ? 512 : 256);
    set16(r.RealEAX, vbe_ok);
}

void vbe_mode_info(trealregs& r) {
    const card_config& c = card();
    // The top two bits of the number are flags, not part of the mode.
    const vbe_mode* m = find_mode(lo16(r.RealECX) & 0x3FFF);
    uint8_t* p = es_di(r, 256);
    if (!m || !p) return set16(r.RealEAX, vbe_failed);
    tmodeinfo mi{};
    mi.ModeAttributes = mode_attributes(*m);
    mi.WinAAttributes = c.win_a_attributes;
    mi.WinBAttributes = c.win_b_attributes;
    mi.WinGranularity = c.granularity_kib;
    mi.Winsize = c.window_kib;
    mi.WinASegment = c.win_a_segment;
    mi.WinBSegment = (c.win_b_attributes & 1) ? c.win_b_segment : 0;
    mi.BytesPerScanLine = uint16_t(m->line_bytes());
    mi.XResolution = m->width;
    mi.YResolution = m->height;
    mi.XCharsize = 8;
    mi.YCharsize = 16;
    mi.NumberOfPlanes = 1;
    mi.BitsPerPixel = m->bits;
    mi.NumberOfBanks = 1;
    mi.MemoryModel = m->memory_model;
    uint64_t page = uint64_t(m->line_bytes()) * m->height;
    uint64_t pages = page ? c.memory / page : 0;
    // The field holds the number of images beyond the first, capped at 255. With 1 MiB and 640x480
    // at one byte per pixel, three whole pages fit and 2 is stored.
    mi.NumberOfImagePages = uint8_t(pages == 0 ? 0 : std::min<uint64_t>(pages - 1, 255));
    mi.Reserved1 = 1;
    mi.RedMaskSize = m->red_size, mi.RedFieldPosition = m->red_pos;
    mi.GreenMaskSize = m->green_size, mi.GreenFieldPosition = m->green_pos;
    mi.BlueMaskSize = m->blue_size, mi.BlueFieldPosition = m->blue_pos;
    mi.RsvdMaskSize = m->rsvd_size, mi.RsvdFieldPosition = m->rsvd_pos;
    // The address stays 0 unless the card is VBE 2.0 or later and the mode has a linear frame
    // buffer.
    if (c.vbe_version >= 0x200 && (mi.ModeAttributes & vbe_mode_lfb)) mi.PhysBasePtr = c.lfb_address;
    mi.LinBytesPerScanLine = mi.BytesPerScanLine;
    mi.BnkNumberOfImagePages = mi.LinNumberOfImagePages = mi.NumberOfImagePages;
    mi.LinRedMaskSize = m->red_size, mi.LinRedFieldPosition = m->red_pos;
    mi.LinGreenMaskSize = m->green_size, mi.LinGreenFieldPosition = m->green_pos;
    mi.LinBlueMaskSize = m->blue_size, mi.LinBlueFieldPosition = m->blue_pos;
    mi.LinRsvdMaskSize = m->rsvd_size, mi.LinRsvdFieldPosition = m->rsvd_pos;
    std::memcpy(p, &mi, 256);
    set16(r.RealEAX, vbe_ok);
}

// BX carries the mode in its low 14 bits, bit 14 asks for the linear frame buffer and bit 15 keeps
// the memory: 4101h is mode 101h, linear, cleared. Below 100h only mode 3 is accepted, and
// bios_set_text_mode then reports the change itself.
void vbe_set_mode(trealregs& r) {
    uint16_t bx = lo16(r.RealEBX);
    uint16_t number = bx & 0x3FFF;
    bool ok;
    if (number < 0x100) {
        ok = number == 3;
        if (ok) bios_set_text_mode(!(bx & 0x8000));
    } else {
        ok = set_vbe_mode(number, (bx & 0x4000) != 0, !(bx & 0x8000));
        if (ok) display_mode_changed();
    }
    set16(r.RealEAX, ok ? vbe_ok : vbe_failed);
}

// BH 0 moves window BL to the position in DX; BH 1 returns the position in DX, which fails while
// no VBE mode is set.
void vbe_window(trealregs& r) {
    uint8_t bh = hi8(r.RealEBX), bl = lo8(r.RealEBX);
    if (bh == 0) {
        set16(r.RealEAX, set_window(bl, lo16(r.RealEDX)) ? vbe_ok : vbe_failed);
    } else if (bh == 1 && bl < 2 && state().mode) {
        set16(r.RealEDX, state().window_pos[bl]);
        set16(r.RealEAX, vbe_ok);
    } else {
        set16(r.RealEAX, vbe_failed);
    }
}

// BL 0 sets the length in pixels, 2 in bytes, and 1 only queries; these three share the report at
// the end: bytes in BX, pixels in CX and the lines that fit in memory in DX.
void vbe_line_length(trealregs& r) {
    const card_state& st = state();
    if (!st.mode) return set16(r.RealEAX, vbe_failed);
    uint32_t pix = st.mode->storage_bytes();
    uint8_t bl = lo8(r.RealEBX);
    bool ok = true;
    switch (bl) {
    case 0:
        ok = set_line_length_bytes(lo16(r.RealECX) * pix);
        break;
    case 2:
        ok = set_line_length_bytes(lo16(r.RealECX));
        break;
    case 1:
        break;
    case 3: {
        // The longest line that still leaves room for the mode's height, cut to whole pixels. With
        // 4 MiB, 480 lines and 4 bytes per pixel, 8738 becomes 8736 bytes, or 2184 pixels.
        uint32_t max = std::min<uint32_t>(0xFFFF, card().memory / st.mode->height) / pix * pix;
        set16(r.RealEBX, max);
        set16(r.RealECX, max / pix);
        set16(r.RealEAX, vbe_ok);
        return;
    }
    default:
        ok = false;
    }
    if (!ok) return set16(r.RealEAX, vbe_failed);
    set16(r.RealEBX, st.bytes_per_line);
    set16(r.RealECX, st.bytes_per_line / pix);
    set16(r.RealEDX, std::min<uint32_t>(0xFFFF, card().memory / st.bytes_per_line));
    set16(r.RealEAX, vbe_ok);
}

void vbe_display_start(trealregs& r) {
    uint8_t bl = lo8(r.RealEBX);
    // Both values set the start at once through the same call, with the pixel in CX and the line
    // in DX.
    if (bl == 0 || bl == 0x80) {
        set16(r.RealEAX, set_display_start(lo16(r.RealECX), lo16(r.RealEDX)) ? vbe_ok : vbe_failed);
    } else if (bl == 1 && state().mode) {
        set16(r.RealEBX, 0);
        set16(r.RealECX, state().start_x);
        set16(r.RealEDX, state().start_y);
        set16(r.RealEAX, vbe_ok);
    } else {
        set16(r.RealEAX, vbe_failed);
    }
}

void vbe(trealregs& r) {
    uint8_t function = lo8(r.RealEAX);
    count_vbe_call(function);
    if (!card().vbe_present) return; // no VBE: AX comes back unchanged
    switch (function) {
    case 0x00:
        return vbe_controller_info(r);
    case 0x01:
        return vbe_mode_info(r);
    case 0x02:
        return vbe_set_mode(r);
    case 0x03:
        // Bit 14 reports the linear frame buffer, as in the set call; with no VBE mode set the
        // answer is text mode 3.
        set16(r.RealEBX, state().mode ? state().mode->number | (state().linear ? 0x4000 : 0) : 3);
        return set16(r.RealEAX, vbe_ok);
    case 0x05:
        return vbe_window(r);
    case 0x06:
        return vbe_line_length(r);
    case 0x07:
        return vbe_display_start(r);
    }
    set16(r.RealEAX, vbe_failed);
}

// --- the plain video BIOS -------------------------------------------------------------------------

void character_set(trealregs& r) {
    uint8_t al = lo8(r.RealEAX);
    switch (al) {
    case 0x01:
    case 0x11:
        set_text_geometry(14);
        break;
    case 0x02:
    case 0x12:
        set_text_geometry(8);
        break;
    case 0x04:
    case 0x14:
        set_text_geometry(16);
        break;
    case 0x30: // font information
        set16(r.RealECX, peek16(bda_char_height));
        set_lo8(r.RealEDX, lowmem()[bda_rows]);
        // ES:BP becomes FFA6:000E, whichever character set was asked for.
        r.RealES = uint16_t(rom_font8 >> 4);
        set16(r.RealEBP, rom_font8 & 0xF);
        break;
    }
}

} // namespace

void bios_set_text_mode(bool clear) {
    set_text_mode();
    lowmem()[bda_video_mode] = 3;
    set_text_geometry(16);
    poke16(bda_cursor, 0);
    poke16(bda_cursor_shape, 0x0607); // an underline
    // Each cell is a word with the character in the low byte and the attribute in the high byte: a
    // space, light grey on black.
    if (clear)
        for (uint32_t i = 0; i < text_memory_size; i += 2) poke16(text_memory + i, 0x0720);
    display_mode_changed();
}

void video_bios(trealregs& r) {
    uint8_t ah = hi8(r.RealEAX), al = lo8(r.RealEAX);
    count_bios_call(ah);
    switch (ah) {
    // Bit 7 of AL keeps the text memory, so 83h sets mode 3 without clearing.
    case 0x00:
        // The text modes (0-3, 7) all give the one text mode of this card, 80x25 in colour;
        // other VGA modes do not exist here and leave the display as it is.
        if ((al & 0x7F) <= 3 || (al & 0x7F) == 7) bios_set_text_mode(!(al & 0x80));
        break;
    case 0x01: // cursor shape: CH first line, CL last line
        poke16(bda_cursor_shape, lo16(r.RealECX));
        break;
    case 0x02: // cursor position of page BH
        if (hi8(r.RealEBX) < 8) {
            // Each of the eight pages has a word here, column in the low byte and row in the high
            // byte, so AH 03h can return it whole in DX.
            lowmem()[bda_cursor + 2 * hi8(r.RealEBX)] = lo8(r.RealEDX);
            lowmem()[bda_cursor + 2 * hi8(r.RealEBX) + 1] = hi8(r.RealEDX);
        }
        break;
    case 0x03:
        if (hi8(r.RealEBX) < 8) set16(r.RealEDX, peek16(bda_cursor + 2 * hi8(r.RealEBX)));
        set16(r.RealECX, peek16(bda_cursor_shape));
        break;
    case 0x0F:
        set_lo8(r.RealEAX, lowmem()[bda_video_mode]);
        set_hi8(r.RealEAX, peek16(bda_columns));
        set_hi8(r.RealEBX, 0);
        break;
    case 0x11:
        character_set(r);
        break;
    case 0x1A:
        if (al == 0) {
            // AL 1Ah tells the caller that this function exists.
            set_lo8(r.RealEAX, 0x1A);
            set16(r.RealEBX, 0x0008); // VGA with colour display
        }
        break;
    case 0x4F:
        vbe(r);
        break;
    }
}

// The ticks are updated before the interrupt number is looked at, so even a call that returns
// false does this.
bool simulate_realmode_int(uint8_t intno, trealregs& regs) {
    update_bios_ticks();
    if (intno == 0x1A) {
        // Time of day, read: CX:DX the tick count, AL the midnight flag (cleared by the read).
        const uint8_t ah = hi8(regs.RealEAX);
        if (ah != 0) return false;
        uint32_t ticks = 0;
        uint8_t midnight = 0;
        time_of_day_bios(ah, ticks, midnight);
        // The count is split across two registers: 123456h gives CX 0012h and DX 3456h.
        set16(regs.RealECX, uint16_t(ticks >> 16));
        set16(regs.RealEDX, uint16_t(ticks));
        set_lo8(regs.RealEAX, midnight);
        return true;
    }
    if (intno != 0x10) return false;
    video_bios(regs);
    return true;
}

} // namespace pelrin::machine
