// --help and --version of the programs and of ./dev: their text only, exit code 0; ./dev without a
// command lists the commands and fails.
#include <gtest/gtest.h>

#include <string>

#include "support/child.h"
#include "support/web_skip.h"

namespace {

pelrin::test::child_result run(const std::string& program, const char* arg) {
    return pelrin::test::run_in_child([&] {
        setenv("PELRIN_DISPLAY", "headless", 1);
        execl(program.c_str(), program.c_str(), arg, static_cast<char*>(nullptr));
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
        EXPECT_EQ(help.out.rfind(p.usage_start, 0), 0u) << p.name << ": " << help.out;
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
    EXPECT_EQ(help.out.find("set -"), std::string::npos) << "only the commands: " << help.out;
    EXPECT_EQ(run(dev, nullptr).exit_code, 2);
}

} // namespace
