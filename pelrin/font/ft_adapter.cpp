/*
 * Opens scalable fonts from memory, loads glyph outlines at a chosen size and renders them as
 * 1-bit bitmaps through FreeType 2. Public handles wrap plain pointers: the engine holds the
 * library, and a face record owns the font bytes, glyph containers and size instances made from
 * it. Calls run in order: engine, face, then instance and glyph, then size, load and render.
 * Instances share one FreeType face, so code that sets a size or loads a glyph first makes its own
 * size the active one. Faces must be closed before the engine, because FT_Done_FreeType destroys
 * those still open.
 */
#include "pelrin/font/ft_adapter.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H

#include <cstdio>
#include <cstring>
#include <vector>

namespace pelrin::ft {

namespace {

struct face_rec;

// A glyph container keeps its own copy of the loaded outline, so later loads through the face's
// slot do not change it.
struct glyph_rec {
    face_rec* owner = nullptr;
    bool loaded = false;
    FT_Outline outline{};
    TT_Glyph_Metrics metrics{};
};

// One size setting of a face. Several can exist side by side, since each has its own FT_Size.
struct instance_rec {
    face_rec* owner = nullptr;
    FT_Size size = nullptr;
    uint16_t xres = 72;
    uint16_t yres = 72;
    // In 26.6 points; 0 means no size has been asked for yet.
    TT_F26Dot6 charsize = 0;
};

struct face_rec {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    std::vector<uint8_t> file; // the whole font file: the face reads from here, never from disk
    // These lists own their records, which are freed only by TT_Close_Face, so callers should
    // reuse a container rather than make one per glyph.
    std::vector<glyph_rec*> glyphs;
    std::vector<instance_rec*> instances;
};

// The casts are unchecked: a handle must come from the matching open or new call. A null handle
// stays null, and the callers test for that.
face_rec* face_of(TT_Face f) { return static_cast<face_rec*>(f.z); }
glyph_rec* glyph_of(TT_Glyph g) { return static_cast<glyph_rec*>(g.z); }
instance_rec* instance_of(TT_Instance i) { return static_cast<instance_rec*>(i.z); }

// Can be called repeatedly: `loaded` guards the release, and the reset leaves an empty container.
// The owner's library must still be alive.
void drop_outline(glyph_rec& g) {
    if (g.loaded && g.owner) FT_Outline_Done(g.owner->lib, &g.outline);
    g.outline = FT_Outline{};
    g.loaded = false;
    g.metrics = TT_Glyph_Metrics{};
}

// Largest font file read: far above any real font, low enough that an endless input (a device, a
// pipe) is refused after a bounded read.
constexpr size_t max_font_file = size_t(128) << 20;

// Reads the whole file. A face kept on the file itself would read glyphs from it at every size
// change, and a file cut or rewritten meanwhile would take the program down with it.
bool read_font_file(const std::string& fname, std::vector<uint8_t>& out) {
    std::FILE* f = std::fopen(fname.c_str(), "rb");
    if (!f) return false;
    bool ok = true;
    size_t got = 0;
    out.resize(64 << 10);
    for (;;) {
        // The buffer doubles from 64 KiB, reaching 128 MiB after 11 steps. A full buffer at that
        // size is refused before end of file is seen, so a file of exactly 128 MiB fails too.
        if (got == out.size()) {
            if (out.size() >= max_font_file) {
                ok = false;
                break;
            }
            out.resize(out.size() * 2);
        }
        const size_t n = std::fread(out.data() + got, 1, out.size() - got, f);
        got += n;
        if (n == 0) break;
    }
    // A read of 0 bytes means either end of file or an error, so ferror tells them apart. An empty
    // file also counts as a failure.
    if (std::ferror(f) || got == 0) ok = false;
    std::fclose(f);
    out.resize(ok ? got : 0);
    out.shrink_to_fit();
    return ok;
}

} // namespace

TT_Error TT_Init_FreeType(TT_Engine& engine) {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) {
        engine.z = nullptr;
        return TT_Err_Invalid_Engine;
    }
    engine.z = lib;
    return TT_Err_Ok;
}

TT_Error TT_Done_FreeType(TT_Engine& engine) {
    if (!engine.z) return TT_Err_Invalid_Engine;
    FT_Done_FreeType(static_cast<FT_Library>(engine.z));
    engine.z = nullptr;
    return TT_Err_Ok;
}

TT_Error TT_Open_Face(TT_Engine engine, const std::string& fname, TT_Face& face) {
    face.z = nullptr;
    if (!engine.z) return TT_Err_Invalid_Engine;
    auto* rec = new face_rec;
    rec->lib = static_cast<FT_Library>(engine.z);
    // FT_New_Memory_Face does not copy the bytes, so `file` must not be resized or freed while the
    // face is open. Index 0 picks the first face of a collection.
    if (!read_font_file(fname, rec->file) ||
        FT_New_Memory_Face(rec->lib, rec->file.data(), FT_Long(rec->file.size()), 0, &rec->face) != 0) {
        delete rec;
        return TT_Err_Could_Not_Open_File;
    }
    // Only scalable outlines can be rendered at any size.
    if (!FT_IS_SCALABLE(rec->face)) {
        FT_Done_Face(rec->face);
        delete rec;
        return TT_Err_Could_Not_Open_File;
    }
    face.z = rec;
    return TT_Err_Ok;
}

