// The PNG suite (tests/data/pngsuite, with its licence): every file of 1, 4 or 8 bits per sample decodes to
// the pixels libpng reads from it, at 32 bits, at the depth ldauto picks and at 15, 16 and 24 bits where a
// converter exists; 16-bit files are refused as a format, 2-bit ones as a depth, and every
// damaged file gives an error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "image/png_testkit.h"
#include "pelrin/core/pl_glob.h"

using namespace pelrin;
using namespace pngkit;
namespace fs = std::filesystem;

namespace {

// The suite's files, kept in the repository beside the tests.
std::vector<fs::path> suite_files() {
    const char* source = std::getenv("PELRIN_SOURCE");
    const fs::path dir =
        (source ? fs::path(source) / "tests" : fs::path(__FILE__).parent_path() / "..") / "data" / "pngsuite";
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".png") out.push_back(it->path());
    std::sort(out.begin(), out.end());
    return out;
}

bytes read_file(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

} // namespace

TEST(PngSuite, GoodFilesDecodeToLibpngsPixelsAtEveryDepth) {
    const auto files = suite_files();
    ASSERT_GT(files.size(), 150u) << "the PNG suite is missing from tests/data/pngsuite";
    int decoded = 0;
    for (const fs::path& path : files) {
        const std::string name = path.filename().string();
        if (name[0] == 'x') continue;
        SCOPED_TRACE(name);
        const bytes file = read_file(path);
        picture pic;
        ASSERT_TRUE(read_png(file, pic)) << "libpng refuses it";
        if (pic.depth == 16 || pic.depth == 2) {
            const uint16_t want = pic.depth == 16 ? errfalseformat : errfalsebpp;
            timage a{}, b{};
            EXPECT_EQ(load(file, a, 32), want);
            EXPECT_EQ(load(file, b, 0, ldauto), want);
            closeimage(a);
            closeimage(b);
            continue;
        }
        decoded += check_every_depth(pic, file);
    }
    EXPECT_GT(decoded, 0);
}

TEST(PngSuite, DamagedFilesGiveAnError) {
    const auto files = suite_files();
    ASSERT_GT(files.size(), 150u) << "the PNG suite is missing from tests/data/pngsuite";
    for (const fs::path& path : files) {
        const std::string name = path.filename().string();
        if (name[0] != 'x') continue;
        SCOPED_TRACE(name);
        const bytes file = read_file(path);
        for (int32_t flags : {0, ldauto}) {
            timage img{};
            EXPECT_NE(load(file, img, 32, flags), errnoerror);
            closeimage(img);
        }
    }
}
