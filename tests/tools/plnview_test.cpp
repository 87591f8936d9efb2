// plnview headless with frame capture: a folder of mixed files is shown file after file at its
// whole multiple, an animation plays, Escape ends.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pelrin/core/images.h"
#include "pelrin/image/formats/formats.h"
#include "support/child.h"
#include "tools/plnview/viewer.h"
#include "support/web_skip.h"

namespace {

namespace fs = std::filesystem;
using namespace pelrin;

// A pixel without its fourth byte, so comparisons look at red, green and blue only.
struct colour {
    uint8_t r, g, b;
    bool operator==(const colour&) const = default;
};

// Works only for images with 4 bytes a pixel, which is why the captures are loaded with 32 bits.
// The caller keeps x and y inside the picture.
colour pixel(const timage& im, int x, int y) {
    const uint8_t* p = ptr48(
        ptr48_of(im.data, uint32_t(im.imagestart) + uint32_t(y) * uint32_t(im.bpl) + uint32_t(x) * 4), 4);
    // Bytes lie in memory as blue, green, red, so they are turned round here.
    return {p[2], p[1], p[0]};
}

TEST(Plnview, ShowsAFolderFileAfterFileAndPlaysAnimations) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    if (std::system("convert -version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    const fs::path work = fs::path(PELRIN_TEST_BINARY_DIR) / "plnview";
    fs::remove_all(work);
    fs::create_directories(work / "pictures");
    fs::create_directories(work / "capture");
    // a.pcx: 20 x 10, red left half, blue right half (written by saveimage); b.gif: two 10 x 10 frames.
    timage im{};
    ASSERT_EQ(openimage(im, 20, 10, 8, 1, impalette), errnoerror);
    uint8_t* pal = ptr48(ptr48_of(im.data, uint32_t(im.palstart)), 1024);
    std::memset(pal, 0, 1024);
    // A palette entry has 4 bytes in the order blue, green, red, unused: byte 2 makes entry 1 red
    // and byte 0 makes entry 2 blue.
    pal[4 * 1 + 2] = 255, pal[4 * 2 + 0] = 255;
    for (uint32_t y = 0; y < 10; ++y)
        for (uint32_t x = 0; x < 20; ++x)
            ptr48(ptr48_of(im.data, uint32_t(im.imagestart) + y * uint32_t(im.bpl)), 20)[x] = x < 10 ? 1 : 2;
    ASSERT_EQ(saveimage((work / "pictures" / "a.pcx").string(), im), errnoerror);
    closeimage(im);
    const std::string gif = (work / "pictures" / "b.gif").string();
    // ImageMagick counts the delay in hundredths of a second, so 20 is 200 ms a frame; loop 0
    // repeats without end. Lime is (0, 255, 0), the colour looked for below.
    ASSERT_EQ(std::system(("convert -delay 20 -size 10x10 xc:lime xc:white -loop 0 '" + gif + "'").c_str()),
              0);
    // A file that is no picture, to show that the viewer copes with one in the folder.
    std::FILE* notes = std::fopen((work / "pictures" / "notes.txt").c_str(), "w");
    std::fputs("not a picture\n", notes);
    std::fclose(notes);

    const std::string program = std::string(PELRIN_TEST_BINARY_DIR) + "/../tools/plnview/plnview";
    const std::string folder = (work / "pictures").string(), capture = (work / "capture").string();
    const auto r = pelrin::test::run_in_child([&] {
        setenv("PELRIN_DISPLAY", "headless", 1);
        setenv("PELRIN_CLOCK", "virtual", 1);
        setenv("PELRIN_CAPTURE", capture.c_str(), 1);
        // The first wait leaves time for the PCX, space moves on to the GIF, and the 1000 ms after
        // it cover about five frames of 200 ms before Escape ends the program.
        setenv("PELRIN_KEYS", "wait=300 space wait=1000 esc", 1);
        execl(program.c_str(), program.c_str(), folder.c_str(), static_cast<char*>(nullptr));
        _exit(98);
    });
    EXPECT_EQ(r.exit_code, 0) << r.out;

    std::vector<fs::path> frames;
    for (const auto& e : fs::directory_iterator(work / "capture")) frames.push_back(e.path());
    // A directory is read in no fixed order, but gif_changes compares each capture with the one
    // before it, so the captures are sorted by name first.
    std::sort(frames.begin(), frames.end());
    bool pcx = false, first = false, second = false;
    int gif_changes = 0;
    // Starts black, which is neither colour of the GIF, so the first GIF frame seen counts as a
    // change.
    colour last{};
    for (const fs::path& f : frames) {
        timage shot{};
        ASSERT_EQ(loadimage(f.string(), shot, 32, 0), errnoerror) << f;
        ASSERT_EQ(shot.sizex, 640);
        // The PCX at 32 times its size, centred in the picture area; the GIF at 46 times.
        if (pixel(shot, 160, 232) == colour{255, 0, 0} && pixel(shot, 480, 232) == colour{0, 0, 255})
            pcx = true;
        // The middle of the 640 x 464 picture area. For the PCX this is column 320 / 32 = 10,
        // which is blue, so it is never taken for a GIF frame.
        const colour c = pixel(shot, 320, 232);
        if (c == colour{0, 255, 0}) first = true;
        if (c == colour{255, 255, 255}) second = true;
        if ((c == colour{0, 255, 0} || c == colour{255, 255, 255}) && !(c == last)) ++gif_changes;
        last = c;
        // 46 * 10 = 460 rows centred in 464 leave 2 above, so the GIF covers rows 2 to 461 and row
        // 463 is black. The PCX, 320 rows high, ends well above it too.
        EXPECT_EQ(pixel(shot, 320, 2 + 460 + 1), (colour{0, 0, 0})) << "below the 460-pixel GIF: " << f;
        closeimage(shot);
    }
    EXPECT_TRUE(pcx) << "the PCX file was shown at its whole multiple";
    EXPECT_TRUE(first && second) << "both frames of the animation were shown";
    EXPECT_GE(gif_changes, 4) << "the animation played on (200 ms frames over a second)";
}

TEST(Plnview, ZoomAndTextLine) {
    // The smaller of 640 / w and 464 / h, but at least 1. For 20 x 10 that is 32 from the width,
    // for 1 x 1 it is 464 from the height, and 2000 x 100 is wider than the area and stays at 1.
    const struct {
        int w, h, zoom;
    } cases[] = {{20, 10, 32}, {640, 464, 1}, {2000, 100, 1}, {1, 1, 464}, {300, 200, 2}};
    for (const auto& c : cases) EXPECT_EQ(plnview::fitting_zoom(c.w, c.h), c.zoom) << c.w << "x" << c.h;
    // Zooming in ends at 16 for a picture that fits once and at 32 for 20 x 10, whose fitting zoom
    // is already 32. A zoom beyond the end, such as 40, is kept and not lowered.
    const struct {
        int zoom, w, h, larger;
    } steps[] = {{1, 640, 464, 2}, {15, 640, 464, 16}, {16, 640, 464, 16},
                 {32, 20, 10, 32}, {31, 20, 10, 32},   {40, 20, 10, 40}};
    for (const auto& s : steps)
        EXPECT_EQ(plnview::larger_zoom(s.zoom, s.w, s.h), s.larger) << s.zoom << " at " << s.w << "x" << s.h;
    // A frame without a delay gets 100 ms; a short delay such as 30 is kept.
    EXPECT_EQ(plnview::shown_delay_ms(0), 100);
    EXPECT_EQ(plnview::shown_delay_ms(30), 30);
    // Frames are passed counting from 0 and shown counting from 1. A picture with a single frame
    // has no frame part, and the folder is cut from the name.
    EXPECT_EQ(plnview::describe("dir/b.gif", 10, 10, 8, "GIF", 1, 2, 46),
              "b.gif  10x10  8 bits  GIF  frame 2/2  x46");
    EXPECT_EQ(plnview::describe("a.pcx", 20, 10, 8, "PCX", 0, 1, 3), "a.pcx  20x10  8 bits  PCX  x3");
}

} // namespace

namespace {

// What plnview says on standard error, and its exit code, for command lines that show nothing
// or a file that does not load.
TEST(Plnview, ArgumentsThatShowNothingAreToldInOneLine) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    const fs::path work = fs::path(PELRIN_TEST_BINARY_DIR) / "plnview_arguments";
    fs::remove_all(work);
    fs::create_directories(work / "empty");
    std::FILE* bad = std::fopen((work / "bad.gif").c_str(), "wb");
    std::fputs("GIF89a\x10\x00\x10\x00", bad); // a header and nothing more
    std::fclose(bad);
    const std::string program = std::string(PELRIN_TEST_BINARY_DIR) + "/../tools/plnview/plnview";
    const std::string missing = (work / "missing.png").string(), empty = (work / "empty").string(),
                      corrupt = (work / "bad.gif").string();
    const struct {
        std::vector<std::string> args;
        int exit_code;
        std::string err; // the whole of standard error, or its start when it ends in "..."
    } cases[] = {
        {{}, 2, "Usage: plnview FILE|FOLDER...\n..."},
        {{"--bogus", missing}, 2, "plnview: unknown option '--bogus'\nUsage: plnview FILE|FOLDER...\n..."},
        {{missing}, 1, "plnview: " + missing + ": no such file\n"},
        {{empty}, 1, "plnview: " + empty + ": no pictures in this folder\n"},
        {{corrupt}, 1, "plnview: " + corrupt + ": ..."},
    };
    for (const auto& c : cases) {
        const auto r = pelrin::test::run_in_child([&] {
            setenv("PELRIN_DISPLAY", "headless", 1);
            setenv("PELRIN_CLOCK", "virtual", 1);
            // Escape is ready from the start, so a viewer that does open a window ends by itself.
            setenv("PELRIN_KEYS", "esc", 1);
            // A capture folder set in the caller's environment must not collect frames from these
            // runs.
            unsetenv("PELRIN_CAPTURE");
            // Standard error goes to the pipe the test reads, standard output nowhere.
            dup2(STDOUT_FILENO, STDERR_FILENO);
            // Must follow the dup2 above: once standard output leads to /dev/null, the pipe could
            // no longer be copied from it. Code 97 tells this failure from a failed execv, 98.
            if (!std::freopen("/dev/null", "w", stdout)) _exit(97);
            std::vector<const char*> argv{program.c_str()};
            for (const std::string& a : c.args) argv.push_back(a.c_str());
            argv.push_back(nullptr);
            execv(program.c_str(), const_cast<char* const*>(argv.data()));
            _exit(98);
        });
        const std::string shown = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(r.exit_code, c.exit_code) << shown << ": " << r.out;
        // The three dots are cut off and the rest must be the start of the output, because the
        // text after it is left open.
        if (c.err.ends_with("...")) {
            const std::string start = c.err.substr(0, c.err.size() - 3);
            EXPECT_EQ(r.out.rfind(start, 0), 0u) << shown << ": " << r.out;
            // Of the cases above only the damaged GIF gets here: the usage answers exit with 2 and
            // run over several lines, and the other messages are compared whole.
            if (!c.args.empty() && c.exit_code == 1) {
                EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
            }
        } else {
            EXPECT_EQ(r.out, c.err) << shown;
        }
    }
}

} // namespace
