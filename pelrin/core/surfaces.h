// Drawing surfaces: the mode record every per-depth routine works on, the routine table chosen by
// depth and memory organisation, the surface types and the global bank-switching state.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "pelrin/core/images.h"
#include "pelrin/core/pl_glob.h"
#include "pelrin/platform/newfrontier.h"

namespace pelrin {

struct tfont; // pelrin/font/pl_font.h
struct trgb;  // pelrin/colour/pl_col.h
struct tmode;

struct tviewport {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0; // absolute surface coordinates, edges inclusive
    // No pixel inside (setviewport makes such a viewport from an inverted or cut-away rectangle):
    // every drawing operation returns at once.
    bool empty() const { return x2 < x1 || y2 < y1; }
};

struct ttextalign {
    int16_t x = 0, y = 0;
};

// Text settings of a surface; set at construction, read by nothing of the library afterwards.
struct ttextsettings {
    tfont* font = nullptr;
    ttextalign align;
    double sizex = 0, sizey = 0, angle = 0;
    int32_t flags = 0;
    TSelector bmp8data = 0; // 512-byte work buffer
};

// A corner of a polygon or a point of a polyline, viewport-relative.
struct shape_point {
    int32_t x = 0, y = 0;
};

// Beside the fill mode in the top byte: fill polygons by the non-zero winding rule (even-odd
// without it).
constexpr int32_t fillnonzero = 0x00000001;

// A fill mode of the shapes beside those of fillrect (top byte 0x10, which fillrect leaves
// unused and refuses): each pixel of the shape is mixed with the colour as proc_ap mixes it, at
// the level in bits 8-15 (0 draws nothing, 255 almost exactly the colour); alpha_fill(level)
// builds the flags. The surface's pattern chooses the pixels as for the other modes.
constexpr int32_t fillalpha = 0x10000000;
constexpr int32_t alpha_fill(uint8_t level) { return fillalpha | int32_t(level) << 8; }

// --- the routine table ------------------------------------------------------------------------------
// Colours are packed pixels of the surface's depth unless stated; `proc_ap` takes an unpacked trgb
// value (blue bits 0-7, green 8-15, red 16-23).
using tcalcofs = uint32_t (*)(uint16_t x, uint16_t y, tmode& mode);
using tproc_ap = void (*)(int32_t x, int32_t y, uint32_t col, uint8_t alpha, tmode& mode);
using tproc_pp = void (*)(int32_t x, int32_t y, uint32_t col, tmode& mode);
using tproc_gp = uint32_t (*)(int32_t x, int32_t y, tmode& mode);
using tproc_line = void (*)(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t col, tmode& mode);
using tproc_fillrect = void (*)(int32_t x, int32_t y, int32_t sizex, int32_t sizey, uint32_t col,
                                int32_t flags);
using tproc_hline = void (*)(int32_t x, int32_t y, int32_t width, uint32_t col, tmode& mode);
using tproc_vline = void (*)(int16_t x, int16_t y, int16_t height, uint32_t col, tmode& mode);
using tproc_patternln = void (*)(int16_t x, int16_t y, int16_t width, uint32_t col, int32_t flags,
                                 tmode& mode);
using tproc_dr = void (*)(int32_t x, int32_t y, timage image, int32_t flags, tmode& mode);
using tproc_gt = void (*)(int32_t x1, int32_t y1, int32_t x2, int32_t y2, timage image, tmode& mode);
using tproc_scale = void (*)(int32_t px, int32_t py, int32_t sx, int32_t sy, timage image, int32_t flags,
                             tmode& mode);
// Our own slot beside the sixteen: x, y ABSOLUTE, width pixels, col an unpacked trgb value as for
// proc_ap; the span is clipped to the viewport and drawn where the surface's pattern is set.
using tproc_alpha_span = void (*)(int32_t x, int32_t y, int32_t width, uint32_t col, uint8_t alpha,
                                  tmode& mode);
using tdrvproc = void (*)(); // slots whose arguments the display driver defines (cast on use)

using trgbproc = uint32_t (*)(uint8_t r, uint8_t g, uint8_t b);
using tdergbproc = void (*)(uint32_t col, trgb& rgb);
using tonclose = void (*)();

// The memory and drawing state of a surface; every per-depth routine receives it by reference.
struct tmode {
    int32_t mode = 0;            // driver mode number (screens); 0 for memory surfaces
    uint16_t maxx = 0, maxy = 0; // viewport width - 1 and height - 1
    uint16_t resx = 0, resy = 0;
    uint16_t visx = 0, visy = 0;
    int32_t lasty = 0;
    int32_t requiredlines = 0, requiredmem = 0;
    uint32_t displayofs = 0; // added to every linear address
    int32_t pageadd = 0;     // line offset added to every y on banked screens
    uint16_t actpage = 0, vispage = 0;
    uint32_t pagesize = 0;
    uint16_t bpp = 0;
    uint32_t pixel = 0; // bytes per pixel
    uint32_t bpl = 0;   // bytes per line
    int32_t flags = 0;  // mdlinear, mdtwowin
    uint32_t linearptr = 0;
    TSelector writeptr = 0, readptr = 0;
    uint32_t memsize = 0;
    uint8_t device = 0;
    uint8_t numofpages = 0;
    int32_t linestyle = 0;
    tpattern pattern{};
    ttextsettings font;
    tviewport actviewport;
    tcalcofs calcofs = nullptr;
    TSelector virtpal = 0, rgbdata = 0; // depth 8 only
    bool palchanged = false;
};

// A surface's routine table: every slot that the per-depth families, the image unit and the
// display driver fill. One record, so that a window copies its father's table and a closed
// surface clears its own with one assignment.
struct tsurface_routines {
    tproc_ap proc_ap = nullptr;
    tproc_pp proc_pp = nullptr;
    tproc_gp proc_gp = nullptr;
    tproc_pp proc_addp = nullptr;
    tproc_pp proc_subp = nullptr;
    tproc_line proc_line = nullptr;
    tproc_fillrect proc_fillrect = nullptr;
    tproc_hline proc_hline = nullptr;
    tproc_vline proc_vline = nullptr;
    tproc_patternln proc_patternln = nullptr;
    tproc_dr proc_dr_curr = nullptr;
    tproc_dr proc_dr_conv = nullptr;
    tproc_gt proc_gt_curr = nullptr;
    tdrvproc proc_bitblit = nullptr;
    tproc_scale proc_scale = nullptr;
    tdrvproc proc_clear = nullptr;
    tproc_alpha_span proc_alpha_span = nullptr; // alpha-filled shape spans, set by set4lin / set4bnk
};

// The base surface. Methods are bound statically; per-depth behaviour comes from the routine table.
// Descendants fill `mode`, the viewport and the table, then call tpelrin::init.
struct tpelrin : tsurface_routines {
    tmode mode;
    tonclose onclose = nullptr;
    int32_t maxx = 0, maxy = 0, centerx = 0, centery = 0;
    trgbproc rgb = nullptr;
    tdergbproc dergb = nullptr;

