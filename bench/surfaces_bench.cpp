// Filling a whole 640x480 surface: the surface's fillrect (clipping, kernel choice, one kernel call
// per row) beside pixman_fill and SDL_FillRect on the same memory, at 32 and 16 bits per pixel.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>

#include "pelrin/all.h"

namespace {

using namespace pelrin;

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
        surface.close();
        closeimage(img);
    }
    uint8_t* pixels() { return selbase(img.data) + img.imagestart; }
    int stride() const { return int(img.bpl); }
};

target& the_target(uint16_t bpp) {
    static target t32(32), t16(16);
    return bpp == 32 ? t32 : t16;
}

void run_pelrin(benchmark::State& state, uint16_t bpp) {
    target& t = the_target(bpp);
    uint32_t col = 0;
    for (auto _ : state) {
        t.surface.fillrect(0, 0, W - 1, H - 1, col++ & (bpp == 32 ? 0xFFFFFF : 0xFFFF), 0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(W) * H * (bpp / 8));
}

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

void run_sdl(benchmark::State& state, uint16_t bpp) {
    target& t = the_target(bpp);
    const Uint32 format = bpp == 32 ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_RGB565;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(t.pixels(), W, H, bpp, t.stride(), format);
    uint32_t col = 0;
    for (auto _ : state) {
        SDL_FillRect(s, nullptr, col++ & (bpp == 32 ? 0xFFFFFF : 0xFFFF));
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(s);
    state.SetBytesProcessed(state.iterations() * int64_t(W) * H * (bpp / 8));
}

void BM_fillrect_640x480_32_pelrin(benchmark::State& state) { run_pelrin(state, 32); }
void BM_fillrect_640x480_32_pixman(benchmark::State& state) { run_pixman(state, 32); }
void BM_fillrect_640x480_32_sdl2(benchmark::State& state) { run_sdl(state, 32); }
void BM_fillrect_640x480_16_pelrin(benchmark::State& state) { run_pelrin(state, 16); }
void BM_fillrect_640x480_16_pixman(benchmark::State& state) { run_pixman(state, 16); }
void BM_fillrect_640x480_16_sdl2(benchmark::State& state) { run_sdl(state, 16); }

BENCHMARK(BM_fillrect_640x480_32_pelrin);
BENCHMARK(BM_fillrect_640x480_32_pixman);
BENCHMARK(BM_fillrect_640x480_32_sdl2);
BENCHMARK(BM_fillrect_640x480_16_pelrin);
BENCHMARK(BM_fillrect_640x480_16_pixman);
BENCHMARK(BM_fillrect_640x480_16_sdl2);

} // namespace
