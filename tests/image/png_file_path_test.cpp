// PNG files by path: savepng treats what is at the path as every whole-file write does (a link
// leads to its target, a device is written in place with its errors, a replaced file keeps its
// permissions, other files beside it are never touched), and loadpng reads a path back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "pelrin/image/formats/formats.h"
#include "pelrin/image/pnglib.h"
#include "support/image_fixture.h"
#include "support/scratch_files.h"
#include "support/web_skip.h"

namespace pelrin {
namespace {

namespace fs = std::filesystem;
using bytes = std::vector<uint8_t>;

fs::path scratch(const std::string& name) { return test::scratch_folder("png_file_path", name); }
using test::names_in;
bytes read_all(const fs::path& p) { return test::file_bytes(p); }

// The file savepng makes of `im`, through a memory stream.
bytes png_of(const timage& im) {
    TMemStream32 s;
    EXPECT_TRUE(s.Init(Pointer48{}, 1 << 20));
    EXPECT_EQ(savepng(s, im), errnoerror);
    bytes file(selbase(s.Data.Selector), selbase(s.Data.Selector) + s.Position);
    s.Done();
    return file;
}

TEST(PngFilePath, SaveLeavesWhatIsAtThePathItsKind) {
    PELRIN_NOT_IN_WEBASSEMBLY("a POSIX file system (links, permissions, devices)");
    const fs::path dir = scratch("kinds");
    test::seeded_image im(37, 21, 24);
    const bytes want = png_of(im.im);
    struct kind {
        const char* name;
        std::function<void(const fs::path& d)> make; // what is at d/"out.png" before
        std::function<void(const fs::path& d)> check;
        std::set<std::string> left;
    };
    const kind kinds[] = {
        {"link",
         [](const fs::path& d) {
             fs::create_directories(d / "pictures");
             std::ofstream(d / "pictures" / "real.png") << "old";
             fs::create_symlink("pictures/real.png", d / "out.png");
         },
         [&](const fs::path& d) {
             EXPECT_TRUE(fs::is_symlink(d / "out.png"));
             EXPECT_EQ(read_all(d / "pictures" / "real.png"), want);
             EXPECT_EQ(names_in(d / "pictures"), std::set<std::string>{"real.png"});
         },
         {"out.png", "pictures"}},
        {"private file",
         [](const fs::path& d) {
             std::ofstream(d / "out.png") << "old";
             ::chmod((d / "out.png").c_str(), 0600);
         },
         [&](const fs::path& d) {
             EXPECT_EQ(read_all(d / "out.png"), want);
             struct stat st {};
             ASSERT_EQ(::stat((d / "out.png").c_str(), &st), 0);
             EXPECT_EQ(st.st_mode & 07777, 0600u);
         },
         {"out.png"}},
        {"a file named as a temporary might be",
         [](const fs::path& d) { std::ofstream(d / "out.png.part") << "someone's"; },
         [&](const fs::path& d) {
             EXPECT_EQ(read_all(d / "out.png"), want);
             EXPECT_EQ(read_all(d / "out.png.part"), (bytes{'s', 'o', 'm', 'e', 'o', 'n', 'e', '\'', 's'}));
         },
         {"out.png", "out.png.part"}},
    };
    for (const kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const fs::path d = dir / k.name;
        fs::create_directories(d);
        k.make(d);
        EXPECT_EQ(savepng((d / "out.png").string(), im.im), errnoerror);
        k.check(d);
        EXPECT_EQ(names_in(d), k.left);
    }

    // A full device is a full disk, and stays the device.
    if (fs::exists("/dev/full")) {
        EXPECT_EQ(savepng("/dev/full", im.im), errnodiskmem);
        test::seeded_image noise(400, 400, 24); // fails while the encoder still writes
        EXPECT_EQ(savepng("/dev/full", noise.im, 0), errnodiskmem);
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
    // A folder cannot be made a picture.
    EXPECT_EQ(savepng(dir.string(), im.im), errfileerror);
    EXPECT_TRUE(fs::is_directory(dir));
}

// The other formats' files are written by the same rules: through a link, in place on a device.
TEST(PngFilePath, SaveimageWritesItsFilesByTheSameRules) {
    PELRIN_NOT_IN_WEBASSEMBLY("a POSIX file system (links, permissions, devices)");
    const fs::path dir = scratch("saveimage");
    test::seeded_image im(23, 17, 24);
    fs::create_directories(dir / "pictures");
    std::ofstream(dir / "pictures" / "real.bmp") << "old";
    ::chmod((dir / "pictures" / "real.bmp").c_str(), 0600);
    fs::create_symlink("pictures/real.bmp", dir / "out.bmp");
    ASSERT_EQ(saveimage((dir / "out.bmp").string(), im.im), errnoerror);
    EXPECT_TRUE(fs::is_symlink(dir / "out.bmp"));
    const bytes file = read_all(dir / "pictures" / "real.bmp");
    ASSERT_GE(file.size(), 2u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 2), "BM");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "pictures" / "real.bmp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(names_in(dir / "pictures"), std::set<std::string>{"real.bmp"});
    if (fs::exists("/dev/full")) {
        fs::create_symlink("/dev/full", dir / "full.bmp");
        EXPECT_EQ(saveimage((dir / "full.bmp").string(), im.im), errnodiskmem);
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
}

TEST(PngFilePath, LoadReadsAPathAsTheStreamFormDoes) {
    const fs::path dir = scratch("load");
    test::seeded_image im(29, 13, 32, imalpha);
    const fs::path path = dir / std::string(120, 'p').append(".png"); // longer than a DOS record holds
    ASSERT_EQ(savepng(path.string(), im.im), errnoerror);
    timage back{};
    ASSERT_EQ(loadpng(path.string(), back, 32, 0), errnoerror);
    EXPECT_TRUE(test::same_pixels(back, im.im));
    closeimage(back);

    std::ofstream(dir / "text.png") << "not a picture at all";
    struct refusal {
        fs::path path;
    } refusals[] = {{dir / "missing.png"}, {dir / "text.png"}};
    for (const refusal& r : refusals) {
        timage by_path{}, by_stream{};
        const uint16_t code = loadpng(r.path.string(), by_path, 32, 0);
        TFileStream32 s;
        const uint16_t stream_code =
            s.Init(r.path.string(), stOpenRead) ? loadpng(s, by_stream, 32, 0) : errfilenotfound;
        s.Done();
        EXPECT_NE(code, errnoerror) << r.path;
        EXPECT_EQ(code, stream_code) << r.path;
        closeimage(by_path);
        closeimage(by_stream);
    }
    timage none{};
    EXPECT_EQ(loadpng((dir / "missing.png").string(), none, 32, 0), errfilenotfound);
}

} // namespace
} // namespace pelrin
