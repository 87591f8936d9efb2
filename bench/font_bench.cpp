// Text: a 40-character string written with the system font and with a 12-point TrueType font on
// a 32-bit memory surface (the fast 1-bit path), and building the 12-point TrueType font, beside
// FreeType rendering the same 227 glyphs on its own.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <fstream>
#include <string>

#include "pelrin/all.h"

namespace {

using namespace pelrin;

// Times drawing a 40-character string with the system font and with a 12-point TrueType font, and
// building that TrueType font beside FreeType doing the glyph work alone. The two drawing
// benchmarks share one memory surface, made on first use, while each building benchmark opens its
// own font. The font file is looked up at run time; without it, the benchmarks that need it report
// an error and the system font one still runs.
constexpr int W = 640, H = 480;
const char* const ttf_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const std::string text40 = "The quick brown fox jumps over 13 lazy d";
// 41 includes the terminating null. The drawing benchmarks count 40 items a pass, so a text of
// another length must change those too.
static_assert(sizeof("The quick brown fox jumps over 13 lazy d") == 41);

struct target {
    timage img{};
    tplmem surface;
    target() {
        openimage(img, W, H, 32, 1, 0);
        surface.init(img);
    }
    ~target() {
        // The surface was set up on img, so it is closed before the image goes.
        surface.close();
        closeimage(img);
    }
};

target& the_target() {
    static target t;
    return t;
}

void BM_text40_system_32_pelrin(benchmark::State& state) {
    target& t = the_target();
    uint32_t col = 0;
    for (auto _ : state) {
        sysfont.write(t.surface, 8, 100, text40, int32_t(col++ & 0xFFFFFF));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 40);
}

void BM_text40_ttf12_32_pelrin(benchmark::State& state) {
    target& t = the_target();
    // Loaded once for all calls of this function; a failed load is remembered as null and not
    // tried again.
    static tttf* font = [] {
        auto* f = new tttf;
        if (!f->init(ttf_path)) return static_cast<tttf*>(nullptr);
        f->setfontsize(12);
        return f;
    }();
    if (!font) {
        state.SkipWithError("DejaVu Sans Bold not found");
        return;
    }
    uint32_t col = 0;
    for (auto _ : state) {
        font->write(t.surface, 8, 200, text40, int32_t(col++ & 0xFFFFFF));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 40);
}

void BM_ttfsize12_227_pelrin(benchmark::State& state) {
    tttf font;
    if (!font.init(ttf_path)) {
        state.SkipWithError("DejaVu Sans Bold not found");
        return;
    }
    for (auto _ : state) {
        font.setfontsize(12);
        benchmark::DoNotOptimize(font.font.size);
    }
    state.SetItemsProcessed(state.iterations() * 227);
}

// The engine's own share: setting the size, then loading and rendering every glyph monochrome.
void BM_ttfsize12_227_freetype(benchmark::State& state) {
    FT_Library lib;
    FT_Face face;
    FT_Init_FreeType(&lib);
    if (FT_New_Face(lib, ttf_path, 0, &face) != 0) {
        state.SkipWithError("DejaVu Sans Bold not found");
        FT_Done_FreeType(lib);
        return;
    }
    for (auto _ : state) {
        // Sizes are in 1/64 point, and a width of 0 means the same as the height. At 96 dpi, 12
        // points are 16 pixels.
        FT_Set_Char_Size(face, 0, 12 * 64, 96, 96);
        // Codes 29 to 255 make 227 glyphs, the number in the item count.
        for (FT_ULong c = 29; c < 256; ++c) {
            if (FT_Load_Char(face, c, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) == 0)
                FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO);
        }
        benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    state.SetItemsProcessed(state.iterations() * 227);
}

// Named <op>/<size>/<implementation> for bench/run.
BENCHMARK(BM_text40_system_32_pelrin)->Name("text40_system_32/640x480/pelrin");
BENCHMARK(BM_text40_ttf12_32_pelrin)->Name("text40_ttf12_32/640x480/pelrin");
BENCHMARK(BM_ttfsize12_227_pelrin)->Name("ttf_setfontsize12/227/pelrin");
BENCHMARK(BM_ttfsize12_227_freetype)->Name("ttf_setfontsize12/227/freetype");

} // namespace
