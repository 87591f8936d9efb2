// The vector forms (SSE2 or WebAssembly SIMD, the build's vector level) and the AVX2 forms of the
// 15/16-bit rows and effects against their plain forms, and the AVX2 forms of the 32-bit add,
// subtract and alpha rows against their vector forms: every channel
// and alpha value, odd lengths and offsets, runs of black and clear pixels, and the switches that
// choose them. The plain and vector forms themselves are checked against the stated arithmetic in
// rows_blend_test.cpp and fx_tone_test.cpp.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pelrin/core/pl_glob.h"
#include "pelrin/core/switching.h"
#include "pelrin/image/pl_fx.h"
#include "pelrin/image/pl_image.h"
#include "support/image_fixture.h"
#include "support/memory_block.h"
#include "support/routine_tables.h"
#include "support/variant_scope.h"

using namespace pelrin;

namespace {

using block = test::mem_block;
using rowfn = void (*)(TSelOfs32, TSelOfs32, uint32_t);

using test::machine_has_avx2;
#define SKIP_WITHOUT_AVX2()                                                                                  \
    if (!machine_has_avx2()) GTEST_SKIP() << test::no_avx2_message

// A row routine's forms: the reference and the ones that must match it byte for byte.
struct row_forms {
    const char* name;
    rowfn reference, vector, avx2; // vector = nullptr: the reference is the vector form itself
    uint32_t src_bytes, dst_bytes; // per pixel
    bool is16;
};
// The form of a table entry at this build's wide level, where that is wider than its vector level
// (AVX2 on x86-64; WebAssembly has none).
template <class F> F wide_form(const switchable<F>& e) {
    return wide_level == vector_level ? nullptr : e.forms[size_t(wide_level)];
}
// The forms of the image unit's table entry `name`: the AVX2 form against the vector form where
// the vector form has arithmetic of its own, else both against the plain form.
row_forms from_table(const char* name, uint32_t src_bytes, uint32_t dst_bytes, bool is16) {
    const auto* e = test::find_switchable<rowfn>(name);
    if (!e) return {name, nullptr, nullptr, nullptr, src_bytes, dst_bytes, is16};
    const bool own = e->agree == forms_agree::from_vector;
    const rowfn vector = e->forms[size_t(vector_level)];
    return {name, own ? vector : e->forms[0], own ? nullptr : vector, wide_form(*e), src_bytes, dst_bytes,
            is16};
}
const row_forms hicolour_rows[] = {
    from_table("add_15", 2, 2, false),   from_table("add_16", 2, 2, true),
    from_table("sub_15", 2, 2, false),   from_table("sub_16", 2, 2, true),
    from_table("alpha_15", 4, 2, false), from_table("alpha_16", 4, 2, true),
};
const row_forms truecolour_rows[] = {
    from_table("add_32", 4, 4, false),
    from_table("sub_32", 4, 4, false),
    from_table("alpha_32", 4, 4, false),
};

// Runs `fn` on copies of src and dst (dst at byte offset `off`) and returns the destination.
std::vector<uint8_t> run(rowfn fn, const std::vector<uint8_t>& src, const std::vector<uint8_t>& dst,
                         uint32_t off, uint32_t count) {
    block s(uint32_t(src.size()) + 1), d(uint32_t(dst.size()) + 1);
    s.fill(src);
    d.fill(dst);
    fn(s.at(0), d.at(off), count);
    return std::vector<uint8_t>(d.p(), d.p() + dst.size());
}

// Every form of `f` on the same rows gives the reference's bytes.
void expect_forms_agree(const row_forms& f, bool avx2, const std::vector<uint8_t>& src,
                        const std::vector<uint8_t>& dst, uint32_t off, uint32_t count,
                        const std::string& what) {
    const std::vector<uint8_t> want = run(f.reference, src, dst, off, count);
    if (f.vector) {
        ASSERT_EQ(want, run(f.vector, src, dst, off, count)) << f.name << " vector form " << what;
    }
    if (avx2) {
        ASSERT_EQ(want, run(f.avx2, src, dst, off, count)) << f.name << "_avx2 " << what;
    }
}

void put16(std::vector<uint8_t>& v, size_t i, uint32_t x) { test::store_le(v.data() + 2 * i, 2, x); }
void put32(std::vector<uint8_t>& v, size_t i, uint32_t x) { test::store_le(v.data() + 4 * i, 4, x); }

// One destination row holding every 16-bit value, pixel i = i.
std::vector<uint8_t> every_hicolour_value() {
    std::vector<uint8_t> d(2 * 65536);
    for (uint32_t i = 0; i < 65536; ++i) put16(d, i, i);
    return d;
}

// The rows of every value: the destination holds each 16-bit value once; in alpha row `a` the
// source gives, for each channel, every 8-bit value to the pixels of each destination channel
// value (blue from bits 5-12 of i, green from bits 0-4 and 11-13, red from bits 0-7).
std::vector<uint8_t> alpha_source(uint32_t a) {
    std::vector<uint8_t> s(4 * 65536);
    for (uint32_t i = 0; i < 65536; ++i) {
        const uint32_t b = (i >> 5) & 255, g = ((i & 31) + 32 * (i >> 11)) & 255, r = i & 255;
        put32(s, i, a << 24 | r << 16 | g << 8 | b);
    }
    return s;
}
// For add and subtract: source row j gives pixel i the entry (i + j) mod 64 of a table whose
// entry k has k (or k mod 32) in every field, so that over the 64 rows every pair of field values
// meets. Entry 0 is black; on 15 bits the upper half sets bit 15 (entry 32 is bit 15 alone).
uint32_t addsub_entry(uint32_t k, bool is16) {
    const uint32_t lo = k & 31, blue = (k * 7) & 31;
    return is16 ? lo << 11 | k << 5 | blue : (k >= 32 ? 0x8000u : 0u) | lo << 10 | lo << 5 | blue;
}

} // namespace

