// --help and --version of the programs and of ./dev: their text only, exit code 0; ./dev without a
// command lists the commands and fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/child.h"
#include "support/web_skip.h"

namespace {

// Replaces the child with the program, so the exit code and output are the program's own. A null
// arg ends the argument list early, and the program then runs without arguments.
pelrin::test::child_result run(const std::string& program, const char* arg) {
    return pelrin::test::run_in_child([&] {
        setenv("PELRIN_DISPLAY", "headless", 1);
        execl(program.c_str(), program.c_str(), arg, static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit leaves out the exit handlers and buffers inherited
        // from the test process, and 98 matches none of the codes expected below.
        _exit(98);
    });
}

TEST(ProgramOptions, HelpAndVersionAnswerAndEnd) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    const std::string build = std::string(PELRIN_TEST_BINARY_DIR) + "/..";
    struct {
        std::string program;
        const char* name;
        const char* usage_start; // what the help text begins with: nothing of the library's start-up
    } programs[] = {
        {build + "/demo/plndemo", "plndemo", "Usage: plndemo"},
        {build + "/tools/ttf2plr/ttf2plr", "ttf2plr", "\nTTF to Pelrin FoNt (PLR) V1.01 converter\nUsage:\n"},
        {build + "/tools/chr2plr/chr2plr", "chr2plr",
         "\nCHR BGI-Font to Pelrin FoNt (PLR) V1.01 converter 1.1\n"},
        {build + "/tools/fnt2plr/fnt2plr", "fnt2plr",
         "\nFNT Font to Pelrin FoNt (PLR) V1.01 converter\nUsage:\n"},
        {build + "/tools/plnview/plnview", "plnview", "Usage: plnview"},
    };
    for (auto& p : programs) {
        const auto help = run(p.program, "--help");
        EXPECT_EQ(help.exit_code, 0) << p.name;
        // rfind with position 0 can match only at the start, so 0 means that the output begins
        // with usage_start and nothing was printed before it.
        EXPECT_EQ(help.out.rfind(p.usage_start, 0), 0u) << p.name << ": " << help.out;
        // Not implied by the check above: the start given for chr2plr is only its banner, and its
        // usage text comes later.
        EXPECT_NE(help.out.find("Usage"), std::string::npos) << p.name;
        const auto version = run(p.program, "--version");
        EXPECT_EQ(version.exit_code, 0) << p.name;
        EXPECT_EQ(version.out, std::string(p.name) + " (Pelrin) PLN b2.0901.BP\n");
    }
}

TEST(ProgramOptions, DevListsItsCommands) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    const std::string dev = std::string(PELRIN_SOURCE_DIR) + "/dev";
    const auto help = run(dev, "--help");
    EXPECT_EQ(help.exit_code, 0);
    for (const char* command : {"./dev run", "./dev test", "./dev bench", "./dev fuzz"})
        EXPECT_NE(help.out.find(command), std::string::npos) << command;
    // Shell code such as a "set -e" line must not run into the listed commands.
    EXPECT_EQ(help.out.find("set -"), std::string::npos) << "only the commands: " << help.out;
    EXPECT_EQ(run(dev, nullptr).exit_code, 2);
}

