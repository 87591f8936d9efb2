// The video BIOS of the stand-in PC: text-mode functions and VBE records at ES:DI.
#include <gtest/gtest.h>

#include <vector>

#include "machine/card_fixture.h"
#include "pelrin/platform/clock.h"
#include "pelrin/platform/pit_clock.h"

namespace pelrin {
namespace {

using namespace machine;
using test::ax;
using test::int10;

constexpr uint16_t buf_seg = 0x2000; // a free spot in conventional memory for the records
// The same spot as buf_seg seen as a linear address, segment times 16: 2000h * 10h = 20000h. The
// BIOS calls get the segment and the tests read through lowmem(), so the two must change together.
constexpr uint32_t buf_lin = 0x20000;

// The word poked at offset 100 is cell 50 of the first row. It proves the clearing: 0720h is a
// space (20h) with attribute 07h. The data area keeps the number of the last row, so 25 rows read
// as 24.
TEST(VideoBios, TextModeSetsUpTheDataAreaAndClearsTheScreen) {
    poke16(text_memory + 100, 0x1234);
    int10(0x0003);
    EXPECT_EQ(lowmem()[bda_video_mode], 3);
    EXPECT_EQ(peek16(bda_columns), 80);
    EXPECT_EQ(peek16(bda_page_size), 4096);
    EXPECT_EQ(lowmem()[bda_rows], 24);
    EXPECT_EQ(peek16(bda_char_height), 16);
    EXPECT_EQ(peek16(text_memory + 100), 0x0720);
    // Bit 7 of the mode keeps the memory.
    poke16(text_memory + 100, 0x1234);
    int10(0x0083);
    EXPECT_EQ(peek16(text_memory + 100), 0x1234);
}

TEST(VideoBios, EveryTextModeGivesTheColourTextModeAndOtherModesChangeNothing) {
    struct {
        uint8_t al;
        bool text;
    } cases[] = {{0, true}, {1, true},     {2, true},     {3, true},
                 {7, true}, {0x13, false}, {0x12, false}, {0x6A, false}};
    for (auto& c : cases) {
        // Each case starts in a VBE mode, so a null state().mode afterwards can only come from the
        // call under test. A mode number that is not taken has to leave the VBE mode standing.
        test::card_scope scope(test::card_with({make_mode(0x120, 640, 480, 16)}));
        ASSERT_EQ(ax(int10(0x4F02, 0x120)), 0x004F);
        int10(c.al);
        EXPECT_EQ(state().mode == nullptr, c.text) << int(c.al);
        if (c.text) {
            // Modes 0, 1, 2 and 7 are stored as 3 too: the data area names the mode really given,
            // not the one asked for.
            EXPECT_EQ(lowmem()[bda_video_mode], 3) << int(c.al);
        }
    }
}

// The picture stays 400 lines tall, so the rows are 400 / height rounded down: 400 / 14 gives 28.
// The page size is a little more than the cells need: 28 rows take 28 * 80 * 2 = 4480 bytes and
// the page is 4608.
TEST(VideoBios, CharacterSetsChangeTheLineCount) {
    struct {
        uint16_t ax;
        uint16_t height, rows, page;
    } cases[] = {{0x1112, 8, 50, 8192}, {0x1114, 16, 25, 4096}, {0x1111, 14, 28, 4608}};
    for (auto& c : cases) {
        // Back to 16-line cells first, so that no case builds on the character set of the one
        // before.
        int10(0x0003);
        int10(c.ax, 0);
        trealregs r = int10(0x1130, 0);
        EXPECT_EQ(uint16_t(r.RealECX), c.height) << std::hex << c.ax;
        // DL is the number of the last row, not the count, hence the - 1.
        EXPECT_EQ(uint8_t(r.RealEDX), c.rows - 1) << std::hex << c.ax;
        EXPECT_EQ(peek16(bda_page_size), c.page) << std::hex << c.ax;
    }
}

TEST(VideoBios, CursorAndModeQueries) {
    int10(0x0003);
    // DH holds the row and DL the column: 0Ch = 12, 21h = 33.
    int10(0x0200, 0, 0, 0x0C21); // row 12, column 33
    trealregs r = int10(0x0300, 0);
    EXPECT_EQ(uint16_t(r.RealEDX), 0x0C21);
    r = int10(0x0F00);
    EXPECT_EQ(uint8_t(r.RealEAX), 3);
    EXPECT_EQ(uint8_t(r.RealEAX >> 8), 80);
}

TEST(VideoBios, ControllerInformationOfTheDefaultCard) {
    // The signature is input as well as output: "VBE2" in the block asks for the VBE 2.0
    // information, and the BIOS overwrites it with "VESA".
    std::memcpy(lowmem() + buf_lin, "VBE2", 4);
    trealregs r = int10(0x4F00, 0, 0, 0, buf_seg, 0);
    ASSERT_EQ(ax(r), 0x004F);
    tvesainfo info;
    std::memcpy(&info, lowmem() + buf_lin, sizeof info);
    EXPECT_EQ(std::string(info.VESASignature, 4), "VESA");
    EXPECT_EQ(info.VESAVersion, 0x200);
    // Counted in blocks of 64 KiB: 128 * 64 KiB = 8 MiB.
    EXPECT_EQ(info.totalmemory, 128); // 8 MiB
    // The mode list: 11 sizes at four depths, ended by FFFFh, outside the caller's block.
    uint32_t list = far_to_linear(info.VideoModePtr);
    EXPECT_TRUE(list < buf_lin || list >= buf_lin + 512);
    std::vector<uint16_t> modes;
    // The bound of 1000 ends the loop even if the FFFFh terminator is missing; the count below
    // then fails instead of the test running on.
    for (uint32_t a = list; peek16(a) != 0xFFFF && modes.size() < 1000; a += 2) modes.push_back(peek16(a));
    EXPECT_EQ(modes.size(), 44u);
    EXPECT_STRNE(reinterpret_cast<const char*>(lowmem() + far_to_linear(info.OEMStringPtr)), "");
}

TEST(VideoBios, CardsWithoutVbeOrWithAnOlderOne) {
    {
        card_config c = default_card();
        c.vbe_present = false;
        test::card_scope scope(c);
        EXPECT_EQ(ax(int10(0x4F00, 0, 0, 0, buf_seg, 0)), 0x4F00); // AX comes back unchanged
    }
    {
        card_config c = default_card();
        c.vbe_version = 0x102;
        test::card_scope scope(c);
        // The filler shows which bytes the BIOS leaves alone. It has to go in before the
        // signature, which lies in the same 512 bytes.
        std::memset(lowmem() + buf_lin, 0xAA, 512);
        std::memcpy(lowmem() + buf_lin, "VBE2", 4);
        ASSERT_EQ(ax(int10(0x4F00, 0, 0, 0, buf_seg, 0)), 0x004F);
        tvesainfo info;
        std::memcpy(&info, lowmem() + buf_lin, sizeof info);
        EXPECT_EQ(info.VESAVersion, 0x102);
        EXPECT_EQ(info.OemData[0], 0xAA); // a VBE 1.2 BIOS fills only 256 bytes
    }
}

// Each row gives size and position of the red, green, blue and reserved fields. A 15-bit pixel
// still takes two bytes, so its line is 640 * 2 = 1280 bytes like that of 16 bits, with the spare
// bit reported as a reserved field at bit 15.
TEST(VideoBios, ModeInformationPerDepth) {
    struct {
        uint8_t depth;
        uint16_t bpl;
        uint8_t r, rp, g, gp, b, bp, x, xp;
    } cases[] = {{15, 1280, 5, 10, 5, 5, 5, 0, 1, 15},
                 {16, 1280, 5, 11, 6, 5, 5, 0, 0, 0},
                 {24, 1920, 8, 16, 8, 8, 8, 0, 0, 0},
                 {32, 2560, 8, 16, 8, 8, 8, 0, 8, 24}};
    for (auto& c : cases) {
        test::card_scope scope(test::card_with({make_mode(0x123, 640, 480, c.depth)}));
        trealregs r = int10(0x4F01, 0, 0x123, 0, buf_seg, 0);
        ASSERT_EQ(ax(r), 0x004F);
        tmodeinfo mi;
        std::memcpy(&mi, lowmem() + buf_lin, sizeof mi);
        EXPECT_EQ(mi.XResolution, 640);
        EXPECT_EQ(mi.YResolution, 480);
        EXPECT_EQ(mi.BitsPerPixel, c.depth);
        EXPECT_EQ(mi.BytesPerScanLine, c.bpl);
        EXPECT_EQ(mi.ModeAttributes & 0x99, 0x99); // supported, colour, graphics, frame buffer
        EXPECT_EQ(mi.PhysBasePtr, 0xE0000000u);
        EXPECT_EQ(mi.WinGranularity, 64);
        EXPECT_EQ(mi.WinASegment, 0xA000);
        EXPECT_EQ(mi.MemoryModel, 6);
        EXPECT_EQ(mi.RedMaskSize, c.r);
        EXPECT_EQ(mi.RedFieldPosition, c.rp);
        EXPECT_EQ(mi.GreenMaskSize, c.g);
        EXPECT_EQ(mi.GreenFieldPosition, c.gp);
        EXPECT_EQ(mi.BlueMaskSize, c.b);
        EXPECT_EQ(mi.BlueFieldPosition, c.bp);
        EXPECT_EQ(mi.RsvdMaskSize, c.x);
        EXPECT_EQ(mi.RsvdFieldPosition, c.xp);
        // AL = 4Fh says the function exists, AH = 01h that this call failed.
        EXPECT_EQ(ax(int10(0x4F01, 0, 0x124, 0, buf_seg, 0)), 0x014F); // no such mode
    }
}

TEST(VideoBios, ModeSetRefusals) {
    // With 1 MiB, mode 121h cannot fit (2048 * 2048 * 4 = 16 MiB) while mode 120h can (640 * 480 *
    // 2 = 614400 bytes). The address of 0 takes the linear frame buffer away, so 120h is refused
    // with bit 14 (4000h) set and accepted without it.
    card_config c = test::card_with({make_mode(0x120, 640, 480, 16), make_mode(0x121, 2048, 2048, 32)});
    c.memory = 1 << 20;
    c.lfb_address = 0;
    test::card_scope scope(c);
    EXPECT_EQ(ax(int10(0x4F02, 0x4120)), 0x014F); // no frame buffer on this card
    EXPECT_EQ(ax(int10(0x4F02, 0x121)), 0x014F);  // needs more memory than there is
    EXPECT_EQ(ax(int10(0x4F02, 0x122)), 0x014F);  // unknown
    EXPECT_EQ(ax(int10(0x4F02, 0x120)), 0x004F);
    ASSERT_NE(state().mode, nullptr);
    EXPECT_EQ(state().mode->number, 0x120);
    EXPECT_FALSE(state().linear);
    EXPECT_EQ(uint16_t(int10(0x4F03).RealEBX), 0x120);
    int10(0x0003);
    EXPECT_EQ(state().mode, nullptr);
}

// A byte written through the window at A000h lands in video memory at the window's position.
TEST(VideoBios, BankWindowsPointIntoVideoMemory) {
    struct {
        uint16_t gran;
        uint16_t position;
        bool strict;
    } cases[] = {{64, 0, false},     {64, 5, false}, {4, 48, false},
                 {1, 64 * 7, false}, {64, 2, true},  {4, 48, true}};
    for (auto& c : cases) {
        card_config cfg = test::card_with({make_mode(0x120, 640, 480, 16)});
        cfg.granularity_kib = c.gran;
        cfg.strict_windows = c.strict;
        test::card_scope scope(cfg);
        ASSERT_EQ(ax(int10(0x4F02, 0x120)), 0x004F);
        ASSERT_EQ(ax(int10(0x4F05, 0, 0, c.position)), 0x004F);
        // BH = 1 asks for the position instead of setting it; the answer comes in DX, in the same
        // units.
        EXPECT_EQ(uint16_t(int10(0x4F05, 0x0100).RealEDX), c.position);
        TSelector win = GetRMSelector(0xA000);
        uint8_t* p = ptr48(TSelOfs32{0xFFFF, win}, 1);
        *ptr48(TSelOfs32{0x10, win}, 1) = 0x5A;
        *p = 0xA5;
        // Positions count in units of the granularity: 48 at 4 KiB is 192 KiB, so the window
        // starts at 30000h.
        uint32_t base = uint32_t(c.position) * c.gran * 1024;
        if (c.strict) {
            EXPECT_EQ(video_memory()[base + 0x10], 0); // still in the window's own buffer
            // Moving a strict window away hands its buffer over to video memory. The strict cases
            // stand at a position other than 0, so this is a real move.
            int10(0x4F05, 0, 0, 0);
        }
        EXPECT_EQ(video_memory()[base + 0x10], 0x5A) << c.gran << " " << c.position;
        EXPECT_EQ(video_memory()[base + 0xFFFF], 0xA5) << c.gran << " " << c.position;
        // Moving the window shows the other memory: nothing is copied.
        int10(0x4F05, 0, 0, 0);
        video_memory()[0x10000 + 0x20] = 0x77;
        // 64 / gran is the position 64 KiB into the memory at any granularity (16 at 4 KiB), where
        // the 77h was just put.
        int10(0x4F05, 0, 0, 64 / c.gran);
        EXPECT_EQ(*ptr48(TSelOfs32{0x20, win}, 1), 0x77);
    }
}

// Two strict windows are both views of video memory: what one writes the other reads at once,
// wherever their positions overlap, and nothing is lost when only one of them moves.
TEST(VideoBios, TwoStrictWindowsSeeEachOthersWrites) {
    struct {
        uint16_t gran;
        uint16_t pos_a, pos_b;
    } cases[] = {{64, 0, 0}, {4, 0, 1}, {4, 3, 0}, {64, 0, 1}};
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gran << " KiB, A at " << c.pos_a << ", B at " << c.pos_b);
        card_config cfg = test::card_with({make_mode(0x120, 640, 480, 16)});
        cfg.strict_windows = true;
        cfg.granularity_kib = c.gran;
        // Window B exists, can be read and can be written.
        cfg.win_b_attributes = 0x07;
        test::card_scope scope(cfg);
        ASSERT_EQ(ax(int10(0x4F02, 0x120)), 0x004F);
        ASSERT_EQ(ax(int10(0x4F05, 0, 0, c.pos_a)), 0x004F);
        ASSERT_EQ(ax(int10(0x4F05, 1, 0, c.pos_b)), 0x004F);
        const TSelector a = GetRMSelector(0xA000), b = GetRMSelector(0xB000);
        const uint32_t base_a = uint32_t(c.pos_a) * c.gran * 1024, base_b = uint32_t(c.pos_b) * c.gran * 1024;
        // Every 4 KiB of both windows, written through one and read through the other.
        for (uint32_t at = 0; at < 0x10000; at += 0x1000) {
            const uint32_t vram = base_b + at;
            *ptr48(TSelOfs32{at, b}, 1) = uint8_t(at >> 12 | 0x80);
            // Only the part of B that A also covers can be compared. With B at 1 and 4 KiB units,
            // offset 2000h of B is 3000h in video memory and in A, and must read 82h; offset F000h
            // is 10000h, just past A, and is skipped.
            if (vram >= base_a && vram < base_a + 0x10000) {
                ASSERT_EQ(*ptr48(TSelOfs32{vram - base_a, a}, 1), uint8_t(at >> 12 | 0x80)) << at;
            }
        }
        *ptr48(TSelOfs32{0x10, a}, 1) = 0x5A;
        // Offset 10h lies between the marks set every 4 KiB, so this write disturbs none of them.
        if (base_a + 0x10 >= base_b && base_a + 0x10 < base_b + 0x10000) {
            EXPECT_EQ(*ptr48(TSelOfs32{base_a + 0x10 - base_b, b}, 1), 0x5A);
        }
        // Window A moves on; B, left where it was, must not put back what it saw before.
        ASSERT_EQ(ax(int10(0x4F05, 0, 0, 64 / c.gran * 2)), 0x004F);
        // A now stands at 128 KiB, clear of B in all the cases. B has not moved, so its writes may
        // still be in its own buffer: they must be brought over before video memory is read
        // directly.
        sync_windows();
        EXPECT_EQ(video_memory()[base_a + 0x10], 0x5A);
        for (uint32_t at = 0; at < 0x10000; at += 0x1000)
            ASSERT_EQ(video_memory()[base_b + at], uint8_t(at >> 12 | 0x80)) << at;
    }
}