TEST(VectorRows, HighColourFormsMatchThePlainFormForEveryFieldAndAlphaValue) {
    const bool avx2 = machine_has_avx2();
    const std::vector<uint8_t> dst = every_hicolour_value();
    for (const row_forms& f : hicolour_rows) {
        if (f.src_bytes == 4) {
            for (uint32_t a = 0; a < 256; ++a)
                expect_forms_agree(f, avx2, alpha_source(a), dst, 0, 4 * 65536, "alpha " + std::to_string(a));
        } else {
            for (uint32_t j = 0; j < 64; ++j) {
                std::vector<uint8_t> src(2 * 65536);
                for (uint32_t i = 0; i < 65536; ++i) put16(src, i, addsub_entry((i + j) & 63, f.is16));
                expect_forms_agree(f, avx2, src, dst, 0, 2 * 65536, "row " + std::to_string(j));
            }
        }
    }
}

TEST(VectorRows, TrueColourAvx2FormsMatchTheVectorFormsForEveryByteAndAlphaValue) {
    SKIP_WITHOUT_AVX2();
    // Byte pairs: destination bytes 0 and 1..2 take i mod 256 and i / 256, the source the other.
    std::vector<uint8_t> dst(4 * 65536), src(4 * 65536);
    for (uint32_t i = 0; i < 65536; ++i) {
        const uint32_t lo = i & 255, hi = i >> 8;
        put32(dst, i, lo << 24 | hi << 16 | hi << 8 | lo);
        put32(src, i, hi << 24 | lo << 16 | lo << 8 | hi);
    }
    for (const row_forms& f : truecolour_rows) {
        if (std::string(f.name) != "alpha_32") {
            expect_forms_agree(f, true, src, dst, 0, 4 * 65536, "every byte pair");
            continue;
        }
        for (uint32_t a = 0; a < 256; ++a) {
            for (uint32_t i = 0; i < 65536; ++i) src[4 * i + 3] = uint8_t(a);
            expect_forms_agree(f, true, src, dst, 0, 4 * 65536, "alpha " + std::to_string(a));
        }
    }
}

// Short rows of every length at several offsets, with runs of black or clear source pixels long
// enough to skip whole blocks and mixed ones that do not.
TEST(VectorRows, EveryFormMatchesItsReferenceOnOddLengthsOffsetsAndRuns) {
    const bool avx2 = machine_has_avx2();
    std::mt19937 rng(2026);
    std::vector<const row_forms*> all;
    for (const row_forms& f : hicolour_rows) all.push_back(&f);
    if (avx2)
        for (const row_forms& f : truecolour_rows) all.push_back(&f);
    for (const row_forms* f : all)
        for (uint32_t count = 0; count <= 4 * 70 + 3; ++count)
            for (uint32_t off : {0u, 1u, 2u, 4u, 6u}) {
                const uint32_t pixels = count / f->src_bytes + 1;
                std::vector<uint8_t> src(pixels * f->src_bytes + 8), dst(off + pixels * f->dst_bytes + 8);
                for (auto& b : dst) b = uint8_t(rng());
                // runs of 0..40 pixels: black / clear, random, or opaque
                for (uint32_t i = 0; i < pixels;) {
                    const uint32_t len = rng() % 41, kind = rng() % 3;
                    for (uint32_t k = 0; k < len && i < pixels; ++k, ++i) {
                        uint32_t v = kind == 0 ? 0u : uint32_t(rng());
                        if (f->src_bytes == 4 && kind == 2) v |= 0xFF000000u;
                        if (f->src_bytes == 4 && kind == 0 && rng() % 2) v = uint32_t(rng()) & 0x00FFFFFFu;
                        test::store_le(src.data() + size_t(i) * f->src_bytes, f->src_bytes, v);
                    }
                }
                expect_forms_agree(*f, avx2, src, dst, off, count,
                                   "count " + std::to_string(count) + " offset " + std::to_string(off));
            }
}

