// The demo's command line and its words on standard error: -h is --help, an argument it does not
// know gets the usage on standard error and exit code 2, the help names every setting the README
// lists, and a missing picture is told on standard error as well as in the framed message.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include "demo/demo_run.h"
#include "support/web_skip.h"

namespace demo_test {
namespace {

// Starts the demo program as a child process with chosen arguments and checks its exit code,
// standard output and standard error. The runs go through run_with, which chooses the display,
// clock and keys through environment variables, so no real screen or keyboard is needed. Standard
// error goes to a file in the working directory and is read back after the child has ended. The
// text printed for --help serves as the reference for -h and for the usage shown on a refused
// argument.
struct demo_result {
    int exit_code = -1;
    std::string out, err;
};

std::string text_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs plndemo from `workdir` with `args`, headless, with its standard error kept apart.
demo_result run_with(const std::vector<std::string>& args, const fs::path& workdir,
                     const std::string& keys = "esc") {
    const fs::path err = workdir / "stderr.txt";
    std::vector<const char*> argv{"plndemo"};
    for (const auto& a : args) argv.push_back(a.c_str());
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    const auto r = pelrin::test::run_in_child([&] {
        // 97 tells a failed set-up from 98, a program that could not be started; neither is an
        // exit code the tests expect.
        if (chdir(workdir.c_str()) != 0 || !std::freopen(err.c_str(), "w", stderr)) _exit(97);
        setenv("PELRIN_DISPLAY", "headless", 1);
        setenv("PELRIN_CLOCK", "virtual", 1);
        setenv("PELRIN_KEYS", keys.c_str(), 1);
        // A capture setting inherited from the caller would otherwise reach the demo.
        unsetenv("PELRIN_CAPTURE");
        execv(PELRIN_DEMO_BINARY, const_cast<char* const*>(argv.data()));
        _exit(98);
    });
    return {r.exit_code, r.out, text_of(err)};
}

TEST(DemoArguments, HelpOnRequestUsageAndExitTwoOnAnythingElse) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    const fs::path dir = scratch("arguments");
    const demo_result help = run_with({"--help"}, dir);
    // Stops the test here, since the later checks compare against this text.
    ASSERT_EQ(help.exit_code, 0);
    // rfind with position 0 matches at the start alone, so nothing may be printed before the
    // usage.
    ASSERT_EQ(help.out.rfind("Usage: plndemo", 0), 0u) << help.out;
    const demo_result short_help = run_with({"-h"}, dir);
    EXPECT_EQ(short_help.exit_code, 0);
    EXPECT_EQ(short_help.out, help.out);
    EXPECT_EQ(short_help.err, "");

    struct refusal {
        std::vector<std::string> args;
        std::string first_line;
    } refusals[] = {
        {{"--frobnicate"}, "plndemo: unknown argument '--frobnicate'\n"},
        {{"-x"}, "plndemo: unknown argument '-x'\n"},
        {{"32"}, "plndemo: unknown argument '32'\n"},
        {{"--help", "extra"}, "plndemo: unexpected argument 'extra'\n"},
        {{"--version", "--help"}, "plndemo: unexpected argument '--help'\n"},
    };
    for (const refusal& r : refusals) {
        const demo_result got = run_with(r.args, dir);
        EXPECT_EQ(got.exit_code, 2) << r.first_line;
        EXPECT_EQ(got.out, "") << "nothing of the library's start: " << got.out;
        // The complaint, an empty line and then exactly the help text, all on standard error.
        EXPECT_EQ(got.err, r.first_line + "\n" + help.out);
    }
}

TEST(DemoArguments, HelpNamesEverySettingOfTheReadme) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    const std::string readme = text_of(source_dir() / "README.md");
    // Matches table rows alone, where the name follows a line break, a bar and a backquote; group
    // 1 is the name.
    const std::regex row("\\n\\| `(PELRIN_[A-Z]+)");
    std::set<std::string> settings;
    for (auto it = std::sregex_iterator(readme.begin(), readme.end(), row); it != std::sregex_iterator();
         ++it)
        settings.insert((*it)[1]);
    // With an empty set the loop below would check nothing and pass.
    ASSERT_GE(settings.size(), 5u) << "the README's settings table was not found";
    const demo_result help = run_with({"--help"}, scratch("help"));
    // The equals sign keeps a name from being found as the beginning of a longer one.
    for (const std::string& s : settings) EXPECT_NE(help.out.find(s + "="), std::string::npos) << s;
}

TEST(DemoArguments, AMissingPictureIsAlsoToldOnStandardError) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    const fs::path dir = scratch("no-pictures");
    fs::create_directories(dir / "images");
    const demo_result r = run_with({}, dir, "3 wait=20000 esc");
    EXPECT_EQ(r.exit_code, 1);
    std::smatch m;
    const std::regex framed("images/[a-z0-9-]+\\.png not found");
    // Takes whichever picture the framed message names, then looks for the same words on standard
    // error behind the program's name.
    ASSERT_TRUE(std::regex_search(r.out, m, framed)) << r.out;
    EXPECT_NE(r.err.find("plndemo: " + m.str() + "\n"), std::string::npos) << r.err;
}

} // namespace
} // namespace demo_test
