// Filling a whole 640x480 surface: the surface's fillrect (clipping, kernel choice, one kernel call
// per row) beside pixman_fill and SDL_FillRect on the same memory, at 32 and 16 bits per pixel.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>

#include "pelrin/all.h"

namespace {

using namespace pelrin;

// Each runner fetches the target for its depth, fills it once per iteration through its own
// library and then reports the bytes written. The targets are shared, so the libraries write to
// identical memory with the same alignment and stride. The colour counter changes on each pass, so
// no two successive fills store the same value.
constexpr int W = 640, H = 480;

// A memory surface on a 640x480 image of one depth.
struct target {
    timage img{};
    tplmem surface;
    explicit target(uint16_t bpp) {
        openimage(img, W, H, bpp, 1, 0);
        surface.init(img);
    }
    ~target() {
        // The surface was set up over the image, so it goes first, while the image's memory still
        // exists.
        surface.close();
        closeimage(img);
    }
    uint8_t* pixels() { return selbase(img.data) + img.imagestart; }
    int stride() const { return int(img.bpl); }
};

target& the_target(uint16_t bpp) {
    // The first call builds both depths, whichever is asked for; they then last until program
    // exit.
    static target t32(32), t16(16);
    return bpp == 32 ? t32 : t16;
}

void run_pelrin(benchmark::State& state, uint16_t bpp) {
    target& t = the_target(bpp);
    uint32_t col = 0;
    for (auto _ : state) {
        // The far corner is inclusive, 639 and 479, where pixman_fill takes a width and height.
        // The mask keeps the colour within the depth: at 16 bits, 65535 is followed by 0.
        t.surface.fillrect(0, 0, W - 1, H - 1, col++ & (bpp == 32 ? 0xFFFFFF : 0xFFFF), 0);
        benchmark::ClobberMemory();
    }
    // One 32-bit pass counts 640 * 480 * 4 = 1228800 bytes, a 16-bit pass half that.
    state.SetBytesProcessed(state.iterations() * int64_t(W) * H * (bpp / 8));
}

#ifdef PELRIN_BENCH_HAVE_PIXMAN
void run_pixman(benchmark::State& state, uint16_t bpp) {
    target& t = the_target(bpp);
    // pixman_fill takes the stride in 32-bit words.
    auto* bits = reinterpret_cast<uint32_t*>(t.pixels());
    uint32_t col = 0;
    for (auto _ : state) {
        pixman_fill(bits, t.stride() / 4, bpp, 0, 0, W, H, col++ & (bpp == 32 ? 0xFFFFFF : 0xFFFF));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(W) * H * (bpp / 8));
}

#endif

#ifdef PELRIN_BENCH_HAVE_SDL2
void run_sdl(benchmark::State& state, uint16_t bpp) {
    target& t = the_target(bpp);
    const Uint32 format = bpp == 32 ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_RGB565;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(t.pixels(), W, H, bpp, t.stride(), format);
    uint32_t col = 0;
    for (auto _ : state) {
        SDL_FillRect(s, nullptr, col++ & (bpp == 32 ? 0xFFFFFF : 0xFFFF));
        benchmark::ClobberMemory();
    }
    // Frees only the SDL header: the pixels were passed in and still belong to the target.
    SDL_FreeSurface(s);
    state.SetBytesProcessed(state.iterations() * int64_t(W) * H * (bpp / 8));
}

#endif

// Named <operation>/<size>/<implementation> for bench/run.
BENCHMARK_CAPTURE(run_pelrin, 32, uint16_t(32))->Name("fillrect_32/640x480/pelrin");
BENCHMARK_CAPTURE(run_pelrin, 16, uint16_t(16))->Name("fillrect_16/640x480/pelrin");
#ifdef PELRIN_BENCH_HAVE_PIXMAN
BENCHMARK_CAPTURE(run_pixman, 32, uint16_t(32))->Name("fillrect_32/640x480/pixman");
BENCHMARK_CAPTURE(run_pixman, 16, uint16_t(16))->Name("fillrect_16/640x480/pixman");
#endif
#ifdef PELRIN_BENCH_HAVE_SDL2
BENCHMARK_CAPTURE(run_sdl, 32, uint16_t(32))->Name("fillrect_32/640x480/sdl2");
BENCHMARK_CAPTURE(run_sdl, 16, uint16_t(16))->Name("fillrect_16/640x480/sdl2");
#endif

} // namespace
