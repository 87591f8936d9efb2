// The driver registry, the choice of the active driver, the mode table and its searches, and the
// core unit's start-up messages.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include "machine/card_fixture.h"
#include "pelrin/core/drivers.h"
#include "pelrin/core/pl_glob.h"
#include "pelrin/drivers/drv_vesa.h"
#include "support/child.h"
#include "support/registry_scope.h"
#include "support/web_skip.h"

namespace pelrin {

// Declared by hand and outside the unnamed namespace: inside it the name would mean a separate
// internal function, and the calls below would not link to the real one.
void start_pelrin();

namespace {

// Each tuple is a depth index, width, height and mode number. Modes are appended in the order
// given, so a test that needs them sorted calls modetable_sort itself. The indices are not checked
// and must fit the table.
tmodetable table_of(std::initializer_list<std::tuple<int, uint16_t, uint16_t, int32_t>> modes) {
    tmodetable t{};
    for (auto [d, x, y, m] : modes) {
        tdepthtable& dt = t.depth[d];
        dt.mode[dt.avmodes++] = tmoderec{x, y, m};
    }
    return t;
}

TEST(ModeTable, SortsByWidthThenHeight) {
    tmodetable t =
        table_of({{2, 640, 480, 1}, {2, 320, 200, 2}, {2, 800, 600, 3}, {4, 1024, 768, 4}, {4, 320, 240, 5}});
    modetable_sort(t);
    EXPECT_EQ(t.depth[2].mode[0].resx, 320);
    EXPECT_EQ(t.depth[2].mode[1].resx, 640);
    EXPECT_EQ(t.depth[2].mode[2].resx, 800);
    // The mode numbers show that whole records move and that each depth is sorted by itself:
    // number 5 (320x240) was added after number 4 (1024x768) and now leads.
    EXPECT_EQ(int32_t(t.depth[4].mode[0].mode), 5);
    EXPECT_EQ(int32_t(t.depth[4].mode[1].mode), 4);
}

// The second pass decides: equal heights stay in the order the exchange sort leaves them.
TEST(ModeTable, SortMatchesTheTwoPassExchangeSort) {
    uint32_t seed = 99;
    for (int round = 0; round < 50; ++round) {
        tmodetable t{};
        std::vector<tmoderec> model;
        // Lengths run from 0 to 25, so the empty table is sorted too, in rounds 0 and 26.
        int n = round % 26;
        for (int i = 0; i < n; ++i) {
            seed = seed * 69069 + 1;
            // Only eight widths and four heights occur, so ties are frequent. The index serves as
            // mode number and tells records of equal size apart.
            tmoderec r{uint16_t(seed >> 20 & 7), uint16_t(seed >> 24 & 3), i};
            t.depth[1].mode[i] = r;
            model.push_back(r);
        }
        t.depth[1].avmodes = uint16_t(n);
        // A smaller element is swapped into place j at once, which is not stable: for keys 2a, 2b,
        // 1 the first round swaps 2a with 1 and leaves 1, 2b, 2a. The order of ties therefore
        // depends on this exact loop.
        auto pass = [&](auto key) {
            for (int j = 0; j < n; ++j)
                for (int k = j; k < n; ++k)
                    if (key(model[k]) < key(model[j])) std::swap(model[j], model[k]);
        };
        pass([](const tmoderec& r) { return r.resx; });
        pass([](const tmoderec& r) { return r.resy; });
        modetable_sort(t);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(int32_t(t.depth[1].mode[i].mode), int32_t(model[i].mode)) << round;
    }
}

TEST(ModeTable, AutoAndBestFit) {
    tmodetable t = table_of({{2, 640, 480, 0x11}, {2, 320, 200, 0x12}, {2, 800, 600, 0x13}});
    modetable_sort(t);
    // aut needs the exact size, best the smallest mode that covers both dimensions: 700x500 has no
    // exact match but fits in 800x600, while 801x600 is too wide for all three. Asking for 15 bits
    // finds nothing, because the 16-bit table does not stand in for it.
    struct {
        uint16_t x, y, bpp;
        int32_t aut, best;
    } cases[] = {
        {700, 500, 16, 0, 0x13},      {640, 480, 16, 0x11, 0x11}, {1, 1, 16, 0, 0x12},
        {801, 600, 16, 0, 0},         {640, 480, 15, 0, 0},       {640, 480, 12, 0, 0},
        {320, 200, clhi, 0x12, 0x12}, {640, 480, 8, 0, 0},
    };
    for (auto& c : cases) {
        EXPECT_EQ(modetable_mdauto(c.x, c.y, c.bpp, t), c.aut) << c.x << "x" << c.y << "@" << c.bpp;
        EXPECT_EQ(modetable_mdbestfit(c.x, c.y, c.bpp, t), c.best) << c.x << "x" << c.y << "@" << c.bpp;
    }
}

TEST(ModeTable, ColourClassesPickTheirDepth) {
    // Mode numbers tell the depth: 0x1500 15, 0x1600 16, 0x2400 24, 0x3200 32, 0x0800 8.
    struct {
        // Indices into depth, 0 to 4 for 8, 15, 16, 24 and 32 bits; the numbers array below has
        // the same order.
        std::vector<int> depths; // tables holding 640x480
        uint16_t bpp;
        int32_t want;
    } cases[] = {
        {{2}, clhitrue, 0x1600},
        {{3, 4}, clhitrue, 0x3200},
        {{3}, clhitrue, 0x2400},
        {{1}, clhitrue, 0x1500},
        {{1, 2}, clhi, 0x1600},
        {{1}, clhi, 0x1500},
        {{2}, clhi, 0x1600},
        {{4}, cltrue, 0x3200},
        {{3}, cltrue, 0x2400},
        {{3, 4}, cltrue, 0x3200},
        {{3}, clhitrueno24, 0},
        {{1, 3}, clhitrueno24, 0x1500},
        {{2, 4}, clhitrueno24, 0x3200},
        {{0}, 8, 0x0800},
        {{0}, 4, 0x0800},
        {{}, cltrue, 0},
        {{2}, 0x90, 0},
    };
    const int32_t numbers[] = {0x0800, 0x1500, 0x1600, 0x2400, 0x3200};
    for (auto& c : cases) {
        tmodetable t{};
        for (int d : c.depths) t.depth[d].mode[t.depth[d].avmodes++] = tmoderec{640, 480, numbers[d]};
        EXPECT_EQ(modetable_mdauto(640, 480, c.bpp, t), c.want) << std::hex << c.bpp;
    }
    // cltrue falls to 24 only when the 24-bit table has any mode, even of another size.
    tmodetable t{};
    t.depth[3].mode[t.depth[3].avmodes++] = tmoderec{320, 200, 0x2400};
    t.depth[4].mode[t.depth[4].avmodes++] = tmoderec{800, 600, 0x3200};
    EXPECT_EQ(modetable_mdauto(640, 480, cltrue, t), 0);
    EXPECT_EQ(modetable_mdbestfit(640, 480, cltrue, t), 0x3200);
    // 320x200 at 24 bits would be the tighter fit for 300x200, yet the 32-bit 800x600 is the
    // answer: depth goes before closeness of size.
    EXPECT_EQ(modetable_mdbestfit(300, 200, cltrue, t), 0x3200);
}

TEST(ModeTable, TheDefaultCardFillsTheGlobalTable) {
    // 11 sizes at 15, 16, 24, 32 bits, sorted.
    EXPECT_EQ(restab.depth[0].avmodes, 0);
    for (int d = 1; d < 5; ++d) {
        EXPECT_EQ(restab.depth[d].avmodes, 11);
        for (int i = 1; i < restab.depth[d].avmodes; ++i)
            EXPECT_LE(restab.depth[d].mode[i - 1].resy, restab.depth[d].mode[i].resy);
    }
    EXPECT_NE(modetable_mdauto(640, 480, 16, restab), 0);
    EXPECT_NE(modetable_mdauto(1280, 1024, 32, restab), 0);
}

uint16_t detect_yes() { return 1; }
uint16_t detect_no() { return 0; }

// Fake drivers live as long as the program, as registered drivers do.
tgfxdriver* fake(const char* name, uint8_t priority, detect_proc detect) {
    // A deque keeps its elements in place when it grows at the end, so pointers handed out earlier
    // stay valid; a vector could move them.
    static std::deque<tgfxdriver> made;
    tgfxdriver* d = &made.emplace_back();
    d->info.drvname.set(name);
    d->info.priority = priority;
    d->proc.detect = detect;
    return d;
}

TEST(Registry, CountsAndTheActiveDriver) {
    test::registry_scope registry;
    // The library registered the VESA driver at start-up and chose it.
    EXPECT_EQ(registeredgfxdrivers, 1);
    EXPECT_EQ(workinggfxdrivers, 1);
    EXPECT_EQ(actdrv, &vbedriver);
    tdrvinfo info;
    ASSERT_TRUE(getcurrentdriverinfo(info));
    EXPECT_EQ(std::memcmp(&info, &vbedriver.info, sizeof info), 0);
    EXPECT_EQ(info.name.str(), "2.0");

    // The walk starts at the newest: the first detected one met keeps the place at equal priority.
    tgfxdriver* same = fake("same", 1, detect_yes);
    EXPECT_TRUE(registergfxdriver(same));
    EXPECT_EQ(choose_active_driver(), same);
    // Its priority of 9 beats the others, but a driver that is not detected is no candidate.
    EXPECT_TRUE(registergfxdriver(fake("absent", 9, detect_no))); // not detected
    EXPECT_EQ(choose_active_driver(), same);
    EXPECT_TRUE(registergfxdriver(fake("lower", 0, detect_yes)));
    EXPECT_EQ(choose_active_driver(), same);
    tgfxdriver* high = fake("high", 5, detect_yes);
    registergfxdriver(high);
    EXPECT_EQ(choose_active_driver(), high);
    // VESA, same, absent, lower and high make five; absent is registered but does not count as
    // working.
    EXPECT_EQ(registeredgfxdrivers, 5);
    EXPECT_EQ(workinggfxdrivers, 4);
    EXPECT_EQ(lastdrv.next->driver, high); // the newest is at the head
}

TEST(Registry, WithoutAWorkingDriverTheFirstRegisteredOneIsActive) {
    machine::card_config c = machine::default_card();
    c.vbe_present = false;
    test::registry_scope registry; // outlives the card scope, so it is restored last
    test::card_scope scope(c);
    registergfxdriver(fake("other", 7, detect_no));
    // The choice made at start-up was based on the default card, so detection is repeated after
    // the card changes. With nothing detected, registration order decides and the other driver's
    // priority of 7 has no effect.
    redetect_gfxdrivers();
    EXPECT_EQ(workinggfxdrivers, 0);
    EXPECT_EQ(actdrv, &vbedriver);
}

TEST(Registry, NoActiveDriverNoInformation) {
    test::registry_scope registry;
    actdrv = nullptr;
    tdrvinfo info;
    EXPECT_FALSE(getcurrentdriverinfo(info));
}

TEST(StartUp, ReportsTheDrivers) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    auto r = test::run_in_child([] { start_pelrin(); });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("\nPLN b2.0901.BP\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Registered drivers: 1\nWorking drivers   : 1\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("WARNING"), std::string::npos);
}

TEST(StartUp, WarnsWithoutAWorkingDriverAndDoesNotWaitAtTheEndOfInput) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    auto r = test::run_in_child([] {
        // At the end of input the wait for enter returns at once, so the child cannot hang on a
        // terminal. The card is then changed without a scope, because the change ends with the
        // child.
        std::freopen("/dev/null", "r", stdin);
        machine::card_config c = machine::default_card();
        c.vbe_present = false;
        machine::configure_card(c);
        redetect_gfxdrivers();
        start_pelrin();
        std::printf("continued\n");
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(
        r.out.find("Working drivers   : 0\n*** WARNING ***\nPLN -- Error while initializing video drivers\n"
                   "No supported card detected. Please install a VESA 1.2+ driver to\n"
                   "work with GFX modes in PLN.\nPress enter to continue...\ncontinued\n"),
        std::string::npos)
        << r.out;
}

TEST(StartUp, ExitProcedureReleasesTheScratchBuffer) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    auto r = test::run_in_child([] {
        // Looked at before pln_exit, which sets the selector to 0 and the pointer to null. The
        // expected 1 0 1 means that the buffer was there at full size and that both are cleared
        // afterwards. The child keeps this away from the test process, whose own buffer stays.
        bool had = gfxbufsel != 0 && selsize(gfxbufsel) == gfxbufsize;
        pln_exit();
        std::printf("%d %u %d", had ? 1 : 0, unsigned(gfxbufsel), gfxbufptr32 == nullptr ? 1 : 0);
    });
    EXPECT_EQ(r.out, "1 0 1");
}

} // namespace
} // namespace pelrin