// --- the effects' 15/16-bit kernels ---------------------------------------------------------------

namespace {

using brightfn = void (*)(TSelOfs32, TSelOfs32, uint32_t, uint8_t);
using fadefn = void (*)(TSelOfs32, uint32_t, uint32_t);

struct bright_forms {
    const char* name;
    brightfn plain, vector, avx2;
};
struct fade_forms {
    const char* name;
    fadefn plain, vector, avx2;
};
// The forms of the effects table's entry `name`.
template <class Forms, class F> Forms fx_from_table(const char* name) {
    const auto* e = test::find_switchable<F>(name);
    if (!e) return {name, nullptr, nullptr, nullptr};
    return {name, e->forms[0], e->forms[size_t(vector_level)], wide_form(*e)};
}
const bright_forms brightness_kernels[] = {
    fx_from_table<bright_forms, brightfn>("brightness_15"),
    fx_from_table<bright_forms, brightfn>("brightness_16"),
};
const fade_forms fade_kernels[] = {
    fx_from_table<fade_forms, fadefn>("fadeout_15"),
    fx_from_table<fade_forms, fadefn>("fadeout_16"),
};

std::vector<uint8_t> bright_run(brightfn fn, const std::vector<uint8_t>& src, uint32_t off, uint32_t count,
                                uint8_t b) {
    block s(uint32_t(src.size())), d(uint32_t(src.size() + off));
    s.fill(src);
    std::memset(d.p(), 0x5A, d.size);
    fn(s.at(0), d.at(off), count, b);
    return std::vector<uint8_t>(d.p(), d.p() + d.size);
}
std::vector<uint8_t> fade_run(fadefn fn, const std::vector<uint8_t>& row, uint32_t off, uint32_t count,
                              uint32_t colour) {
    block p(uint32_t(row.size() + off));
    std::memset(p.p(), 0x5A, p.size);
    std::memcpy(p.p() + off, row.data(), row.size());
    fn(p.at(off), count, colour);
    return std::vector<uint8_t>(p.p(), p.p() + p.size);
}

// Fade colours whose fields (blue and red >> 3, green >> 2 or >> 3) take every value over k.
uint32_t fade_colour(uint32_t k) {
    const uint32_t g = (k * 4) | (k & 3), b = ((k & 31) * 8) | (k & 7), r = (((k * 3) & 31) * 8) | (k % 5);
    return r << 16 | g << 8 | b;
}

} // namespace

TEST(VectorEffects, HighColourBrightnessAndFadeMatchThePlainFormsForEveryValue) {
    const bool avx2 = machine_has_avx2();
    const std::vector<uint8_t> every = every_hicolour_value();
    const uint32_t all = uint32_t(every.size());
    for (const bright_forms& f : brightness_kernels)
        for (uint32_t b = 0; b < 256; ++b) {
            const auto want = bright_run(f.plain, every, 0, all, uint8_t(b));
            ASSERT_EQ(want, bright_run(f.vector, every, 0, all, uint8_t(b))) << f.name << "_mmx bright " << b;
            if (avx2) {
                ASSERT_EQ(want, bright_run(f.avx2, every, 0, all, uint8_t(b)))
                    << f.name << "_avx2 bright " << b;
            }
        }
    for (const fade_forms& f : fade_kernels)
        for (uint32_t k = 0; k < 64; ++k) {
            const uint32_t c = fade_colour(k);
            const auto want = fade_run(f.plain, every, 0, all, c);
            ASSERT_EQ(want, fade_run(f.vector, every, 0, all, c)) << f.name << "_mmx colour " << c;
            if (avx2) {
                ASSERT_EQ(want, fade_run(f.avx2, every, 0, all, c)) << f.name << "_avx2 colour " << c;
            }
        }
}

