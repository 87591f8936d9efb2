// Many small rectangles and whole-screen fills on banked screens, at 640x480 and 1920x1080:
//   fillrects_<32|16|add32>  10,000 seeded rectangles of 8x8 to 32x32 pixels inside the frame:
//                            the surface's fillrect once per rectangle beside pixman_fill (once
//                            per rectangle), pixman_image_fill_rectangles and SDL_FillRects (all
//                            rectangles in one call); add32 is the saturating add of a colour;
//   fillrect_banked_32       a whole-screen fill of a banked screen (64 KiB window) beside
//                            pixman_fill and SDL_FillRect of the same linear memory.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#ifdef PELRIN_BENCH_HAVE_PIXMAN
#include <pixman.h>
#endif
#ifdef PELRIN_BENCH_HAVE_SDL2
#include <SDL2/SDL.h>
#endif

#include "bench/frame_sizes.h"
#include "pelrin/all.h"
#include "tests/support/banked_buffer.h"

namespace {

using namespace pelrin;

using bench::cat;
using bench::frame_size;
using bench::sizes;
// Times many small rectangle fills and whole-screen fills, with the same rectangles and colours
// for each library. Rectangles come from a seeded generator and are converted to a library's own
// type before the timed loop, so the loop holds fill calls alone. The rectangle runs and the
// linear whole-screen runs write into a target's memory, which SDL2 and pixman borrow; the banked
// run writes through a banked test buffer instead. Registration happens during static
// initialisation.
constexpr int rect_count = 10000;

struct rect {
    int x, y, w, h;
};
std::vector<rect> rects_of(const frame_size& f) {
    std::mt19937 rng(uint32_t(f.w + f.h));
    std::vector<rect> r;
    for (int i = 0; i < rect_count; ++i) {
        // Sides are 8 + 0..24, so 8 to 32. The positions below keep a rectangle inside the frame:
        // with f.w = 640 and w = 32, x is at most 607 and the last column at most 638. The average
        // area is 20 * 20 = 400, about 4 million pixels for the list.
        const int w = 8 + int(rng() % 25), h = 8 + int(rng() % 25);
        r.push_back(rect{int(rng() % uint32_t(f.w - w)), int(rng() % uint32_t(f.h - h)), w, h});
    }
    return r;
}

enum class op { solid32, solid16, add32 };
uint16_t bpp_of(op o) { return o == op::solid16 ? 16 : 32; }
uint32_t colour_of(op o) { return o == op::solid16 ? 0x7BEF : o == op::add32 ? 0x00102030 : 0x00336699; }

struct target {
    timage img{};
    tplmem surface;
    target(const frame_size& f, uint16_t bpp) {
        openimage(img, uint16_t(f.w), uint16_t(f.h), bpp, 1, 0);
        std::memset(pixels(), 0x40, size_t(img.size - img.imagestart));
        surface.init(img);
    }
    ~target() {
        // Closed before the image, whose memory the surface was set up on.
        surface.close();
        closeimage(img);
    }
    uint8_t* pixels() { return selbase(img.data) + img.imagestart; }
};

void pixels_done(benchmark::State& st, const std::vector<rect>& r) {
    int64_t px = 0;
    // Rectangles may overlap, and a pixel counts once for each rectangle that covers it, since it
    // is written that often.
    for (const rect& q : r) px += int64_t(q.w) * q.h;
    st.SetItemsProcessed(int64_t(st.iterations()) * px);
}

void pelrin_rects(benchmark::State& st, frame_size f, op o) {
    target t(f, bpp_of(o));
    const auto rs = rects_of(f);
    const uint32_t col = colour_of(o);
    const int32_t flags = o == op::add32 ? filladd : 0;
    for (auto _ : st) {
        // fillrect takes inclusive corners, hence the - 1: x = 10 with w = 8 covers columns 10 to
        // 17. The target is not reset between passes, so under filladd the pixels soon saturate:
        // red starts at 0x40 and gains 0x10 each time, reaching the clamp at the twelfth add.
        for (const rect& r : rs) t.surface.fillrect(r.x, r.y, r.x + r.w - 1, r.y + r.h - 1, col, flags);
        benchmark::ClobberMemory();
    }
    pixels_done(st, rs);
}

#ifdef PELRIN_BENCH_HAVE_PIXMAN
void pixman_rects(benchmark::State& st, frame_size f, op o) {
    target t(f, bpp_of(o));
    const auto rs = rects_of(f);
    const uint32_t col = colour_of(o);
    auto* bits = reinterpret_cast<uint32_t*>(t.pixels());
    if (o != op::add32) {
        for (auto _ : st) {
            // pixman_fill wants the stride in 32-bit words whatever the depth, hence bpl / 4,
            // whereas x and the width are in pixels.
            for (const rect& r : rs) pixman_fill(bits, t.img.bpl / 4, bpp_of(o), r.x, r.y, r.w, r.h, col);
            benchmark::ClobberMemory();
        }
    } else {
        pixman_image_t* d = pixman_image_create_bits(PIXMAN_x8r8g8b8, f.w, f.h, bits, t.img.bpl);
        std::vector<pixman_rectangle16_t> pr;
        for (const rect& r : rs) pr.push_back({int16_t(r.x), int16_t(r.y), uint16_t(r.w), uint16_t(r.h)});
        // pixman colours have 16 bits per channel. Multiplying by 257 repeats the byte, so 0x10
        // becomes 0x1010 and 0xFF would become 0xFFFF, the full range.
        const pixman_color_t c{uint16_t((col >> 16 & 0xFF) * 257), uint16_t((col >> 8 & 0xFF) * 257),
                               uint16_t((col & 0xFF) * 257), 0xFFFF};
        for (auto _ : st) {
            pixman_image_fill_rectangles(PIXMAN_OP_ADD, d, &c, int(pr.size()), pr.data());
            benchmark::ClobberMemory();
        }
        pixman_image_unref(d);
    }
    pixels_done(st, rs);
}
#endif

#ifdef PELRIN_BENCH_HAVE_SDL2
void sdl_rects(benchmark::State& st, frame_size f, op o) {
    target t(f, bpp_of(o));
    const auto rs = rects_of(f);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(t.pixels(), f.w, f.h, bpp_of(o), t.img.bpl,
                                                        o == op::solid16 ? SDL_PIXELFORMAT_RGB565
                                                                         : SDL_PIXELFORMAT_RGB888);
    std::vector<SDL_Rect> sr;
    for (const rect& r : rs) sr.push_back({r.x, r.y, r.w, r.h});
    for (auto _ : st) {
        // The colour is already a pixel value in the surface's format, so it needs no SDL_MapRGB.
        // SDL stores it as it is, which is why the adding case is not registered for SDL2.
        SDL_FillRects(s, sr.data(), int(sr.size()), colour_of(o));
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(s);
    pixels_done(st, rs);
}
#endif

// --- whole-screen fills on a banked screen ----------------------------------------------------------

void pelrin_banked(benchmark::State& st, frame_size f) {
    const uint32_t bpl = uint32_t(f.w) * 4;
    test::banked_buffer bank(bpl * uint32_t(f.h));
    tpelrin s;
    // Rows are packed at w * 4 bytes. At 640x480 the screen is 1,228,800 bytes, 18.75 windows of
    // 64 KiB, and a window holds 25.6 rows, so a fill has to change banks in the middle of rows as
    // well as between them.
    bank.setup(s, 32, uint16_t(f.w), uint16_t(f.h), bpl);
    uint32_t col = 0;
    for (auto _ : st) {
        // A new colour each pass makes every fill change the memory; the mask keeps the top byte
        // zero when the counter grows past 24 bits.
        s.fillrect(0, 0, f.w - 1, f.h - 1, col++ & 0xFFFFFF, 0);
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(int64_t(st.iterations()) * f.w * f.h);
}

#ifdef PELRIN_BENCH_HAVE_PIXMAN
void pixman_linear(benchmark::State& st, frame_size f) {
    target t(f, 32);
    auto* bits = reinterpret_cast<uint32_t*>(t.pixels());
    uint32_t col = 0;
    for (auto _ : st) {
        pixman_fill(bits, t.img.bpl / 4, 32, 0, 0, f.w, f.h, col++ & 0xFFFFFF);
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(int64_t(st.iterations()) * f.w * f.h);
}
#endif

#ifdef PELRIN_BENCH_HAVE_SDL2
void sdl_linear(benchmark::State& st, frame_size f) {
    target t(f, 32);
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormatFrom(t.pixels(), f.w, f.h, 32, t.img.bpl, SDL_PIXELFORMAT_RGB888);
    uint32_t col = 0;
    for (auto _ : st) {
        // A null rectangle means the whole surface, matching the full-frame fills of the other two
        // runs.
        SDL_FillRect(s, nullptr, col++ & 0xFFFFFF);
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(s);
    st.SetItemsProcessed(int64_t(st.iterations()) * f.w * f.h);
}
#endif

int register_all() {
    const std::pair<const char*, op> ops[] = {
        {"fillrects_32", op::solid32}, {"fillrects_16", op::solid16}, {"fillrects_add32", op::add32}};
    for (const frame_size& f : sizes) {
        const std::string sz = cat({"/", f.name(), "/"});
        // Contenders for one operation and frame are registered one after another, so their
        // results stand together in the report.
        for (const auto& [name, o] : ops) {
            const std::string base = cat({name, sz});
            benchmark::RegisterBenchmark((base + "pelrin").c_str(), pelrin_rects, f, o);
#ifdef PELRIN_BENCH_HAVE_PIXMAN
            benchmark::RegisterBenchmark((base + "pixman").c_str(), pixman_rects, f, o);
#endif
#ifdef PELRIN_BENCH_HAVE_SDL2
            if (o != op::add32) benchmark::RegisterBenchmark((base + "sdl2").c_str(), sdl_rects, f, o);
#endif
        }
        const std::string base = cat({"fillrect_banked_32", sz});
        benchmark::RegisterBenchmark((base + "pelrin").c_str(), pelrin_banked, f);
#ifdef PELRIN_BENCH_HAVE_PIXMAN
        benchmark::RegisterBenchmark((base + "pixman").c_str(), pixman_linear, f);
#endif
#ifdef PELRIN_BENCH_HAVE_SDL2
        benchmark::RegisterBenchmark((base + "sdl2").c_str(), sdl_linear, f);
#endif
    }
    return 0;
}

const int registered = register_all();

} // namespace
