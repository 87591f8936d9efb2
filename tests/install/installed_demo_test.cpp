// The installed tree is complete: the programs and the demo's pictures, and the installed demo finds
// its pictures from its own place when it is started from any folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "demo/demo_frames.h"
#include "support/web_skip.h"

namespace {

namespace fs = std::filesystem;
using namespace demo_test;

// The tiles of the background, 64 x 64 from the top left corner, where nothing else is drawn.
bool background_tiles_shown(const rgb_picture& f, const rgb_picture& tile) {
    if (f.w != 640 || f.h != 480 || !tile) return false;
    const rect r{360, 240, 639, 479};
    // Every third pixel is enough: 3 shares no factor with 64, so the steps meet all 64 columns
    // and rows of the tile within 192 pixels, and the area is 280 by 240. The first sample, (360,
    // 240), is compared with tile pixel (40, 48).
    for (int y = r.y1; y <= r.y2; y += 3)
        for (int x = r.x1; x <= r.x2; x += 3)
            for (int c = 0; c < 3; ++c)
                if (f.at(x, y)[c] != tile.at(x % tile.w, y % tile.h)[c]) return false;
    return true;
}

TEST(InstalledDemo, RunFromAnyFolderItShowsItsFirstPictureAndEndsOnEscape) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    const fs::path build = fs::path(PELRIN_TEST_BINARY_DIR).parent_path();
    const fs::path work = fs::path(PELRIN_TEST_BINARY_DIR) / "installed-demo";
    // Frames left in the capture folder by an earlier run could otherwise pass for this run's.
    fs::remove_all(work);
    fs::create_directories(work);
    // A short prefix: file streams take names of at most 79 characters.
    char prefix_name[] = "/tmp/pelrin-prefix-XXXXXX";
    ASSERT_NE(mkdtemp(prefix_name), nullptr);
    const fs::path prefix = prefix_name;
    const std::string install = "cmake --install '" + build.string() + "' --prefix '" + prefix.string() +
                                "' > '" + (work / "install.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(install.c_str()), 0) << "see " << work / "install.txt";

    for (const char* program : {"plndemo", "ttf2plr", "chr2plr", "fnt2plr", "plnview"})
        EXPECT_TRUE(fs::exists(prefix / "bin" / program)) << program;
    for (const char* picture :
         {"bg2.png", "pln-250.png", "fade1.png", "fade2.png", "flare1.png", "text.png", "plnspr.png"})
        EXPECT_TRUE(fs::exists(prefix / "share" / "pelrin" / "images" / picture)) << picture;

    // A folder of its own below /tmp, without pictures.
    char folder[] = "/tmp/pelrin-installed-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const fs::path capture = work / "capture";
    fs::create_directories(capture);
    const fs::path demo = prefix / "bin" / "plndemo";
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        close(in[0]), close(in[1]), close(out[0]), close(out[1]);
        // The exit codes 97 and 98 tell a failed chdir from a failed exec, and either fails the
        // exit status check at the end.
        if (chdir(folder) != 0) _exit(97);
        setenv("PELRIN_DISPLAY", "headless", 1);
        setenv("PELRIN_CAPTURE", capture.c_str(), 1);
        unsetenv("PELRIN_KEYS");
        // The path starts at /tmp, so it still holds after chdir, while argv[0] names no folder.
        execl(demo.c_str(), "plndemo", static_cast<char*>(nullptr));
        _exit(98);
    }
    // With the parent's copy of out[1] open, the read loop below would never meet the end of the
    // output.
    close(in[0]), close(out[1]);
    // Writing to a demo that has already ended must give an error, not kill the test. It is set
    // after the fork because an ignored signal stays ignored through exec.
    signal(SIGPIPE, SIG_IGN);
    int status = 0;
    bool ended = false;
    // A child can be reaped only once, so ended remembers it; a later waitpid would return -1 and
    // look like a demo still running.
    auto poll_end = [&] { return ended || (ended = waitpid(pid, &status, WNOHANG) == pid); };
    ASSERT_EQ(write(in[1], "5", 1), 1);
    const rgb_picture tile = read_png(source_dir() / "demo" / "images" / "bg2.png");
    const bool shown = frame_appears(
        capture, [&](const rgb_picture& f) { return background_tiles_shown(f, tile); }, poll_end, 120);
    (void)!write(in[1], "\x1b", 1);
    // Waits up to 3000 x 20 ms, one minute. A demo killed after that has no normal exit, so
    // WIFEXITED fails.
    for (int i = 0; i < 3000 && !poll_end(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!poll_end()) kill(pid, SIGKILL), waitpid(pid, &status, 0);
    close(in[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, size_t(n));
    close(out[0]);
    fs::remove_all(folder);
    fs::remove_all(prefix);
    // Checked after the clean-up, so a failure here leaves nothing in /tmp.
    EXPECT_TRUE(shown) << text;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    EXPECT_EQ(text.find("not found"), std::string::npos) << text;
}

} // namespace