TT_Error TT_Close_Face(TT_Face& face) {
    face_rec* rec = face_of(face);
    if (!rec) return TT_Err_Invalid_Face_Handle;
    // The order matters: outlines are released through the owner's library, and the record goes
    // last because FT_Done_Face may still use the font bytes in it. Copies of glyph and instance
    // handles dangle afterwards.
    for (glyph_rec* g : rec->glyphs) {
        drop_outline(*g);
        delete g;
    }
    for (instance_rec* i : rec->instances) delete i; // sizes go with the face
    FT_Done_Face(rec->face);
    delete rec;
    face.z = nullptr;
    return TT_Err_Ok;
}

TT_Error TT_New_Glyph(TT_Face face, TT_Glyph& glyph) {
    face_rec* rec = face_of(face);
    glyph.z = nullptr;
    if (!rec) return TT_Err_Invalid_Face_Handle;
    auto* g = new glyph_rec;
    g->owner = rec;
    rec->glyphs.push_back(g);
    glyph.z = g;
    return TT_Err_Ok;
}

TT_Error TT_New_Instance(TT_Face face, TT_Instance& instance) {
    face_rec* rec = face_of(face);
    instance.z = nullptr;
    if (!rec) return TT_Err_Invalid_Face_Handle;
    auto* i = new instance_rec;
    i->owner = rec;
    if (FT_New_Size(rec->face, &i->size) != 0) {
        delete i;
        return TT_Err_Out_Of_Memory;
    }
    rec->instances.push_back(i);
    instance.z = i;
    return TT_Err_Ok;
}

TT_Error TT_Set_Instance_Resolutions(TT_Instance instance, uint16_t xres, uint16_t yres) {
    instance_rec* i = instance_of(instance);
    if (!i) return TT_Err_Invalid_Instance_Handle;
    i->xres = xres;
    i->yres = yres;
    // With no size chosen, the resolutions are only stored; TT_Set_Instance_CharSize applies them
    // later.
    if (i->charsize == 0) return TT_Err_Ok;
    FT_Activate_Size(i->size);
    return FT_Set_Char_Size(i->owner->face, 0, i->charsize, xres, yres) == 0 ? TT_Err_Ok
                                                                             : TT_Err_Invalid_Argument;
}

TT_Error TT_Set_Instance_CharSize(TT_Instance instance, TT_F26Dot6 charsize) {
    instance_rec* i = instance_of(instance);
    if (!i) return TT_Err_Invalid_Instance_Handle;
    if (charsize < 64) charsize = 64; // below one point nothing can be hinted
    i->charsize = charsize;
    // FT_Set_Char_Size changes the face's active size, so without this call another instance would
    // be resized. Width 0 means the same as the height: 768 (12 points) at 96 dpi gives 12 * 96 /
    // 72 = 16 pixels per em.
    FT_Activate_Size(i->size);
    return FT_Set_Char_Size(i->owner->face, 0, charsize, i->xres, i->yres) == 0 ? TT_Err_Ok
                                                                                : TT_Err_Invalid_Argument;
}

TT_Error TT_Get_Instance_Metrics(TT_Instance instance, TT_Instance_Metrics& m) {
    instance_rec* i = instance_of(instance);
    if (!i) return TT_Err_Invalid_Instance_Handle;
    // Read from the instance's own FT_Size, so it need not be the active one.
    const FT_Size_Metrics& sm = i->size->metrics;
    m.pointsize = i->charsize;
    m.x_ppem = sm.x_ppem;
    m.y_ppem = sm.y_ppem;
    m.x_scale = int32_t(sm.x_scale);
    m.y_scale = int32_t(sm.y_scale);
    m.x_resolution = i->xres;
    m.y_resolution = i->yres;
    return TT_Err_Ok;
}

