// The font unit: PLR font records and their loader and writer, the bitmap and vector font object
// `tplr`, the TrueType font object `tttf` and the system font.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "pelrin/core/pl_glob.h"
#include "pelrin/core/surfaces.h"
#include "pelrin/font/ft_adapter.h"
#include "pelrin/platform/newfrontier.h"
#include "pelrin/platform/stream32.h"

namespace pelrin {

constexpr uint16_t fontversion = 0x0101;
inline constexpr char idfont[5] = "Fnt2";

#pragma pack(push, 1)
// The per-sub-font part of a font header (also the last 40 bytes of `tfont`).
struct tsubfont {
    uint32_t fontstart;
    uint8_t bpp;
    uint16_t bpl;
    uint16_t sizex;
    uint16_t sizey;
    uint16_t baseline;
    uint16_t descender;
    uint16_t startchar;
    uint16_t endchar;
    uint8_t distance;
    uint8_t randomx;
    uint8_t randomy;
    int32_t usedcolors;
    int32_t spacer;
    uint8_t reserved[10];
};

// The 128-byte header of a PLR file; in memory `data` holds the handle of the data block.
struct tfont {
    char id[4];
    uint16_t version;
    char name[32];
    char copyright[32];
    char fonttype[4];
    uint16_t numofsubfonts;
    uint16_t data;
    uint8_t space[2];
    int32_t size;
    int32_t flags;
    // current sub-font, laid out exactly as tsubfont
    uint32_t fontstart;
    uint8_t bpp;
    uint16_t bpl;
    uint16_t sizex;
    uint16_t sizey;
    uint16_t baseline;
    uint16_t descender;
    uint16_t startchar;
    uint16_t endchar;
    uint8_t distance;
    uint8_t randomx;
    uint8_t randomy;
    int32_t usedcolors;
    int32_t spacer;
    uint8_t reserved[10];
};

// One stroked glyph: advance, height and `numoflines` three-byte points follow.
struct tvecpoint {
    uint8_t code; // 1 = move, anything else = draw
    uint8_t x;
    uint8_t y;
};
struct tvecchar {
    uint8_t sizex;
    uint8_t sizey;
    uint16_t numoflines;
    // tvecpoint coordinates[numoflines];
};
#pragma pack(pop)

static_assert(sizeof(tsubfont) == 40);
static_assert(sizeof(tfont) == 128);
static_assert(offsetof(tfont, numofsubfonts) == 74);
static_assert(offsetof(tfont, data) == 76);
static_assert(offsetof(tfont, size) == 80);
static_assert(offsetof(tfont, flags) == 84);
static_assert(offsetof(tfont, fontstart) == 88);
static_assert(offsetof(tfont, bpp) == 92);
static_assert(offsetof(tfont, bpl) == 93);
static_assert(offsetof(tfont, sizex) == 95);
static_assert(offsetof(tfont, baseline) == 99);
static_assert(offsetof(tfont, startchar) == 103);
static_assert(offsetof(tfont, distance) == 107);
static_assert(offsetof(tfont, usedcolors) == 110);
static_assert(offsetof(tfont, spacer) == 114);
static_assert(offsetof(tfont, reserved) == 118);
static_assert(sizeof(tvecchar) == 4 && sizeof(tvecpoint) == 3);

// Small accessors for the fixed-length text fields.
inline std::string font_text(const char* field, size_t n) { return std::string(field, strnlen(field, n)); }
inline void set_font_text(char* field, size_t n, const std::string& s) {
    std::memset(field, 0, n);
    std::memcpy(field, s.data(), s.size() < n ? s.size() : n - 1);
}
inline bool font_has_id(const tfont& f) { return std::memcmp(f.id, idfont, 4) == 0; }
inline bool font_loaded(const tfont& f) { return font_has_id(f) && f.data != 0; }

// --- loading and releasing ---------------------------------------------------------------------

// Reads a font from the stream's position into `font`; consumes the stream (see the table of
// results in the unit's documentation). Returns an error code.
uint16_t loadfont(TStream32& stream, tfont& font);
// Releases a font loaded by loadfont; leaves the record all zero.
uint16_t closefont(tfont& font);

// The built-in system font: 3,712 bytes of PLR image, loaded into fnsystem at start-up.
constexpr uint32_t systemfont_bytes = 3712;
const uint8_t* systemfont_image();
// Loads the system font image into `font` through a memory stream; an error code.
uint16_t load_system_font(tfont& font);
// Start-up step right after the definitions unit's: loads fnsystem (core/pl_glob.h); a failure
// is reported and ends the program.
void start_system_font();

// --- font objects --------------------------------------------------------------------------------

class tplfont {
  public:
    ttextalign fnalign{0, 0}; // x: textleft/right/centered, y: texttop/bottom/2 centred
    double fnsizex = 0.0;
    double fnsizey = 0.0;

    constexpr tplfont() = default;

    bool init() { return true; }
    void close() {}
};

class tplr : public tplfont {
  public:
    tfont font{};
    double fnangle = 0.0;
    int32_t fnflags = 0;
    TSelector fnbmp8data = 0; // 128 packed colour levels of a grey-level font

    constexpr tplr() = default;
    tplr(const tplr&) = delete;
    tplr& operator=(const tplr&) = delete;
    ~tplr() { close(); }

    bool init(TStream32& stream);
    void close();

    void setfontattributes(int32_t xalign, int32_t yalign, int32_t flags);
    void setfontsize(double size);
    int32_t width(const std::string& s);
    int32_t height(const std::string& s);
    void write(tpelrin& screen, int32_t x, int32_t y, const std::string& s, int32_t col);

    // Writes the font (header with 0 for `data`, then the data block) to the stream; the stream
    // stays open.
    uint16_t savefont(TStream32& stream);

    bool loaded() const { return font_loaded(font); }

  protected:
    // The constructor's loading step; the stream stays open.
    bool load_from(TStream32& stream);
    // After a font is in `font`: the rest of the constructor.
    bool finish_init();
};

// One rendered TrueType glyph.
class tcharpic {
  public:
    int16_t xo = 0;
    int16_t yo = 0;
    int16_t advance = 0;
    ft::TT_Raster_Map raster{};
    // The glyph is too large to be pictured (its box or offsets beyond what a picture holds).
    bool oversize = false;

    tcharpic() = default;
    tcharpic(const tcharpic&) = delete;
    tcharpic& operator=(const tcharpic&) = delete;
    ~tcharpic() { done(); }

    void init(const ft::TT_Instance_Metrics& imetrics, ft::TT_Glyph& glyph);
    void done();
    bool has_bitmap() const { return raster.Buffer != nullptr; }
};

// A TrueType face rendered into a 1-bit font of codes 29 to 255 at the requested size.
class tttf : public tplr {
  public:
    tcharpic* charmap[256] = {};
    ft::TT_Glyph glyph{};
    ft::TT_Face face{};
    ft::TT_Instance instance{};
    ft::TT_Instance_Metrics metrics{};

    tttf() = default;
    ~tttf() { close(); }

    bool init(const std::string& fname);
    void close();
    // Renders the font at `size` points. A size at which some glyph is wider or taller than a
    // glyph record holds (255 pixels) gives errtoolarge, one the engine cannot set errrangeerror;
    // the font of the previous size then stays as it was.
    uint16_t setfontsize(double size);
    tcharpic* getcharpic(uint8_t c);

    // Live objects; the engine exists while this is above 0.
    static int32_t live_count();

  private:
    bool open_ = false;
    void drop_charmap();
};

// The system font object, created when the unit starts.
extern constinit tplr sysfont;

void start_pl_font();

} // namespace pelrin
