// Image transfer beside pixman and SDL2 on the same memory: same-depth copy, per-pixel alpha,
// additive draw and scaled draws up and down, nearest
// and filtered.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <cstdlib>
#include <random>

#include "pelrin/all.h"

namespace {

using namespace pelrin;

// The small size is exactly half the large one on each side, so the plain scaling runs work at
// ratios of 1:2 and 2:1.
constexpr int W = 640, H = 480, SW = 320, SH = 240;

// An image with seeded pixels: alpha spread over 0..255 for alpha images, a key colour in about
// a quarter of the pixels for sprites.
struct picture {
    // Owns the image memory. The SDL2 and pixman wrappers below point straight into it, so a
    // picture has to outlive them.
    timage img{};
    picture(int w, int h, uint16_t bpp, int32_t flags, uint32_t key = 0) {
        openimage(img, uint16_t(w), uint16_t(h), bpp, 1, flags);
        // The seed depends on width and depth alone, not on the flags. copy32() and alpha32()
        // therefore get the same colours (640 * 7 + 32 = 4512) and differ in the top byte only.
        std::mt19937 rng(uint32_t(w * 7 + bpp));
        uint8_t* p = pixels();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t v = rng();
                if (bpp == 16) v &= 0xFFFF;
                // Without alpha the top byte is cleared, leaving colours of 0..0xFFFFFF.
                if (bpp == 32 && !(flags & imalpha)) v &= 0xFFFFFF;
                // The second random number is drawn for sprites alone, so other pictures use
                // exactly one number a pixel.
                if ((flags & imsprite) && rng() % 4 == 0) v = key;
                // Copies the low img.pixel bytes of v on a little-endian machine: two for 16 bits,
                // four for 32.
                std::memcpy(p + y * img.bpl + x * img.pixel, &v, size_t(img.pixel));
            }
        img.transcol = key;
    }
    ~picture() { closeimage(img); }
    uint8_t* pixels() { return selbase(img.data) + img.imagestart; }
    int stride() const { return int(img.bpl); }
};

// A memory surface on a 640x480 image.
struct target {
    // Declared before the surface, so it is built first and destroyed last: the destructor closes
    // the surface while the image under it still exists.
    picture pic;
    tplmem surface;
    explicit target(uint16_t bpp) : pic(W, H, bpp, 0) { surface.init(pic.img); }
    ~target() { surface.close(); }
};

target& the_target(uint16_t bpp) {
    // Both targets are made on the first call and shared by every library's runs. They aren't
    // cleared between runs or iterations, so a draw starts from whatever the last one left.
    static target t32(32), t16(16);
    return bpp == 32 ? t32 : t16;
}

// Wraps the picture's memory without copying. SDL_FreeSurface on the result leaves the pixels
// alone. With `alpha` the top byte counts as alpha; otherwise the 32-bit format ignores it.
SDL_Surface* sdl_of(picture& p, uint16_t bpp, bool alpha = false) {
    Uint32 format = bpp == 16 ? SDL_PIXELFORMAT_RGB565
                    : alpha   ? SDL_PIXELFORMAT_ARGB8888
                              : SDL_PIXELFORMAT_RGB888;
    return SDL_CreateRGBSurfaceWithFormatFrom(p.pixels(), p.img.sizex, p.img.sizey, bpp, p.stride(), format);
}

// Also a wrapper without a copy. The stride is in bytes although the pointer is to 32-bit words,
// and pixman requires it to be a multiple of four.
pixman_image_t* pixman_of(picture& p, pixman_format_code_t f) {
    return pixman_image_create_bits(f, p.img.sizex, p.img.sizey, reinterpret_cast<uint32_t*>(p.pixels()),
                                    p.stride());
}

// Counts the bytes of the drawn area once, not the reads and writes separately: a 640x480 draw at
// 32 bits counts 1228800 an iteration. The int64_t comes first so that the product is formed in 64
// bits.
void bytes(benchmark::State& state, int w, int h, int bpp) {
    state.SetBytesProcessed(state.iterations() * int64_t(w) * h * (bpp / 8));
}

