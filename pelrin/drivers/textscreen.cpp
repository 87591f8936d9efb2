/*
 * Saves and restores the text screen through BIOS video calls and a heap copy of text memory, all
 * kept in one global record. Its grabbed flag makes a second save keep the first copy, and a
 * restore ends by discarding that copy.
 */
#include "pelrin/drivers/textscreen.h"

#include <cstring>
#include <new>

#include "pelrin/drivers/drv_vesa.h"
#include "pelrin/platform/newfrontier.h"

namespace pelrin {

constinit ttextscreen textscreen{};

namespace {
constexpr uint32_t text_memory = 0xB8000; // segment B800h
constexpr uint32_t bda_page_size = 0x44C; // 0040h:004Ch

trealregs bios(uint32_t eax, uint32_t ebx = 0, uint32_t ecx = 0, uint32_t edx = 0) {
    trealregs r{};
    r.RealEAX = eax;
    r.RealEBX = ebx;
    r.RealECX = ecx;
    r.RealEDX = edx;
    intr32(0x10, r);
    return r;
}
} // namespace

void textscreen_get() {
    if (textscreen.grabbed) return;
    trealregs r = bios(0x0300);
    textscreen.cpos.x = r.RealEDX & 0xFF;
    textscreen.cpos.y = r.RealEDX >> 8 & 0xFF;
    r = bios(0x0F00);
    uint16_t mode = r.RealEAX & 0xFF;
    r = bios(0x1130);
    // Packs the character height above the mode number: mode 3 with 16-line characters gives
    // 1003h.
    mode |= uint16_t((r.RealECX & 0xFF) << 8);
    textscreen.mode = mode;
    uint16_t size;
    std::memcpy(&size, ptr48(TSelOfs32{bda_page_size, LowMem}, 2), 2);
    // A display buffer longer than the text memory segment cannot be copied out of it.
    if (size > 0x8000) size = 0x8000;
    // A zero size still asks for one byte; null means only that memory ran out.
    uint8_t* copy = new (std::nothrow) uint8_t[size ? size : 1];
    if (!copy) return; // nothing saved: the screen simply is not restored
    if (size) std::memcpy(copy, ptr48(TSelOfs32{text_memory, LowMem}, size), size);
    textscreen.size = size;
    textscreen.data = copy;
    textscreen.grabbed = true;
}

void textscreen_put() {
    if (!textscreen.grabbed) return;
    // The mode set must come first: it resets font and cursor and normally clears the text memory
    // refilled below.
    bios(textscreen.mode & 0xFF);
    if (textscreen.mode >> 8 == 8) bios(0x1112, 0);
    // Row 24, column 5 goes out as 1805h in DX.
    bios(0x0200, 0, 0, uint32_t(textscreen.cpos.y & 0xFF) << 8 | (textscreen.cpos.x & 0xFF));
    if (textscreen.size)
        std::memcpy(ptr48(TSelOfs32{text_memory, LowMem}, textscreen.size), textscreen.data, textscreen.size);
    textscreen_discard();
}

void textscreen_discard() {
    if (!textscreen.grabbed) return;
    delete[] textscreen.data;
    textscreen.data = nullptr;
    textscreen.grabbed = false;
}

} // namespace pelrin
