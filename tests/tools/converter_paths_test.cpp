// The converters' output path is written as every whole-file write is (a link leads to its
// target, a device keeps being the device and its errors are told, a replaced file keeps its
// permissions), and every file they cannot read or write is told on standard error with the path
// and the reason.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "support/child.h"
#include "support/scratch_files.h"
#include "support/small_chr.h"
#include "support/web_skip.h"
#include "tools/chr2plr/chr_convert.h"
#include "tools/fnt2plr/fnt_convert.h"
#include "tools/ttf2plr/ttf_convert.h"
#include "support/web_skip.h"

namespace {

namespace fs = std::filesystem;
using bytes = std::vector<uint8_t>;
using tool = std::function<int(int, const char* const*)>;

// Not every machine has this font, so the conversions that need it check for the file first.
const char* const dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

fs::path scratch(const std::string& name) { return pelrin::test::scratch_folder("converter_paths", name); }
bytes read_all(const fs::path& path) { return pelrin::test::file_bytes(path); }

// An exit code of -1 means that no run has filled it in.
struct tool_run {
    int exit_code = -1;
    std::string out, err;
};

// Runs a converter in a child; its standard error is kept apart from its standard output.
tool_run run(const tool& program, const std::vector<std::string>& args, const fs::path& err_file) {
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    const auto r = pelrin::test::run_in_child([&] {
        // Happens in the child, so the test's own standard error stays where it was. 97 differs
        // from the 0 and 1 the tests expect, so a failed redirection cannot pass for a converter's
        // result.
        if (!std::freopen(err_file.c_str(), "w", stderr)) _exit(97);
        std::exit(program(int(argv.size()), argv.data()));
    });
    // Read once the child has ended; mode "w" emptied the file first, so a path used for several
    // runs holds the last one only.
    const bytes err = read_all(err_file);
    return {r.exit_code, r.out, std::string(err.begin(), err.end())};
}

struct converter {
    const char* name;
    tool program;
    std::vector<std::string> args; // the output path goes in as the second argument
};

std::vector<converter> converters(const fs::path& dir) {
    // 4096 bytes are 256 characters of 16 rows each, a size fnt2plr accepts.
    std::ofstream(dir / "in.fnt", std::ios::binary) << std::string(4096, 'Z');
    const bytes chr = pelrin::test::small_chr();
    std::ofstream(dir / "in.chr", std::ios::binary)
        .write(reinterpret_cast<const char*>(chr.data()), std::streamsize(chr.size()));
    std::vector<converter> c = {
        {"fnt2plr", fnt2plr::run, {"fnt2plr", (dir / "in.fnt").string(), "name"}},
        {"chr2plr", chr2plr::run, {"chr2plr", (dir / "in.chr").string()}},
    };
    // Without the system font the list is shorter and ttf2plr is left out of the test.
    if (fs::exists(dejavu)) c.push_back({"ttf2plr", ttf2plr::run, {"ttf2plr", dejavu, "12"}});
    return c;
}

std::vector<std::string> with_output(std::vector<std::string> args, const std::string& out) {
    // Needs at least the program name and the input in args. {"fnt2plr", in, "name"} becomes
    // {"fnt2plr", in, out, "name"}; for chr2plr the path lands at the end. args is a copy, so the
    // converter's own list can be used again.
    args.insert(args.begin() + 2, out);
    return args;
}

TEST(ConverterPaths, OutputFollowsLinksKeepsPermissionsAndTellsDeviceErrors) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    const fs::path dir = scratch("output");
    for (const converter& c : converters(dir)) {
        SCOPED_TRACE(c.name);
        const fs::path d = dir / c.name;
        fs::create_directories(d / "fonts");
        // Existing content, so that the conversion replaces a file instead of creating one.
        std::ofstream(d / "fonts" / "real.plr") << "old";
        ::chmod((d / "fonts" / "real.plr").c_str(), 0640);
        // A relative target is resolved from the link's own folder, here d, and not from the
        // working folder.
        fs::create_symlink("fonts/real.plr", d / "link.plr");

        tool_run r = run(c.program, with_output(c.args, (d / "link.plr").string()), d / "err.txt");
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        // Putting a new file in place of the path given would have destroyed the link.
        EXPECT_TRUE(fs::is_symlink(d / "link.plr"));
        const bytes font = read_all(d / "fonts" / "real.plr");
        ASSERT_GE(font.size(), 128u);
        // Read through the real path, which proves that the font reached the link's target.
        EXPECT_EQ(std::string(font.begin(), font.begin() + 4), "Fnt2");
        struct stat st {};
        ASSERT_EQ(::stat((d / "fonts" / "real.plr").c_str(), &st), 0);
        // 0640 differs from the 0644 a new file gets under the common umask 022, so a lost mode
        // shows.
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(r.err, "");

        // This device refuses every write with ENOSPC. Where it does not exist, only the link part
        // is checked.
        if (!fs::exists("/dev/full")) continue;
        r = run(c.program, with_output(c.args, "/dev/full"), d / "err.txt");
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, std::string(c.name) + ": cannot write /dev/full: " + std::strerror(ENOSPC) + "\n");
        // A finished file moved over the path would have turned the device into a regular file.
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
}

