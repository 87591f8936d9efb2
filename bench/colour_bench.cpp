// 32-bit to 16-bit frame conversion: the colour unit's converters beside pixman's and SDL2's,
// on the same 640x480 frame.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <random>

#include "pelrin/all.h"

namespace {

using namespace pelrin;

constexpr int W = 640, H = 480;

struct frame {
    TSelector src = 0, dst = 0;
    frame() {
        GetMem32(src, W * H * 4);
        GetMem32(dst, W * H * 2);
        std::mt19937 gen(1);
        uint8_t* p = selbase(src);
        for (int i = 0; i < W * H * 4; ++i) p[i] = uint8_t(gen());
    }
    ~frame() {
        FreeMem32(src);
        FreeMem32(dst);
    }
};

frame& the_frame() {
    static frame f;
    return f;
}

// A frame as drawing converts it: one call per row.
void run_rows(benchmark::State& state, pcnvproc cnv) {
    frame& f = the_frame();
    for (auto _ : state) {
        for (int y = 0; y < H; ++y) {
            cnvypos = y;
            cnvxpos = 0;
            cnv(ptr48_of(f.src, uint32_t(y * W * 4)), ptr48_of(f.dst, uint32_t(y * W * 2)), W * 4);
        }
        benchmark::DoNotOptimize(selbase(f.dst));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}

void BM_conv_32to16_pelrin(benchmark::State& state) { run_rows(state, conv_32to16); }
void BM_conv_32to16_mmx_pelrin(benchmark::State& state) { run_rows(state, conv_32to16_mmx); }
void BM_dith4x4_32to16_pelrin(benchmark::State& state) { run_rows(state, dith4x4_32to16); }

void BM_conv_32to16_pixman(benchmark::State& state) {
    frame& f = the_frame();
    pixman_image_t* s =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, reinterpret_cast<uint32_t*>(selbase(f.src)), W * 4);
    pixman_image_t* d =
        pixman_image_create_bits(PIXMAN_r5g6b5, W, H, reinterpret_cast<uint32_t*>(selbase(f.dst)), W * 2);
    for (auto _ : state) {
        pixman_image_composite(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
    state.SetItemsProcessed(state.iterations() * W * H);
}

void BM_conv_32to16_sdl2_convertpixels(benchmark::State& state) {
    frame& f = the_frame();
    for (auto _ : state) {
        SDL_ConvertPixels(W, H, SDL_PIXELFORMAT_ARGB8888, selbase(f.src), W * 4, SDL_PIXELFORMAT_RGB565,
                          selbase(f.dst), W * 2);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}

void BM_conv_32to16_sdl2_blitsurface(benchmark::State& state) {
    frame& f = the_frame();
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormatFrom(selbase(f.src), W, H, 32, W * 4, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* d =
        SDL_CreateRGBSurfaceWithFormatFrom(selbase(f.dst), W, H, 16, W * 2, SDL_PIXELFORMAT_RGB565);
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
    for (auto _ : state) {
        SDL_BlitSurface(s, nullptr, d, nullptr);
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(s);
    SDL_FreeSurface(d);
    state.SetItemsProcessed(state.iterations() * W * H);
}

} // namespace

BENCHMARK(BM_conv_32to16_pelrin);
BENCHMARK(BM_conv_32to16_mmx_pelrin);
BENCHMARK(BM_dith4x4_32to16_pelrin);
BENCHMARK(BM_conv_32to16_pixman);
BENCHMARK(BM_conv_32to16_sdl2_convertpixels);
BENCHMARK(BM_conv_32to16_sdl2_blitsurface);
