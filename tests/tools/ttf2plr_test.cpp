/*
 * Checks the converter from TrueType fonts to PLR files by running its command line in a child
 * process and comparing the printed text, the exit code and the written file. Wrong arguments,
 * unreadable fonts, unwritable outputs and sizes that are too large must end with 1 and their own
 * message. The last test converts a real font at size 12, builds the same font in the test
 * process, compares the two byte by byte and loads the file back with the library. Checks that
 * need the installed font are skipped where it is missing.
 */
#include "tools/ttf2plr/ttf_convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "pelrin/font/pl_font.h"
#include "support/child.h"
#include "support/web_skip.h"

namespace {

using namespace pelrin;

const char* const dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const std::string banner = "\nTTF to Pelrin FoNt (PLR) V1.01 converter\n";
const std::string usage = "Usage:\nTTF2PLR [infile.ttf] [outfile.plr] [font size]\n\n"
                          "Converts almost any TTF font file to an PLR font. The font size\n"
                          "defines at which size the TTF font should get converted to PLR.\n";

std::string out_path(const char* name) { return std::string(PELRIN_TEST_BINARY_DIR) + "/" + name; }

// argv only points into args, which outlives the child run. The tool's return value becomes the
// exit code through std::exit, which also flushes the printed text.
test::child_result run_tool(const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    return test::run_in_child([&] { std::exit(ttf2plr::run(int(argv.size()), argv.data())); });
}

TEST(Ttf2plr, UsageForWrongArgumentsAndSizes) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    // One argument too few, a size that is no number and size 0. There is no skip here: the usage
    // text is expected whether or not the font is installed.
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"ttf2plr", dejavu, "x.plr"},
                                               {"ttf2plr", dejavu, out_path("t0.plr"), "abc"},
                                               {"ttf2plr", dejavu, out_path("t0.plr"), "0"}}) {
        auto r = run_tool(args);
        EXPECT_EQ(r.out, banner + usage);
        EXPECT_EQ(r.exit_code, 1);
    }
    EXPECT_FALSE(std::filesystem::exists(out_path("t0.plr")));
}

TEST(Ttf2plr, UnreadableFontAndUnwritableOutputAreReported) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    auto r = run_tool({"ttf2plr", "/nonexistent.ttf", out_path("t1.plr"), "12"});
    EXPECT_EQ(r.out, banner + "An error occured while loading the TTF file!\nQuitting...\n");
    EXPECT_EQ(r.exit_code, 1);
    // Placed after the first half, which needs no font, so that part is checked on every system
    // that can start a child process.
    if (!std::filesystem::exists(dejavu)) GTEST_SKIP() << "DejaVu Sans Bold is not installed";
    r = run_tool({"ttf2plr", dejavu, "/nonexistent-dir/t1.plr", "12"});
    EXPECT_EQ(r.out, banner + "An error occured while saving the PLR file!\n");
    EXPECT_EQ(r.exit_code, 1);
}

TEST(Ttf2plr, SizesTheFontCannotHoldAreRefusedWithoutOutput) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    if (!std::filesystem::exists(dejavu)) GTEST_SKIP() << "DejaVu Sans Bold is not installed";
    struct refusal {
        const char* size;
        std::string message;
    };
    // Width and height take one byte each in a glyph record, hence the limit of 255. Size 65535
    // fails earlier, at rendering, and so has another message.
    const refusal cases[] = {
        {"200", "The font size 200 is too large: a glyph would be wider or taller than 255 pixels.\n"},
        {"8000", "The font size 8000 is too large: a glyph would be wider or taller than 255 pixels.\n"},
        {"65535", "The TTF font cannot be rendered at size 65535.\n"},
    };
    const std::string path = out_path("t_huge.plr");
    // A file left by an earlier run would make the checks for no output fail.
    std::filesystem::remove(path);
    for (const refusal& c : cases) {
        auto r = run_tool({"ttf2plr", dejavu, path, c.size});
        EXPECT_EQ(r.out, banner + c.message + "Quitting...\n");
        EXPECT_EQ(r.exit_code, 1) << c.size;
        EXPECT_FALSE(std::filesystem::exists(path)) << c.size;
    }
}

TEST(Ttf2plr, WritesTheFontTheTrueTypeObjectBuildsAndItLoadsBack) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    if (!std::filesystem::exists(dejavu)) GTEST_SKIP() << "DejaVu Sans Bold is not installed";
    const std::string path = out_path("dejavu12.plr");
    auto r = run_tool({"ttf2plr", dejavu, path, "12"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, banner);

    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GE(file.size(), 128u);
    tfont head;
    std::memcpy(&head, file.data(), 128);
    const uint32_t sizey = head.sizey, bpl = head.bpl;
    // Codes 29 to 255 are 227 characters. Each takes 4 bytes in the offset table, 2 for its width
    // and height, and sizey rows of bpl bytes.
    EXPECT_EQ(file.size(), 128 + 227 * (sizey * bpl + 6));
    EXPECT_EQ(0, std::memcmp(head.id, "Fnt2", 4));
    EXPECT_EQ(uint32_t(head.version), 0x0101u);
    EXPECT_EQ(0, std::memcmp(head.fonttype, "BMP1", 4));
    EXPECT_EQ(uint32_t(head.startchar), 29u);
    EXPECT_EQ(uint32_t(head.endchar), 255u);
    EXPECT_EQ(uint32_t(head.baseline), sizey);
    EXPECT_EQ(int32_t(head.flags), fnfixed | fnscaleable);
    // In memory this field leads to the glyph data; in the file it is 0, so the comparisons below
    // clear it first.
    EXPECT_EQ(uint32_t(head.data), 0u);

    // The same font built here, with the converter's flags.
    tttf font;
    ASSERT_TRUE(font.init(dejavu));
    font.setfontsize(12);
    font.font.flags = fnfixed | fnscaleable;
    // Cleared in a copy only, because font.font.data is still needed to reach the glyphs below.
    tfont mine = font.font;
    mine.data = 0;
    EXPECT_EQ(0, std::memcmp(&mine, file.data(), 128));
    const uint8_t* data = ptr48(ptr48_of(font.font.data), uint32_t(font.font.size));
    ASSERT_EQ(file.size() - 128, size_t(font.font.size));
    EXPECT_EQ(0, std::memcmp(data, file.data() + 128, file.size() - 128));

    // The space: the advance as width and no pixel set.
    uint32_t ofs;
    // The table starts with code 29, so the space is entry 3, at byte 12 after the header. The
    // offset found there also counts from the end of the header.
    std::memcpy(&ofs, file.data() + 128 + 4 * (32 - 29), 4);
    const uint8_t* glyph = file.data() + 128 + ofs;
    EXPECT_GT(glyph[0], 0);
    for (uint32_t i = 0; i < uint32_t(glyph[1]) * bpl; ++i) EXPECT_EQ(glyph[2 + i], 0);

    TFileStream32 s;
    ASSERT_TRUE(s.Init(path, stOpenRead));
    tfont loaded{};
    ASSERT_EQ(loadfont(s, loaded), errnoerror);
    s.Done();
    EXPECT_NE(loaded.data, 0);
    // Again a copy: closefont needs the loaded font with its data field intact.
    tfont cmp = loaded;
    cmp.data = 0;
    EXPECT_EQ(0, std::memcmp(&cmp, file.data(), 128));
    closefont(loaded);
}

} // namespace
