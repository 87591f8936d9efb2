// Surfaces: the bank globals, the viewport and the life of the base surface and of window
// surfaces. The routine tables by depth are filled at the top of the library
// (start/surface_routines.cpp), where the drivers and the image unit meet.
#include "pelrin/core/surfaces.h"

#include <algorithm>

#include "pelrin/core/kernels.h"

namespace pelrin {

// --- viewport and routine tables --------------------------------------------------------------------

namespace {

// The columns and rows of absolute coordinates that a surface's memory holds: a memory surface
// its image, a screen (or any other surface) the whole lines of its memory, a window those of
// its father.
void memory_extent(const tpelrin& s, int64_t& cols, int64_t& rows) {
    const tmode& m = s.mode;
    if (m.device == dvwindow) {
        // A window inside a window recurses until it reaches a surface that is not a window, so
        // the extent is that of the memory really drawn on. The cast relies on dvwindow being set
        // by tplwindow::init alone. Without a father the code falls through to the window's own
        // copied mode.
        if (const tpelrin* f = static_cast<const tplwindow&>(s).father) return memory_extent(*f, cols, rows);
    }
    // A zero pixel size or line length would divide by zero below, so such a surface is measured
    // by its resolution, like an image.
    if (m.device == dvmemory || m.pixel == 0 || m.bpl == 0) {
        cols = m.resx;
        rows = m.resy;
        return;
    }
    // Both divisions drop a remainder, so a partial last line does not count. With 4 bytes per
    // pixel, 2560 bytes per line and 4194304 bytes of memory this gives 640 columns and 1638 rows.
    // On a banked surface pageadd is added to every y later, so with pageadd 480 only 1158 rows
    // may be addressed.
    cols = m.bpl / m.pixel;
    rows = int64_t(m.memsize / m.bpl) - ((m.flags & mdlinear) ? 0 : m.pageadd);
}

} // namespace

void setviewport(tpelrin& screen, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    // A viewport reaching past the surface's memory would let every drawing call write outside
    // it: the rectangle is cut to the memory (a cut left or top edge moves the origin with it).
    int64_t cols = 0, rows = 0;
    memory_extent(screen, cols, rows);
    const auto cut = [](int64_t v, int64_t lo, int64_t hi) { return int32_t(std::clamp(v, lo, hi)); };
    // The left and top edges may go up to one past the last column or row, and the right and
    // bottom edges down to -1. A rectangle wholly outside therefore becomes empty rather than one
    // pixel wide: with 640 columns, 700..900 turns into 640..639, and -50..-10 into 0..-1, both
    // giving maxx = -1.
    const tviewport v{cut(x1, 0, cols), cut(y1, 0, rows), cut(x2, -1, cols - 1), cut(y2, -1, rows - 1)};
    screen.mode.actviewport = v;
    screen.maxx = v.x2 - v.x1;
    screen.maxy = v.y2 - v.y1;
    // The per-depth routines receive the mode record and not the surface, so the extent is kept in
    // both places. Code that changes one must change the other, as tplmem::init does for very
    // large images.
    screen.mode.maxx = uint16_t(screen.maxx);
    screen.mode.maxy = uint16_t(screen.maxy);
    // The centre is relative to the viewport, not absolute: a width of 640 gives maxx 639 and
    // centerx 319.
    screen.centerx = screen.maxx >> 1;
    screen.centery = screen.maxy >> 1;
}

// --- the base surface -------------------------------------------------------------------------------

std::string tpelrin::getversionstring() const { return pl_versionstr; }

// Packs the same level into all three channels; a surface without a packing procedure answers 0.
uint32_t tpelrin::gray(uint8_t val) const { return rgb ? rgb(val, val, val) : 0; }

void tpelrin::setpattern(const tpattern& pattern) { mode.pattern = pattern; }

void tpelrin::clear_fields() {
    mode = tmode{};
    onclose = nullptr;
    maxx = maxy = centerx = centery = 0;
    rgb = nullptr;
    dergb = nullptr;
    routines() = tsurface_routines{};
    surface_open = false;
}

// Expects resolution, bpl, bpp and the viewport to be filled in. It resets onclose, pattern, line
// style and the page offsets, so a caller that wants other values sets them after this returns, as
// tplmem::init does with displayofs.
bool tpelrin::init() {
    onclose = nullptr;
    mode.visx = mode.resx;
    mode.visy = mode.resy;
    mode.linestyle = lnsdefault;
    mode.pattern = ptdefault;
    mode.font.font = &fnsystem;
    mode.pagesize = uint32_t(mode.resy) * mode.bpl;
    mode.displayofs = 0;
    mode.pageadd = 0;
    GetMem32(mode.font.bmp8data, 512);
    // A surface without its work buffer is not usable: fail the construction.
    if (mode.font.bmp8data == 0) return false;
    centerx = maxx >> 1;
    centery = maxy >> 1;
    if (mode.bpp == 8) {
        GetMem32(mode.virtpal, 1024);
        GetMem32(mode.rgbdata, 4096);
        // surface_open is still false here, so close would free nothing: whatever was obtained has
        // to be given back on the spot.
        if (mode.virtpal == 0 || mode.rgbdata == 0) {
            FreeMem32(mode.virtpal);
            FreeMem32(mode.rgbdata);
            FreeMem32(mode.font.bmp8data);
            return false;
        }
        filldword(TSelOfs32{0, mode.virtpal}, 1024, 0);
        filldword(TSelOfs32{0, mode.rgbdata}, 4096, 0);
        mode.palchanged = true;
    }
    // Replaces rgb and dergb for depths 15 to 32 and leaves them as they are for any other.
    set_colour_procs(*this);
    // Set last, so that close only ever releases a surface whose construction succeeded.
    surface_open = true;
    return true;
}

// May be called repeatedly: the destructors of the descendants and of the base each call it, and
// only the first call on an open surface does anything.
void tpelrin::close() {
    if (!surface_open) return;
    // Cleared before the hook runs, so an onclose that closes the surface again returns at once.
    // The hook still finds the buffers allocated.
    surface_open = false;
    if (onclose) onclose();
    FreeMem32(mode.font.bmp8data);
    // The depth-8 blocks are released too, so that a closed surface holds no memory.
    if (mode.virtpal) FreeMem32(mode.virtpal);
    if (mode.rgbdata) FreeMem32(mode.rgbdata);
}

// --- window surfaces --------------------------------------------------------------------------------

bool tplwindow::init(tpelrin& of, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (!of.surface_open) return false;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const tviewport& fv = of.mode.actviewport;
    x1 = std::max(x1, fv.x1), y1 = std::max(y1, fv.y1);
    x2 = std::min(x2, fv.x2), y2 = std::min(y2, fv.y2);
    if (x1 > x2 || y1 > y2) return false;
    close();
    mode = of.mode;
    mode.device = uint8_t(dvwindow);
    mode.font.bmp8data = 0;
    mode.virtpal = mode.rgbdata = 0;
    rgb = of.rgb;
    dergb = of.dergb;
    routines() = of.routines();
    father = &of; // before the viewport, which is cut to the father's memory
    setviewport(*this, int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2));
    // tpelrin::init resets the page and display offsets; the window keeps its father's.
    const uint32_t displayofs = mode.displayofs;
    const int32_t pageadd = mode.pageadd;
    const uint8_t depth8 = mode.bpp == 8;
    if (depth8) mode.bpp = 0; // the father owns the palette blocks
    const bool ok = tpelrin::init();
    if (depth8) mode.bpp = 8;
    mode.displayofs = displayofs;
    mode.pageadd = pageadd;
    rgb = of.rgb;
    dergb = of.dergb;
    return ok;
}

// The father is only pointed to, never owned or notified, so it has to outlive the window's use.
// The pointer is cleared even when the window was not open.
void tplwindow::close() {
    tpelrin::close();
    father = nullptr;
}

} // namespace pelrin
