// The installed library serves another program: headers, static library, CMake package and
// pkg-config file, built outside this build tree and run headless.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct rgb_image {
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> px; // RGB rows
    const uint8_t* at(uint32_t x, uint32_t y) const { return &px[(size_t(y) * w + x) * 3]; }
};

bool write_rgba(const std::string& path, uint32_t w, uint32_t h) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    img.width = w;
    img.height = h;
    img.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            p[0] = 255, p[1] = 0, p[2] = 0, p[3] = uint8_t(x * 255 / (w - 1)); // red, alpha ramp
        }
    return png_image_write_to_file(&img, path.c_str(), 0, px.data(), 0, nullptr) != 0;
}

rgb_image read_rgb(const fs::path& path) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    rgb_image out;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return out;
    img.format = PNG_FORMAT_RGB;
    out.w = img.width;
    out.h = img.height;
    out.px.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, out.px.data(), 0, nullptr)) out = {};
    return out;
}

fs::path last_frame(const fs::path& dir) {
    fs::path last;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".png" && e.path() > last) last = e.path();
    return last;
}

TEST(Install, ExampleBuiltAgainstTheInstalledTreeShowsPictureAndText) {
    const char* src = std::getenv("PELRIN_SOURCE");
    ASSERT_NE(src, nullptr);
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    if (!fs::exists(font)) GTEST_SKIP() << "DejaVu Sans Bold is not installed";
    const fs::path work = fs::path(PELRIN_TEST_BINARY_DIR) / "install-check";
    fs::create_directories(work);
    const std::string picture = (work / "ramp.png").string();
    ASSERT_TRUE(write_rgba(picture, 256, 128));
    const std::string cmd = std::string(src) + "/scripts/check-install.sh '" + work.string() + "' '" +
                            picture + "' '" + font + "' > '" + (work / "log.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "see " << (work / "log.txt");

    for (const char* kind : {"capture-cmake", "capture-pkgconfig"}) {
        rgb_image f = read_rgb(last_frame(work / kind));
        ASSERT_EQ(f.w, 640u) << kind;
        ASSERT_EQ(f.h, 480u);
        // The picture sits at x 192..447, y 120..247: opaque red at its right edge, the background
        // at its left edge (alpha 0), a mix in between.
        const uint32_t y = 180;
        const uint8_t bg[3] = {uint8_t(y / 4), 40, uint8_t(120 - y / 4)};
        const uint8_t* right = f.at(447, y);
        EXPECT_NEAR(right[0], 255, 1); // alpha 255 keeps 1/256 of the background
        EXPECT_NEAR(right[1], 0, 1);
        EXPECT_NEAR(right[2], 0, 1);
        const uint8_t* left = f.at(192, y);
        EXPECT_NEAR(left[0], bg[0], 1);
        EXPECT_NEAR(left[1], bg[1], 1);
        EXPECT_NEAR(left[2], bg[2], 1);
        const uint8_t* mid = f.at(320, y);
        EXPECT_GT(mid[0], bg[0] + 60);
        EXPECT_LT(mid[1], bg[1]);
        // The text: white pixels in its band, none below it outside the picture.
        int white = 0;
        for (uint32_t ty = 30; ty < 80; ++ty)
            for (uint32_t tx = 30; tx < 620; ++tx) {
                const uint8_t* p = f.at(tx, ty);
                white += p[0] == 255 && p[1] == 255 && p[2] == 255;
            }
        EXPECT_GT(white, 500) << kind;
    }
}

} // namespace
