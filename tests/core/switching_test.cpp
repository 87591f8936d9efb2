// Processor-variant switching: extension tests over stand-in processors, the detection messages
// and the value it leaves, the override from the environment, the switch list and the core
// switch over every kernel pointer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "pelrin/core/kernel_forms.h"
#include "pelrin/core/kernels.h"
#include "pelrin/core/pl_glob.h"
#include "pelrin/core/switching.h"
#include "support/child.h"
#include "support/variant_scope.h"
#include "support/web_skip.h"

namespace pelrin {
namespace {

// --- stand-in processors -------------------------------------------------------------------------

bool no_cpuid(uint32_t, uint32_t&, uint32_t&, uint32_t&, uint32_t&) { return false; }

// The register values are template arguments, so each combination is a plain function of its own
// that fits a cpuid_source field without captured state. Leaf 1 answers Edx1 and leaf 0x80000001
// answers EdxExt, both in d; other leaves and registers read as zero.
template <uint32_t Edx1, uint32_t EdxExt>
bool fake_cpuid(uint32_t leaf, uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d) {
    a = b = c = 0;
    d = leaf == 1 ? Edx1 : leaf == 0x80000001u ? EdxExt : 0;
    return true;
}
// A processor whose other feature bits are all set, but not the ones asked for.
constexpr uint32_t all_but_mmx = ~0x800000u, all_but_3dn = ~0x80000000u;

// Puts the shared switching state back after each test, because the tests replace the cpuid
// source, the environment setting, cpuext and the kernel pointers, and these outlive a test within
// the process.
class Switching : public ::testing::Test {
  protected:
    // Initialised when the fixture object is built, so it holds the value from before the test
    // body ran.
    int32_t saved = cpuext;
    void TearDown() override {
        set_cpuid_source(nullptr);
        unsetenv("PELRIN_CPUEXT");
        cpuext = saved;
        // Setting cpuext does not move the kernel pointers; this call does. Without it, a test
        // that ended on the plain forms would leave them in use for the tests after it.
        switchcpuext(cpuext);
    }
};

// MMX is bit 23 of d in leaf 1 (0x800000) and 3DNow! is bit 31 of d in leaf 0x80000001. The last
// row sets all the bits except these two, so a check that looks at a wrong bit reports an
// extension and fails.
TEST_F(Switching, ExtensionTestsReadTheirFeatureBits) {
    struct {
        const char* what;
        cpuid_source src;
        bool mmx, dn;
    } cases[] = {
        {"no identification instruction", no_cpuid, false, false},
        {"nothing", fake_cpuid<0, 0>, false, false},
        {"MMX only", fake_cpuid<0x800000u, 0>, true, false},
        {"3DNow! only", fake_cpuid<0, 0x80000000u>, false, true},
        {"both", fake_cpuid<0x800000u, 0x80000000u>, true, true},
        {"every other bit", fake_cpuid<all_but_mmx, all_but_3dn>, false, false},
    };
    for (const auto& c : cases) {
        set_cpuid_source(c.src);
        EXPECT_EQ(c.mmx, testmmx()) << c.what;
        EXPECT_EQ(c.dn, test3dnow()) << c.what;
    }
}

#if defined(__x86_64__)
TEST_F(Switching, EveryX86_64ProcessorHasMmx) { EXPECT_TRUE(testmmx()); }
#endif

// Leaf 1: MMX in EDX, OSXSAVE and AVX in ECX; leaf 7: AVX2 in EBX.
template <uint32_t Ecx1, uint32_t Ebx7>
bool avx_cpuid(uint32_t leaf, uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d) {
    a = 0;
    b = leaf == 7 ? Ebx7 : 0;
    c = leaf == 1 ? Ecx1 : 0;
    d = leaf == 1 ? 0x800000u : 0;
    return true;
}
constexpr uint32_t osxsave_avx = (1u << 27) | (1u << 28), avx2_bit = 1u << 5;

// The rows with AVX bits take away one condition at a time: leaf 1 empty, leaf 7 with all bits but
// AVX2, then AVX without OSXSAVE (bit 28 without bit 27). With all the bits present, the answer
// still depends on whether the system keeps the wide registers, so the last row expects what the
// real machine can do.
TEST_F(Switching, Avx2NeedsTheProcessorsBitsAndTheSystemsRegisterState) {
    struct {
        const char* what;
        cpuid_source src;
        bool avx2;
    } cases[] = {
        {"no identification instruction", no_cpuid, false},
        {"MMX only", fake_cpuid<0x800000u, 0>, false},
        {"AVX2 bit without AVX and OSXSAVE", avx_cpuid<0, avx2_bit>, false},
        {"AVX and OSXSAVE without AVX2", avx_cpuid<osxsave_avx, ~avx2_bit>, false},
        {"AVX2 without OSXSAVE", avx_cpuid<(1u << 28), avx2_bit>, false},
        // The register state is asked of the processor the tests run on.
        {"AVX2", avx_cpuid<osxsave_avx, avx2_bit>, test::machine_has_avx2()},
    };
    for (const auto& c : cases) {
        set_cpuid_source(c.src);
        EXPECT_EQ(c.avx2, testavx2()) << c.what;
    }
}

// The settings are sums of 1 for MMX, 2 for 3DNow! and 4 for AVX2: "5" is 4 + 1 and "0x7" asks for
// all three. A setting can take away what was detected but cannot add what is lacking, so "0x7"
// ends as 5 on a machine with AVX2 and as 1 elsewhere.
TEST_F(Switching, DetectionAddsAvx2ToTheVectorBitsWithoutAMessage) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    const bool here = test::machine_has_avx2();
    struct {
        const char* what;
        cpuid_source src;
        const char* env;
        int32_t want;
    } cases[] = {
        {"detected", avx_cpuid<osxsave_avx, avx2_bit>, nullptr, here ? cpummx | cpuavx2 : cpummx},
        {"forced off", avx_cpuid<osxsave_avx, avx2_bit>, "1", cpummx},
        {"forced on", avx_cpuid<osxsave_avx, avx2_bit>, "5", here ? cpummx | cpuavx2 : cpummx},
        {"every bit", avx_cpuid<osxsave_avx, avx2_bit>, "0x7",
         here ? cpummx | cpuavx2 : cpummx}, // no 3DNow! there
        // a processor without AVX2 never gets its forms, whatever the setting says
        {"forced on without AVX2", fake_cpuid<0x800000u, 0>, "5", cpummx},
    };
    for (const auto& c : cases) {
        // A child process lets the parent compare the printed text, and keeps the changed
        // environment and kernel pointers out of this process.
        auto r = test::run_in_child([&] {
            set_cpuid_source(c.src);
            if (c.env)
                setenv("PELRIN_CPUEXT", c.env, 1);
            else
                unsetenv("PELRIN_CPUEXT");
            detect_cpuext();
            std::printf("cpuext=%d", int(cpuext));
        });
        // The output must match in full, so an extra line for AVX2 would fail even with the right
        // value.
        EXPECT_EQ("MMX extension detected\ncpuext=" + std::to_string(c.want), r.out) << c.what;
    }
}

// Each case checks the message, the value left in cpuext and the kernels in use. The message
// follows the processor and not the setting: "forced plain" still prints the MMX line while cpuext
// becomes 0. A 3DNow! bit alone yields both bits, 1 + 2 = 3, and AVX2 asked for without MMX yields
// 0. Text that is no valid number leaves the detected value in force.
TEST_F(Switching, DetectionWritesOneMessageAndSetsTheBits) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    struct {
        const char* what;
        cpuid_source src;
        const char* env;
        int32_t want;
        const char* out;
    } cases[] = {
        {"no identification", no_cpuid, nullptr, 0, ""},
        {"nothing", fake_cpuid<0, 0>, nullptr, 0, ""},
        {"MMX", fake_cpuid<0x800000u, 0>, nullptr, cpummx, "MMX extension detected\n"},
        {"3DNow!", fake_cpuid<0x800000u, 0x80000000u>, nullptr, cpummx | cpu3dn,
         "3DNow! extension detected\n"},
        {"3DNow! without the MMX bit", fake_cpuid<0, 0x80000000u>, nullptr, cpummx | cpu3dn,
         "3DNow! extension detected\n"},
        {"forced plain", fake_cpuid<0x800000u, 0>, "0", 0, "MMX extension detected\n"},
        {"forced in hex", fake_cpuid<0x800000u, 0x80000000u>, "0x1", cpummx, "3DNow! extension detected\n"},
        // only what the processor has: the rest is dropped (with a line on standard error)
        {"forced MMX without it", no_cpuid, "1", 0, ""},
        {"forced 3DNow! without it", fake_cpuid<0x800000u, 0>, "3", cpummx, "MMX extension detected\n"},
        {"unknown bits dropped", fake_cpuid<0x800000u, 0>, "0x101", cpummx, "MMX extension detected\n"},
        {"AVX2 alone", fake_cpuid<0x800000u, 0>, "4", 0, "MMX extension detected\n"},
        {"not a number", fake_cpuid<0x800000u, 0>, "fast", cpummx, "MMX extension detected\n"},
        {"empty", fake_cpuid<0x800000u, 0>, "", cpummx, "MMX extension detected\n"},
        {"negative", fake_cpuid<0x800000u, 0>, "-1", cpummx, "MMX extension detected\n"},
    };
    for (const auto& c : cases) {
        auto r = test::run_in_child([&] {
            set_cpuid_source(c.src);
            if (c.env)
                setenv("PELRIN_CPUEXT", c.env, 1);
            else
                unsetenv("PELRIN_CPUEXT");
            // A value no case expects, so the cases that want 0 show that detection stores its
            // result even when it finds nothing.
            cpuext = 0x55;
            detect_cpuext();
            // Two pointers stand for the whole set here; CoreSwitchMovesEveryMarkedPointerAndBack
            // goes through the full list. If one has moved and the other has not, the child prints
            // "mixed", which matches no expected text.
            bool plain = fill32screen == filldword_386 && move2screen == move2screen_386;
            bool vector = fill32screen == test::vector_form(filldword_mmx, filldword_simd128) &&
                          move2screen == test::vector_form(move2screen_mmx, move2screen_simd128);
            std::printf("cpuext=%d %s", int(cpuext), plain ? "plain" : vector ? "vector" : "mixed");
        });
        // The MMX bit alone decides between the plain and the vector forms; 3DNow! and AVX2 do not
        // change the expected word.
        std::string want = std::string(c.out) + "cpuext=" + std::to_string(c.want) + " " +
                           ((c.want & cpummx) ? "vector" : "plain");
        EXPECT_EQ(want, r.out) << c.what;
        // Catches a child that printed the right text and then failed on its way out.
        EXPECT_EQ(0, r.exit_code) << c.what;
    }
}