TEST(VideoBios, WindowPositionsPastTheMemoryAreRefused) {
    card_config cfg = test::card_with({make_mode(0x120, 640, 480, 16)});
    cfg.memory = 1 << 20;
    test::card_scope scope(cfg);
    int10(0x4F02, 0x120);
    // 1 MiB holds 16 windows of 64 KiB, at 0 to 15. Position 15 ends exactly at the end of the
    // memory and 16 would start there.
    EXPECT_EQ(ax(int10(0x4F05, 0, 0, 15)), 0x004F);
    EXPECT_EQ(ax(int10(0x4F05, 0, 0, 16)), 0x014F);
    EXPECT_EQ(ax(int10(0x4F05, 1, 0, 0)), 0x014F); // this card has no window B
}

TEST(VideoBios, StrictWindowFaultsPastItsEnd) {
    // Static because the handler below is a lambda without captures, which cannot reach a local
    // variable. It is set to 0 separately, as a static keeps its count when the test is repeated
    // in one process.
    static int faults;
    faults = 0;
    card_config cfg = test::card_with({make_mode(0x120, 640, 480, 16)});
    cfg.strict_windows = true;
    test::card_scope scope(cfg);
    int10(0x4F02, 0x120);
    fault_handler old = set_fault_handler([](const char*, TSelOfs32, uint32_t) { ++faults; });
    TSelector win = GetRMSelector(0xA000);
    // The check is made when the address is translated, so asking for the two bytes is enough;
    // nothing is read or written.
    ptr48(TSelOfs32{0xFFFF, win}, 2); // one byte past the window
    set_fault_handler(old);
    EXPECT_EQ(faults, 1);
}

