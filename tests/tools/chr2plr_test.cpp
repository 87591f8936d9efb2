/*
 * Checks the conversion of stroked CHR fonts, first in memory and then through the command-line
 * entry point. The in-memory tests describe a font as pen commands, build_chr lays it out as file
 * bytes, and the converted header and glyph data are compared with values worked out by hand. The
 * refusal test damages one good file in several ways, then builds fonts that are too large. The
 * command-line tests write font files to disk and run the tool in a child process, because it ends
 * with an exit code and prints its messages.
 */
#include "tools/chr2plr/chr_convert.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/child.h"
#include "support/web_skip.h"

namespace {

// The two op values become the top bits of the two stroke bytes, so x and y keep seven bits each
// and must lie in -64..63.
struct stroke {
    int op1, op2, x, y;
};
// Pen commands.
stroke mv(int x, int y) { return {1, 0, x, y}; }
stroke dr(int x, int y) { return {1, 1, x, y}; }
// Both op bits clear end a character; the coordinates carry nothing.
stroke end() { return {0, 0, 0, 0}; }

struct chr_font {
    uint8_t first = 65;
    // Signed distances from the font's origin, stored as two's complement bytes: desc -3 is
    // written as 0xFD.
    int8_t cap = 10, base = 0, desc = -3;
    std::vector<std::vector<stroke>> chars; // each ends with end() unless the test wants otherwise
    // May be shorter than chars: character i without an entry gets width 5 + i.
    std::vector<uint8_t> widths;
};

// A CHR file laid out byte by byte: signature, text ended by 0x1A, the stroke header, offsets,
// widths and strokes.
std::vector<uint8_t> build_chr(const chr_font& c) {
    // The zero fill also ends both texts below, which are copied without a terminator.
    std::vector<uint8_t> f(128, 0);
    std::memcpy(&f[0], "PK\x08\x08", 4);
    std::memcpy(&f[4], "TEST font name, with text\r\n", 27);
    // These 32 characters are one more than the converted header keeps, so the copy is expected to
    // be cut to 31 and a zero.
    std::memcpy(&f[36], "Copyright nobody at all, ever...", 32);
    const size_t e = 80, h = 128;
    f[e] = 0x1A;
    // Low byte first: the stroke header starts at 128, directly after this block.
    f[e + 1] = uint8_t(h);
    f[e + 2] = uint8_t(h >> 8);
    const size_t n = c.chars.size();
    std::vector<uint8_t> head(16 + 3 * n, 0);
    head[0] = '+';
    head[1] = uint8_t(n);
    head[2] = uint8_t(n >> 8);
    head[4] = c.first;
    // The strokes follow the 16 fixed bytes, two offset bytes and one width byte per character: at
    // 22 for two characters.
    const size_t stroff = head.size();
    head[5] = uint8_t(stroff);
    head[6] = uint8_t(stroff >> 8);
    head[8] = uint8_t(c.cap);
    head[9] = uint8_t(c.base);
    head[10] = uint8_t(c.desc);
    std::vector<uint8_t> strokes;
    for (size_t i = 0; i < n; ++i) {
        // Offsets count from the first stroke byte, not from the start of the file.
        size_t ofs = strokes.size();
        head[16 + 2 * i] = uint8_t(ofs);
        head[17 + 2 * i] = uint8_t(ofs >> 8);
        head[16 + 2 * n + i] = i < c.widths.size() ? c.widths[i] : uint8_t(5 + i);
        for (const stroke& s : c.chars[i]) {
            // The mask drops the sign extension: dr(-3, 10) gives 0xFD, 0x8A and mv(1, 0) gives
            // 0x81, 0x00.
            strokes.push_back(uint8_t(s.op1 << 7 | (s.x & 0x7F)));
            strokes.push_back(uint8_t(s.op2 << 7 | (s.y & 0x7F)));
        }
    }
    f.insert(f.end(), head.begin(), head.end());
    f.insert(f.end(), strokes.begin(), strokes.end());
    return f;
}

uint32_t at32(const std::vector<uint8_t>& b, size_t pos) {
    uint32_t v;
    // Copied because pos need not be aligned; pos + 4 must not exceed the size of b.
    std::memcpy(&v, &b[pos], 4);
    return v;
}

TEST(Chr2plr, SmallFontConvertsByteForByte) {
    chr_font c;
    c.chars = {{mv(1, 0), dr(-3, 10), dr(4, 5), end()}, {end()}};
    c.widths = {7, 3};
    auto f = chr2plr::convert(build_chr(c));
    ASSERT_TRUE(f);
    const auto& h = f->head;
    EXPECT_EQ(std::string(h.name), "TEST font name, with text\r\n");
    EXPECT_EQ(std::string(h.copyright, 31), std::string("Copyright nobody at all, ever..", 31));
    EXPECT_EQ(h.copyright[31], 0);
    EXPECT_EQ(0, std::memcmp(h.fonttype, "VECF", 4));
    EXPECT_EQ(int32_t(h.flags), 0x30);
    EXPECT_EQ(int(h.sizey), 10);
    EXPECT_EQ(int(h.baseline), 10);
    // Counted from the top of the cell: cap 10 plus desc -3.
    EXPECT_EQ(int(h.descender), 7);
    EXPECT_EQ(int(h.startchar), 65);
    EXPECT_EQ(int(h.endchar), 66);
    EXPECT_EQ(int32_t(h.spacer), 0); // no character 32
    EXPECT_EQ(int32_t(h.usedcolors), 1);
    EXPECT_EQ(int(h.bpp), 1);
    // Table of two entries, then 'A': width 7, height max(y)+1 = 11, three points; x = -3 -> 0,
    // y = cap - y.  Then 'B': one move point from the end marker.
    const std::vector<uint8_t> want = {8, 0,  0, 0, 21, 0, 0,  0,                // offsets
                                       7, 11, 3, 0, 1,  1, 10, 2, 0, 0, 2, 4, 5, // 'A'
                                       3, 11, 1, 0, 1,  0, 10};                  // 'B'
    // A glyph takes four bytes and three per point, with 1 for a move and 2 for a line. 'A' is 4 +
    // 9 = 13 bytes, so 'B' starts at 8 + 13 = 21.
    EXPECT_EQ(f->data, want);
    EXPECT_EQ(int32_t(h.size), int32_t(want.size()));
}

TEST(Chr2plr, FullRangeStartsWithTheOffsetTableAndKeepsTheSpace) {
    chr_font c;
    c.first = 32;
    c.chars.assign(95, {mv(0, 0), dr(2, 2), end()});
    c.widths.assign(95, 4);
    c.widths[0] = 9;
    auto f = chr2plr::convert(build_chr(c));
    ASSERT_TRUE(f);
    EXPECT_EQ(int(f->head.startchar), 32);
    EXPECT_EQ(int(f->head.endchar), 126);
    // 95 offsets of four bytes precede the first glyph.
    EXPECT_EQ(at32(f->data, 0), 380u);
    // The spacer is the width of character 32; the other widths are 4, so that taking it from
    // another character would show.
    EXPECT_EQ(int32_t(f->head.spacer), 9);
}

TEST(Chr2plr, PointsAboveTheCapRaiseTheCell) {
    chr_font c;
    c.cap = 10;
    c.base = -2;
    c.chars = {{mv(0, 12), dr(1, 0), end()}};
    auto f = chr2plr::convert(build_chr(c));
    ASSERT_TRUE(f);
    // The point at y = 12 lies two above the cap of 10 and sets the cell height.
    EXPECT_EQ(int(f->head.sizey), 12);
    EXPECT_EQ(int(f->head.baseline), 8); // from the header's cap, not the raised one
    // Skips the single offset. The y values are now taken from the raised top: 12 - 12 = 0 and 12
    // - 0 = 12; width 5 is build_chr's default.
    const std::vector<uint8_t> glyph = {5, 13, 2, 0, 1, 0, 0, 2, 1, 12};
    EXPECT_EQ(std::vector<uint8_t>(f->data.begin() + 4, f->data.end()), glyph);
}

TEST(Chr2plr, InvalidOrOversizedFilesAreRefused) {
    chr_font c;
    c.chars = {{mv(0, 0), end()}};
    const auto good = build_chr(c);
    ASSERT_TRUE(chr2plr::convert(good));
    // Damages a fresh copy each time, so that every refusal comes from one change alone.
    auto broken = [&](auto change) {
        auto f = good;
        change(f);
        return !chr2plr::convert(f);
    };
    EXPECT_TRUE(broken([](auto& f) { f[2] = 9; }));     // signature
    EXPECT_TRUE(broken([](auto& f) { f[128] = '-'; })); // stroke header signature
    EXPECT_TRUE(broken([](auto& f) {
        // Puts the stroke header at 0x7FFF = 32767, while the whole file has 151 bytes.
        f[81] = 0xFF;
        f[82] = 0x7F;
    }));                                                          // header beyond the file
    // Removes the end marker, the last two bytes.
    EXPECT_TRUE(broken([](auto& f) { f.resize(f.size() - 2); })); // strokes run past the end
    // Claims 200 characters, whose tables alone would need 600 bytes.
    EXPECT_TRUE(broken([](auto& f) { f[129] = 200; }));           // table beyond the file
    // Cuts the file before the 0x1A at 80.
    EXPECT_TRUE(broken([](auto& f) { f.resize(60); }));
    EXPECT_TRUE(broken([](auto& f) {
        // The file is lengthened first, so that the missing 0x1A is met and not the end of a short
        // file.
        f.resize(400);
        std::fill(f.begin() + 4, f.begin() + 310, 'x');
    })); // no 0x1A in reach

    chr_font many;
    many.chars = {std::vector<stroke>(1100, dr(1, 1))};
    many.chars[0].push_back(end());
    EXPECT_FALSE(chr2plr::convert(build_chr(many))); // more points than a character may have

    chr_font huge; // 200 characters of 120 points: more data than the block holds
    // Starting at 0 keeps all 200 codes within a byte; from 65 they would run to 264.
    huge.first = 0;
    // By the layout above this makes 200 * (4 + 4 + 3 * 120) = 73600 bytes.
    huge.chars.assign(200, std::vector<stroke>(120, dr(1, 1)));
    for (auto& ch : huge.chars) ch.push_back(end());
    EXPECT_FALSE(chr2plr::convert(build_chr(huge)));
}

std::string run_tool(const std::vector<std::string>& args, int& code) {
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    // The tool's result becomes the child's exit code, and std::exit flushes its buffered output
    // on the way out. The argv pointers refer to strings in args, which outlives the child.
    auto r = pelrin::test::run_in_child([&] { std::exit(chr2plr::run(int(argv.size()), argv.data())); });
    code = r.exit_code;
    return r.out;
}

const std::string banner = "\nCHR BGI-Font to Pelrin FoNt (PLR) V1.01 converter 1.1\n";

TEST(Chr2plr, MassConversionListsSortsAndNamesOutputs) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    namespace fs = std::filesystem;
    fs::path dir = fs::path(PELRIN_TEST_BINARY_DIR) / "chr_mass";
    // Outputs left by an earlier run would otherwise satisfy the exists checks below.
    fs::remove_all(dir);
    fs::create_directories(dir);
    chr_font c;
    c.chars = {{mv(0, 0), end()}};
    auto bytes = build_chr(c);
    for (const char* name : {"FONT1.CHR", "a.chr"})
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    std::ofstream(dir / "bad.chr") << "not a font";
    fs::path old = fs::current_path();
    // The pattern has no folder, so the child has to inherit this one as its working folder.
    fs::current_path(dir);
    int code = 0;
    std::string out = run_tool({"chr2plr", "*.chr"}, code);
    fs::current_path(old);
    // Capitals sort before small letters, *.chr also finds .CHR, and the count of 3 includes the
    // refused file.
    EXPECT_EQ(out,
              banner +
                  "\rFONT1.CHR      \ra.chr      \rbad.chr      \nError -- Input file not valid (bad.chr)\n"
                  "\nConversion done. 3 Fonts converted\n");
    EXPECT_EQ(code, 1); // one file was refused
    EXPECT_TRUE(fs::exists(dir / "FONT1.plr"));
    EXPECT_TRUE(fs::exists(dir / "a.plr"));
    // Header, one offset, and a glyph with one point: the end marker adds none when the character
    // already has a point.
    EXPECT_EQ(fs::file_size(dir / "FONT1.plr"), 128u + 4 + 4 + 3);

