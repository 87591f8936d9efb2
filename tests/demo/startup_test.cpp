// The console part of the demo and its early ends: greeting, extension line, menu, Escape on the
// menu, missing pictures and a missing font.
#include <gtest/gtest.h>

#include "demo/demo_run.h"
#include "pelrin/core/switching.h"
#include "support/web_skip.h"

namespace demo_test {
namespace {

// Ends with the heading of the extension line, so the test can join it to the case's line and the
// menu. It is also what the test searches the output for: anything printed before it is passed
// over.
const char* const greeting = "Pelrin Demo ver 0.39\n"
                             "\n"
                             "I hope you have a relatively fast machine - although the\n"
                             "routines are very fast, a 150 Mhz MMX CPU is recommended.\n"
                             "Vesa 2 or better recommended - it's simply faster ;)\n"
                             "Please note that this demo is only for first testal purposes\n"
                             "and does not really do any sophisticated error-detection.\n"
                             "\n"
                             "Detected CPU extensions:\n";

// Begins with an empty line: after the newline that ends the extension line, the output shows one
// blank line before the menu's title.
const char* const menu = "\n"
                         "*** Color resolution menu ***\n"
                         "Note: dithering slows down the 32 to 15/16 conversion by about 50%,\n"
                         "but looks partially alot better, especially in 15 bpp mode\n"
                         "WARNING! Your card may NOT support all color resolutions presented\n"
                         "below. The sooncoming new demo will check this automatically.\n"
                         "[1] 15 bpp\n"
                         "[2] 15 bpp + dithering\n"
                         "[3] 16 bpp\n"
                         "[4] 16 bpp + dithering\n"
                         "[5] 32 bpp\n"
                         "[6] 24 bpp (Linear only)\n";

// One value of PELRIN_CPUEXT and the text expected under the heading; the text has no newline, the
// test adds it.
struct ext_case {
    const char* cpuext;
    const char* line;
};

TEST(DemoStartup, GreetingExtensionLineAndMenuThenEscapeEndsBeforeAnyModeChange) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    // The setting gives only the extensions the processor has.
    const char* const mmx_3dnow = pelrin::test3dnow() ? "MMX, 3DNow!" : "MMX";
    // The value is a sum of bits, 1 for MMX and 2 for 3DNow!. 2 alone gives none, since 3DNow! is
    // not reported without MMX. 99 is 64 + 32 + 2 + 1, so it holds both bits and gives the same
    // line as 3; the bits above them add nothing to it.
    const ext_case cases[] = {
        {"0", "none"}, {"1", "MMX"}, {"2", "none"}, {"3", mmx_3dnow}, {"99", mmx_3dnow}};
    for (const ext_case& c : cases) {
        // A folder for each value, emptied by scratch, so a frame found there can only come from
        // this run.
        const fs::path cap = scratch(std::string("menu-esc-") + c.cpuext);
        // Keys that are not on the menu are passed over.
        demo_run r = run_demo("x 9 0 esc 5", source_dir() / "demo", cap, {{"PELRIN_CPUEXT", c.cpuext}});
        EXPECT_EQ(r.result.exit_code, 0) << c.cpuext;
        const std::string want = std::string(greeting) + c.line + "\n" + menu;
        const size_t at = r.result.out.find(greeting);
        // Has to stop the test here: substr with npos would throw.
        ASSERT_NE(at, std::string::npos) << r.result.out;
        // Compares up to the end of the output, so a reply to x, 9 or 0, or any text after Escape,
        // fails as well.
        EXPECT_EQ(r.result.out.substr(at), want) << c.cpuext;
        // The 5 after esc would choose 32 bpp if Escape did not end the menu, and frames would
        // then be captured.
        EXPECT_TRUE(r.frames.empty()) << "a video mode was set";
    }
}

// A demo folder whose images/ lacks one picture.
fs::path folder_without(const std::string& picture) {
    const fs::path dir = scratch("without-" + picture);
    // copy_file does not create the folder it copies into.
    fs::create_directories(dir / "images");
    for (const auto& e : fs::directory_iterator(images_dir()))
        if (e.path().filename() != picture) fs::copy_file(e.path(), dir / "images" / e.path().filename());
    return dir;
}

TEST(DemoStartup, MissingPictureEndsWithTheFramedMessageAndCodeOne) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    for (const char* picture : {"bg2.png", "pln-250.png", "fade1.png", "fade2.png", "flare1.png"}) {
        const fs::path dir = folder_without(picture);
        // The folder is the demo's current folder, so images/ is looked up in it; the frames go to
        // a folder beside images/. The late esc is there to end a demo that goes on without the
        // picture.
        demo_run r = run_demo("3 wait=20000 esc", dir, dir / "frames");
        EXPECT_EQ(r.result.exit_code, 1) << picture;
        const std::string msg = std::string("images/") + picture + " not found";
        const size_t head = r.result.out.find("PLN -- application error");
        const size_t text = r.result.out.find(msg);
        const size_t tail = r.result.out.find("Quitting...");
        // These three must come before the order checks: npos is the largest size_t, so a missing
        // text would still pass as coming after head.
        ASSERT_NE(head, std::string::npos) << r.result.out;
        ASSERT_NE(text, std::string::npos) << r.result.out;
        ASSERT_NE(tail, std::string::npos) << r.result.out;
        EXPECT_LT(head, text);
        EXPECT_LT(text, tail);
    }
}

