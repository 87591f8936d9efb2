/*
 * Checks the converter from raw fonts, 8 pixels wide with 256 characters, to PLR files, both
 * through its command line in a child process and through the plain conversion function. One test
 * builds the expected header by hand, compares the written file with it and then follows the
 * offset table to the glyph records. Another feeds uneven lengths to the conversion, and the last
 * goes through refused inputs and an output that cannot be written. The helpers move bytes between
 * vectors and files in the test binary folder.
 */
#include "tools/fnt2plr/fnt_convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/child.h"
#include "support/web_skip.h"

namespace {

std::vector<uint8_t> read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The two iterators select the vector's range constructor. A file that does not open gives an
    // empty vector, which the size check in the caller then catches.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_all(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // child reads it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

uint32_t at32(const std::vector<uint8_t>& b, size_t pos) {
    uint32_t v;
    // memcpy, because pos need not be a multiple of 4; the caller must keep pos + 4 within b.
    std::memcpy(&v, &b[pos], 4);
    return v;
}

std::string temp_path(const char* name) { return std::string(PELRIN_TEST_BINARY_DIR) + "/" + name; }

TEST(Fnt2plr, ScreenFontGivesTheDescribedFileByteForByte) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    std::vector<uint8_t> raw(4096);
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = uint8_t(i * 37 + 11);
    // Two rows of code 65 that are not symmetrical, so that the mirroring of the bits shows: 0x80
    // must come out as 0x01 and 0x0F as 0xF0.
    raw[65 * 16] = 0x80;
    raw[65 * 16 + 1] = 0x0F;
    std::string in = temp_path("fnt_in.fnt"), out = temp_path("fnt_out.plr");
    write_all(in, raw);
    const char* argv[] = {"fnt2plr", in.c_str(), out.c_str(), "Screen font"};
    // std::exit flushes standard output, which _exit would not do, so the printed banner reaches
    // r.out.
    auto r = pelrin::test::run_in_child([&] { std::exit(fnt2plr::run(4, argv)); });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "\nFNT Font to Pelrin FoNt (PLR) V1.01 converter\n");

    auto f = read_all(out);
    // 128 header bytes, 256 offsets of 4 bytes and 256 records of 2 + 16 bytes: 128 + 1024 + 4608
    // = 5760. The size field in the header leaves out the header itself: 5632.
    ASSERT_EQ(f.size(), 5760u);
    // Header: every field at its offset.
    std::vector<uint8_t> want(128, 0);
    std::memcpy(&want[0], "Fnt2\x01\x01", 6);
    std::memcpy(&want[6], "Screen font", 11);
    std::memcpy(&want[70], "BMP1", 4);
    uint32_t size = 5632, flags = 0x11, used = 2, spacer = 8;
    std::memcpy(&want[80], &size, 4);
    std::memcpy(&want[84], &flags, 4);
    want[92] = 1;    // bpp
    want[93] = 1;    // bpl
    want[95] = 8;    // sizex
    want[97] = 16;   // sizey
    want[99] = 16;   // baseline
    want[105] = 255; // endchar
    want[107] = 1;   // distance
    std::memcpy(&want[110], &used, 4);
    std::memcpy(&want[114], &spacer, 4);
    EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + 128), want);

    const size_t data = 128;
    // Offsets count from the end of the header: 1024 + 65 * 18 = 2194. A record is the width, the
    // height and then one byte for each row.
    EXPECT_EQ(at32(f, data + 4 * 65), 2194u);
    EXPECT_EQ(f[data + 2194], 8);
    EXPECT_EQ(f[data + 2195], 16);
    EXPECT_EQ(f[data + 2196], 0x01);
    EXPECT_EQ(f[data + 2197], 0xF0);
    for (size_t c = 0; c < 256; ++c)
        for (size_t row = 0; row < 16; ++row) {
            uint8_t in_byte = raw[c * 16 + row], got = f[data + 1024 + c * 18 + 2 + row];
            for (int bit = 0; bit < 8; ++bit) ASSERT_EQ((in_byte >> (7 - bit)) & 1, (got >> bit) & 1);
        }
}

TEST(Fnt2plr, HeightFollowsLengthAndTheRemainderIsIgnored) {
    struct row {
        size_t length;
        uint32_t height;
    };
    // The height is length / 256: 2050 gives 8 with 2 bytes left over, 65528 gives 255. Height 0
    // still yields a table and 256 records of 2 bytes, 1536 bytes of data.
    for (const row& r : {row{2050, 8}, row{255, 0}, row{0, 0}, row{65528, 255}}) {
        auto f = fnt2plr::convert(std::vector<uint8_t>(r.length, 0xFF), "x");
        EXPECT_EQ(uint32_t(f.head.sizey), r.height) << r.length;
        EXPECT_EQ(uint32_t(f.head.size), 256 * (r.height + 6)) << r.length;
        EXPECT_EQ(f.data.size(), size_t(f.head.size));
        EXPECT_EQ(f.data[1024 + 255 * (r.height + 2)], 8) << r.length; // last record's width
        EXPECT_EQ(f.data[1024 + 255 * (r.height + 2) + 1], uint8_t(r.height));
    }
}

TEST(Fnt2plr, RefusalsEndWithOne) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    std::string big = temp_path("fnt_big.fnt"), out = temp_path("fnt_never.plr");
    // One byte longer than the 65528 bytes that the conversion test above accepts.
    write_all(big, std::vector<uint8_t>(65529, 0));
    // Inputs that must be refused before they are read: a sparse 3 GB file, an endless device
    // and a folder.
    const std::string huge = temp_path("fnt_huge.fnt"), folder = temp_path("fnt_folder.fnt");
    write_all(huge, {});
    std::filesystem::resize_file(huge, 3ull << 30);
    std::filesystem::create_directories(folder);
    const std::string loading = "An error occured while loading the FNT font.\nQuitting...\n";
    struct run_case {
        std::vector<std::string> args;
        std::string tail;
    };
    const run_case cases[] = {
        {{"fnt2plr", big, out, "x"}, loading},
        {{"fnt2plr", huge, out, "x"}, loading},
        {{"fnt2plr", "/dev/zero", out, "x"}, loading},
        {{"fnt2plr", folder, out, "x"}, loading},
        {{"fnt2plr", temp_path("missing.fnt"), out, "x"},
         "An error occured while loading the FNT font.\nQuitting...\n"},
        {{"fnt2plr", big},
         "Usage:\nFNT2PLR [infile.fnt] [outfile.plr] [name of font]\n\n"
         "The input file can be any 1 bit raw-font which has\n"
         "got a width of 8 pixels and 256 included characters.\n"},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv;
        for (const auto& a : c.args) argv.push_back(a.c_str());
        auto r = pelrin::test::run_in_child([&] { std::exit(fnt2plr::run(int(argv.size()), argv.data())); });
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, "\nFNT Font to Pelrin FoNt (PLR) V1.01 converter\n" + c.tail) << c.args[1];
    }
    EXPECT_FALSE(std::filesystem::exists(out));
    std::filesystem::remove(huge);
    write_all(temp_path("fnt_ok.fnt"), std::vector<uint8_t>(256, 1));
    std::string in = temp_path("fnt_ok.fnt");
    // 256 bytes make a valid font of height 1, so the run gets as far as saving and the missing
    // folder is what makes it fail.
    const char* argv[] = {"fnt2plr", in.c_str(), "/nonexistent-dir/x.plr", "x"};
    auto r = pelrin::test::run_in_child([&] { std::exit(fnt2plr::run(4, argv)); });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("An error occured while saving the PLR file!\n"), std::string::npos);
}

} // namespace
