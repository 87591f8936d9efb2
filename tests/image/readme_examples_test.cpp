// The README's examples of images in memory, error texts and timers run as the README shows them:
// each block between "README block" markers below must stand in README.md word for word.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "pelrin/all.h"
#include "pelrin/platform/clock.h"

namespace pelrin {
namespace {

namespace fs = std::filesystem;

std::string text_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The lines between "// README block: NAME" and "// README block end" of this file, without the
// indentation they have here.
std::string block(const std::string& name) {
    std::istringstream lines(text_of(fs::path(PELRIN_SOURCE_DIR) / "tests/image/readme_examples_test.cpp"));
    std::string out, line;
    size_t indent = std::string::npos;
    bool inside = false;
    while (std::getline(lines, line)) {
        if (line.find("// README block end") != std::string::npos) inside = false;
        if (inside) {
            if (indent == std::string::npos) indent = line.find_first_not_of(' ');
            out += line.substr(std::min(indent, line.size())) + "\n";
        }
        if (line.find("// README block: " + name) != std::string::npos) inside = true;
    }
    return out;
}

int memory_example(trgb& seen) {
    // README block: memory
    timage picture{};
    check4fail(openimage(picture, 320, 200, 32, 1, 0)); // 320x200, 32 bits, one frame, no flags
    tplmem surface;
    if (!surface.init(picture)) return 1; // the image is locked while a surface draws into it
    surface.fillrect(0, 0, 319, 199, surface.rgb(0, 0, 64), filldefault);
    surface.putpixel(10, 20, surface.rgb(255, 128, 0));
    const uint32_t col = surface.proc_gp(10, 20, surface.mode); // the packed pixel at (10, 20)
    trgb c;
    surface.dergb(col, c); // c.r 255, c.g 128, c.b 0
    surface.close();
    check4fail(savepng("picture.png", picture));
    closeimage(picture);
    // README block end
    seen = c;
    return 0;
}

uint16_t error_text_example() {
    // README block: error text
    timage loaded{};
    const uint16_t code = loadpng("picture.png", loaded, 32, 0);
    if (code != errnoerror) std::fprintf(stderr, "picture.png: %s\n", geterrorstring(code).c_str());
    // README block end
    if (code == errnoerror) {
        EXPECT_EQ(loaded.sizex, 320);
        EXPECT_EQ(loaded.sizey, 200);
        const uint8_t* px = selbase(loaded.data) + loaded.imagestart + 20 * loaded.bpl + 10 * 4;
        EXPECT_EQ(px[2] * 65536 + px[1] * 256 + px[0], 0xFF8000);
    }
    closeimage(loaded);
    return code;
}

void draw_scene(tpelrin& s) { s.fillrect(0, 0, 63, 63, s.rgb(9, 9, 9), filldefault); }

int64_t timer_example(tpelrin& screen) {
    // README block: timer
    tZTimer timer;
    timer.Init();
    timer.Start();
    draw_scene(screen); // the work to time
    timer.Stop();
    const int64_t spent = timer.Count(); // microseconds
    timer.Delay(20);                     // waits 20 milliseconds
    timer.Done();
    // README block end
    return spent;
}

TEST(ReadmeExamples, RunAsShownAndStandInTheReadme) {
    const fs::path dir = fs::path(PELRIN_TEST_BINARY_DIR) / "readme_examples";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path before = fs::current_path();
    fs::current_path(dir);

    trgb c{};
    EXPECT_EQ(memory_example(c), 0);
    EXPECT_EQ(int(c.r) * 65536 + c.g * 256 + c.b, 0xFF8000);
    EXPECT_EQ(error_text_example(), errnoerror);
    fs::remove("picture.png");
    EXPECT_EQ(error_text_example(), errfilenotfound);

    timage img{};
    ASSERT_EQ(openimage(img, 64, 64, 32, 1, 0), errnoerror);
    {
        tplmem screen;
        ASSERT_TRUE(screen.init(img));
        const int64_t start = machine::clock_ns();
        EXPECT_GE(timer_example(screen), 0);
        EXPECT_GE(machine::clock_ns() - start, 20000000);
    }
    closeimage(img);
    fs::current_path(before);

    const std::string readme = text_of(fs::path(PELRIN_SOURCE_DIR) / "README.md");
    for (const char* name : {"memory", "error text", "timer"}) {
        const std::string code = block(name);
        ASSERT_FALSE(code.empty()) << name;
        EXPECT_NE(readme.find("```cpp\n" + code + "```\n"), std::string::npos) << name << ":\n" << code;
    }
    EXPECT_EQ(readme.find("79 characters"), std::string::npos);
    EXPECT_EQ(readme.find("47 characters"), std::string::npos);
}

} // namespace
} // namespace pelrin
