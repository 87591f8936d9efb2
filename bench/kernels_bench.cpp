// Span kernels beside the C library and the peer libraries on the same runs: solid fills, the
// screen copy and the saturating add. Names follow bench/README.md: <op>/<bytes>/<implementation>.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pelrin/all.h"
#include "pelrin/core/kernels.h"

#if defined(PELRIN_BENCH_HAVE_PIXMAN)
#include <pixman.h>
#endif
#if defined(PELRIN_BENCH_HAVE_SDL2)
#include <SDL.h>
#endif

#if defined(PELRIN_BENCH_CODE_PAD) && PELRIN_BENCH_CODE_PAD > 0
// Placement checks only: N bytes of code in front of the library's (this object is linked before
// the library), so that every library routine its flags do not align moves by N bytes.
#define PELRIN_PAD_TEXT2(n) #n
// The second macro level lets PELRIN_BENCH_CODE_PAD expand to its number before # turns it into
// text. With one level, the assembler would get the macro's name.
#define PELRIN_PAD_TEXT(n) PELRIN_PAD_TEXT2(n)
// String pasting builds one directive: a pad of 16 gives ".skip 16, 0x90", which puts sixteen 0x90
// bytes into the text section.
asm(".text\n.skip " PELRIN_PAD_TEXT(PELRIN_BENCH_CODE_PAD) ", 0x90\n");
#endif

