/*
 * Integer arithmetic that takes a picture size to a shown shape, a window size and a rectangle in
 * the window. The extent from shown_shape is meant as the shape for the other two functions, and
 * window_size_for falls back on place_picture when the desktop is too small. No state is kept
 * between calls.
 */
#include "pelrin/machine/window_fit.h"

#include <algorithm>
#include <cstring>

namespace pelrin::machine {

aspect_setting aspect_from(const char* setting) {
    return setting && std::strcmp(setting, "4:3") == 0 ? aspect_setting::four_three : aspect_setting::frame;
}

// 320x200 qualifies, as 200 * 16 = 320 * 10, and becomes 320x240; a width divisible by 4 keeps
// that exact.
extent shown_shape(extent picture, aspect_setting aspect) {
    // 16:10 pictures (320x200, 640x400) filled a 4:3 screen: their pixels were taller than wide.
    if (aspect == aspect_setting::four_three && picture.width % 4 == 0 &&
        uint64_t(picture.height) * 16 == uint64_t(picture.width) * 10)
        return {picture.width, picture.width / 4 * 3};
    return picture;
}

placement place_picture(extent area, extent shape) {
    placement p;
    if (shape.width == 0 || shape.height == 0 || area.width == 0 || area.height == 0) return p;
    // Zero when either side does not fit. Area 1000x700 with shape 320x240 gives min(3, 2) = 2:
    // 640x480 at (180, 110).
    uint32_t k = std::min(area.width / shape.width, area.height / shape.height);
    if (k >= 1) {
        p.width = k * shape.width;
        p.height = k * shape.height;
    } else if (uint64_t(area.width) * shape.height <= uint64_t(area.height) * shape.width) {
        p.width = area.width; // narrower than the shape: the width decides
        p.height = std::max<uint32_t>(1, uint32_t(uint64_t(area.width) * shape.height / shape.width));
    } else {
        p.height = area.height;
        p.width = std::max<uint32_t>(1, uint32_t(uint64_t(area.height) * shape.width / shape.height));
    }
    p.x = int32_t((area.width - p.width) / 2);
    p.y = int32_t((area.height - p.height) / 2);
    return p;
}

extent window_size_for(extent shape, extent desktop) {
    if (shape.width == 0 || shape.height == 0) return shape;
    if (desktop.width == 0 || desktop.height == 0) return shape; // nothing known of the desktop
    if (shape.width > desktop.width || shape.height > desktop.height) {
        const placement p = place_picture(desktop, shape);
        return {p.width, p.height};
    }
    uint32_t k = std::min(desktop.width * 9 / 10 / shape.width, desktop.height * 9 / 10 / shape.height);
    // A shape that fits the desktop but not nine tenths of it would give 0.
    k = std::max<uint32_t>(k, 1);
    return {k * shape.width, k * shape.height};
}

} // namespace pelrin::machine