// A folder of stand-ins for the programs ./dev and scripts/deps.sh call to install and build:
// each one only writes its name and arguments to a log; dpkg-query finds nothing installed.
struct stand_ins {
    std::filesystem::path dir, log;
    explicit stand_ins(const std::string& name) {
        dir = std::filesystem::path(PELRIN_TEST_BINARY_DIR) / "dev_stand_ins" / name;
        // Removes the log of an earlier object with the same name. The deps test creates "deps"
        // three times and needs an empty log each time.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        log = dir / "calls.log";
        for (const char* program : {"cmake", "ninja", "apt-get", "sudo", "dpkg-query", "ctest", "make"}) {
            const auto path = dir / program;
            // The script ends with the status of echo, so a caller sees success and goes on to its
            // next step. The temporary stream is closed before the file is made executable and
            // run.
            std::ofstream(path) << "#!/bin/sh\necho \"$(basename \"$0\") $*\" >> '" << log.string() << "'\n";
            std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        }
    }
    pelrin::test::child_result run(const std::string& program, const std::vector<std::string>& args) const {
        return pelrin::test::run_in_child([&] {
            const std::string path = dir.string() + ":" + std::getenv("PATH");
            setenv("PATH", path.c_str(), 1);
            std::vector<const char*> argv{program.c_str()};
            for (const auto& a : args) argv.push_back(a.c_str());
            argv.push_back(nullptr);
            execv(program.c_str(), const_cast<char* const*>(argv.data()));
            _exit(98);
        });
    }
    std::string calls() const {
        std::ifstream in(log);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The packages asked of apt-get install.
    std::set<std::string> installed() const {
        std::istringstream lines(calls());
        std::set<std::string> packages;
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            bool after_install = false;
            for (std::string w; words >> w;) {
                // Tested before the flag is set, so "install" itself is not taken. The line
                // "apt-get install -y cmake g++" gives cmake and g++: the words up to install and
                // the options are left out. A line logged by sudo is read the same way.
                if (after_install && w[0] != '-') packages.insert(w);
                if (w == "install") after_install = true;
            }
        }
        return packages;
    }
};

TEST(ProgramOptions, DevCommandHelpInstallsBuildsAndRunsNothing) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    const std::string dev = std::string(PELRIN_SOURCE_DIR) + "/dev";
    // One object serves the eight runs below, so its log gathers the calls of them all and a
    // single check at the end is enough.
    const stand_ins s("help");
    const auto list = run(dev, "--help").out;
    for (const char* command : {"run", "test", "bench", "fuzz"})
        for (const char* help : {"--help", "-h"}) {
            const auto r = s.run(dev, {command, help});
            EXPECT_EQ(r.exit_code, 0) << command << " " << help;
            EXPECT_EQ(r.out, list) << command << " " << help;
        }
    EXPECT_EQ(s.calls(), "");
}

// What ./dev run installs is what building and running the demo needs; the test and benchmark
// tools come with ./dev test and ./dev bench.
TEST(ProgramOptions, DevRunInstallsOnlyWhatRunningNeeds) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    const std::string deps = std::string(PELRIN_SOURCE_DIR) + "/scripts/deps.sh";
    const std::set<std::string> running = {"cmake",           "g++",        "libpng-dev",       "libsdl2-dev",
                                           "libfreetype-dev", "zlib1g-dev", "fonts-dejavu-core"};
    const std::set<std::string> testing = {"googletest", "libgtest-dev", "clang",
                                           "xvfb",       "imagemagick",  "evilwm"};
    const std::set<std::string> peers = {"libpixman-1-dev", "libspng-dev"};
    // The demo's packages are expected for every argument list. Without arguments the test tools
    // are added, and --bench adds the peers on top of those.
    struct want {
        std::vector<std::string> args;
        bool tests, bench;
    } wants[] = {{{"--run"}, false, false}, {{}, true, false}, {{"--bench"}, true, true}};
    for (const want& w : wants) {
        // Built anew for each argument list, otherwise packages logged by the run before would
        // count for this one.
        const stand_ins s("deps");
        ASSERT_EQ(s.run(deps, w.args).exit_code, 0) << s.calls();
        const std::set<std::string> got = s.installed();
        const std::string what = w.args.empty() ? "(none)" : w.args[0];
        for (const auto& p : running) EXPECT_EQ(got.count(p), 1u) << what << " " << p;
        // Checked in both directions: a package that is not wanted must be absent, so a tool
        // slipping into the --run list fails here.
        for (const auto& p : testing) EXPECT_EQ(got.count(p), w.tests ? 1u : 0u) << what << " " << p;
        for (const auto& p : peers) EXPECT_EQ(got.count(p), w.bench ? 1u : 0u) << what << " " << p;
    }
}

} // namespace