// A setting that is not understood, or that asks for what the processor lacks, gets one line on
// standard error naming the accepted values and what is used instead; a setting that is used as
// given gets none.
TEST_F(Switching, ASettingThatCannotBeFollowedSaysWhatIsUsed) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    struct {
        // 99 is 64 + 32 + 2 + 1: the 2 is 3DNow!, which this processor lacks, 96 names no
        // extension, and the 1 remains. "5x" starts with a valid number but is refused as a whole,
        // so the detected value is used and not 5.
        const char* env;
        const char* line; // "" for none
    } cases[] = {
        {"1", ""},
        {"0", ""},
        {"abc",
         "pelrin: PELRIN_CPUEXT=abc is not a sum of extension bits (0 plain, 1 MMX, 3 MMX and 3DNow!, 5 "
         "MMX and AVX2); the detected ones are used: 1\n"},
        {"5x", "pelrin: PELRIN_CPUEXT=5x is not a sum of extension bits (0 plain, 1 MMX, 3 MMX and 3DNow!, 5 "
               "MMX and AVX2); the detected ones are used: 1\n"},
        {"99",
         "pelrin: PELRIN_CPUEXT=99: this processor has no 3DNow!; 96 names no extension (bits: 1 MMX, 2 "
         "3DNow!, 4 AVX2 with 1); 1 is used\n"},
        {"3",
         "pelrin: PELRIN_CPUEXT=3: this processor has no 3DNow! (bits: 1 MMX, 2 3DNow!, 4 AVX2 with 1); 1 "
         "is used\n"},
    };
    for (const auto& c : cases) {
        auto r = test::run_in_child([&] {
            set_cpuid_source(fake_cpuid<0x800000u, 0>); // MMX only
            setenv("PELRIN_CPUEXT", c.env, 1);
            // Sends standard error into the same output as standard output, so that r.out holds
            // the messages of both.
            dup2(STDOUT_FILENO, STDERR_FILENO);
            std::setvbuf(stdout, nullptr, _IONBF, 0); // both in the order they are written
            detect_cpuext();
            std::fflush(stderr);
        });
        EXPECT_EQ(r.out, std::string("MMX extension detected\n") + c.line) << c.env;
    }
}

