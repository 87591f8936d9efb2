// Filled shapes on a 640x480, 32-bit picture (and two rows on pictures of their own, below): Pelrin's filled
// circles, polygons and triangles beside SDL2_gfx (filledCircleRGBA, filledPolygonRGBA, filledTrigonRGBA
// through a software renderer on an SDL surface of the same memory) and pixman (the shape as triangles
// rasterised into a non-antialiased a1 mask, then a solid colour composited through it). pixman has no
// circle: it gets the circle as a fan of 64 triangles, about as many edges as rows a circle of
// radius 100 has. The alpha-filled circle is drawn at half strength by all three.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#ifdef PELRIN_BENCH_HAVE_PIXMAN
#include <pixman.h>
#endif
#ifdef PELRIN_BENCH_HAVE_SDL2_GFX
#include <SDL2/SDL2_gfxPrimitives.h>
#endif

#include "pelrin/all.h"
#include "tests/support/banked_buffer.h"

namespace {

using namespace pelrin;

constexpr int W = 640, H = 480;

struct picture {
    timage img{};
    tplmem surface;
    picture() {
        openimage(img, W, H, 32, 1, 0);
        surface.init(img);
    }
    ~picture() {
        surface.close();
        closeimage(img);
    }
    uint8_t* pixels() { return selbase(img.data) + img.imagestart; }
    int stride() const { return int(img.bpl); }
};

picture& the_picture() {
    static picture p;
    return p;
}

// The shapes: circles of three radii about the picture's centre, a convex 24-gon, a 5-pointed
// star (concave, simple) and a large triangle.
std::vector<shape_point> regular(int n, double rx, double ry, double inner) {
    std::vector<shape_point> p;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n, k = (i % 2 && inner > 0) ? inner : 1.0;
        p.push_back({int32_t(std::lround(W / 2 + rx * k * std::cos(a))),
                     int32_t(std::lround(H / 2 + ry * k * std::sin(a)))});
    }
    return p;
}
const std::vector<shape_point>& polygon_of(int which) {
    static const std::vector<shape_point> convex = regular(24, 220, 200, 0),
                                          star = regular(10, 230, 220, 0.4),
                                          tri = {{80, 30}, {600, 200}, {200, 460}};
    return which == 0 ? convex : which == 1 ? star : tri;
}

// --- Pelrin --------------------------------------------------------------------------------------

void circle_pelrin(benchmark::State& state, int r) {
    tplmem& s = the_picture().surface;
    uint32_t col = 0;
    for (auto _ : state) {
        s.fill_circle(W / 2, H / 2, r, ++col & 0xFFFFFF, 0);
        benchmark::ClobberMemory();
    }
}

// Blended at half strength: every pixel read, mixed and written back.
void alpha_circle_pelrin(benchmark::State& state, int r) {
    tplmem& s = the_picture().surface;
    uint32_t col = 0;
    for (auto _ : state) {
        s.fill_circle(W / 2, H / 2, r, ++col & 0xFFFFFF, alpha_fill(128));
        benchmark::ClobberMemory();
    }
}

void polygon_pelrin(benchmark::State& state, int which) {
    tplmem& s = the_picture().surface;
    const auto& p = polygon_of(which);
    uint32_t col = 0;
    for (auto _ : state) {
        if (which == 2)
            s.fill_triangle(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, ++col & 0xFFFFFF, 0);
        else
            s.fill_polygon(p, ++col & 0xFFFFFF, 0);
        benchmark::ClobberMemory();
    }
}

// Cost against the size of the input, on pictures of their own: a flood fill of a comb (one-pixel
// teeth joined by the top row, so every row below the top holds thousands of spans) and a polygon
// of a million random corners on a small picture (hundreds of thousands of edges cross each row).
constexpr int comb_w = 32768, comb_h = 2048;
constexpr int random_corners = 1 << 20, random_side = 64;

struct own_picture {
    timage img{};
    tplmem surface;
    own_picture(int w, int h, uint16_t bpp) {
        openimage(img, uint16_t(w), uint16_t(h), bpp, 1, 0);
        surface.init(img);
    }
    ~own_picture() {
        surface.close();
        closeimage(img);
    }
};

void flood_comb_pelrin(benchmark::State& state) {
    own_picture p(comb_w, comb_h, 16);
    tplmem& s = p.surface;
    const uint32_t wall = 0xFFFF, fills[2] = {0x1234, 0x4321};
    s.fillrect(0, 0, comb_w - 1, comb_h - 1, fills[1], 0);
    for (int x = 1; x < comb_w; x += 2) s.vline(x, 1, comb_h - 1, wall);
    int turn = 0;
    for (auto _ : state) {
        s.flood_fill(0, 0, fills[turn], 0); // the whole comb, from the other fill colour
        turn ^= 1;
        benchmark::ClobberMemory();
    }
}

// The same comb, smaller, on a banked 32-bit screen: the region is found through the 64 KiB window.
constexpr int banked_comb_w = 1024, banked_comb_h = 768;

