// Every form of every switchable routine of every unit's table against the plain form of the same
// routine (or its vector form, where the table says that one has arithmetic of its own), on copies
// of the same seeded random memory: the bytes written must be the same (except the fourth byte of
// each 32-bit pixel where the table says the forms differ there). The entries
// come from the units' own tables, so a routine added to a table is checked here without an edit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>

#include "support/memory_block.h"
#include "support/routine_tables.h"
#include "support/variant_scope.h"

namespace pelrin::test {
namespace {

constexpr uint32_t block_bytes = 16384;
constexpr int trials = 100;

// Two copies of one random destination block (one for the plain form, one for the form under
// test) and a random source block, refilled for each trial: half of the trials draw every byte
// from {0, 255}, so saturation, clear alpha and key colours come up often.
struct bench {
    mem_block src1{block_bytes}, src2{block_bytes}, ref{block_bytes}, out{block_bytes};
    // 32-bit draws, so that arithmetic on them stays in the widths of the routines' arguments.
    struct {
        std::mt19937 engine{20270103};
        uint32_t operator()() { return uint32_t(engine()); }
    } rng;
    void randomise() {
        const bool extremes = rng() & 1;
        for (mem_block* b : {&src1, &src2, &ref}) {
            uint8_t* p = b->p();
            for (uint32_t i = 0; i < block_bytes; i += 4) {
                uint32_t v = rng();
                if (extremes) v = (v & 0x01010101u) * 255u;
                std::memcpy(p + i, &v, 4);
            }
        }
        std::memcpy(out.p(), ref.p(), block_bytes);
    }
    uint32_t count(uint32_t most) {
        const uint32_t r = rng() % 4;
        return r == 0 ? rng() % 40 : r == 3 ? most - rng() % 64 : rng() % most;
    }
    // Where the two destinations differ, ignoring byte 3 of each 4-byte pixel counted from
    // `start` when `top_byte_free`; -1 when they agree.
    int64_t difference(bool top_byte_free, uint32_t start) const {
        for (uint32_t i = 0; i < block_bytes; ++i)
            if (ref.p()[i] != out.p()[i] && !(top_byte_free && i >= start && (i - start) % 4 == 3)) return i;
        return -1;
    }
};

using row3 = void (*)(TSelOfs32, TSelOfs32, uint32_t); // copies, combinations, rows, converters

// Runs `run(form, trial description)` for the plain form and for `form` on the same memory and
// fails at the first trial where they write different bytes.
template <class F, class Setup, class Run>
void compare(bench& b, const char* name, const char* level, F plain, F form, bool top_byte_free,
             Setup&& setup, Run&& run) {
    for (int t = 0; t < trials; ++t) {
        b.randomise();
        const auto args = setup();
        run(plain, b.ref, args);
        run(form, b.out, args);
        const int64_t at = b.difference(top_byte_free, args.start);
        ASSERT_EQ(-1, at) << name << " " << level << " form, trial " << t << ": " << args.what();
    }
}

struct args3 {
    uint32_t s, start, n;
    std::string what() const {
        return "src " + std::to_string(s) + " dst " + std::to_string(start) + " count " + std::to_string(n);
    }
};
struct args_fill {
    uint32_t start, n, col, stride, rows;
    uint8_t xphase, row;
    std::string what() const {
        return "dst " + std::to_string(start) + " count " + std::to_string(n) + " col " +
               std::to_string(col) + " stride " + std::to_string(stride) + " rows " + std::to_string(rows) +
               " xphase " + std::to_string(xphase) + " row " + std::to_string(row);
    }
};
struct args_rows {
    uint32_t s, start, n, key, sstride, dstride, rows;
    uint8_t factor;
    std::string what() const {
        return "src " + std::to_string(s) + " dst " + std::to_string(start) + " count " + std::to_string(n) +
               " key/colour " + std::to_string(key) + " strides " + std::to_string(sstride) + "/" +
               std::to_string(dstride) + " rows " + std::to_string(rows) + " factor " +
               std::to_string(factor);
    }
};

// One checker per routine signature. Sizes keep every access inside the blocks for any of the
// signature's routines (at most 4 source bytes per destination byte, two rows for the resizers).
template <class F> void check(bench& b, const switchable<F>& e, cpu_level level) {
    const F form = e.forms[size_t(level)];
    const char* lname = cpu_level_names[size_t(level)];
    // The form whose bytes this one must give: the plain form, or the vector form of the level's
    // chain where that has arithmetic of its own.
    const F reference =
        e.agree == forms_agree::from_vector ? e.forms[size_t(vector_base_of(level))] : e.forms[0];
    const bool free3 = e.agree == forms_agree::but_top_byte;
    auto col = [&](uint32_t c) { return free3 ? c & 0x00FFFFFFu : c; };
    if constexpr (std::is_same_v<F, row3>) {
        compare(
            b, e.name, lname, reference, form, false,
            [&] {
                const uint32_t n = b.count(4000);
                return args3{b.rng() % (block_bytes - n), b.rng() % (block_bytes / 2), n};
            },
            [&](F f, mem_block& d, const args3& a) { f(b.src1.at(a.s), d.at(a.start), a.n); });
    } else if constexpr (std::is_same_v<F, movemul_kernel>) {
        compare(
            b, e.name, lname, reference, form, false,
            [&] {
                const uint32_t w = b.count(1000), rows = 1 + b.rng() % 6;
                return args_rows{b.rng() % 1000,    b.rng() % 1000,    w,    0,
                                 w + b.rng() % 300, w + b.rng() % 300, rows, 0};
            },
            [&](F f, mem_block& d, const args_rows& a) {
                f(b.src1.at(a.s), d.at(a.start), a.n, int32_t(a.sstride), int32_t(a.dstride), a.rows);
            });
    } else if constexpr (std::is_same_v<F, fill_kernel>) {
        // The fills and the effects' fades run over (row, count, value); the blurs share the
        // signature, with the row stride third.
        if (std::string_view(e.name).starts_with("blur")) {
            compare(
                b, e.name, lname, reference, form, free3,
                [&] {
                    const uint32_t n = b.count(1000), stride = 4 * (n + b.rng() % 16);
                    return args_fill{stride + 4 * (b.rng() % 16), n, 0, stride, 0, 0, 0};
                },
                [&](F f, mem_block& d, const args_fill& a) { f(d.at(a.start), a.n, a.stride); });
            return;
        }
        compare(
            b, e.name, lname, reference, form, free3,
            [&] {
                const uint32_t n = b.count(8000);
                return args_fill{b.rng() % (block_bytes - n), n, col(b.rng()), 0, 1, 0, 0};
            },
            [&](F f, mem_block& d, const args_fill& a) { f(d.at(a.start), a.n, a.col); });
    } else if constexpr (std::is_same_v<F, patt_kernel>) {
        compare(
            b, e.name, lname, reference, form, false,
            [&] {
                const uint32_t n = b.count(8000);
                return args_fill{
                    b.rng() % (block_bytes - n), n, col(b.rng()), 0, 1, uint8_t(b.rng()), uint8_t(b.rng())};
            },
            [&](F f, mem_block& d, const args_fill& a) { f(d.at(a.start), a.n, a.col, a.xphase, a.row); });
    } else if constexpr (std::is_same_v<F, fill_rows_kernel>) {
        // A rows form gives the bytes of its fill at the same level called once per row.
        std::string span_name(e.name);
        span_name.resize(span_name.size() - std::strlen("_rows"));
        const switchable<fill_kernel>* span = find_switchable<fill_kernel>(span_name);
        ASSERT_NE(nullptr, span) << e.name << ": no fill named " << span_name;
        const fill_kernel one_row = span->form_at(level);
        compare(
            b, e.name, cpu_level_names[size_t(level)], F(nullptr), form, false,
            [&] {
                const uint32_t n = b.rng() % 2 ? b.rng() % 40 : b.rng() % 400;
                const uint32_t stride = n + b.rng() % 3 * (b.rng() % 50), rows = 1 + b.rng() % 12;
                return args_fill{
                    b.rng() % (block_bytes - stride * rows - n), n, uint32_t(b.rng()), stride, rows, 0, 0};
            },
            [&](F f, mem_block& d, const args_fill& a) {
                if (f)
                    f(d.at(a.start), a.n, a.stride, a.rows, a.col);
                else
                    for (uint32_t r = 0; r < a.rows; ++r) one_row(d.at(a.start + r * a.stride), a.n, a.col);
            });
    } else if constexpr (std::is_same_v<F, tspriteproc>) {
        compare(
            b, e.name, lname, reference, form, false,
            [&] {
                const uint32_t n = b.count(1500), rows = 1 + b.rng() % 4;
                const uint32_t keys[] = {0, 0xFFFFFFFFu, 0x00FFFFFFu, 0xFF00FF00u, uint32_t(b.rng())};
                return args_rows{b.rng() % 2000,   b.rng() % 2000,   n,    keys[b.rng() % 5],
                                 n + b.rng() % 64, n + b.rng() % 64, rows, 0};
            },
            [&](F f, mem_block& d, const args_rows& a) {
                f(b.src1.at(a.s), d.at(a.start), a.n, a.key, a.sstride, a.dstride, a.rows);
            });
    } else if constexpr (std::is_same_v<F, tblendproc>) {
        compare(
            b, e.name, lname, reference, form, false,
            [&] {
                const uint32_t n = b.count(8000);
                return args_rows{b.rng() % (block_bytes - n),
                                 b.rng() % (block_bytes - n),
                                 n,
                                 0,
                                 0,
                                 0,
                                 0,
                                 uint8_t(b.rng())};
            },
            [&](F f, mem_block& d, const args_rows& a) {
                f(b.src1.at(a.s), b.src2.at(a.s), d.at(a.start), a.n, a.factor);
            });
    } else if constexpr (std::is_same_v<F, tresizeproc>) {
        // Doubling writes two rows of twice the count; halving reads two rows of twice the pixels.
        compare(
            b, e.name, lname, reference, form, false,
            [&] {
                const uint32_t n = b.count(900), stride = 8 * n + b.rng() % 64;
                return args_rows{b.rng() % 256, b.rng() % 256, n, 0, stride, 0, 0, 0};
            },
            [&](F f, mem_block& d, const args_rows& a) { f(b.src1.at(a.s), d.at(a.start), a.n, a.sstride); });
    } else if constexpr (std::is_same_v<F, tbrightproc>) {
        compare(
            b, e.name, lname, reference, form, free3,
            [&] {
                const uint32_t n = b.count(8000);
                return args_rows{b.rng() % (block_bytes - n),
                                 b.rng() % (block_bytes - n),
                                 n,
                                 0,
                                 0,
                                 0,
                                 0,
                                 uint8_t(b.rng())};
            },
            [&](F f, mem_block& d, const args_rows& a) { f(b.src1.at(a.s), d.at(a.start), a.n, a.factor); });
    } else {
        // The wide blocks of the filtered scale have no plain form (the rows then do the work
        // themselves); the scale tests run them at every level through the scaled draw.
        ASSERT_EQ(nullptr, e.forms[0]) << e.name << ": a routine type this test cannot run";
    }
}

// Stand-in forms for the fallback rules below.
void form_plain() {}
void form_sse2() {}
void form_avx2() {}
void form_simd128() {}

// A level without a form of its own falls back along its own architecture's chain: AVX2 to SSE2,
// SIMD straight to plain (never to an x86 form); a routine with wide blocks only has none below.
TEST(RoutineForms, ALevelWithoutAFormFallsBackAlongItsOwnChain) {
    using F = void (*)();
    F slot = nullptr;
    struct chain_case {
        std::array<F, cpu_level_count> forms; // plain, sse2, avx2, simd128
        std::array<F, cpu_level_count> want;  // the form at each of those levels
    };
    const chain_case cases[] = {
        {{form_plain, form_sse2, form_avx2, form_simd128}, {form_plain, form_sse2, form_avx2, form_simd128}},
        {{form_plain, form_sse2, nullptr, nullptr}, {form_plain, form_sse2, form_sse2, form_plain}},
        {{form_plain, nullptr, nullptr, form_simd128}, {form_plain, form_plain, form_plain, form_simd128}},
        {{nullptr, nullptr, form_avx2, nullptr}, {nullptr, nullptr, form_avx2, nullptr}},
    };
    for (const chain_case& c : cases) {
        const switchable<F> e{"stand-in", &slot, c.forms};
        for (size_t level = 0; level < cpu_level_count; ++level)
            EXPECT_EQ(c.want[level], e.form_at(cpu_level(level))) << "at " << cpu_level_names[level];
    }
    EXPECT_EQ(cpu_level::sse2, vector_base_of(cpu_level::avx2));
    EXPECT_EQ(cpu_level::simd128, vector_base_of(cpu_level::simd128));
    // The build's own chain holds its vector and wide levels and none of the other architecture.
    EXPECT_TRUE(level_in_build(cpu_level::plain));
    EXPECT_TRUE(level_in_build(vector_level) && level_in_build(wide_level));
    const bool wasm = vector_level == cpu_level::simd128;
    EXPECT_EQ(!wasm, level_in_build(cpu_level::sse2));
    EXPECT_EQ(!wasm, level_in_build(cpu_level::avx2));
    EXPECT_EQ(wasm, level_in_build(cpu_level::simd128));
}

TEST(RoutineForms, EveryFormOfEverySlotWritesThePlainFormsBytes) {
    bench b;
    ASSERT_NE(0, b.out.sel);
    int checked = 0;
    for_each_switchable([&](const auto& e) {
        for (size_t level = 1; level < cpu_level_count; ++level) {
            const auto form = e.forms[level];
            if (!form || !level_runs_here(cpu_level(level))) continue;
            // A vector form with arithmetic of its own is checked against that arithmetic by the
            // tests of its unit; here only the forms above it.
            if (e.agree == forms_agree::from_vector && cpu_level(level) == vector_base_of(cpu_level(level)))
                continue;
            SCOPED_TRACE(std::string(e.name) + " " + cpu_level_names[level]);
            check(b, e, cpu_level(level));
            ++checked;
        }
    });
    EXPECT_GT(checked, 0);
}

// Each unit's switch puts exactly its table's form for the level of its flags into every slot,
// and the slots of different entries are different variables (a unit sets only its own).
TEST(RoutineForms, EachSwitchInstallsItsTablesFormsForEveryLevel) {
    const int32_t settings[] = {0, cpummx, cpummx | cpu3dn, cpu3dn, cpummx | cpuavx2, cpuavx2};
    std::set<const void*> slots;
    for_each_switchable([&](const auto& e) {
        EXPECT_TRUE(slots.insert(static_cast<const void*>(e.slot)).second)
            << e.name << ": a slot of two entries";
        EXPECT_TRUE(std::any_of(e.forms.begin(), e.forms.end(), [](auto f) { return f != nullptr; }))
            << e.name << ": no form at all";
    });
    variant_scope all(cpuext,
                      {switchcpuext, pl_col::switchcpuext, pl_image::switchcpuext, pl_fx::switchcpuext});
    for (int32_t flags : settings) {
        all.use(flags);
        const cpu_level level = level_of(flags);
        for_each_switchable([&](const auto& e) {
            EXPECT_EQ(e.form_at(level), *e.slot) << e.name << " under flags " << flags;
        });
    }
}

} // namespace
} // namespace pelrin::test