    fs::path empty = fs::path(PELRIN_TEST_BINARY_DIR) / "chr_empty";
    fs::remove_all(empty);
    fs::create_directories(empty);
    fs::current_path(empty);
    // The extra argument after the pattern must not change the result.
    out = run_tool({"chr2plr", "*.chr", "ignored"}, code);
    fs::current_path(old);
    EXPECT_EQ(out, banner + "Error -- No CHR files found\n");
    EXPECT_EQ(code, 1);
}

TEST(Chr2plr, SingleConversionUsageAndRefusal) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    namespace fs = std::filesystem;
    fs::path dir = fs::path(PELRIN_TEST_BINARY_DIR);
    chr_font c;
    c.chars = {{mv(0, 0), end()}};
    auto bytes = build_chr(c);
    std::ofstream(dir / "one.chr", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    int code = 0;
    EXPECT_EQ(run_tool({"chr2plr", (dir / "one.chr").string(), (dir / "one.plr").string()}, code),
              banner + "Conversion done.\n");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(run_tool({"chr2plr", (dir / "missing.chr").string(), (dir / "x.plr").string()}, code),
              banner + "Error -- Input file not valid\n");
    EXPECT_EQ(code, 1);
    std::string usage = run_tool({"chr2plr", "font.chr"}, code);
    // 69 is the length of the expected line with its line end; the rest of the usage is searched
    // below.
    EXPECT_EQ(usage.substr(0, banner.size() + 69),
              banner + "Converts any BGI CHR-font to an PLR-font, which is useable by Pelrin\n");
    EXPECT_NE(usage.find("or CHR2PLR *.chr\nfor mass conversion\n"), std::string::npos);
    EXPECT_EQ(code, 1);
    // The input is good here, so only the output folder can cause the failure.
    run_tool({"chr2plr", (dir / "one.chr").string(), "/nonexistent-dir/x.plr"}, code);
    EXPECT_EQ(code, 1);
}

TEST(Chr2plr, OutputNameReplacesTheExtension) {
    // The extension is matched whatever its case and the new one is in small letters; the base
    // name keeps its own.
    EXPECT_EQ(chr2plr::output_name("FONT1.CHR"), "FONT1.plr");
    EXPECT_EQ(chr2plr::output_name("goth.chr"), "goth.plr");
}

} // namespace
