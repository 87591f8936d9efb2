// Image effects beside pixman on the same 320x240 32-bit memory: rotation by 30 degrees (nearest
// sampling through a rotation transform), a cross-blend (OVER with a constant mask), brightness
// (SRC through a constant mask) and the blur (a 3x3 convolution filter). The plain forms run under
// <op>_386 with the same peers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include "pelrin/all.h"

#if defined(PELRIN_BENCH_HAVE_PIXMAN)
#include <pixman.h>
#endif

namespace {

using namespace pelrin;

// Times four image effects on shared 320x240 32-bit pictures: rotation, a blend of two pictures,
// brightness and blur. The Pelrin functions hand a small body to with_variant, which selects the
// processor flags, runs the timed loop and puts the old flags back. The pixman functions wrap the
// same pixel memory in pixman images and run one composite call per pass. The pictures are built
// on first use and the output one is not reset between benchmarks, so only the time is measured
// and no result is compared.
constexpr int W = 320, H = 240;

// Owns its image from construction to destruction. Pass it by reference, because a copy would
// close the same image a second time.
struct frame {
    timage img{};
    explicit frame(uint32_t seed) {
        openimage(img, W, H, 32, 1, 0);
        std::mt19937 rng(seed);
        uint8_t* p = pixels();
        // The count comes from bpl and not from W * 4, so bytes that a row may hold beyond its
        // pixels are written too. The seed is fixed, so each run of the program sees the same
        // pixels.
        for (int i = 0; i < img.bpl * H; ++i) p[i] = uint8_t(rng());
    }
    ~frame() { closeimage(img); }
    uint8_t* pixels() { return selbase(img.data) + img.imagestart; }
};

frame& first() {
    static frame f(1);
    return f;
}
frame& second() {
    static frame f(2);
    return f;
}
// Filled like the two sources because blur_image has no separate source: it works on whatever this
// picture holds.
frame& out() {
    static frame f(3);
    return f;
}

// One pass counts as 320 * 240 * 4 = 307200 bytes, whatever the effect reads besides.
void bytes(benchmark::State& state) { state.SetBytesProcessed(state.iterations() * int64_t(W) * H * 4); }

// Runs the body with the processor switch of the effects unit set to `flags`, then back.
template <class F> void with_variant(benchmark::State& state, int32_t flags, F body) {
    // Taken before the switch, so that the benchmarks that follow find the setting the program
    // had. Switching and restoring stay outside the timed loop.
    const int32_t saved = cpuext;
    cpuext = flags;
    pl_fx::switchcpuext(flags);
    pl_image::switchcpuext(flags);
    for (auto _ : state) {
        body();
        benchmark::ClobberMemory();
    }
    // The flag word and both units go back together; missing one would leave the next benchmark
    // running with mixed settings.
    cpuext = saved;
    pl_fx::switchcpuext(saved);
    pl_image::switchcpuext(saved);
    bytes(state);
}

// --- Pelrin ---------------------------------------------------------------------------------------------
void pelrin_rotate(benchmark::State& s) {
    // Passes the flags already in force, so rotation has no separate plain run.
    with_variant(s, cpuext, [] { rotate_image(first().img, out().img, 30.0, 0); });
}
void pelrin_blend(benchmark::State& s, int32_t flags) {
    with_variant(s, flags, [] { blend(first().img, second().img, out().img, 100); });
}
void pelrin_brightness(benchmark::State& s, int32_t flags) {
    with_variant(s, flags, [] { brightness_image(first().img, out().img, 200); });
}
void pelrin_blur(benchmark::State& s, int32_t flags) {
    // Works in place, so each pass blurs the result of the one before, while pixman_blur reads
    // first() and writes out().
    with_variant(s, flags, [] { blur_image(out().img); });
}

#if defined(PELRIN_BENCH_HAVE_PIXMAN)
// --- pixman -------------------------------------------------------------------------------------------
pixman_image_t* pixman_of(frame& f) {
    // pixman works directly on the frame's memory and does not own it: the unref calls release
    // only the wrapper, and the frame must outlive it.
    return pixman_image_create_bits(PIXMAN_x8r8g8b8, W, H, reinterpret_cast<uint32_t*>(f.pixels()),
                                    f.img.bpl);
}

void pixman_rotate(benchmark::State& state) {
    pixman_image_t* s = pixman_of(first());
    pixman_image_t* d = pixman_of(out());
    pixman_transform_t t;
    // Degrees to radians: 30 * pi / 180 is about 0.5236.
    const double a = 30.0 * 3.14159265358979323846 / 180.0;
    pixman_transform_init_translate(&t, pixman_int_to_fixed(W / 2), pixman_int_to_fixed(H / 2));
    pixman_transform_rotate(&t, nullptr, pixman_double_to_fixed(std::cos(a)),
                            pixman_double_to_fixed(std::sin(a)));
    pixman_transform_translate(&t, nullptr, pixman_int_to_fixed(-W / 2), pixman_int_to_fixed(-H / 2));
    // Transform and filter belong to this wrapper, so other benchmarks that wrap first() are not
    // affected.
    pixman_image_set_transform(s, &t);
    pixman_image_set_filter(s, PIXMAN_FILTER_NEAREST, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
    bytes(state);
}

// Source over destination through a solid mask of the given alpha (OVER for the blend, SRC for the
// brightness).
void pixman_masked(benchmark::State& state, pixman_op_t op, frame& src, uint16_t alpha) {
    pixman_image_t* s = pixman_of(src);
    pixman_image_t* d = pixman_of(out());
    // Multiplying by 257 widens 8 bits to 16 exactly: 155 becomes 39835 and 255 becomes 65535. The
    // colour parts can stay 0, since only the alpha of this mask is used.
    const pixman_color_t c = {0, 0, 0, uint16_t(alpha * 257)};
    pixman_image_t* m = pixman_image_create_solid_fill(&c);
    for (auto _ : state) {
        pixman_image_composite32(op, s, m, d, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(m);
    pixman_image_unref(s);
    pixman_image_unref(d);
    bytes(state);
}
// 155 is 255 - 100, the complement of the 100 given to blend. OVER mixes second() into what out()
// already holds, where blend reads two pictures and writes a third.
void pixman_blend(benchmark::State& s) { pixman_masked(s, PIXMAN_OP_OVER, second(), 155); }
void pixman_brightness(benchmark::State& s) { pixman_masked(s, PIXMAN_OP_SRC, first(), 200); }

void pixman_blur(benchmark::State& state) {
    pixman_image_t* s = pixman_of(first());
    pixman_image_t* d = pixman_of(out());
    // A 3x3 kernel with the four neighbours of the blur, weights summing to 1.
    const double w[9] = {0, 0.25, 0, 0.25, 0, 0.25, 0, 0.25, 0};
    pixman_fixed_t params[2 + 9] = {pixman_int_to_fixed(3), pixman_int_to_fixed(3)};
    for (int i = 0; i < 9; ++i) params[2 + i] = pixman_double_to_fixed(w[i]);
    // 11 is the two size values plus the nine weights. Another kernel size needs the array, the
    // loop and this count changed together.
    pixman_image_set_filter(s, PIXMAN_FILTER_CONVOLUTION, params, 11);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
    bytes(state);
}
#endif

// The value only serves to run the lambda during static initialisation, before the benchmarks are
// started.
const bool registered = [] {
    using benchmark::RegisterBenchmark;
    RegisterBenchmark("rotate_image/320x240/pelrin", pelrin_rotate);
    RegisterBenchmark("blend/320x240/pelrin", pelrin_blend, cpummx);
    RegisterBenchmark("blend_386/320x240/pelrin", pelrin_blend, 0);
    RegisterBenchmark("brightness_image/320x240/pelrin", pelrin_brightness, cpummx);
    RegisterBenchmark("brightness_image_386/320x240/pelrin", pelrin_brightness, 0);
    RegisterBenchmark("blur_image/320x240/pelrin", pelrin_blur, cpummx);
    RegisterBenchmark("blur_image_386/320x240/pelrin", pelrin_blur, 0);
#if defined(PELRIN_BENCH_HAVE_PIXMAN)
    RegisterBenchmark("rotate_image/320x240/pixman", pixman_rotate);
    RegisterBenchmark("blend/320x240/pixman", pixman_blend);
    RegisterBenchmark("blend_386/320x240/pixman", pixman_blend);
    RegisterBenchmark("brightness_image/320x240/pixman", pixman_brightness);
    RegisterBenchmark("brightness_image_386/320x240/pixman", pixman_brightness);
    RegisterBenchmark("blur_image/320x240/pixman", pixman_blur);
    RegisterBenchmark("blur_image_386/320x240/pixman", pixman_blur);
#endif
    return true;
}();

} // namespace