// Settings that are not understood are named on standard error, one line each, with the values
// that are accepted and what is used instead; the demo goes on with that.
TEST(DemoStartup, SettingsThatAreNotUnderstoodAreNamedOnStandardError) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    const fs::path cap = scratch("bad-settings");
    // run_demo applies this list after its own settings and overwrites them, so foo replaces
    // headless and 5x is set although PELRIN_CPUEXT was cleared. The final true sends standard
    // error into the output that is searched below.
    const demo_run run = run_demo("3 wait=100 esc", source_dir() / "demo", cap,
                                  {{"PELRIN_DISPLAY", "foo"},
                                   {"PELRIN_ASPECT", "16:9"},
                                   {"PELRIN_CPUEXT", "5x"},
                                   {"PELRIN_FONT", "/nonexistent/font.ttf"},
                                   {"DISPLAY", ""}, // no desktop named: the default is headless
                                   {"WAYLAND_DISPLAY", ""}},
                                  true);
    const pelrin::test::child_result& r = run.result;
    EXPECT_EQ(r.exit_code, 0) << r.out;
    // Four messages, some split over adjacent literals. The one for PELRIN_CPUEXT stops before the
    // list of extensions, which depends on the processor.
    for (const char* line : {
             "pelrin: PELRIN_DISPLAY=foo is neither window nor headless; the default is used (a window where "
             "a "
             "desktop is there, else headless)\n",
             "pelrin: PELRIN_ASPECT=16:9 is not 4:3 (or frame); every picture is shown in its own shape\n",
             "pelrin: PELRIN_CPUEXT=5x is not a sum of extension bits (0 plain, 1 MMX, 3 MMX and 3DNow!, 5 "
             "MMX "
             "and AVX2); the detected ones are used: ",
             "plndemo: PELRIN_FONT=/nonexistent/font.ttf names no font file (a TrueType .ttf file is "
             "expected); "
             "the demo runs without text\n",
         }) {
        const size_t at = r.out.find(line);
        EXPECT_NE(at, std::string::npos) << line << "\nin:\n" << r.out;
        // Searches again from one character further on. If the line was not found at all, at + 1
        // wraps round to 0 and this search finds nothing either, so only the check above fails.
        EXPECT_EQ(r.out.find(line, at + 1), std::string::npos) << "more than once: " << line;
    }
}

TEST(DemoStartup, WithoutItsFontTheDemoRunsWithoutText) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    const fs::path cap = scratch("nofont");
    demo_run r =
        run_demo("3 wait=1300 esc", source_dir() / "demo", cap, {{"PELRIN_FONT", "/nonexistent/font.ttf"}});
    EXPECT_EQ(r.result.exit_code, 0) << r.result.out;
    // Without frames the loop below would check nothing and pass.
    ASSERT_GT(r.frames.size(), 1u);
    // No frame has anything bright in the text window: its band is the tile darkened by 100.
    const rgb_picture tile = read_png(images_dir() / "bg2.png");
    for (const fs::path& p : r.frames) {
        const rgb_picture f = read_png(p);
        int lit = 0;
        // Green only, against the tile repeated from the screen's corner. Where the tile has 180
        // the band should have 80, and a pixel counts as lit from 121 on; the margin of 40 takes
        // up the rounding of 16-bit colour. Only brighter pixels count, so the darker frames of
        // the closing fade pass too.
        for (int y = 290; y <= 470; ++y)
            for (int x = 20; x <= 340; ++x)
                lit += f.at(x, y)[1] > tile.at(x % tile.w, y % tile.h)[1] - 100 + 40;
        EXPECT_EQ(lit, 0) << p;
    }
}

} // namespace
} // namespace demo_test
