#include "pelrin/machine/text_render.h"

#include <algorithm>
#include <cstring>

#include "pelrin/machine/charset.h"
#include "pelrin/machine/conventional.h"

namespace pelrin::machine {

const uint32_t text_colours[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                   0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                   0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

text_layout read_text_layout() {
    text_layout t;
    const uint8_t* low = lowmem();
    // The BIOS data area is the program's to write: keep to what the text memory can hold.
    t.columns = std::clamp<uint32_t>(peek16(bda_columns), 1, 132);
    t.char_height = std::clamp<uint32_t>(peek16(bda_char_height), 1, 32);
    t.rows = std::min<uint32_t>(uint32_t(low[bda_rows]) + 1, text_memory_size / 2 / t.columns);
    t.cursor_column = low[bda_cursor];
    t.cursor_row = low[bda_cursor + 1];
    // The cursor shape as AH=01h set it: first line (bit 5 hides the cursor), last line. Lines
    // given for an 8-line cell sit as far from the bottom of a taller cell.
    uint32_t first = low[bda_cursor_shape + 1], last = low[bda_cursor_shape] & 0x1F;
    if (!(first & 0x20) && (first & 0x1F) <= last && t.cursor_column < t.columns && t.cursor_row < t.rows) {
        first &= 0x1F;
        if (t.char_height > 8 && last < 8) first += t.char_height - 8, last += t.char_height - 8;
        if (first < t.char_height) {
            t.cursor_first = int32_t(first);
            t.cursor_last = int32_t(std::min(last, t.char_height - 1));
        }
    }
    return t;
}

namespace {

// The rows of a character's glyph for cells of `height` lines: the 8x8 set for 8-line cells,
// otherwise the 8x16 set, centred (cut or padded) in the cell.
uint8_t glyph_row(uint8_t code, uint32_t height, uint32_t line) {
    if (height == 8) return charset_8x8[code][line];
    int32_t at = int32_t(line) + (16 - int32_t(height)) / 2;
    return at >= 0 && at < 16 ? charset_8x16[code][at] : 0;
}

} // namespace

bool text_renderer::update(frame& f, int64_t now_ns) {
    const text_layout t = read_text_layout();
    const uint32_t w = t.columns * 8, h = t.rows * t.char_height;
    const size_t count = size_t(t.columns) * t.rows;
    if (f.width != w || f.height != h || f.pixels.size() != size_t(w) * h ||
        std::memcmp(&t, &layout_, sizeof t) != 0 || cells_.size() != count) {
        f.width = w;
        f.height = h;
        f.pixels.assign(size_t(w) * h, 0);
        layout_ = t;
        cells_.assign(count, ~0u); // no cell value: every cell is drawn
    }
    const bool cursor_on = (now_ns / cursor_blink_ns) % 2 == 0;
    const bool chars_on = (now_ns / char_blink_ns) % 2 == 0;
    const uint8_t* mem = lowmem() + text_memory;
    bool changed = false;
    for (uint32_t row = 0; row < t.rows; ++row)
        for (uint32_t col = 0; col < t.columns; ++col) {
            const size_t i = size_t(row) * t.columns + col;
            const uint8_t code = mem[2 * i], attr = mem[2 * i + 1];
            const bool cursor =
                cursor_on && t.cursor_first >= 0 && row == t.cursor_row && col == t.cursor_column;
            // Bit 7 of the attribute blinks the character; the background has 8 colours.
            const bool hidden = (attr & 0x80) && !chars_on;
            const uint32_t key =
                uint32_t(code) | uint32_t(attr) << 8 | uint32_t(cursor) << 16 | uint32_t(hidden) << 17;
            if (cells_[i] == key) continue;
            cells_[i] = key;
            changed = true;
            const uint32_t fg = text_colours[attr & 0x0F], bg = text_colours[attr >> 4 & 7];
            uint32_t* out = f.pixels.data() + size_t(row) * t.char_height * w + size_t(col) * 8;
            for (uint32_t line = 0; line < t.char_height; ++line, out += w) {
                uint8_t bits = hidden ? 0 : glyph_row(code, t.char_height, line);
                if (cursor && int32_t(line) >= t.cursor_first && int32_t(line) <= t.cursor_last) bits = 0xFF;
                for (uint32_t x = 0; x < 8; ++x) out[x] = bits & (0x80 >> x) ? fg : bg;
            }
        }
    return changed;
}

} // namespace pelrin::machine