TEST(ConverterPaths, InputsThatCannotBeReadAreToldWithTheReason) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    const fs::path dir = scratch("input");
    std::ofstream(dir / "junk.chr") << "no font here";
    // 70000 is not a multiple of 256 either, so the EFBIG expected below shows that the size limit
    // is applied before the check for whole rows.
    std::ofstream(dir / "big.fnt") << std::string(70000, 'x');
    std::ofstream(dir / "short.fnt") << "13 bytes only";
    // One byte more than 16 whole rows for 256 characters.
    std::ofstream(dir / "ragged.fnt") << std::string(4097, 'x');
    // Shared by the cases, none of which may create it.
    const std::string out = (dir / "out.plr").string();
    // The whole of standard error is compared, so err holds the complete text with its line end.
    // The argument counts in these messages leave out the program name.
    struct failure {
        tool program;
        std::vector<std::string> args;
        std::string err;
    } failures[] = {
        {fnt2plr::run,
         {"fnt2plr", (dir / "none.fnt").string(), out, "n"},
         "fnt2plr: cannot read " + (dir / "none.fnt").string() + ": " + std::strerror(ENOENT) + "\n"},
        {fnt2plr::run,
         {"fnt2plr", (dir / "big.fnt").string(), out, "n"},
         "fnt2plr: cannot read " + (dir / "big.fnt").string() + ": " + std::strerror(EFBIG) + "\n"},
        {fnt2plr::run,
         {"fnt2plr", (dir / "short.fnt").string(), out, "n"},
         "fnt2plr: cannot convert " + (dir / "short.fnt").string() +
             ": 13 bytes are not 256 characters of whole rows\n"},
        {fnt2plr::run,
         {"fnt2plr", (dir / "ragged.fnt").string(), out, "n"},
         "fnt2plr: cannot convert " + (dir / "ragged.fnt").string() +
             ": 4097 bytes are not 256 characters of whole rows\n"},
        {fnt2plr::run,
         {"fnt2plr", "--bogus"},
         "fnt2plr: 3 arguments are needed (infile outfile.plr name), not 1\n"},
        {fnt2plr::run, {"fnt2plr"}, ""}, // no arguments: the usage alone
        {chr2plr::run,
         {"chr2plr", "in.chr"},
         "chr2plr: 2 arguments are needed (input.chr output.plr) or '*.chr', not 1\n"},
        {chr2plr::run,
         {"chr2plr", dir.string(), out},
         "chr2plr: cannot read " + dir.string() + ": " + std::strerror(EISDIR) + "\n"},
        {chr2plr::run,
         {"chr2plr", (dir / "junk.chr").string(), out},
         "chr2plr: cannot convert " + (dir / "junk.chr").string() +
             ": not a CHR font within the converter's limits\n"},
        {ttf2plr::run,
         {"ttf2plr", (dir / "none.ttf").string(), out, "12"},
         "ttf2plr: cannot read " + (dir / "none.ttf").string() + ": " + std::strerror(ENOENT) + "\n"},
        {ttf2plr::run,
         {"ttf2plr", (dir / "junk.chr").string(), out, "12"},
         "ttf2plr: cannot read " + (dir / "junk.chr").string() +
             ": not a TrueType font the rasteriser can read\n"},
    };
    for (const failure& f : failures) {
        const tool_run r = run(f.program, f.args, dir / "err.txt");
        // The case without arguments also ends with 1, although it writes nothing to standard
        // error.
        EXPECT_EQ(r.exit_code, 1) << f.args.back();
        EXPECT_EQ(r.err, f.err);
        // A refused input must not leave an empty or partial output behind.
        EXPECT_FALSE(fs::exists(out));
    }
}

// The usage names the arguments a TrueType conversion takes, and standard error says which part
// of the command line is wrong.
TEST(ConverterPaths, Ttf2plrSaysWhichArgumentIsWrong) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    const fs::path dir = scratch("usage");
    const std::string out = (dir / "out.plr").string();
    struct wrong {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"ttf2plr", dejavu, out}, "ttf2plr: 3 arguments are needed (infile.ttf outfile.plr size), not 2\n"},
        {{"ttf2plr", dejavu, out, "12", "x"},
         "ttf2plr: 3 arguments are needed (infile.ttf outfile.plr size), not 4\n"},
        {{"ttf2plr", dejavu, out, "abc"},
         "ttf2plr: the font size 'abc' is not a whole number of points above 0\n"},
        {{"ttf2plr", dejavu, out, "-3"},
         "ttf2plr: the font size '-3' is not a whole number of points above 0\n"},
    };
    // These cases run even where the font is not installed, so a wrong argument has to be told
    // before the font file is missed.
    for (const wrong& w : cases) {
        const tool_run r = run(ttf2plr::run, w.args, dir / "err.txt");
        EXPECT_EQ(r.exit_code, 1);
        // The usage goes to standard output and the reason to standard error, so a caller can
        // separate them.
        EXPECT_NE(r.out.find("TTF2PLR [infile.ttf] [outfile.plr] [font size]"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, w.err);
    }
    // Sizes the font cannot be made at are told with the reason.
    if (fs::exists(dejavu)) {
        // The arguments are well formed here and the failure comes from the glyphs, so the font
        // itself is needed.
        const tool_run r = run(ttf2plr::run, {"ttf2plr", dejavu, out, "200"}, dir / "err.txt");
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, std::string("ttf2plr: cannot convert ") + dejavu +
                             " at size 200: a glyph would be wider or taller than 255 pixels\n");
    }
    // The usage asked for is no error.
    const tool_run help = run(ttf2plr::run, {"ttf2plr"}, dir / "err.txt");
    // Only standard error is checked: with no arguments at all there is no wrong one to name.
    EXPECT_EQ(help.err, "");
}

} // namespace
