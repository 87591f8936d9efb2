// A converter whose output cannot be written whole leaves no partial file and keeps the file that
// was there; a write that succeeds replaces it.
#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "support/child.h"
#include "support/small_chr.h"
#include "tools/chr2plr/chr_convert.h"
#include "tools/fnt2plr/fnt_convert.h"
#include "tools/ttf2plr/ttf_convert.h"
#include "support/web_skip.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_all(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

using pelrin::test::small_chr;

using tool = std::function<int(int, const char* const*)>;

// Runs the tool in a child; with a limit, no file may grow beyond that many bytes, so the write
// fails after the header.
pelrin::test::child_result run_limited(const tool& run, const std::vector<std::string>& args, rlim_t limit) {
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    return pelrin::test::run_in_child([&] {
        if (limit) {
            signal(SIGXFSZ, SIG_IGN); // the failing write reports an error instead
            const rlimit r{limit, limit};
            setrlimit(RLIMIT_FSIZE, &r);
        }
        std::exit(run(int(argv.size()), argv.data()));
    });
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> n;
    for (const auto& e : fs::directory_iterator(dir)) n.push_back(e.path().filename().string());
    return n;
}

TEST(FailedWrite, OldFileSurvivesAndNoPartFileIsLeft) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    const fs::path base = fs::path(PELRIN_TEST_BINARY_DIR) / "failed_write";
    fs::create_directories(base);
    const fs::path fnt = base / "in.fnt", chr = base / "in.chr";
    write_all(fnt, std::vector<uint8_t>(4096, 0x5A));
    write_all(chr, small_chr());
    const char* const dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    struct tool_case {
        const char* name;
        tool run;
        std::vector<std::string> args; // the output path is added as the second argument
    };
    std::vector<tool_case> cases = {
        {"fnt2plr", fnt2plr::run, {"fnt2plr", fnt.string(), "name"}},
        {"chr2plr", chr2plr::run, {"chr2plr", chr.string()}},
    };
    if (fs::exists(dejavu)) cases.push_back({"ttf2plr", ttf2plr::run, {"ttf2plr", dejavu, "12"}});
    const std::vector<uint8_t> old(300, 0xA5); // longer than the limit: it is never rewritten
    for (const tool_case& c : cases) {
        const fs::path dir = base / c.name, out = dir / "out.plr";
        fs::remove_all(dir);
        fs::create_directories(dir);
        write_all(out, old);
        std::vector<std::string> args = c.args;
        args.insert(args.begin() + 2, out.string());

        auto r = run_limited(c.run, args, 130);
        EXPECT_EQ(r.exit_code, 1) << c.name << r.out;
        EXPECT_EQ(read_all(out), old) << c.name;
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"out.plr"}) << c.name;

        r = run_limited(c.run, args, 0);
        EXPECT_EQ(r.exit_code, 0) << c.name << r.out;
        const auto now = read_all(out);
        ASSERT_GE(now.size(), 128u) << c.name;
        EXPECT_EQ(0, std::memcmp(now.data(), "Fnt2", 4)) << c.name;
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"out.plr"}) << c.name;
    }
}

} // namespace