// lastswitch is the fixed head of a linked list and new entries go in right behind it. After a and
// then b are registered, the order is b, a, and then whatever was there before.
TEST_F(Switching, RegisteredSwitchesComeMostRecentFirst) {
    // Static, because a and b must be captureless to become plain function pointers, and because
    // their entries stay in the list after this test has ended.
    static int calls = 0;
    auto a = [](int32_t) { calls += 1; };
    auto b = [](int32_t) { calls += 10; };
    // Marks where the older entries begin. The loop below stops here, so it runs the two new
    // switches without calling those registered at start-up.
    tswitchregistered* before = lastswitch.next;
    ASSERT_TRUE(registercpuswitch(a));
    ASSERT_TRUE(registercpuswitch(b));
    ASSERT_NE(nullptr, lastswitch.next);
    EXPECT_EQ(tcpuswitch(b), lastswitch.next->switchproc);
    ASSERT_NE(nullptr, lastswitch.next->next);
    EXPECT_EQ(tcpuswitch(a), lastswitch.next->next->switchproc);
    EXPECT_EQ(before, lastswitch.next->next->next);
    for (auto* n = lastswitch.next; n != before; n = n->next) n->switchproc(0);
    // 1 + 10 shows that both ran exactly once; a called twice would give 12.
    EXPECT_EQ(11, calls);
}

