// Where the demo takes its pictures from: images/ beside the program comes before images/ in the
// current folder (the installed pictures come last: tests/install).
#include <gtest/gtest.h>

#include "demo/demo_run.h"
#include "support/web_skip.h"

namespace demo_test {
namespace {

TEST(DemoPictures, TheFolderBesideTheProgramComesFirst) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    // The program in a folder of its own whose images/ lacks fade1.png; the current folder has all.
    // Below /tmp: file streams take names of at most 79 characters.
    char folder[] = "/tmp/pelrin-bin-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const fs::path bin = folder;
    fs::create_directories(bin / "images");
    for (const auto& e : fs::directory_iterator(images_dir()))
        if (e.path().filename() != "fade1.png") fs::copy_file(e.path(), bin / "images" / e.path().filename());
    fs::copy_file(PELRIN_DEMO_BINARY, bin / "plndemo");
    const std::string program = (bin / "plndemo").string();
    const fs::path cap = scratch("beside-program");
    const auto r = pelrin::test::run_in_child([&] {
        if (chdir((source_dir() / "demo").c_str()) != 0) _exit(97);
        setenv("PELRIN_DISPLAY", "headless", 1);
        setenv("PELRIN_KEYS", "3 wait=20000 esc", 1);
        setenv("PELRIN_CAPTURE", cap.c_str(), 1);
        execl(program.c_str(), "plndemo", static_cast<char*>(nullptr));
        _exit(98);
    });
    fs::remove_all(bin);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find((bin / "images" / "fade1.png").string() + " not found"), std::string::npos) << r.out;
}

} // namespace
} // namespace demo_test