    // true between a successful tpelrin::init and tpelrin::close
    bool surface_open = false;

    tpelrin() = default;
    tpelrin(const tpelrin&) = delete;
    tpelrin& operator=(const tpelrin&) = delete;
    ~tpelrin() { close(); }

    // The routine table as one record.
    tsurface_routines& routines() { return *this; }
    const tsurface_routines& routines() const { return *this; }

    std::string getversionstring() const;
    uint32_t gray(uint8_t val) const;
    void putpixel(int32_t x, int32_t y, uint32_t col);
    void line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t col, int32_t flags);
    void fillrect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t col, int32_t flags);
    void hline(int32_t x, int32_t y, int32_t width, uint32_t col);
    void vline(int32_t x, int32_t y, int32_t height, uint32_t col);
    void setpattern(const tpattern& pattern);
    void get(int32_t x1, int32_t y1, int32_t x2, int32_t y2, timage& image);
    void draw(int32_t x, int32_t y, timage& image, int32_t flags);
    void aaline(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t col);

    // Shapes (shapes_*.cpp), viewport-relative. Outlines and filled forms are drawn as spans
    // through fillrect, with its fill modes (flags) and the surface's pattern, or with fillalpha
    // through proc_alpha_span.
    // Circles of radius 0 ... 65535 and ellipses of radii 0 ... 32767 (a across, b down) about
    // (x, y), from the calc_circle / calc_ellipse tables; other radii draw nothing.
    void circle(int32_t x, int32_t y, int32_t r, uint32_t col, int32_t flags);
    void fill_circle(int32_t x, int32_t y, int32_t r, uint32_t col, int32_t flags);
    void ellipse(int32_t x, int32_t y, int32_t a, int32_t b, uint32_t col, int32_t flags);
    void fill_ellipse(int32_t x, int32_t y, int32_t a, int32_t b, uint32_t col, int32_t flags);
    // Antialiased circle outline, blended through proc_ap as aaline blends.
    void aa_circle(int32_t x, int32_t y, int32_t r, uint32_t col);
    // Lines between consecutive points (polygon: and back to the first); flags as for line.
    void polyline(std::span<const shape_point> points, uint32_t col, int32_t flags);
    void polygon(std::span<const shape_point> points, uint32_t col, int32_t flags);
    // Filled polygon of any corners, even-odd (or fillnonzero); pixel (x, y) is filled when the
    // point (x, y) is inside, points on left and top edges being inside: polygons sharing an edge
    // neither overlap nor leave a gap. A triangle is the fast case of the same rule.
    void fill_polygon(std::span<const shape_point> points, uint32_t col, int32_t flags);
    void fill_triangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, uint32_t col,
                       int32_t flags);
    // Fills the 4-connected region of the colour at (x, y), within the viewport.
    void flood_fill(int32_t x, int32_t y, uint32_t col, int32_t flags);

    bool init();
    void close();
    // Descendant constructors start from a cleared object (fields and routine table).
    void clear_fields();
};

