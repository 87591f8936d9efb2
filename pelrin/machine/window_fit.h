// Where the picture goes in the window: kept in its shape, scaled by whole multiples when the
// window allows (so that every pixel of the picture is a block of equal window pixels), and
// centred between black bars.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pelrin::machine {

enum class aspect_setting {
    frame,      // the picture in its own shape (the default)
    four_three, // 320x200 and 640x400 pictures stretched to 4:3, as a monitor of the time shows them
};
// PELRIN_ASPECT: "4:3" or unset / "frame" / anything else for the picture's own shape.
aspect_setting aspect_from(const char* setting);

struct extent {
    uint32_t width = 0, height = 0;
    bool operator==(const extent&) const = default;
};
struct placement {
    int32_t x = 0, y = 0;
    uint32_t width = 0, height = 0;
    bool operator==(const placement&) const = default;
};

// The shape a picture is shown in.
extent shown_shape(extent picture, aspect_setting aspect);

// Where a picture of that shape goes in a drawable area of `area`: the largest whole multiple of
// the shape that fits, centred; a shape larger than the area is shrunk to fit, keeping its shape.
placement place_picture(extent area, extent shape);

// The size of a window for a picture of that shape on a desktop of `desktop`: the largest whole
// multiple that leaves a tenth of the desktop free (at least the picture itself when it fits).
extent window_size_for(extent shape, extent desktop);

// The source row that row `y` of a picture stretched from `rows` to `shown_rows` rows shows.
inline uint32_t source_row(uint32_t y, uint32_t rows, uint32_t shown_rows) {
    return uint32_t(uint64_t(y) * rows / shown_rows);
}

// A picture of `from` (0x00RRGGBB pixels, rows of from.width) resampled to `to` by area averaging:
// each pixel of the result is the mean of the part of the picture it covers, every source pixel
// weighted by how much of it lies there. A window smaller than the picture shows it so: lines of
// text thin out evenly instead of whole rows dropping away. `out` rows are `out_pitch` pixels
// apart. `scratch` is working memory the caller keeps between calls.
struct axis_taps {
    // Per result pixel: its first source pixel, how many it takes, where its weights begin.
    std::vector<uint32_t> first, count;
    std::vector<size_t> at;
    std::vector<uint32_t> weights;
};
struct area_scratch {
    axis_taps across, down;
    std::vector<uint32_t> row_sums; // per source row, per result column, per channel
    std::vector<uint32_t> totals32; // one result row, per channel
    std::vector<uint64_t> totals;   // the same for pictures too large for 32-bit totals
};
void area_average(const uint32_t* in, extent from, uint32_t* out, size_t out_pitch, extent to,
                  area_scratch& scratch);

} // namespace pelrin::machine