TEST(VectorEffects, HighColourKernelsMatchOnOddLengthsAndOffsets) {
    const bool avx2 = machine_has_avx2();
    std::mt19937 rng(7);
    for (uint32_t count = 0; count <= 2 * 70 + 1; ++count)
        for (uint32_t off : {0u, 1u, 2u, 6u}) {
            std::vector<uint8_t> row(count + 4);
            for (auto& b : row) b = uint8_t(rng());
            const uint8_t b = uint8_t(rng());
            const uint32_t c = uint32_t(rng()) & 0xFFFFFF;
            const std::string what = " count " + std::to_string(count) + " offset " + std::to_string(off);
            for (const bright_forms& f : brightness_kernels) {
                const auto want = bright_run(f.plain, row, off, count, b);
                ASSERT_EQ(want, bright_run(f.vector, row, off, count, b)) << f.name << " vector form" << what;
                if (avx2) {
                    ASSERT_EQ(want, bright_run(f.avx2, row, off, count, b)) << f.name << "_avx2" << what;
                }
            }
            for (const fade_forms& f : fade_kernels) {
                const auto want = fade_run(f.plain, row, off, count, c);
                ASSERT_EQ(want, fade_run(f.vector, row, off, count, c)) << f.name << " vector form" << what;
                if (avx2) {
                    ASSERT_EQ(want, fade_run(f.avx2, row, off, count, c)) << f.name << "_avx2" << what;
                }
            }
        }
}

// --- the switches -----------------------------------------------------------------------------------

// The image and effects switches at each level of this build: a slot takes the level's own form
// where the table has one, else what the level it falls back to installs; the AVX2 bit counts only
// with the vector bit and the 3DNow! bit selects nothing.
TEST(VectorSwitches, EachLevelInstallsItsForms) {
    test::variant_scope variants(cpuext, {pl_image::switchcpuext, pl_fx::switchcpuext});
    struct setting {
        int32_t flags;
        cpu_level level;
    };
    const setting settings[] = {{0, cpu_level::plain},
                                {cpummx, vector_level},
                                {cpummx | cpuavx2, wide_level},
                                {cpuavx2, cpu_level::plain},
                                {cpummx | cpu3dn, vector_level}};
    auto flags_of = [&](cpu_level level) {
        for (const setting& s : settings)
            if (s.level == level) return s.flags;
        ADD_FAILURE() << "no flags for level " << cpu_level_names[size_t(level)];
        return 0;
    };
    auto each_entry = [](auto&& f) {
        for_each_routine(image_routines, f);
        for_each_routine(image_resize_routines, f);
        for_each_routine(fx_routines, f);
    };
    // What the switches put in every slot of the two units' tables for `flags`.
    auto installed = [&](int32_t flags) {
        variants.use(flags);
        std::vector<const void*> slots;
        each_entry([&](const auto& e) { slots.push_back(reinterpret_cast<const void*>(*e.slot)); });
        return slots;
    };
    for (const setting& s : settings) {
        ASSERT_EQ(s.level, level_of(s.flags)) << "flags " << s.flags;
        const std::vector<const void*> below = s.level == cpu_level::plain
                                                   ? std::vector<const void*>{}
                                                   : installed(flags_of(fallback_of(s.level)));
        const std::vector<const void*> got = installed(s.flags);
        size_t i = 0;
        each_entry([&](const auto& e) {
            const void* own = reinterpret_cast<const void*>(e.forms[size_t(s.level)]);
            EXPECT_EQ(own || s.level == cpu_level::plain ? own : below[i], got[i])
                << e.name << " under flags " << s.flags << " (" << cpu_level_names[size_t(s.level)] << ")";
            ++i;
        });
    }
}

TEST(VectorSwitches, StartUpChoosesAvx2FormsWhereTheProcessorHasThem) {
    // The detection answers for this processor; the forms follow what it found.
    EXPECT_EQ(testavx2(), machine_has_avx2());
    const bool a = (cpuext & cpummx) && (cpuext & cpuavx2);
    if (std::getenv("PELRIN_CPUEXT") == nullptr) {
        EXPECT_EQ(a, machine_has_avx2());
    }
    const cpu_level level = a ? wide_level : (cpuext & cpummx) ? vector_level : cpu_level::plain;
    EXPECT_EQ(alpha_16, test::find_switchable<rowfn>("alpha_16")->forms[size_t(level)]);
    EXPECT_EQ(fadeout_16, test::find_switchable<fadefn>("fadeout_16")->forms[size_t(level)]);
}

TEST(VectorRows, TheCheckedRoutinesAreEntriesOfTheUnitsTables) {
    for (const row_forms& f : hicolour_rows) EXPECT_NE(nullptr, f.reference) << f.name;
    for (const row_forms& f : truecolour_rows) EXPECT_NE(nullptr, f.reference) << f.name;
    for (const bright_forms& f : brightness_kernels) EXPECT_NE(nullptr, f.plain) << f.name;
    for (const fade_forms& f : fade_kernels) EXPECT_NE(nullptr, f.plain) << f.name;
}
