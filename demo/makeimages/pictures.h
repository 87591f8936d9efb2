// The demo's pictures: each is drawn on a 32-bit Pelrin image and handed over as RGBA rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plnimages {

struct picture {
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> px; // R, G, B, A per pixel, rows top to bottom
};

// Font used for the lettering of the title, the logo and the sprite.
picture make_background_tile();               // bg2: 64 x 64, seamless
picture make_logo(const std::string& font);   // pln-250: 250 x 50, stored with a palette
std::vector<uint8_t> logo_palette();          // the logo's colours, RGB triples
picture make_landscape();                     // fade1: 320 x 240
picture make_plasma();                        // fade2: 320 x 240
picture make_flare();                         // flare1: 320 x 240, light on black
picture make_title(const std::string& font);  // text: alpha-mapped title
picture make_sprite(const std::string& font); // plnspr: 96 x 96 with alpha

bool write_rgb(const std::string& path, const picture& p);
bool write_rgba(const std::string& path, const picture& p);
bool write_palette(const std::string& path, const picture& p, const std::vector<uint8_t>& palette_rgb);

} // namespace plnimages