TEST_F(Switching, DetectionAppliesTheSwitchesRegisteredBeforeIt) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    // A unit started before detection (as the colour unit is) gets the detected value too.
    for (const char* env : {"0", "1"}) {
        auto r = test::run_in_child([&] {
            setenv("PELRIN_CPUEXT", env, 1);
            // Stays -1 if detection never calls the switch, which matches neither "0" nor "1".
            static int32_t seen = -1;
            // Must come before detect_cpuext, as this test is about entries that are already in
            // the list when detection runs.
            registercpuswitch([](int32_t f) { seen = f; });
            detect_cpuext();
            std::printf("|seen=%d", int(seen));
        });
        // Searches for the part after the bar instead of comparing the whole output, because the
        // real processor decides which message comes before it.
        EXPECT_NE(std::string::npos, r.out.find(std::string("|seen=") + env)) << r.out;
    }
}

// Nothing in this test registers the switch, so it must have come from start-up. The whole list is
// searched because newer entries stand in front of it.
TEST_F(Switching, StartUpRegisteredTheCoreSwitch) {
    bool found = false;
    for (auto* n = lastswitch.next; n; n = n->next) found |= n->switchproc == switchcpuext;
    EXPECT_TRUE(found);
}

// --- the core switch -----------------------------------------------------------------------------

struct slot {
    const char* name;
    // The address and not the value is kept, so reading through it after a switch shows the kernel
    // then in use.
    void* const* ptr; // address of the pointer variable
    void* plain;
    void* vector; // nullptr: never switched
};

// F is deduced from all three arguments and must come out the same, so a kernel with another
// signature does not compile. Only after that check are the types dropped to void*, which lets
// kernels of different signatures share one list.
template <class F> slot make_slot(const char* name, F& var, F plain, F vector) {
    return slot{name, reinterpret_cast<void* const*>(&var), reinterpret_cast<void*>(plain),
                reinterpret_cast<void*>(vector)};
}

