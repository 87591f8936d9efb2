// TrueType fonts: each glyph rendered by the engine into a 1-bit map, then all of codes 29 to 255
// gathered into a 1-bit PLR font held by the object.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "pelrin/font/font_glyphs.h"
#include "pelrin/font/font_text.h"
#include "pelrin/font/pl_font.h"

namespace pelrin {

using namespace ft;

namespace {
constinit int32_t live = 0;
constinit TT_Engine engine{};

constexpr uint32_t first_code = 29;
constexpr uint32_t codes = 256 - first_code; // 227

inline uint8_t reverse_bits(uint8_t b) {
    b = uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
}
} // namespace

int32_t tttf::live_count() { return live; }

// --- one rendered glyph ------------------------------------------------------------------------------

void tcharpic::init(const TT_Instance_Metrics& imetrics, TT_Glyph& glyph) {
    done();
    TT_Glyph_Metrics gm{};
    // A glyph that did not load has no picture: it is drawn as nothing and advances by 0.
    if (TT_Get_Glyph_Metrics(glyph, gm) != TT_Err_Ok) return;
    const TT_BBox& b = gm.bbox;
    // 26.6 values to whole pixels, dividing toward zero, in 64 bits whatever the face holds.
    const int64_t width = (int64_t(b.xMax) - b.xMin + 63) / 64 + 1;
    const int64_t rows = (int64_t(b.yMax) - b.yMin + 63) / 64 + 1;
    const int64_t x0 = (int64_t(b.xMin) + 63) / 64;
    const int64_t y0 = ((3 * int64_t(imetrics.y_ppem)) >> 2) + (-(int64_t(b.yMax) + 63)) / 64;
    const int64_t adv = int64_t(gm.advance) / 64 + 1;
    if (width <= 0 || rows <= 0) return; // a reversed box: no picture
    // A picture is at most 2048 pixels each way (about 1500 points at 96 dpi) and its offsets fit
    // 16 bits; anything beyond is marked, so that the font built from it can be refused instead
    // of holding a glyph that silently lost its picture.
    auto in16 = [](int64_t v) { return v >= INT16_MIN && v <= INT16_MAX; };
    if (width > 2048 || rows > 2048 || !in16(x0) || !in16(y0) || !in16(adv)) {
        oversize = true;
        return;
    }
    raster.Width = int32_t(width);
    raster.Rows = int32_t(rows);
    raster.Flow = TT_Flow_Down;
    raster.Cols = (raster.Width + 7) / 8;
    raster.Size = raster.Cols * raster.Rows;
    raster.Buffer = static_cast<uint8_t*>(std::calloc(size_t(raster.Size), 1));
    if (!raster.Buffer) return;
    TT_Get_Glyph_Bitmap(glyph, raster, -(b.xMin & -64), -(b.yMin & -64));
    xo = int16_t(x0);
    yo = int16_t(y0);
    advance = int16_t(adv);
}

void tcharpic::done() {
    std::free(raster.Buffer);
    raster = TT_Raster_Map{};
    xo = yo = advance = 0;
    oversize = false;
}

// --- the TrueType font object --------------------------------------------------------------------------

bool tttf::init(const std::string& fname) {
    close();
    if (live == 0) TT_Init_FreeType(engine);
    ++live;
    if (TT_Open_Face(engine, fname, face) != TT_Err_Ok) {
        if (--live == 0) TT_Done_FreeType(engine);
        return false;
    }
    open_ = true;
    TT_New_Glyph(face, glyph);
    TT_New_Instance(face, instance);
    TT_Set_Instance_Resolutions(instance, 96, 96);
    fnalign = ttextalign{0, 0};
    fnangle = 0;
    fnflags = 0;
    fnsizex = fnsizey = 0;
    setfontsize(7.0);
    return true;
}

void tttf::close() {
    if (open_) {
        drop_charmap();
        TT_Close_Face(face);
        glyph = TT_Glyph{};
        instance = TT_Instance{};
        open_ = false;
        if (--live == 0) TT_Done_FreeType(engine);
    }
    tplr::close();
}

void tttf::drop_charmap() {
    for (tcharpic*& p : charmap) {
        delete p;
        p = nullptr;
    }
}

tcharpic* tttf::getcharpic(uint8_t c) {
    if (!open_) return nullptr;
    if (!charmap[c]) {
        // Glyphs are found through the face's character map; only a face without one is read in
        // the order of its glyphs, starting three before the space.
        bool mapped = false;
        const uint16_t index = TT_Char_Index(face, c, mapped);
        bool ok;
        if (mapped)
            ok = index != 0 && TT_Load_Glyph(instance, glyph, index, TT_Load_Default) == TT_Err_Ok;
        else
            ok = c >= first_code &&
                 TT_Load_Glyph(instance, glyph, uint16_t(c - first_code), TT_Load_Default) == TT_Err_Ok;
        auto* p = new tcharpic;
        if (ok) p->init(metrics, glyph);
        charmap[c] = p;
    }
    return charmap[c];
}

uint16_t tttf::setfontsize(double size) {
    if (!open_) return errnotopen;
    // Every glyph is rendered and measured at the new size before the current font is touched: a
    // size the glyph records cannot describe leaves the font, the instance and its metrics as they
    // were.
    const TT_Instance_Metrics before = metrics;
    drop_charmap();
    const bool sized = TT_Set_Instance_CharSize(instance, TT_F26Dot6(fonttext::near(size * 64))) == TT_Err_Ok;
    TT_Get_Instance_Metrics(instance, metrics);
    uint16_t refused = sized ? errnoerror : errrangeerror;

    // A record holds its width and height in one byte each; a glyph wider or taller than 255
    // pixels at this size cannot be stored.
    tcharpic* pic[256] = {};
    int32_t last = 0;
    for (uint32_t c = first_code; c < 256 && refused == errnoerror; ++c) {
        tcharpic* p = pic[c] = getcharpic(uint8_t(c));
        if (!p) continue;
        if (p->oversize) refused = errtoolarge;
        if (!p->has_bitmap()) continue;
        const int32_t w = c == 32 ? p->advance : p->raster.Width + p->xo - 1;
        if (w > 255 || p->raster.Rows > 255) refused = errtoolarge;
        if (p->yo < last) last = p->yo;
    }
    last = -last; // rows needed above the highest glyph top
    int32_t sx = 0, sy = 0;
    for (uint32_t c = first_code; c < 256 && refused == errnoerror; ++c) {
        const tcharpic* p = pic[c];
        if (!p || !p->has_bitmap()) continue;
        sx = std::max(sx, p->raster.Width + p->xo);
        sy = std::max(sy, p->raster.Rows + p->yo + last);
    }
    if (sy > 255) refused = errtoolarge;
    if (refused != errnoerror) {
        drop_charmap();
        if (before.pointsize != 0) TT_Set_Instance_CharSize(instance, before.pointsize);
        metrics = before;
        return refused;
    }

    if (font_has_id(font) && font.data != 0) {
        TSelector sel = font.data;
        FreeMem32(sel);
    }
    std::memset(&font, 0, sizeof font);
    std::memcpy(font.id, idfont, 4);
    font.version = fontversion;
    std::memcpy(font.fonttype, "BMP1", 4);
    font.bpp = 1;
    font.startchar = uint16_t(first_code);
    font.endchar = 255;
    font.distance = 1;
    font.usedcolors = 2;
    font.sizex = uint16_t(sx);
    font.sizey = uint16_t(sy);
    font.bpl = uint16_t((sx + 7) >> 3);
    font.spacer = sx >> 1;
    font.baseline = uint16_t(sy);
    const uint32_t record = uint32_t(sy) * font.bpl + 2;
    const uint32_t bytes = codes * (uint32_t(sy) * font.bpl + 6);
    TSelector sel = 0;
    GetMem32(sel, int32_t(fontdata::block_bytes(int32_t(bytes))));
    if (sel == 0) {
        // No block: the font measures 0 and draws nothing.
        font.size = 0;
        drop_charmap();
        return errnomem;
    }
    font.size = int32_t(bytes);
    font.data = sel;
    const uint32_t total = fontdata::block_bytes(font.size);
    uint8_t* block = ptr48(ptr48_of(sel), total);
    std::memset(block, 0, total);
    const uint32_t bpl = font.bpl;
    for (uint32_t c = first_code; c < 256; ++c) {
        const uint32_t i = c - first_code;
        uint32_t pos = codes * 4 + i * record;
        std::memcpy(block + i * 4, &pos, 4);
        tcharpic* p = pic[c];
        if (!p || !p->has_bitmap()) continue;
        const int32_t span = p->raster.Width + p->xo;
        int32_t w = span != 0 ? span - 1 : 0;
        if (c == 32) w = p->advance;
        block[pos] = uint8_t(w);
        block[pos + 1] = uint8_t(p->raster.Rows + p->yo + last);
        pos += uint32_t(p->yo + last) * bpl + 2;
        const uint32_t cols = uint32_t(p->raster.Cols);
        for (int32_t r = 0; r < p->raster.Rows; ++r, pos += bpl) {
            const uint8_t* src = p->raster.Buffer + size_t(r) * cols;
            for (uint32_t j = 0; j < bpl && j < cols; ++j) block[pos + j] = reverse_bits(src[j]);
        }
        delete p;
        charmap[c] = nullptr;
    }
    return errnoerror;
}

} // namespace pelrin