TEST(VideoBios, LinearFrameBufferReachesVideoMemory) {
    test::card_scope scope(test::card_with({make_mode(0x120, 640, 480, 32)}));
    ASSERT_EQ(ax(int10(0x4F02, 0x4120)), 0x004F);
    EXPECT_TRUE(state().linear);
    uint32_t lin = PhysicalAddressMapping(0xE0000000u, 8u << 20);
    ASSERT_EQ(lin, 0xE0000000u);
    TSelector sel = CreateDescriptor(lin, 8u << 20);
    *ptr48(TSelOfs32{(8u << 20) - 1, sel}, 1) = 0x42;
    EXPECT_EQ(video_memory()[(8u << 20) - 1], 0x42);
    FreeDescriptor(sel);
}

TEST(VideoBios, LineLengthAndDisplayStart) {
    test::card_scope scope(test::card_with({make_mode(0x120, 640, 480, 16)}));
    int10(0x4F02, 0x4120);
    // BL = 0 gives the length in pixels, BL = 2 in bytes. 800 pixels of 16 bits are 1600 bytes,
    // and 8 MiB holds 5242 whole lines of them.
    trealregs r = int10(0x4F06, 0, 800); // 800 pixels
    ASSERT_EQ(ax(r), 0x004F);
    EXPECT_EQ(uint16_t(r.RealEBX), 1600);
    EXPECT_EQ(uint16_t(r.RealECX), 800);
    EXPECT_EQ(uint16_t(r.RealEDX), (8u << 20) / 1600);
    r = int10(0x4F06, 2, 2048); // bytes
    EXPECT_EQ(uint16_t(r.RealEBX), 2048);
    EXPECT_EQ(uint16_t(r.RealECX), 1024);
    // A line of the mode needs 640 * 2 = 1280 bytes. The refusal must leave the 2048 set before in
    // force.
    EXPECT_EQ(ax(int10(0x4F06, 2, 100)), 0x014F); // shorter than a line of the mode
    EXPECT_EQ(state().bytes_per_line, 2048u);
    ASSERT_EQ(ax(int10(0x4F07, 0, 3, 7)), 0x004F);
    r = int10(0x4F07, 1);
    EXPECT_EQ(uint16_t(r.RealECX), 3);
    EXPECT_EQ(uint16_t(r.RealEDX), 7);
}

