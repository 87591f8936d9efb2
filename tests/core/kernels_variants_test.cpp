// The forms of each switchable kernel of the core table against each other over seeded random runs (longer
// and more varied than the model sweeps), kernels on memory reached through a descriptor, as video memory is,
// and runs that leave their block.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "kernels_testing.h"
#include "pelrin/core/kernel_routines.h"
#include "support/variant_scope.h"

namespace pelrin::test {
namespace {

// The forms of the core table's entries of one signature: the plain form and each vector form
// with a form of its own (an AVX2 form only where the processor running the tests has AVX2).
template <class F, class Each> void each_vector_form(Each&& each) {
    for_each_routine(kernel_routines, [&](const auto& e) {
        if constexpr (std::is_same_v<std::decay_t<decltype(e)>, switchable<F>>)
            for (size_t level = 1; level < cpu_level_count; ++level)
                if (e.forms[level] && test::level_runs_here(cpu_level(level)))
                    each(e, e.forms[level], cpu_level(level));
    });
}

// Runs both forms on copies of the same random block; the colour's top byte is cleared where the
// forms are allowed to differ there, so the whole block must agree.
class FormsAgree : public ::testing::Test {
  protected:
    // Must stay above the longest run from len(), 7999, because the tests take offsets modulo size
    // - n.
    static constexpr uint32_t size = 9000;
    TSelector a = 0, b = 0;
    // Seeded afresh for each test, so a failure repeats with the same data. Adding or removing a
    // draw changes all later cases of that test.
    std::mt19937 rng{4242};
    // A fatal failure here makes GoogleTest skip the test body, so the tests can use both blocks
    // without checking them.
    void SetUp() override {
        GetMem32(a, size);
        GetMem32(b, size);
        ASSERT_NE(0, a);
        ASSERT_NE(0, b);
    }
    void TearDown() override {
        FreeMem32(a);
        FreeMem32(b);
    }
    void randomise() {
        for (uint32_t i = 0; i < size; ++i) selbase(a)[i] = uint8_t(rng());
        std::memcpy(selbase(b), selbase(a), size);
    }
    // Half the lengths are below 80, where heads and tails dominate, 40 in 100 are below 1500 and
    // the rest below 8000.
    uint32_t len() {
        uint32_t r = rng() % 100;
        return r < 50 ? rng() % 80 : r < 90 ? rng() % 1500 : rng() % 8000;
    }
    bool same() const { return std::memcmp(selbase(a), selbase(b), size) == 0; }
};

TEST_F(FormsAgree, FillsOverSeededRandomRuns) {
    each_vector_form<fill_kernel>([&](const switchable<fill_kernel>& e, fill_kernel vector, cpu_level) {
        for (int t = 0; t < 300; ++t) {
            randomise();
            uint32_t n = len(), ofs = rng() % (size - n), col = rng();
            if (e.agree == forms_agree::but_top_byte) col &= 0x00FFFFFF;
            e.forms[0](TSelOfs32{ofs, a}, n, col);
            vector(TSelOfs32{ofs, b}, n, col);
            ASSERT_TRUE(same()) << e.name << " offset " << ofs << " count " << n << " col " << col;
        }
    });
}

// The rows forms against their kernel called once per row: strides shorter than, equal to and
// longer than the run, runs of 0 to a few hundred bytes at every alignment.
TEST_F(FormsAgree, RowsFormsGiveTheBytesOfOneCallPerRow) {
    int forms = 0;
    each_vector_form<fill_rows_kernel>(
        [&](const switchable<fill_rows_kernel>& e, fill_rows_kernel rk, cpu_level level) {
            // The fill of the same name without "_rows", at the same level.
            std::string span_name(e.name);
            span_name.resize(span_name.size() - 5);
            fill_kernel k = nullptr;
            for_each_routine(kernel_routines, [&](const auto& f) {
                if constexpr (std::is_same_v<std::decay_t<decltype(f)>, switchable<fill_kernel>>)
                    if (span_name == f.name) k = f.form_at(level);
            });
            ASSERT_NE(nullptr, k) << e.name;
            ++forms;
            for (int t = 0; t < 300; ++t) {
                randomise();
                const uint32_t n = rng() % 2 ? rng() % 40 : rng() % 400;
                const uint32_t stride = n + rng() % 3 * (rng() % 50), rows = 1 + rng() % 12;
                const uint32_t ofs = rng() % (size - stride * rows - n), col = rng();
                for (uint32_t r = 0; r < rows; ++r) k(TSelOfs32{ofs + r * stride, a}, n, col);
                rk(TSelOfs32{ofs, b}, n, stride, rows, col);
                ASSERT_TRUE(same()) << e.name << " offset " << ofs << " count " << n << " stride " << stride
                                    << " rows " << rows;
            }
        });
    EXPECT_GT(forms, 0);
}

TEST_F(FormsAgree, PatternKernelsOverSeededRandomRuns) {
    each_vector_form<patt_kernel>([&](const switchable<patt_kernel>& e, patt_kernel vector, cpu_level) {
        for (int t = 0; t < 400; ++t) {
            randomise();
            uint32_t n = len(), ofs = rng() % (size - n), col = rng();
            uint8_t xphase = uint8_t(rng()), row = uint8_t(rng());
            if (e.agree == forms_agree::but_top_byte) col &= 0x00FFFFFF;
            e.forms[0](TSelOfs32{ofs, a}, n, col, xphase, row);
            vector(TSelOfs32{ofs, b}, n, col, xphase, row);
            ASSERT_TRUE(same()) << e.name << " offset " << ofs << " count " << n << " xphase " << int(xphase)
                                << " row " << int(row);
        }
    });
}

TEST_F(FormsAgree, CopiesAndCombinationsOverSeededRandomRuns) {
    // Copies are defined for overlapping runs too; the combinations only for separate runs or one
    // run with itself. backmove2 has both forms but no slot of the table (it is never switched).
    const std::set<std::string> copies = {"move2screen", "movefromscreen", "backmove2"};
    const switchable<move_kernel> backmove = forms("backmove2", &backmove2, backmove2_386, backmove2_mmx);
    auto run = [&](const switchable<move_kernel>& e, move_kernel vector) {
        const bool overlap_defined = copies.count(e.name) != 0;
        for (int t = 0; t < 300; ++t) {
            randomise();
            uint32_t n = len(), s = rng() % (size - n), d = rng() % (size - n);
            if (!overlap_defined && s != d && (s < d + n && d < s + n)) continue;
            e.forms[0](TSelOfs32{s, a}, TSelOfs32{d, a}, n);
            vector(TSelOfs32{s, b}, TSelOfs32{d, b}, n);
            ASSERT_TRUE(same()) << e.name << " src " << s << " dst " << d << " count " << n;
        }
    };
    each_vector_form<move_kernel>(
        [&](const switchable<move_kernel>& e, move_kernel v, cpu_level) { run(e, v); });
    run(backmove, backmove.forms[1]);
}

// --- memory behind a descriptor ------------------------------------------------------------------

TEST(KernelMemory, KernelsReachMemoryThroughADescriptor) {
    constexpr uint32_t base = 0x71000000, bytes = 8192;
    std::vector<uint8_t> host(bytes, 0x11);
    // The linear range has to be backed by host memory before the kernels use the descriptor
    // created over it.
    map_linear(base, bytes, host.data());
    TSelector sel = CreateDescriptor(base, bytes);
    ASSERT_NE(0, sel);
    // The value only selects the form: 0 runs the plain kernels, 1 the vector ones.
    for (int32_t flags : {0, 1}) {
        std::fill(host.begin(), host.end(), uint8_t(0x11));
        fill_kernel fill = flags ? filldword_mmx : filldword_386;
        move_kernel move = flags ? move2screen_mmx : move2screen_386;
        fill(TSelOfs32{4, sel}, 4000, 0xA1B2C3D4);
        // The fill covers 4 to 4003 and the copy 4097 to 8096. The runs are apart, and the odd
        // destination gives them different alignments.
        move(TSelOfs32{4, sel}, TSelOfs32{4097, sel}, 4000);
        // The colour's bytes in memory order, lowest first. Both runs start with a whole pixel, so
        // i & 3 picks the expected byte.
        const uint8_t pix[4] = {0xD4, 0xC3, 0xB2, 0xA1};
        for (uint32_t i = 0; i < 4000; ++i) {
            ASSERT_EQ(pix[i & 3], host[4 + i]) << "fill byte " << i;
            ASSERT_EQ(pix[i & 3], host[4097 + i]) << "copied byte " << i;
        }
        // These four are the bytes directly before and after each run, which must keep the
        // background value.
        EXPECT_EQ(0x11, host[3]);
        EXPECT_EQ(0x11, host[4004]);
        EXPECT_EQ(0x11, host[4096]);
        EXPECT_EQ(0x11, host[8097]);
    }
    FreeDescriptor(sel);
    // Called before host is destroyed, so that the range no longer refers to the vector's memory.
    map_linear(base, 0, nullptr);
}

#if defined(PELRIN_CHECKED)
// A global because the handler is a plain function and gets no context argument to count in.
int faults = 0;
// It returns normally, so the kernel call itself must come back without having written anything.
void count_fault(const char*, TSelOfs32, uint32_t) { ++faults; }

TEST(KernelMemory, ARunPastItsBlockIsRefusedAndNothingIsWritten) {
    struct {
        const char* name;
        fill_kernel k;
    } fills[] = {{"filldword_386", filldword_386},     {"filldword_mmx", filldword_mmx},
                 {"addfill_32_sse2", addfill_32_sse2}, {"addfill_16", addfill_16},
                 {"fill24_386", fill24_386},           {"fillbyte_386", fillbyte_386}};
    TSelector sel = 0;
    GetMem32(sel, 256);
    ASSERT_NE(0, sel);
    fault_handler old = set_fault_handler(count_fault);
    std::memset(selbase(sel), 0x22, 256);
    for (const auto& f : fills) {
        faults = 0;
        f.k(TSelOfs32{200, sel}, 60, 0xFFFFFFFF); // 4 bytes too many
        EXPECT_EQ(1, faults) << f.name << ": one resolve, refused";
    }
    faults = 0;
    move2screen_mmx(TSelOfs32{0, sel}, TSelOfs32{128, sel}, 129);
    EXPECT_EQ(1, faults);
    set_fault_handler(old);
    for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(0x22, selbase(sel)[i]) << "byte " << i;
    FreeMem32(sel);
}
#endif

} // namespace
} // namespace pelrin::test