TT_Error TT_Load_Glyph(TT_Instance instance, TT_Glyph glyph, uint16_t index, int32_t flags) {
    instance_rec* i = instance_of(instance);
    glyph_rec* g = glyph_of(glyph);
    if (!i) return TT_Err_Invalid_Instance_Handle;
    // The container must belong to the instance's face, as its outline is later released through
    // its owner.
    if (!g || g->owner != i->owner) return TT_Err_Invalid_Glyph_Handle;
    // Emptied before the index is checked, so a failure from here on leaves no stale glyph behind.
    drop_outline(*g);
    FT_Face face = i->owner->face;
    if (index >= face->num_glyphs) return TT_Err_Invalid_Glyph_Index;
    FT_Int32 load = FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO;
    if (!(flags & TT_Load_Hint_Glyph)) load |= FT_LOAD_NO_HINTING;
    // Replaces the other flags instead of adding to them: FT_LOAD_NO_SCALE itself implies no
    // hinting and no bitmaps. Outline and metrics are then in font units, not 26.6 pixels.
    if (!(flags & TT_Load_Scale_Glyph)) load = FT_LOAD_NO_SCALE;
    FT_Activate_Size(i->size);
    if (FT_Load_Glyph(face, index, load) != 0) return TT_Err_Invalid_Glyph_Index;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return TT_Err_Invalid_Glyph_Index;
    const FT_Outline& src = slot->outline;
    if (FT_Outline_New(i->owner->lib, FT_UInt(src.n_points), src.n_contours, &g->outline) != 0)
        return TT_Err_Out_Of_Memory;
    // The copy needs equal point and contour counts, which the allocation above ensures. A blank
    // glyph such as a space has no points, yet still counts as loaded, with an all-zero box.
    FT_Outline_Copy(&src, &g->outline);
    g->loaded = true;
    FT_BBox box;
    FT_Outline_Get_CBox(&g->outline, &box);
    g->metrics.bbox =
        TT_BBox{TT_F26Dot6(box.xMin), TT_F26Dot6(box.yMin), TT_F26Dot6(box.xMax), TT_F26Dot6(box.yMax)};
    g->metrics.bearingX = TT_F26Dot6(slot->metrics.horiBearingX);
    g->metrics.bearingY = TT_F26Dot6(slot->metrics.horiBearingY);
    g->metrics.advance = TT_F26Dot6(slot->metrics.horiAdvance);
    return TT_Err_Ok;
}

TT_Error TT_Get_Glyph_Metrics(TT_Glyph glyph, TT_Glyph_Metrics& metrics) {
    glyph_rec* g = glyph_of(glyph);
    if (!g) return TT_Err_Invalid_Glyph_Handle;
    if (!g->loaded) {
        metrics = TT_Glyph_Metrics{};
        return TT_Err_Glyph_Not_Loaded;
    }
    metrics = g->metrics;
    return TT_Err_Ok;
}

TT_Error TT_Get_Glyph_Bitmap(TT_Glyph glyph, TT_Raster_Map& map, TT_F26Dot6 xoff, TT_F26Dot6 yoff) {
    glyph_rec* g = glyph_of(glyph);
    if (!g) return TT_Err_Invalid_Glyph_Handle;
    if (!g->loaded) return TT_Err_Glyph_Not_Loaded;
    // Rows * Cols is computed in 64 bits, since 65536 * 65536 would not fit in 32. Width counts
    // pixels and Cols bytes, so a width of 9 needs at least 2 columns.
    if (!map.Buffer || map.Rows <= 0 || map.Cols <= 0 || map.Width <= 0 || map.Width > map.Cols * 8 ||
        int64_t(map.Rows) * map.Cols > map.Size)
        return TT_Err_Invalid_Argument;
    FT_Bitmap bm{};
    bm.rows = unsigned(map.Rows);
    bm.width = unsigned(map.Width);
    // Flowing down means the first row in memory is the top row.
    bm.pitch = map.Flow == TT_Flow_Down ? map.Cols : -map.Cols;
    bm.buffer = map.Buffer;
    bm.pixel_mode = FT_PIXEL_MODE_MONO;
    bm.num_grays = 2;
    // The stored outline itself is moved, then moved back after rendering even on failure;
    // otherwise offsets would add up over repeated calls. FreeType ORs the shape into the bitmap,
    // so the caller clears the buffer beforehand.
    FT_Outline_Translate(&g->outline, xoff, yoff);
    FT_Error e = FT_Outline_Get_Bitmap(g->owner->lib, &g->outline, &bm);
    FT_Outline_Translate(&g->outline, -xoff, -yoff);
    return e == 0 ? TT_Err_Ok : TT_Err_Invalid_Argument;
}

// `mapped` reports whether a character map was found, not whether the character exists: a missing
// character gives index 0 with `mapped` true.
uint16_t TT_Char_Index(TT_Face face, uint32_t code, bool& mapped) {
    face_rec* rec = face_of(face);
    mapped = false;
    if (!rec) return 0;
    FT_Face f = rec->face;
    if (!f->charmap || f->charmap->encoding != FT_ENCODING_UNICODE) {
        // A map that is already active is kept when Unicode cannot be selected; the first map is
        // taken only if none is active. The choice stays with the face for later calls.
        if (FT_Select_Charmap(f, FT_ENCODING_UNICODE) != 0 && !f->charmap && f->num_charmaps > 0)
            FT_Set_Charmap(f, f->charmaps[0]);
    }
    if (!f->charmap) return 0;
    mapped = true;
    FT_UInt idx = FT_Get_Char_Index(f, code);
    // Symbol fonts put their characters at 0xF000 + code.
    if (idx == 0 && f->charmap->encoding == FT_ENCODING_MS_SYMBOL) idx = FT_Get_Char_Index(f, 0xF000 + code);
    // An index beyond 16 bits becomes 0, the missing glyph, because cutting it down would name an
    // unrelated glyph: 0x10005 would turn into 5.
    return uint16_t(idx > 0xFFFF ? 0 : idx);
}

} // namespace pelrin::ft