// --- Pelrin -----------------------------------------------------------------------------------------
void pelrin_draw(benchmark::State& state, picture& src, uint16_t bpp, int32_t flags) {
    // The surface is fetched before the loop, so its creation on first use isn't timed.
    target& t = the_target(bpp);
    for (auto _ : state) {
        t.surface.draw(0, 0, src.img, flags);
        benchmark::ClobberMemory();
    }
    bytes(state, src.img.sizex, src.img.sizey, bpp);
}

void pelrin_scale(benchmark::State& state, picture& src, int dw, int dh, int32_t flags) {
    target& t = the_target(32);
    for (auto _ : state) {
        t.surface.proc_scale(0, 0, dw, dh, src.img, flags, t.surface.mode);
        benchmark::ClobberMemory();
    }
    // The drawn size is counted, not the source size, so scaled runs of different libraries to the
    // same size compare directly.
    bytes(state, dw, dh, 32);
}

// --- SDL2 -------------------------------------------------------------------------------------------
void sdl_blit(benchmark::State& state, picture& src, uint16_t bpp, SDL_BlendMode mode, bool alpha, bool key) {
    target& t = the_target(bpp);
    SDL_Surface* s = sdl_of(src, bpp, alpha);
    SDL_Surface* d = sdl_of(t.pic, bpp);
    // Set explicitly because SDL2 gives a surface with an alpha format blending by default; a
    // plain copy has to ask for SDL_BLENDMODE_NONE.
    SDL_SetSurfaceBlendMode(s, mode);
    if (key) SDL_SetColorKey(s, SDL_TRUE, src.img.transcol);
    for (auto _ : state) {
        SDL_BlitSurface(s, nullptr, d, nullptr);
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(s);
    SDL_FreeSurface(d);
    bytes(state, src.img.sizex, src.img.sizey, bpp);
}

void sdl_scale(benchmark::State& state, picture& src, int dw, int dh) {
    target& t = the_target(32);
    SDL_Surface* s = sdl_of(src, 32);
    SDL_Surface* d = sdl_of(t.pic, 32);
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
    // The rectangle lies inside the 640x480 target for the sizes used here, so nothing is clipped
    // and the whole source is stretched over dw x dh.
    SDL_Rect r{0, 0, dw, dh};
    for (auto _ : state) {
        SDL_BlitScaled(s, nullptr, d, &r);
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(s);
    SDL_FreeSurface(d);
    bytes(state, dw, dh, 32);
}

// --- pixman -----------------------------------------------------------------------------------------
void pixman_comp(benchmark::State& state, picture& src, pixman_op_t op, pixman_format_code_t f) {
    // The destination is the 32-bit target whatever `f` is. `f` only tells pixman how to read the
    // source: with an x8 format its pixels count as opaque, with a8 the top byte is their alpha.
    target& t = the_target(32);
    pixman_image_t* s = pixman_of(src, f);
    pixman_image_t* d = pixman_of(t.pic, PIXMAN_x8r8g8b8);
    for (auto _ : state) {
        pixman_image_composite32(op, s, nullptr, d, 0, 0, 0, 0, 0, 0, src.img.sizex, src.img.sizey);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
    bytes(state, src.img.sizex, src.img.sizey, 32);
}

// `src` drawn scaled to dw x dh through pixman with the filter `filter` (and its parameters); with
// box_kernels, the filter is pixman's separable convolution with box kernels: each pixel drawn as
// a square and each destination pixel the mean over its footprint, the picture Pelrin's reducing
// filter gives at any ratio (pixman's bilinear filter samples four pixels, which below one half
// is another picture).
void pixman_scale(benchmark::State& state, picture& src, int dw, int dh, pixman_filter_t filter,
                  bool box_kernels = false) {
    target& t = the_target(32);
    pixman_image_t* s = pixman_of(src, PIXMAN_x8r8g8b8);
    pixman_image_t* d = pixman_of(t.pic, PIXMAN_x8r8g8b8);
    // pixman's transform leads from destination to source, so the factor is source size over drawn
    // size: 640 / 320 = 2 for a reduction, 320 / 640 = 0.5 for an enlargement, 640 / 300 = 2.133
    // for the uneven one.
    const pixman_fixed_t sx = pixman_double_to_fixed(double(src.img.sizex) / dw);
    const pixman_fixed_t sy = pixman_double_to_fixed(double(src.img.sizey) / dh);
    pixman_transform_t tr;
    pixman_transform_init_scale(&tr, sx, sy);
    pixman_image_set_transform(s, &tr);
    if (box_kernels) {
        int n = 0;
        // The kernels are built for these very ratios, so `sx` and `sy` must match the transform.
        // The 4, 4 are subsampling bits: 16 precomputed positions within a pixel in each
        // direction.
        pixman_fixed_t* params = pixman_filter_create_separable_convolution(
            &n, sx, sy, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 4, 4);
        pixman_image_set_filter(s, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n);
        // pixman_image_set_filter keeps its own copy of the parameters, so they can be released at
        // once.
        std::free(params);
    } else {
        pixman_image_set_filter(s, filter, nullptr, 0);
    }
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, dw, dh);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
    bytes(state, dw, dh, 32);
}

// The sources are built on first use and then reused, so the libraries read the same pixels from
// the same memory.
picture& copy32() {
    static picture p(W, H, 32, 0);
    return p;
}
picture& alpha32() {
    static picture p(W, H, 32, imalpha);
    return p;
}
picture& small32() {
    static picture p(SW, SH, 32, 0);
    return p;
}

void BM_draw_copy_640x480_32_pelrin(benchmark::State& s) { pelrin_draw(s, copy32(), 32, 0); }
void BM_draw_copy_640x480_32_sdl2(benchmark::State& s) {
    sdl_blit(s, copy32(), 32, SDL_BLENDMODE_NONE, false, false);
}
void BM_draw_copy_640x480_32_pixman(benchmark::State& s) {
    pixman_comp(s, copy32(), PIXMAN_OP_SRC, PIXMAN_x8r8g8b8);
}

// The draw flags are 0 as in the copy; what differs is the picture, which was opened with imalpha.
void BM_draw_alpha_640x480_32_pelrin(benchmark::State& s) { pelrin_draw(s, alpha32(), 32, 0); }
void BM_draw_alpha_640x480_32_sdl2(benchmark::State& s) {
    sdl_blit(s, alpha32(), 32, SDL_BLENDMODE_BLEND, true, false);
}
// OVER adds the source colours as they are to the destination scaled by 255 - alpha, whereas
// SDL2's blend also multiplies the source by its alpha.
void BM_draw_alpha_640x480_32_pixman(benchmark::State& s) {
    pixman_comp(s, alpha32(), PIXMAN_OP_OVER, PIXMAN_a8r8g8b8);
}

void BM_draw_add_640x480_32_pelrin(benchmark::State& s) { pelrin_draw(s, copy32(), 32, dradd); }
void BM_draw_add_640x480_32_sdl2(benchmark::State& s) {
    sdl_blit(s, copy32(), 32, SDL_BLENDMODE_ADD, false, false);
}
// Each iteration adds onto the previous sum; pixman's ADD stops at 255 a channel instead of
// wrapping.
void BM_draw_add_640x480_32_pixman(benchmark::State& s) {
    pixman_comp(s, copy32(), PIXMAN_OP_ADD, PIXMAN_x8r8g8b8);
}

// The colour-keyed draws are in keyed_bench.cpp, beside SDL2's run-length colour key.

void BM_scale_up_nearest_640x480_32_pelrin(benchmark::State& s) { pelrin_scale(s, small32(), W, H, 0); }
void BM_scale_up_nearest_640x480_32_sdl2(benchmark::State& s) { sdl_scale(s, small32(), W, H); }
void BM_scale_up_nearest_640x480_32_pixman(benchmark::State& s) {
    pixman_scale(s, small32(), W, H, PIXMAN_FILTER_NEAREST);
}
// No SDL2 run stands beside the filtered ones, as SDL_BlitScaled samples the nearest pixel.
void BM_scale_up_filter_640x480_32_pelrin(benchmark::State& s) {
    pelrin_scale(s, small32(), W, H, drbilinear);
}
void BM_scale_up_filter_640x480_32_pixman(benchmark::State& s) {
    pixman_scale(s, small32(), W, H, PIXMAN_FILTER_BILINEAR);
}
void BM_scale_down_nearest_320x240_32_pelrin(benchmark::State& s) { pelrin_scale(s, copy32(), SW, SH, 0); }
void BM_scale_down_nearest_320x240_32_sdl2(benchmark::State& s) { sdl_scale(s, copy32(), SW, SH); }
void BM_scale_down_nearest_320x240_32_pixman(benchmark::State& s) {
    pixman_scale(s, copy32(), SW, SH, PIXMAN_FILTER_NEAREST);
}
void BM_scale_down_filter_320x240_32_pelrin(benchmark::State& s) {
    pelrin_scale(s, copy32(), SW, SH, drbilinear);
}
// At exactly one half, the centre of each drawn pixel falls on the corner shared by four source
// pixels. The bilinear weights are then equal, so the result is the mean of a 2x2 block, as a box
// filter gives.
void BM_scale_down_filter_320x240_32_pixman(benchmark::State& s) {
    pixman_scale(s, copy32(), SW, SH, PIXMAN_FILTER_BILINEAR);
}

// A reducing filter at a ratio other than one half: every footprint is cut by pixel boundaries.
void BM_scale_down_filter_300x200_32_pelrin(benchmark::State& s) {
    // Each drawn pixel covers 640 / 300 = 2.133 columns and 480 / 200 = 2.4 rows: the first takes
    // columns 0 and 1 whole and 0.133 of column 2.
    pelrin_scale(s, copy32(), 300, 200, drbilinear);
}
void BM_scale_down_filter_300x200_32_pixman(benchmark::State& s) {
    // The final `true` selects the box kernels; the filter named before it isn't read in that
    // case.
    pixman_scale(s, copy32(), 300, 200, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, true);
}
// pixman's bilinear filter at that ratio, for reference: four pixels sampled, not the same picture.
void BM_scale_down_bilinear_300x200_32_pixman(benchmark::State& s) {
    // Each footprint here is about 2.133 * 2.4 = 5.12 source pixels in area, more than the four
    // that are sampled.
    pixman_scale(s, copy32(), 300, 200, PIXMAN_FILTER_BILINEAR);
}

// The runs are registered in this order, which keeps the libraries' results for one operation next
// to each other. A new function is measured only once it has a line here.
BENCHMARK(BM_draw_copy_640x480_32_pelrin);
BENCHMARK(BM_draw_copy_640x480_32_sdl2);
BENCHMARK(BM_draw_copy_640x480_32_pixman);
BENCHMARK(BM_draw_alpha_640x480_32_pelrin);
BENCHMARK(BM_draw_alpha_640x480_32_sdl2);
BENCHMARK(BM_draw_alpha_640x480_32_pixman);
BENCHMARK(BM_draw_add_640x480_32_pelrin);
BENCHMARK(BM_draw_add_640x480_32_sdl2);
BENCHMARK(BM_draw_add_640x480_32_pixman);
BENCHMARK(BM_scale_up_nearest_640x480_32_pelrin);
BENCHMARK(BM_scale_up_nearest_640x480_32_sdl2);
BENCHMARK(BM_scale_up_nearest_640x480_32_pixman);
BENCHMARK(BM_scale_up_filter_640x480_32_pelrin);
BENCHMARK(BM_scale_up_filter_640x480_32_pixman);
BENCHMARK(BM_scale_down_nearest_320x240_32_pelrin);
BENCHMARK(BM_scale_down_nearest_320x240_32_sdl2);
BENCHMARK(BM_scale_down_nearest_320x240_32_pixman);
BENCHMARK(BM_scale_down_filter_320x240_32_pelrin);
BENCHMARK(BM_scale_down_filter_320x240_32_pixman);
BENCHMARK(BM_scale_down_filter_300x200_32_pelrin);
BENCHMARK(BM_scale_down_filter_300x200_32_pixman);
BENCHMARK(BM_scale_down_bilinear_300x200_32_pixman);

} // namespace