// A surface on an opened image of 15, 16, 24 or 32 bits; locks the image for its lifetime. An
// image already locked (by another memory surface) is refused.
struct tplmem : tpelrin {
    timage* imgptr = nullptr;

    ~tplmem() { close(); }
    bool init(timage& image);
    void close();
};

// A window into a father surface: takes its memory and routines from the father (see window_of).
struct tplwindow : tpelrin {
    tpelrin* father = nullptr;

    ~tplwindow() { close(); }
    // Shares the father's memory, depth and routine table; the viewport is the father's rectangle
    // (x1, y1)-(x2, y2) in the father's absolute coordinates, cut to the father's viewport.
    // False when the father is not open or the rectangle is empty after the cut.
    bool init(tpelrin& of, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void close();
};

void setviewport(tpelrin& screen, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void set4lin(tpelrin& scrobj);
void set4bnk(tpelrin& scrobj);

// --- bank switching, shared by all banked surfaces --------------------------------------------------
using tsetbank = void (*)(uint16_t bank);
using tbankstep = void (*)();
extern constinit tsetbank setbank;
extern constinit tbankstep incbank;
extern constinit tbankstep decbank;
extern constinit uint16_t lastbank; // 0xFFFF before the first switch

// The routines the bank globals hold until a driver installs its own: they only track lastbank.
void setbank_none(uint16_t bank);
void incbank_none();
void decbank_none();

// Chooses rgb and dergb by mode.bpp (15, 16, 24, 32; others leave them nil).
void set_colour_procs(tpelrin& s);

// Rounding of the antialiased line: (val - 1) / 65536 to nearest, halves upwards, in 16 bits.
uint16_t backshift(int32_t val);

} // namespace pelrin
