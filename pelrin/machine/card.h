// The virtual graphics card of the stand-in PC: video memory, its VBE modes, bank windows and
// linear frame buffer, all built from one configuration record so that tests can make any card.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelrin::machine {

struct vbe_mode {
    uint16_t number = 0;
    uint16_t width = 0, height = 0;
    uint8_t bits = 0; // BitsPerPixel as the BIOS reports it
    uint8_t red_size = 0, red_pos = 0, green_size = 0, green_pos = 0, blue_size = 0, blue_pos = 0;
    uint8_t rsvd_size = 0, rsvd_pos = 0;
    uint16_t bytes_per_line = 0; // 0: width times the bytes of a stored pixel
    uint16_t attributes = 0;     // 0: supported colour graphics mode, with LFB when the card has one
    uint8_t memory_model = 6;    // direct colour

    // Bytes one pixel takes in video memory, from the channel sizes (a "24-bit" mode with an
    // 8-bit reserved field stores four bytes).
    uint32_t storage_bytes() const;
    uint32_t line_bytes() const;
};

// A mode of the usual layout: 15 (5:5:5), 16 (5:6:5), 24 (8:8:8), 32 (8:8:8 with 8 reserved).
vbe_mode make_mode(uint16_t number, uint16_t width, uint16_t height, uint8_t depth);

struct card_config {
    bool vbe_present = true;
    std::string signature = "VESA";
    uint16_t vbe_version = 0x200;
    uint32_t memory = 8u << 20;
    uint16_t granularity_kib = 64;
    uint16_t window_kib = 64;
    uint8_t win_a_attributes = 0x07; // exists, readable, writable
    uint8_t win_b_attributes = 0x00;
    uint16_t win_a_segment = 0xA000;
    uint16_t win_b_segment = 0xB000;
    uint32_t lfb_address = 0xE0000000u; // 0: no linear frame buffer
    // Back each window by a copy of its video memory, taken and written back at each switch, so
    // that an access past the end of a window faults instead of reaching the next bank. Two
    // windows over overlapping memory share one copy, so each sees what the other wrote.
    bool strict_windows = false;
    std::vector<vbe_mode> modes;
};

// 8 MiB, VBE 2.0 with a linear frame buffer, 320x200 .. 1280x1024 at 15, 16, 24 and 32 bits.
card_config default_card();

// Rebuilds the card (the display returns to text mode). Drivers keep what they detected before;
// tests call redetect_gfxdrivers() (pelrin/core/drivers.h) afterwards.
void configure_card(const card_config& config);
const card_config& card();

// What the card shows and how it is set up now.
struct card_state {
    const vbe_mode* mode = nullptr;    // nullptr: text mode
    bool linear = false;               // mode set with the linear frame buffer
    uint32_t bytes_per_line = 0;       // logical line length (4F06h)
    uint16_t start_x = 0, start_y = 0; // display start (4F07h)
    uint32_t window_pos[2] = {0, 0};   // in granularity units
};
const card_state& state();
uint8_t* video_memory();

// Video BIOS operations on the card; false where the BIOS answers with a failure.
bool set_vbe_mode(uint16_t number, bool linear, bool clear);
void set_text_mode(); // leaves a VBE mode (BIOS mode 3)
bool set_window(uint8_t window, uint32_t position);
bool set_line_length_bytes(uint32_t bytes);
bool set_display_start(uint16_t x, uint16_t y);
const vbe_mode* find_mode(uint16_t number);
uint16_t mode_attributes(const vbe_mode& m); // the configured ones, or those the card derives
// Copies strict window buffers back into video memory (before a frame is taken from it).
void sync_windows();

// How often each VBE function (4F00h ... 4F0Fh) and the plain video BIOS were called, for tests.
uint32_t vbe_calls(uint8_t function);
void reset_call_counts();
void count_vbe_call(uint8_t function);
// The same for the plain video BIOS functions, by AH (4Fh counts every VBE call).
uint32_t bios_calls(uint8_t ah);
void count_bios_call(uint8_t ah);

} // namespace pelrin::machine
