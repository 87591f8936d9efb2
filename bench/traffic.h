// Memory traffic of a run: the bytes an operation reads plus the bytes it writes per iteration,
// as a rate. bench/run shows it as a share of memcpy's traffic (twice the bytes copied) on a frame
// of the same size and depth, measured in the same run (frame_rows_bench.cpp registers those
// copies as memcpy_frame_<bpp>/<size>/memcpy).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

namespace bench {

// `frame_bpp`: the depth of the frame whose memcpy the traffic is compared with (16 or 32).
inline void count_traffic(benchmark::State& state, double bytes_per_iteration, int frame_bpp) {
    state.counters["traffic"] = benchmark::Counter(bytes_per_iteration, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["frame_bpp"] = frame_bpp;
}

// Bytes of a frame of w x h pixels of `bpp` bits.
inline double frame_bytes(int w, int h, int bpp) { return double(w) * h * (bpp / 8); }

} // namespace bench
