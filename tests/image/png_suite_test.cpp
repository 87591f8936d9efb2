// The shared PNG suite: every file of 1, 4 or 8 bits per sample decodes to the pixels libpng
// reads from it, at 32 bits, at the depth ldauto picks and at 15, 16 and 24 bits where a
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

// $PELRIN_SHARED/pngsuite; without the variable, the shared folder beside the repository.
std::vector<fs::path> suite_files() {
    const char* shared = std::getenv("PELRIN_SHARED");
    std::vector<fs::path> out;
    const fs::path root = shared ? fs::path(shared) : fs::path(__FILE__).parent_path() / "../../../shared";
    const fs::path dir = root / "pngsuite";
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".png") out.push_back(e.path());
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
    if (files.empty()) GTEST_SKIP() << "no PNG suite at $PELRIN_SHARED/pngsuite";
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
    if (files.empty()) GTEST_SKIP() << "no PNG suite at $PELRIN_SHARED/pngsuite";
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
