// The VESA driver against cards built for each case: detection, the mode table, mode setup,
// banks, display start and line length.
#include <gtest/gtest.h>

#include <memory>

#include "machine/card_fixture.h"
#include "pelrin/core/surfaces.h"
#include "pelrin/drivers/textscreen.h"
#include "pelrin/drivers/drv_vesa.h"

namespace pelrin {
namespace {

using namespace machine;

TEST(VesaDetect, ByVersionAndSignature) {
    // Detection needs an interface that is present, the right signature and at least version 1.2.
    // Each refused row breaks just one of the three, so a failure points at the check concerned.
    struct {
        bool present;
        const char* signature;
        uint16_t version;
        uint16_t detected;
        const char* name;
        bool linear;
    } cases[] = {
        {true, "VESA", 0x0101, 0, "", false},   {true, "VESA", 0x0102, 1, "1.2", false},
        {true, "VESA", 0x0200, 1, "2.0", true}, {true, "VESA", 0x0300, 1, "3.0", true},
        {true, "VESB", 0x0200, 0, "", false},   {false, "VESA", 0x0200, 0, "", false},
    };
    for (auto& c : cases) {
        card_config cfg = default_card();
        cfg.vbe_present = c.present;
        cfg.signature = c.signature;
        cfg.vbe_version = c.version;
        cfg.memory = 4u << 20;
        // The scope lasts for one pass of the loop, so each case is detected on its own card. It
        // has to exist before detect_vesa runs.
        test::card_scope scope(cfg);
        SCOPED_TRACE(std::to_string(c.version) + " " + c.signature);
        EXPECT_EQ(detect_vesa(), c.detected);
        EXPECT_EQ(workinggfxdrivers, c.detected);
        EXPECT_EQ(vbedriver.info.name.str(), c.name);
        EXPECT_EQ((vbedriver.info.capabilities.cinterface & gdlinear) != 0, c.linear);
        // Apart from gdlinear the capability flags are expected to be the same in every case, even
        // when no driver is detected.
        EXPECT_EQ(vbedriver.info.capabilities.cinterface & ~gdlinear, gdbanked | gdsetoffset | gdvwidth);
        // Revision and memory size are compared only after a successful detection; the size is in
        // bytes, so 4 MiB is 4194304.
        if (c.detected) {
            EXPECT_EQ(vbedriver.info.rev, c.version);
            EXPECT_EQ(vbedriver.info.memory, 4 << 20);
        }
    }
}

// No card is built here. The values have to come from the record's initial contents and survive
// detections run by earlier tests in the same process.
TEST(VesaDetect, DriverRecordBeforeDetection) {
    EXPECT_EQ(vbedriver.info.drvname.str(), "VBE 1.2+ Driver");
    EXPECT_EQ(vbedriver.info.drvversion, 54);
    EXPECT_EQ(vbedriver.info.drvsubversion, 2082);
    EXPECT_EQ(vbedriver.info.drvversionstr.str(), "0.36.0822");
    EXPECT_EQ(vbedriver.info.producer.str(), "VESA");
    EXPECT_EQ(vbedriver.info.priority, 1);
    EXPECT_EQ(vbedriver.proc.fillrect, nullptr);
    EXPECT_EQ(vbedriver.proc.setbank, &setbank_vesa);
}

// Works on a copy and returns it, so a mode can be altered inside an initialiser list. The change
// is a plain function pointer, which means the lambdas passed in cannot capture anything.
vbe_mode with(vbe_mode m, void (*change)(vbe_mode&)) {
    change(m);
    return m;
}

TEST(VesaModeTable, DepthTablesFollowTheMasks) {
    // Each entry isolates one rule. Depth follows the mask sizes and not the stated bits per
    // pixel, so 0x102 claims 16 bits but goes with 15. In the attributes bit 0 means supported and
    // bit 4 graphics: 0x0B lacks bit 4 and 0x1A lacks bit 0.
    card_config cfg = test::card_with({
        make_mode(0x101, 640, 480, 16),
        with(make_mode(0x102, 800, 600, 16), [](vbe_mode& m) { m.green_size = 5; }), // 15-bit really
        make_mode(0x103, 640, 480, 24),
        with(make_mode(0x104, 800, 600, 24), [](vbe_mode& m) { m.rsvd_size = 8; }), // 32-bit really
        with(make_mode(0x105, 320, 200, 8), [](vbe_mode& m) { m.memory_model = 4; }),
        with(make_mode(0x106, 80, 25, 16), [](vbe_mode& m) { m.memory_model = 0; }),    // text
        with(make_mode(0x107, 640, 480, 4), [](vbe_mode& m) { m.memory_model = 3; }),   // planar
        with(make_mode(0x108, 640, 480, 16), [](vbe_mode& m) { m.attributes = 0x0B; }), // not graphics
        with(make_mode(0x109, 640, 480, 16), [](vbe_mode& m) { m.attributes = 0x1A; }), // not supported
        with(make_mode(0x10A, 640, 480, 16), [](vbe_mode& m) { m.green_size = 4; }),    // no such depth
        make_mode(0x10B, 1280, 1024, 32), // 5 MiB: more than this card has
        make_mode(0x10C, 1024, 512, 32),  // exactly 2 MiB
    });
    // The limit is inclusive: 1024 * 512 * 4 is 2097152 bytes, exactly 2 MiB, and stays, while
    // 1280 * 1024 * 4 is 5242880 and is left out.
    cfg.memory = 2u << 20;
    test::card_scope scope(cfg);
    tmodetable t{};
    fillmodetable_vesa(t);
    // Collects the mode numbers of one depth in table order, so the comparisons below check order
    // and count as well as membership. Indexes 0 to 4 stand for 8, 15, 16, 24 and 32 bits.
    auto numbers = [&](int d) {
        std::vector<int32_t> v;
        for (int i = 0; i < t.depth[d].avmodes; ++i) v.push_back(int32_t(t.depth[d].mode[i].mode));
        return v;
    };
    EXPECT_EQ(numbers(0), (std::vector<int32_t>{0x105}));
    EXPECT_EQ(numbers(1), (std::vector<int32_t>{0x102}));
    EXPECT_EQ(numbers(2), (std::vector<int32_t>{0x101}));
    EXPECT_EQ(numbers(3), (std::vector<int32_t>{0x103}));
    EXPECT_EQ(numbers(4), (std::vector<int32_t>{0x104, 0x10C}));
    EXPECT_EQ(t.depth[4].mode[0].resx, 800);
    EXPECT_EQ(t.depth[4].mode[0].resy, 600);
}

TEST(VesaModeTable, AtMostTwentyFiveModesADepth) {
    card_config cfg = default_card();
    cfg.modes.clear();
    for (uint16_t i = 0; i < 30; ++i)
        cfg.modes.push_back(make_mode(uint16_t(0x200 + i), uint16_t(100 + i), 100, 16));
    test::card_scope scope(cfg);
    // The first 25 modes of the list are kept, 0x200 to 0x218, and 0x219 to 0x21D are dropped. The
    // widths differ, so no two entries describe the same resolution.
    EXPECT_EQ(restab.depth[2].avmodes, 25);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(int32_t(restab.depth[2].mode[i].mode), 0x200 + i);
}

// The list is read where the BIOS says it is, but never past the first megabyte.
TEST(VesaModeTable, ModeListAtTheEndOfConventionalMemory) {
    test::card_scope scope(test::card_with({make_mode(0x120, 640, 480, 16), make_mode(0x121, 800, 600, 16)}));
    // vesainfo is global and its list pointer is changed below, so it is put back at the end for
    // later users.
    tvesainfo saved = vesainfo;
    const uint16_t list[] = {0x121, 0x120, 0x121, 0x120, 0x121, 0x120, 0x121, 0x120}; // no end mark
    // Eight entries of two bytes fill 0xFFFF0 to 0xFFFFF, the last 16 bytes of the first megabyte.
    // With no end mark, only the memory limit can stop the reading.
    std::memcpy(lowmem() + 0xFFFF0, list, sizeof list);
    vesainfo.VideoModePtr = 0xF000FFF0u; // F000h:FFF0h, 16 bytes below 1 MiB
    tmodetable t{};
    fillmodetable_vesa(t);
    // Repeated numbers are not merged: the list names two modes four times each and all eight
    // entries count.
    EXPECT_EQ(t.depth[2].avmodes, 8);
    // Segment 0xFFFF times 16 plus 0x10 is 0x100000, the first byte beyond the limit. The table
    // still holds eight entries from the previous fill, so a count of 0 also proves that filling
    // resets it.
    vesainfo.VideoModePtr = 0xFFFF0010u; // past the first megabyte
    fillmodetable_vesa(t);
    EXPECT_EQ(t.depth[2].avmodes, 0);
    vesainfo = saved;
}

TEST(VesaSetup, LinearOnVbe2AndBankedOtherwise) {
    struct {
        uint16_t version;
        int32_t flags;
        bool linear;
    } cases[] = {{0x200, 0, true}, {0x200, mdbanked, false}, {0x102, 0, false}, {0x300, mdnoaccel, true}};
    for (auto& c : cases) {
        card_config cfg = test::card_with({make_mode(0x111, 640, 480, 16)});
        cfg.vbe_version = c.version;
        test::card_scope scope(cfg);
        SCOPED_TRACE(c.version);
        tmode m{};
        ASSERT_EQ(setupvideo_vesa(0x111, m, c.flags), denoerror);
        // The driver keeps a pointer to the caller's record, so m has to outlive the open mode;
        // closevideo_vesa runs before it goes out of scope.
        EXPECT_EQ(modeptr, &m);
        EXPECT_EQ(m.mode, 0x111);
        EXPECT_EQ((m.flags & mdlinear) != 0, c.linear);
        EXPECT_EQ(state().linear, c.linear);
        EXPECT_EQ(m.bpp, 16);
        EXPECT_EQ(m.pixel, 2u);
        EXPECT_EQ(m.resx, 640);
        EXPECT_EQ(m.resy, 480);
        EXPECT_EQ(m.bpl, 1280u);
        EXPECT_EQ(m.memsize, 8u << 20);
        // 8388608 / 1280 is 6553 whole lines, so the last one is 6552. The page count below rounds
        // down too: 8388608 / 614400 gives 13.
        EXPECT_EQ(m.lasty, int32_t((8u << 20) / 1280 - 1));
        EXPECT_EQ(m.numofpages, uint8_t((8u << 20) / (480 * 1280)));
        EXPECT_NE(m.writeptr, 0);
        EXPECT_EQ(m.writeptr, m.readptr);
        if (c.linear) {
            EXPECT_EQ(m.linearptr, 0xE0000000u);
            // On x86 the access byte 0x93 describes a present, writable data segment that has been
            // accessed.
            EXPECT_EQ(GetSegmentAccessRights(m.writeptr) & 0xFF, 0x93);
            *ptr48(TSelOfs32{(8u << 20) - 2, m.writeptr}, 2) = 0x66; // the whole memory is reachable
            EXPECT_EQ(video_memory()[(8u << 20) - 2], 0x66);
        } else {
            EXPECT_EQ(m.writeptr, GetRMSelector(0xA000));
            // 8 MiB has banks 0 to 127, so 0xFFFF matches none of them and the first setbank_vesa
            // cannot be skipped as a repeat.
            EXPECT_EQ(lastbank, 0xFFFF);
            EXPECT_FALSE(twowins);
        }
        closevideo_vesa(m);
    }
}

TEST(VesaSetup, DepthFromTheMasks) {
    struct {
        vbe_mode m;
        uint16_t bpp;
        uint32_t pixel;
    } cases[] = {
        {with(make_mode(0x120, 640, 480, 16), [](vbe_mode& m) { m.green_size = 5; }), 15, 2},
        {make_mode(0x120, 640, 480, 15), 15, 2},
        {with(make_mode(0x120, 640, 480, 24), [](vbe_mode& m) { m.rsvd_size = 8; }), 32, 4},
        {make_mode(0x120, 640, 480, 24), 24, 3},
        {make_mode(0x120, 640, 480, 32), 32, 4},
    };
    for (auto& c : cases) {
        test::card_scope scope(test::card_with({c.m}));
        tmode m{};
        ASSERT_EQ(setupvideo_vesa(0x120, m, 0), denoerror);
        EXPECT_EQ(m.bpp, c.bpp);
        // pixel is the storage size in bytes, so 15 bits still takes 2, and a 24-bit mode with 8
        // reserved bits takes 4.
        EXPECT_EQ(m.pixel, c.pixel);
        EXPECT_EQ(m.bpl, c.m.line_bytes());
        closevideo_vesa(m);
    }
}

TEST(VesaSetup, RefusedModes) {
    test::card_scope scope(test::card_with({make_mode(0x120, 640, 480, 16)}));
    tmode m{};
    // Mode 0 has an error code of its own, while a number the card does not offer gives the
    // general failure. Neither may leave a mode set.
    EXPECT_EQ(setupvideo_vesa(0, m, 0), demdnotav);
    EXPECT_EQ(setupvideo_vesa(0x121, m, 0), defail);
    EXPECT_EQ(state().mode, nullptr);
}

TEST(VesaSetup, GranularityThatIsNoPowerOfTwoIsRefused) {
    // 0, 3 and 48 are no powers of two. 128 is one, but it is larger than a 64 KiB bank, so a bank
    // number could not be turned into a window position by a left shift.
    for (uint16_t gran : {0, 3, 48, 128}) {
        card_config cfg = test::card_with({make_mode(0x120, 640, 480, 16)});
        cfg.granularity_kib = gran;
        test::card_scope scope(cfg);
        tmode m{};
        EXPECT_EQ(setupvideo_vesa(0x120, m, mdbanked), defail) << gran;
        EXPECT_EQ(state().mode, nullptr) << gran;
    }
}

TEST(VesaSetup, SeparateReadAndWriteWindows) {
    card_config cfg = test::card_with({make_mode(0x120, 640, 480, 16)});
    // Bit 0 says that the window exists, bit 1 that it can be read and bit 2 that it can be
    // written, so neither window serves both directions.
    cfg.win_a_attributes = 0x03; // readable
    cfg.win_b_attributes = 0x05; // writable
    cfg.win_a_segment = 0xA000;
    cfg.win_b_segment = 0xB000;
    test::card_scope scope(cfg);
    tmode m{};
    ASSERT_EQ(setupvideo_vesa(0x120, m, mdbanked), denoerror);
    EXPECT_TRUE(twowins);
    EXPECT_EQ(m.flags & (mdtwowin | mdlinear), mdtwowin);
    EXPECT_EQ(m.writeptr, GetRMSelector(0xB000));
    EXPECT_EQ(m.readptr, GetRMSelector(0xA000));
    // Each bank change sets both windows.
    reset_call_counts();
    setbank_vesa(2);
    // One call for each window. Both end at the same position, so reads and writes refer to the
    // same bank.
    EXPECT_EQ(vbe_calls(0x05), 2u);
    EXPECT_EQ(state().window_pos[0], 2u);
    EXPECT_EQ(state().window_pos[1], 2u);
    closevideo_vesa(m);
}

TEST(VesaBanks, ShifterFromTheGranularity) {
    struct {
        uint16_t gran;
        uint8_t shifter;
        uint16_t bank;
        // The shifter is the power of two in 64 / granularity, and the position is the bank
        // shifted left by it. For 4 KiB, 64 / 4 = 16 gives 4, and bank 3 becomes 3 << 4 = 48.
        uint32_t position;
    } cases[] = {{64, 0, 3, 3}, {4, 4, 3, 48}, {1, 6, 2, 128}, {16, 2, 5, 20}, {32, 1, 1, 2}};
    for (auto& c : cases) {
        card_config cfg = test::card_with({make_mode(0x120, 640, 480, 16)});
        cfg.granularity_kib = c.gran;
        test::card_scope scope(cfg);
        tmode m{};
        ASSERT_EQ(setupvideo_vesa(0x120, m, mdbanked), denoerror);
        EXPECT_EQ(shifter, c.shifter) << c.gran;
        setbank_vesa(c.bank);
        EXPECT_EQ(state().window_pos[0], c.position) << c.gran;
        // lastbank holds the bank number before shifting, so comparing it with a requested bank
        // does not depend on the granularity.
        EXPECT_EQ(lastbank, c.bank);
        closevideo_vesa(m);
    }
}

TEST(VesaBanks, SameBankTwiceMakesOneCallAndStepsAlwaysCall) {
    test::card_scope scope(test::card_with({make_mode(0x120, 640, 480, 16)}));
    tmode m{};
    ASSERT_EQ(setupvideo_vesa(0x120, m, mdbanked), denoerror);
    reset_call_counts();
    setbank_vesa(4);
    setbank_vesa(4);
    EXPECT_EQ(vbe_calls(0x05), 1u);
    // The steps have to keep lastbank current. The first setbank_vesa and three steps make 4
    // calls, and the final request for bank 3 adds none because lastbank is already 3.
    incbank_vesa();
    EXPECT_EQ(lastbank, 5);
    EXPECT_EQ(state().window_pos[0], 5u);
    decbank_vesa();
    decbank_vesa();
    EXPECT_EQ(lastbank, 3);
    EXPECT_EQ(state().window_pos[0], 3u);
    EXPECT_EQ(vbe_calls(0x05), 4u);
    setbank_vesa(3);
    EXPECT_EQ(vbe_calls(0x05), 4u);
    closevideo_vesa(m);
}

TEST(VesaDisplay, StartAndVirtualWidth) {
    for (int32_t flags : {0, mdbanked}) {
        test::card_scope scope(test::card_with({make_mode(0x120, 640, 480, 16)}));
        tmode m{};
        ASSERT_EQ(setupvideo_vesa(0x120, m, flags), denoerror);
        EXPECT_EQ(setvirtualscreenwidth_vesa(1000), 1000);
        // The width is given in pixels and the card counts bytes: 1000 * 2 = 2000.
        EXPECT_EQ(state().bytes_per_line, 2000u);
        EXPECT_EQ(m.bpl, 1280u);                      // the surface keeps its line length
        EXPECT_EQ(setvirtualscreenwidth_vesa(10), 0); // shorter than the mode
        setdisplaypos_vesa(4, 9);
        EXPECT_EQ(state().start_x, 4);
        EXPECT_EQ(state().start_y, 9);
        closevideo_vesa(m);
    }
}

TEST(VesaDisplay, NoVirtualWidthWithoutAnOpenMode) {
    test::card_scope scope(test::card_with({make_mode(0x120, 640, 480, 16)}));
    // The count is cleared once for both passes, so the zero at the end covers every step. Without
    // an open mode the width function has to return 0 before it asks the BIOS.
    reset_call_counts();
    for (int32_t flags : {0, mdbanked}) {
        // The mode record lives on the heap, so that a read of it after it is gone shows.
        auto m = std::make_unique<tmode>();
        ASSERT_EQ(setupvideo_vesa(0x120, *m, flags), denoerror);
        closevideo_vesa(*m);
        m.reset();
        EXPECT_EQ(setvirtualscreenwidth_vesa(800), 0);
        // A mode the BIOS refuses is not remembered either.
        m = std::make_unique<tmode>();
        EXPECT_EQ(setupvideo_vesa(0x777, *m, flags), defail);
        m.reset();
        EXPECT_EQ(setvirtualscreenwidth_vesa(800), 0);
    }
    EXPECT_EQ(vbe_calls(0x06), 0u);
}

TEST(VesaClose, FreesTheFrameBufferAndSetsTheSavedMode) {
    test::card_scope scope(test::card_with({make_mode(0x120, 640, 480, 32)}));
    textscreen.mode = 0x1003;
    tmode m{};
    ASSERT_EQ(setupvideo_vesa(0x120, m, 0), denoerror);
    // The selector is copied first because it is needed after closevideo_vesa has finished with
    // the record.
    TSelector sel = m.writeptr;
    TDescriptor d;
    ASSERT_TRUE(GetDescriptor(sel, d));
    closevideo_vesa(m);
    EXPECT_FALSE(GetDescriptor(sel, d));
    EXPECT_EQ(state().mode, nullptr);
    // Only the low byte of 0x1003 is expected in the BIOS data area, which shows that the saved
    // text mode was set again.
    EXPECT_EQ(lowmem()[bda_video_mode], 3);
}

} // namespace
} // namespace pelrin
