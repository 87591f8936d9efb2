// The TrueType engine operations the font unit is written against (engine, face, glyph container,
// size instance, metrics, glyph loading and monochrome rendering), carried out by FreeType 2.
#pragma once

#include <cstdint>
#include <string>

namespace pelrin::ft {

using TT_Error = int32_t;
using TT_F26Dot6 = int32_t; // 26.6 fixed point

struct TT_Engine {
    void* z = nullptr;
};
struct TT_Face {
    void* z = nullptr;
};
struct TT_Glyph {
    void* z = nullptr;
};
struct TT_Instance {
    void* z = nullptr;
};

struct TT_Instance_Metrics {
    TT_F26Dot6 pointsize; // character size in 26.6 points
    uint16_t x_ppem;
    uint16_t y_ppem;
    int32_t x_scale; // 16.16 font units to 26.6 pixels
    int32_t y_scale;
    uint16_t x_resolution;
    uint16_t y_resolution;
};

struct TT_BBox {
    TT_F26Dot6 xMin, yMin, xMax, yMax;
};

struct TT_Glyph_Metrics {
    TT_BBox bbox;
    TT_F26Dot6 bearingX;
    TT_F26Dot6 bearingY;
    TT_F26Dot6 advance;
};

constexpr int32_t TT_Flow_Down = -1;
constexpr int32_t TT_Flow_Up = 1;

// A caller-owned 1-bit bitmap: Rows rows of Cols bytes, most significant bit = leftmost pixel.
struct TT_Raster_Map {
    int32_t Rows;
    int32_t Cols;
    int32_t Width;
    int32_t Flow;
    uint8_t* Buffer;
    int32_t Size;
};

constexpr int32_t TT_Load_Scale_Glyph = 1;
constexpr int32_t TT_Load_Hint_Glyph = 2;
constexpr int32_t TT_Load_Default = TT_Load_Scale_Glyph | TT_Load_Hint_Glyph;

constexpr TT_Error TT_Err_Ok = 0;
constexpr TT_Error TT_Err_Invalid_Engine = 1;
constexpr TT_Error TT_Err_Invalid_Face_Handle = 2;
constexpr TT_Error TT_Err_Invalid_Glyph_Handle = 3;
constexpr TT_Error TT_Err_Invalid_Instance_Handle = 4;
constexpr TT_Error TT_Err_Could_Not_Open_File = 5;
constexpr TT_Error TT_Err_Invalid_Glyph_Index = 6;
constexpr TT_Error TT_Err_Glyph_Not_Loaded = 7;
constexpr TT_Error TT_Err_Invalid_Argument = 8;
constexpr TT_Error TT_Err_Out_Of_Memory = 9;

TT_Error TT_Init_FreeType(TT_Engine& engine);
TT_Error TT_Done_FreeType(TT_Engine& engine);

// Reads the whole file (below 128 MiB) into memory that the face owns, so a file changed or cut
// while the face is open does not matter.
TT_Error TT_Open_Face(TT_Engine engine, const std::string& fname, TT_Face& face);
// Closes the face and every glyph and instance made from it.
TT_Error TT_Close_Face(TT_Face& face);

TT_Error TT_New_Glyph(TT_Face face, TT_Glyph& glyph);
TT_Error TT_New_Instance(TT_Face face, TT_Instance& instance);
TT_Error TT_Set_Instance_Resolutions(TT_Instance instance, uint16_t xres, uint16_t yres);
TT_Error TT_Set_Instance_CharSize(TT_Instance instance, TT_F26Dot6 charsize);
TT_Error TT_Get_Instance_Metrics(TT_Instance instance, TT_Instance_Metrics& metrics);

// Loads glyph `index` scaled to the instance and hinted into the container. On failure the
// container holds no glyph.
TT_Error TT_Load_Glyph(TT_Instance instance, TT_Glyph glyph, uint16_t index, int32_t flags);
TT_Error TT_Get_Glyph_Metrics(TT_Glyph glyph, TT_Glyph_Metrics& metrics);
// Renders the loaded outline, moved by (xoff, yoff) in 26.6, into the map (set bit = inside).
TT_Error TT_Get_Glyph_Bitmap(TT_Glyph glyph, TT_Raster_Map& map, TT_F26Dot6 xoff, TT_F26Dot6 yoff);

// The glyph index of character `code` through the face's character map: Unicode when the face
// has one, else the first map it offers. `mapped` is false when the face has no usable map.
uint16_t TT_Char_Index(TT_Face face, uint32_t code, bool& mapped);

} // namespace pelrin::ft