void flood_comb_banked_pelrin(benchmark::State& state) {
    const uint32_t bpl = banked_comb_w * 4;
    test::banked_buffer bank(bpl * banked_comb_h);
    tpelrin s;
    bank.setup(s, 32, banked_comb_w, banked_comb_h, bpl);
    const uint32_t wall = 0xFFFFFF, fills[2] = {0x123456, 0x654321};
    s.fillrect(0, 0, banked_comb_w - 1, banked_comb_h - 1, fills[1], 0);
    for (int x = 1; x < banked_comb_w; x += 2) s.vline(x, 1, banked_comb_h - 1, wall);
    int turn = 0;
    for (auto _ : state) {
        s.flood_fill(0, 0, fills[turn], 0);
        turn ^= 1;
        benchmark::ClobberMemory();
    }
}

const std::vector<shape_point>& random_polygon() {
    static const std::vector<shape_point> p = [] {
        std::vector<shape_point> v(random_corners);
        uint32_t seed = 12345;
        for (shape_point& q : v) {
            seed = seed * 1103515245u + 12345u;
            q.x = int32_t((seed >> 8) % random_side);
            seed = seed * 1103515245u + 12345u;
            q.y = int32_t((seed >> 8) % random_side);
        }
        return v;
    }();
    return p;
}

void polygon_random_pelrin(benchmark::State& state) {
    own_picture p(random_side, random_side, 32);
    const auto& poly = random_polygon();
    uint32_t col = 0;
    for (auto _ : state) {
        p.surface.fill_polygon(poly, ++col & 0xFFFFFF, 0);
        benchmark::ClobberMemory();
    }
}

// --- SDL2_gfx ------------------------------------------------------------------------------------

#ifdef PELRIN_BENCH_HAVE_SDL2_GFX
struct sdl_target {
    SDL_Surface* surface;
    SDL_Renderer* renderer;
    sdl_target() {
        picture& p = the_picture();
        surface =
            SDL_CreateRGBSurfaceWithFormatFrom(p.pixels(), W, H, 32, p.stride(), SDL_PIXELFORMAT_RGB888);
        renderer = SDL_CreateSoftwareRenderer(surface);
    }
    ~sdl_target() {
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
    }
};

// alpha < 255: SDL2_gfx switches the renderer to blending.
void circle_sdl(benchmark::State& state, int r, uint8_t alpha) {
    sdl_target t;
    uint8_t c = 0;
    for (auto _ : state) {
        filledCircleRGBA(t.renderer, W / 2, H / 2, Sint16(r), ++c, 0x80, 0x40, alpha);
        SDL_RenderFlush(t.renderer); // a batching renderer draws only now
        benchmark::ClobberMemory();
    }
}

void polygon_sdl(benchmark::State& state, int which) {
    sdl_target t;
    const auto& p = polygon_of(which);
    std::vector<Sint16> vx, vy;
    for (const shape_point& q : p) vx.push_back(Sint16(q.x)), vy.push_back(Sint16(q.y));
    uint8_t c = 0;
    for (auto _ : state) {
        if (which == 2)
            filledTrigonRGBA(t.renderer, vx[0], vy[0], vx[1], vy[1], vx[2], vy[2], ++c, 0x80, 0x40, 0xFF);
        else
            filledPolygonRGBA(t.renderer, vx.data(), vy.data(), int(vx.size()), ++c, 0x80, 0x40, 0xFF);
        SDL_RenderFlush(t.renderer);
        benchmark::ClobberMemory();
    }
}