namespace {

using namespace pelrin;

// Run lengths in bytes. A size above 4096 has to be a multiple of 4096, because rows_of drops a
// partial last row while finish still counts all n bytes.
constexpr uint32_t sizes[] = {64, 4096, 1u << 20};

// A block for Pelrin and its host address for the peers: the same bytes for every contender.
struct run_buffer {
    TSelector sel = 0;
    uint8_t* host = nullptr;
    // Writing the whole block here also touches its pages before timing starts, so the first
    // iteration does not pay for mapping them.
    explicit run_buffer(uint32_t n) {
        GetMem32(sel, int32_t(n));
        host = selbase(sel);
        std::memset(host, 0x5A, n);
    }
    // The destructor frees the block, so each run_buffer has to stay its only owner. The
    // benchmarks build it in place and hand out just p() or host, neither of which may outlive it.
    ~run_buffer() { FreeMem32(sel); }
    TSelOfs32 p() const { return TSelOfs32{0, sel}; }
};

// Call this after the timing loop, when the iteration count is final. The product is formed in 64
// bits: 5000 iterations over 1 MiB come to 5,242,880,000 bytes, too many for 32.
void finish(benchmark::State& st, uint32_t n) { st.SetBytesProcessed(int64_t(st.iterations()) * n); }

// The peers take the run as rows of at most 4 KiB: their coordinates are not made for one row of
// a million bytes.
struct shape {
    int width, height, stride_bytes;
};
// Width is in pixels and stride in bytes, with no padding between rows, so the rows together cover
// the run exactly. For 1 MiB at 32 bits this gives 1024 x 256 with a stride of 4096; at 16 bits
// the width becomes 2048. A run of 64 bytes is a single row.
shape rows_of(uint32_t n, int bpp) {
    uint32_t row = std::min<uint32_t>(n, 4096);
    return shape{int(row * 8 / uint32_t(bpp)), int(n / row), int(row)};
}

// --- fills ---------------------------------------------------------------------------------------

void fill_pelrin(benchmark::State& st, fill_kernel* k, uint32_t n, uint32_t col) {
    // k is the address of a kernel variable and is read at each call, so what gets timed is the
    // form the variable holds while the benchmark runs, not the one it held at registration. The
    // saturating adds go through here too, and for them col is the amount added.
    run_buffer b(n);
    for (auto _ : st) {
        (*k)(b.p(), n, col);
        benchmark::ClobberMemory();
    }
    finish(st, n);
}

// One baseline serves the 16-, 24- and 32-bit fills. It writes as many bytes as the kernel does,
// but a single repeated byte instead of the registered colour.
void fill_memset(benchmark::State& st, uint32_t n) {
    run_buffer b(n);
    for (auto _ : st) {
        std::memset(b.host, 0x37, n);
        // Nothing reads the buffer back, so without this barrier the compiler could treat repeated
        // identical stores as dead and drop them.
        benchmark::ClobberMemory();
    }
    finish(st, n);
}

#if defined(PELRIN_BENCH_HAVE_PIXMAN)
void fill_pixman(benchmark::State& st, uint32_t n, int bpp, uint32_t col) {
    run_buffer b(n);
    shape sh = rows_of(n, bpp);
    for (auto _ : st) {
        // pixman_fill counts its stride in 32-bit words, hence the division: 4096 bytes become
        // 1024.
        pixman_fill(reinterpret_cast<uint32_t*>(b.host), sh.stride_bytes / 4, bpp, 0, 0, sh.width, sh.height,
                    col);
        benchmark::ClobberMemory();
    }
    finish(st, n);
}
#endif

#if defined(PELRIN_BENCH_HAVE_SDL2)
void fill_sdl2(benchmark::State& st, uint32_t n, int bpp, uint32_t col) {
    run_buffer b(n);
    shape sh = rows_of(n, bpp);
    // The surface wraps the run's memory without copying it and does not own the pixels.
    // SDL_FreeSurface releases just the surface, and b frees the block afterwards.
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormatFrom(b.host, sh.width, sh.height, bpp, sh.stride_bytes,
                                           bpp == 32 ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_RGB565);
    if (!s) {
        st.SkipWithError("SDL surface");
        return;
    }
    for (auto _ : st) {
        // The colour is passed as a raw pixel value already in the surface's format, so no
        // SDL_MapRGB step is needed.
        SDL_FillRect(s, nullptr, col);
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(s);
    finish(st, n);
}
#endif

// --- copies --------------------------------------------------------------------------------------

void move_pelrin(benchmark::State& st, move_kernel* k, uint32_t n) {
    // Two separate blocks keep source and destination from overlapping, which memcpy requires in
    // the matching baseline.
    run_buffer s(n), d(n);
    for (auto _ : st) {
        (*k)(s.p(), d.p(), n);
        benchmark::ClobberMemory();
    }
    finish(st, n);
}

void move_memcpy(benchmark::State& st, uint32_t n) {
    run_buffer s(n), d(n);
    for (auto _ : st) {
        // The destination comes first here, whereas the kernel and pixman_blt are given s first.
        std::memcpy(d.host, s.host, n);
        benchmark::ClobberMemory();
    }
    finish(st, n);
}

#if defined(PELRIN_BENCH_HAVE_PIXMAN)
void move_pixman(benchmark::State& st, uint32_t n) {
    run_buffer s(n), d(n);
    // A plain copy does not depend on the pixel format, so the run is treated as 32-bit pixels,
    // and both strides are given in 32-bit words.
    shape sh = rows_of(n, 32);
    int stride = sh.stride_bytes / 4;
    for (auto _ : st) {
        pixman_blt(reinterpret_cast<uint32_t*>(s.host), reinterpret_cast<uint32_t*>(d.host), stride, stride,
                   32, 32, 0, 0, 0, 0, sh.width, sh.height);
        benchmark::ClobberMemory();
    }
    finish(st, n);
}
#endif

// --- saturating add ------------------------------------------------------------------------------

// What a compiler makes of the plain per-byte loop, as a floor for the kernels.
void addfill_scalar(benchmark::State& st, uint32_t n, uint32_t col) {
    run_buffer b(n);
    // The colour is split low byte first, as a little-endian 32-bit pixel lies in memory:
    // 0x01020304 becomes {4, 3, 2, 1}, and i & 3 picks the byte for each position.
    const uint8_t c[4] = {uint8_t(col), uint8_t(col >> 8), uint8_t(col >> 16), uint8_t(col >> 24)};
    for (auto _ : st) {
        uint8_t* p = b.host;
        for (uint32_t i = 0; i < n; ++i) {
            // The sum is wider than a byte, so the carry survives for the test: 255 + 4 gives 259
            // and is stored as 255. The buffer is not reset between iterations, so bytes starting
            // at 0x5A (90) climb to 255 and stay there; adding 1 takes 165 passes.
            unsigned v = p[i] + c[i & 3];
            p[i] = uint8_t(v > 255 ? 255 : v);
        }
        benchmark::ClobberMemory();
    }
    finish(st, n);
}

#if defined(PELRIN_BENCH_HAVE_PIXMAN)
void addfill_pixman(benchmark::State& st, uint32_t n, uint32_t col) {
    run_buffer b(n);
    shape sh = rows_of(n, 32);
    // Unlike pixman_fill, pixman_image_create_bits takes its stride in bytes. The image uses b's
    // memory directly, so it is released before b goes out of scope.
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, sh.width, sh.height,
                                                   reinterpret_cast<uint32_t*>(b.host), sh.stride_bytes);
    // Multiplying by 0x101 repeats the byte in both halves of a 16-bit channel, so 0x02 becomes
    // 0x0202 and 0xFF becomes 0xFFFF, full scale. The fields run red, green, blue, alpha.
    pixman_color_t pc{uint16_t(((col >> 16) & 0xFF) * 0x101), uint16_t(((col >> 8) & 0xFF) * 0x101),
                      uint16_t((col & 0xFF) * 0x101), uint16_t((col >> 24) * 0x101)};
    pixman_image_t* solid = pixman_image_create_solid_fill(&pc);
    for (auto _ : st) {
        pixman_image_composite32(PIXMAN_OP_ADD, solid, nullptr, dst, 0, 0, 0, 0, 0, 0, sh.width, sh.height);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(solid);
    pixman_image_unref(dst);
    finish(st, n);
}

void addfill16_pixman(benchmark::State& st, uint32_t n, uint32_t col) {
    run_buffer b(n);
    shape sh = rows_of(n, 16);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_r5g6b5, sh.width, sh.height,
                                                   reinterpret_cast<uint32_t*>(b.host), sh.stride_bytes);
    // The 5-6-5 colour widened to 16 bits a channel.
    pixman_color_t pc{uint16_t(((col >> 11) & 31) * 0xFFFF / 31), uint16_t(((col >> 5) & 63) * 0xFFFF / 63),
                      uint16_t((col & 31) * 0xFFFF / 31), 0xFFFF};
    pixman_image_t* solid = pixman_image_create_solid_fill(&pc);
    for (auto _ : st) {
        pixman_image_composite32(PIXMAN_OP_ADD, solid, nullptr, dst, 0, 0, 0, 0, 0, 0, sh.width, sh.height);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(solid);
    pixman_image_unref(dst);
    finish(st, n);
}
#endif

// The per-pixel channel loop a compiler makes of the 5-6-5 saturating add.
void addfill16_scalar(benchmark::State& st, uint32_t n, uint32_t col) {
    run_buffer b(n);
    // The registered colour 0x0841 splits into blue 1, green 2 and red 1.
    const unsigned cb = col & 31, cg = (col >> 5) & 63, cr = (col >> 11) & 31;
    for (auto _ : st) {
        uint8_t* p = b.host;
        // The bound admits whole pixels only; with an odd n the last byte would stay untouched.
        for (uint32_t i = 0; i + 2 <= n; i += 2) {
            unsigned v = unsigned(p[i]) | unsigned(p[i + 1]) << 8;
            // Each channel is clamped at its own maximum so that a carry cannot spill into its
            // neighbour. Starting from 0x5A5A (red 11, green 18, blue 26), adding 0x0841 gives 12,
            // 20 and 27, packed as 0x629B.
            unsigned bl = std::min(31u, (v & 31) + cb), g = std::min(63u, ((v >> 5) & 63) + cg),
                     r = std::min(31u, (v >> 11) + cr);
            v = bl | g << 5 | r << 11;
            p[i] = uint8_t(v), p[i + 1] = uint8_t(v >> 8);
        }
        benchmark::ClobberMemory();
    }
    finish(st, n);
}

// fill_pelrin takes the address of a kernel variable, so these functions need variables to hold
// them. They sit at namespace scope because the benchmarks use the addresses long after the
// registering lambda has returned.
fill_kernel fill24_plain = fill24_386, addfill_16_kernel = addfill_16;

// --- registration --------------------------------------------------------------------------------

std::string name(const char* op, uint32_t n, const char* who) {
    return std::string(op) + "/" + std::to_string(n) + "/" + who;
}

fill_kernel filldword_plain = filldword_386, fillword_plain = fillword_386, addfill_32_plain = addfill_32_386;
move_kernel move2screen_plain = move2screen_386;

// Registration is a side effect of initialising this constant, so main needs no call into this
// code. The value itself is unused, hence the attribute.
[[maybe_unused]] const bool registered = [] {
    for (uint32_t n : sizes) {
        // The pointers hold the forms chosen at start-up (the vector ones on an x86-64 processor);
        // the plain forms are measured under their own names.
        benchmark::RegisterBenchmark(name("fill32screen", n, "pelrin").c_str(), fill_pelrin, &fill32screen, n,
                                     0x00336699u);
        benchmark::RegisterBenchmark(name("fill32screen", n, "memset").c_str(), fill_memset, n);
        benchmark::RegisterBenchmark(name("fill16screen", n, "pelrin").c_str(), fill_pelrin, &fill16screen, n,
                                     0x3333u);
        benchmark::RegisterBenchmark(name("fill16screen", n, "memset").c_str(), fill_memset, n);
        benchmark::RegisterBenchmark(name("move2screen", n, "pelrin").c_str(), move_pelrin, &move2screen, n);
        benchmark::RegisterBenchmark(name("move2screen", n, "memcpy").c_str(), move_memcpy, n);
        benchmark::RegisterBenchmark(name("addfill_32", n, "pelrin").c_str(), fill_pelrin, &addfill_32, n,
                                     0x01020304u);
        benchmark::RegisterBenchmark(name("addfill_32", n, "scalar").c_str(), addfill_scalar, n, 0x01020304u);

        // The plain forms get their own memset, memcpy and scalar entries under the same operation
        // name, so each group can be compared by itself.
        benchmark::RegisterBenchmark(name("fill32screen_386", n, "pelrin").c_str(), fill_pelrin,
                                     &filldword_plain, n, 0x00336699u);
        benchmark::RegisterBenchmark(name("fill32screen_386", n, "memset").c_str(), fill_memset, n);
        benchmark::RegisterBenchmark(name("fill16screen_386", n, "pelrin").c_str(), fill_pelrin,
                                     &fillword_plain, n, 0x3333u);
        benchmark::RegisterBenchmark(name("fill16screen_386", n, "memset").c_str(), fill_memset, n);
        benchmark::RegisterBenchmark(name("move2screen_386", n, "pelrin").c_str(), move_pelrin,
                                     &move2screen_plain, n);
        benchmark::RegisterBenchmark(name("move2screen_386", n, "memcpy").c_str(), move_memcpy, n);
        // This colour has a zero top byte, so every fourth byte keeps its value, whereas the
        // addfill_32 group adds 1 there. Kernel and scalar entries of a group need the same colour
        // to do equal work.
        benchmark::RegisterBenchmark(name("addfill_32_386", n, "pelrin").c_str(), fill_pelrin,
                                     &addfill_32_plain, n, 0x00020304u);
        benchmark::RegisterBenchmark(name("addfill_32_386", n, "scalar").c_str(), addfill_scalar, n,
                                     0x00020304u);
        // The length is rounded down to whole 3-byte pixels, and the name carries the rounded
        // figure: 64 becomes 63, 4096 becomes 4095 and 1048576 becomes 1048575.
        benchmark::RegisterBenchmark(name("fill24screen", n / 3 * 3, "pelrin").c_str(), fill_pelrin,
                                     &fill24screen, n / 3 * 3, 0x00336699u);
        benchmark::RegisterBenchmark(name("fill24screen", n / 3 * 3, "memset").c_str(), fill_memset,
                                     n / 3 * 3);
        benchmark::RegisterBenchmark(name("fill24screen_386", n / 3 * 3, "pelrin").c_str(), fill_pelrin,
                                     &fill24_plain, n / 3 * 3, 0x00336699u);
        benchmark::RegisterBenchmark(name("fill24screen_386", n / 3 * 3, "memset").c_str(), fill_memset,
                                     n / 3 * 3);
        benchmark::RegisterBenchmark(name("addfill_16", n, "pelrin").c_str(), fill_pelrin, &addfill_16_kernel,
                                     n, 0x0841u);
        benchmark::RegisterBenchmark(name("addfill_16", n, "scalar").c_str(), addfill16_scalar, n, 0x0841u);
#if defined(PELRIN_BENCH_HAVE_PIXMAN)
        benchmark::RegisterBenchmark(name("addfill_16", n, "pixman").c_str(), addfill16_pixman, n, 0x0841u);
        // The peers repeat the operation name, size and colour of the kernel's entry; the depth is
        // an extra argument because one function serves both 16 and 32 bits.
        benchmark::RegisterBenchmark(name("fill32screen", n, "pixman").c_str(), fill_pixman, n, 32,
                                     0x00336699u);
        benchmark::RegisterBenchmark(name("fill16screen", n, "pixman").c_str(), fill_pixman, n, 16, 0x3333u);
        benchmark::RegisterBenchmark(name("move2screen", n, "pixman").c_str(), move_pixman, n);
        benchmark::RegisterBenchmark(name("addfill_32", n, "pixman").c_str(), addfill_pixman, n, 0x01020304u);
#endif
#if defined(PELRIN_BENCH_HAVE_SDL2)
        benchmark::RegisterBenchmark(name("fill32screen", n, "sdl2").c_str(), fill_sdl2, n, 32, 0x00336699u);
        benchmark::RegisterBenchmark(name("fill16screen", n, "sdl2").c_str(), fill_sdl2, n, 16, 0x3333u);
#endif
    }
    return true;
}();

} // namespace