// Pairs each kernel pointer with the form expected without MMX and the one expected with it.
// Several pointers share a form: fill8screen uses the forms of fillbyte, and backmove2 those of
// move2. A new switched pointer needs a line here, or the core switch test does not look at it.
std::vector<slot> kernel_slots() {
    return {
        make_slot("move2", move2, move2_386, move_kernel(nullptr)),
        make_slot("backmove2", backmove2, move2_386, move_kernel(nullptr)),
        make_slot("move2screen", move2screen, move2screen_386,
                  test::vector_form(move2screen_mmx, move2screen_simd128)),
        make_slot("movefromscreen", movefromscreen, movefromscreen_386,
                  test::vector_form(movefromscreen_mmx, movefromscreen_simd128)),
        make_slot("movemul2screen", movemul2screen, movemul2screen_386,
                  test::vector_form(movemul2screen_mmx, movemul2screen_simd128)),
        make_slot("xor2screen", xor2screen, xor2screen_386,
                  test::vector_form(xor2screen_sse2, xor2screen_simd128)),
        make_slot("and2screen", and2screen, and2screen_386,
                  test::vector_form(and2screen_sse2, and2screen_simd128)),
        make_slot("or2screen", or2screen, or2screen_386,
                  test::vector_form(or2screen_sse2, or2screen_simd128)),
        make_slot("fillbyte", fillbyte, fillbyte_386, fill_kernel(nullptr)),
        make_slot("fill8screen", fill8screen, fillbyte_386, fill_kernel(nullptr)),
        make_slot("fillword", fillword, fillword_386, test::vector_form(fillword_mmx, fillword_simd128)),
        make_slot("fill16screen", fill16screen, fillword_386,
                  test::vector_form(fillword_mmx, fillword_simd128)),
        make_slot("fill24", fill24, fill24_386, fill_kernel(nullptr)),
        make_slot("fill24screen", fill24screen, fill24_386, test::vector_form(fill24_mmx, fill24_simd128)),
        make_slot("filldword", filldword, filldword_386, test::vector_form(filldword_mmx, filldword_simd128)),
        make_slot("fill32screen", fill32screen, filldword_386,
                  test::vector_form(filldword_mmx, filldword_simd128)),
        make_slot("fillxor_1516", fillxor_1516, fillxor_1516_386,
                  test::vector_form(fillxor_1516_mmx, fillxor_1516_simd128)),
        make_slot("fillxor_32", fillxor_32, fillxor_32_386,
                  test::vector_form(fillxor_32_mmx, fillxor_32_simd128)),
        make_slot("addfill_32", addfill_32, addfill_32_386,
                  test::vector_form(addfill_32_sse2, addfill_32_simd128)),
        make_slot("subfill_32", subfill_32, subfill_32_386,
                  test::vector_form(subfill_32_sse2, subfill_32_simd128)),
        make_slot("pattadd_32", pattadd_32, pattadd_32_386,
                  test::vector_form(pattadd_32_sse2, pattadd_32_simd128)),
        make_slot("pattsub_32", pattsub_32, pattsub_32_386,
                  test::vector_form(pattsub_32_sse2, pattsub_32_simd128)),
        make_slot("pattxor_32", pattxor_32, pattxor_32_386,
                  test::vector_form(pattxor_32_sse2, pattxor_32_simd128)),
    };
}

// The steps go back and forth, so a pointer that moves to its vector form but not back is found as
// well. cpu3dn without cpummx must select the plain forms.
TEST_F(Switching, CoreSwitchMovesEveryMarkedPointerAndBack) {
    struct {
        int32_t flags;
        bool vector;
    } steps[] = {{cpummx, true},  {0, false},     {cpummx | cpu3dn, true},
                 {cpu3dn, false}, {cpummx, true}, {0, false}};
    for (const auto& st : steps) {
        switchcpuext(st.flags);
        for (const slot& s : kernel_slots()) {
            // A slot without a vector form must keep its plain one even when the flags ask for
            // vectors.
            void* want = (st.vector && s.vector) ? s.vector : s.plain;
            EXPECT_EQ(want, *s.ptr) << s.name << " after switchcpuext(" << st.flags << ")";
        }
    }
}

} // namespace
} // namespace pelrin