TEST(VideoBios, CountsVbeCalls) {
    // The counts outlive a single test, and earlier ones set modes and moved windows.
    reset_call_counts();
    int10(0x4F05, 0, 0, 0);
    int10(0x4F05, 0, 0, 0);
    int10(0x4F07, 0, 0, 0);
    EXPECT_EQ(vbe_calls(0x05), 2u);
    EXPECT_EQ(vbe_calls(0x07), 1u);
    EXPECT_EQ(vbe_calls(0x02), 0u);
}

TEST(VideoBios, OnlyTheVideoInterruptIsAnswered) {
    trealregs r{};
    EXPECT_TRUE(simulate_realmode_int(0x10, r));
    EXPECT_FALSE(simulate_realmode_int(0x21, r));
}

TEST(DosMemory, BlocksDoNotOverlapAndAreReused) {
    uint32_t a = GlobalDosAlloc(512), b = GlobalDosAlloc(100);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    // The result carries the segment in its high word and the selector in its low word. Segments
    // count 16 bytes: 512 bytes are 32 of them, 100 bytes round up to 7.
    uint32_t sa = a >> 16, sb = b >> 16;
    EXPECT_TRUE(sb >= sa + 32 || sa >= sb + 7);
    // The selector reaches the block at its segment.
    *ptr48(TSelOfs32{511, TSelector(a)}, 1) = 0x3C;
    EXPECT_EQ(lowmem()[sa * 16 + 511], 0x3C);
    GlobalDosFree(TSelector(a));
    uint32_t c = GlobalDosAlloc(256);
    // The smaller request fits into the block just freed and gets its segment again.
    EXPECT_EQ(c >> 16, sa);
    EXPECT_EQ(GlobalDosAlloc(0x100000), 0u); // more than conventional memory
    GlobalDosFree(TSelector(b));
    GlobalDosFree(TSelector(c));
    // Asking twice for a segment gives the same selector, not a new one each time.
    EXPECT_EQ(GetRMSelector(0xA000), GetRMSelector(0xA000));
}

TEST(BiosTicks, FollowTheClock) {
    update_bios_ticks();
    uint32_t t0 = peek32(bda_ticks);
    wait_until_ns(clock_ns() + 120000000); // 2.18 ticks of 65536 clocks
    update_bios_ticks();
    uint32_t t1 = peek32(bda_ticks);
    EXPECT_EQ(t1, bios_tick_count());
    // How many ticks pass depends on where in a tick the wait began: 2.18 of them cross two or
    // three boundaries.
    EXPECT_GE(t1 - t0, 2u);
    EXPECT_LE(t1 - t0, 3u);
}

} // namespace
} // namespace pelrin