// The million corners through filledPolygonRGBA on a picture of the same size.
void polygon_random_sdl(benchmark::State& state) {
    own_picture p(random_side, random_side, 32);
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(selbase(p.img.data) + p.img.imagestart, random_side, random_side,
                                           32, int(p.img.bpl), SDL_PIXELFORMAT_RGB888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    std::vector<Sint16> vx, vy;
    for (const shape_point& q : random_polygon()) vx.push_back(Sint16(q.x)), vy.push_back(Sint16(q.y));
    uint8_t c = 0;
    for (auto _ : state) {
        filledPolygonRGBA(renderer, vx.data(), vy.data(), int(vx.size()), ++c, 0x80, 0x40, 0xFF);
        SDL_RenderFlush(renderer);
        benchmark::ClobberMemory();
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}
#endif

// --- pixman --------------------------------------------------------------------------------------

#ifdef PELRIN_BENCH_HAVE_PIXMAN
pixman_point_fixed_t fixed(double x, double y) {
    return {pixman_double_to_fixed(x), pixman_double_to_fixed(y)};
}

// A fan from the first corner (convex shapes) or from the centre (the star).
std::vector<pixman_triangle_t> fan(const std::vector<shape_point>& p, bool from_centre) {
    std::vector<pixman_triangle_t> t;
    const size_t n = p.size();
    for (size_t i = 0; i < n; ++i) {
        const shape_point a = p[i], b = p[(i + 1) % n];
        if (from_centre)
            t.push_back({fixed(W / 2, H / 2), fixed(a.x, a.y), fixed(b.x, b.y)});
        else if (i >= 1 && i + 1 < n)
            t.push_back({fixed(p[0].x, p[0].y), fixed(a.x, a.y), fixed(b.x, b.y)});
    }
    return t;
}

// alpha < 0xFFFF: the solid colour is translucent, so OVER blends every pixel.
void run_pixman(benchmark::State& state, const std::vector<pixman_triangle_t>& tris,
                uint16_t alpha = 0xFFFF) {
    picture& p = the_picture();
    pixman_image_t* dst =
        pixman_image_create_bits(PIXMAN_x8r8g8b8, W, H, reinterpret_cast<uint32_t*>(p.pixels()), p.stride());
    uint16_t c = 0;
    for (auto _ : state) {
        const pixman_color_t colour{uint16_t(++c << 8), 0x8000, 0x4000, alpha};
        pixman_image_t* src = pixman_image_create_solid_fill(&colour);
        pixman_composite_triangles(PIXMAN_OP_OVER, src, dst, PIXMAN_a1, 0, 0, 0, 0, int(tris.size()),
                                   tris.data());
        pixman_image_unref(src);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(dst);
}

void circle_pixman(benchmark::State& state, int r, uint16_t alpha) {
    std::vector<shape_point> ring;
    for (int i = 0; i < 64; ++i) {
        const double a = 2 * M_PI * i / 64;
        ring.push_back(
            {int32_t(std::lround(W / 2 + r * std::cos(a))), int32_t(std::lround(H / 2 + r * std::sin(a)))});
    }
    run_pixman(state, fan(ring, false), alpha);
}

void polygon_pixman(benchmark::State& state, int which) {
    run_pixman(state, fan(polygon_of(which), which == 1));
}
#endif

const char* polygon_name(int which) {
    return which == 0 ? "fill_polygon_24gon" : which == 1 ? "fill_polygon_star" : "fill_triangle";
}
std::string size_of(int which) { return which == 0 ? "440x400" : which == 1 ? "460x440" : "520x430"; }

[[maybe_unused]] const bool registered = [] {
    for (int r : {16, 100, 200}) {
        const std::string op = "fill_circle/r" + std::to_string(r) + "/";
        benchmark::RegisterBenchmark((op + "pelrin").c_str(), circle_pelrin, r);
#ifdef PELRIN_BENCH_HAVE_SDL2_GFX
        benchmark::RegisterBenchmark((op + "sdl2").c_str(), circle_sdl, r, uint8_t(0xFF));
#endif
#ifdef PELRIN_BENCH_HAVE_PIXMAN
        benchmark::RegisterBenchmark((op + "pixman").c_str(), circle_pixman, r, uint16_t(0xFFFF));
#endif
    }
    {
        // Half-transparent: Pelrin's alpha fill mode beside blending peers.
        const std::string op = "fill_circle_alpha/r100/";
        benchmark::RegisterBenchmark((op + "pelrin").c_str(), alpha_circle_pelrin, 100);
#ifdef PELRIN_BENCH_HAVE_SDL2_GFX
        benchmark::RegisterBenchmark((op + "sdl2").c_str(), circle_sdl, 100, uint8_t(0x80));
#endif
#ifdef PELRIN_BENCH_HAVE_PIXMAN
        benchmark::RegisterBenchmark((op + "pixman").c_str(), circle_pixman, 100, uint16_t(0x8000));
#endif
    }
    for (int which : {0, 1, 2}) {
        const std::string op = std::string(polygon_name(which)) + "/" + size_of(which) + "/";
        benchmark::RegisterBenchmark((op + "pelrin").c_str(), polygon_pelrin, which);
#ifdef PELRIN_BENCH_HAVE_SDL2_GFX
        benchmark::RegisterBenchmark((op + "sdl2").c_str(), polygon_sdl, which);
#endif
#ifdef PELRIN_BENCH_HAVE_PIXMAN
        benchmark::RegisterBenchmark((op + "pixman").c_str(), polygon_pixman, which);
#endif
    }
    {
        const std::string size = std::to_string(comb_w) + "x" + std::to_string(comb_h);
        benchmark::RegisterBenchmark(("flood_fill_comb/" + size + "/pelrin").c_str(), flood_comb_pelrin)
            ->Unit(benchmark::kMillisecond);
        const std::string banked_size = std::to_string(banked_comb_w) + "x" + std::to_string(banked_comb_h);
        benchmark::RegisterBenchmark(("flood_fill_comb_banked_32/" + banked_size + "/pelrin").c_str(),
                                     flood_comb_banked_pelrin)
            ->Unit(benchmark::kMillisecond);
        const std::string op = "fill_polygon_1M_random_corners/" + std::to_string(random_side) + "x" +
                               std::to_string(random_side) + "/";
        benchmark::RegisterBenchmark((op + "pelrin").c_str(), polygon_random_pelrin)
            ->Unit(benchmark::kMillisecond);
#ifdef PELRIN_BENCH_HAVE_SDL2_GFX
        benchmark::RegisterBenchmark((op + "sdl2").c_str(), polygon_random_sdl)
            ->Unit(benchmark::kMillisecond);
#endif
    }
    return true;
}();

} // namespace
