// Whole-file writes: where the bytes go for every kind of thing at the path, what a failure leaves
// (nothing of the write, the old file as it was), and temporaries that never meet another file.
#include "pelrin/platform/whole_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <thread>

#include "support/child.h"
#include "support/scratch_files.h"
#include "support/web_skip.h"

namespace pelrin {
namespace {

namespace fs = std::filesystem;
using bytes = std::vector<uint8_t>;

fs::path scratch(const std::string& name) { return test::scratch_folder("whole_file", name); }
using test::names_in;
bytes read_all(const fs::path& path) { return test::file_bytes(path); }

void put(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Larger than the writer's buffer, so that both its buffered and its direct writes are used.
bytes content() {
    bytes b(200000);
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i * 7 + i / 251);
    return b;
}

// Writes `b` in uneven pieces, as an encoder does.
int write_in_pieces(const std::string& path, const bytes& b,
                    existing_file existing = existing_file::replace) {
    whole_file f;
    if (const int err = f.open(path, existing)) return err;
    for (size_t at = 0, piece = 1; at < b.size(); at += piece, piece = piece * 3 + 1) {
        piece = std::min(piece, b.size() - at);
        if (const int err = f.write(b.data() + at, piece)) return err;
    }
    return f.finish();
}

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode;
}

TEST(WholeFile, BytesGoWhereThePathLeads) {
    PELRIN_NOT_IN_WEBASSEMBLY("a POSIX file system (links, FIFOs, devices) and a child process");
    const fs::path dir = scratch("kinds");
    const bytes data = content();
    const mode_t umask_now = ::umask(022);
    ::umask(umask_now);
    const std::string long_name(200, 'L'); // longer than the kernel's links say they are
    int open_fd = -1;
    struct kind {
        const char* name;
        std::function<void(const fs::path& d)> make;  // builds what is at d/"out" (and beside it)
        std::function<void(const fs::path& d)> check; // what must hold after the write
        std::set<std::string> left;                   // the folder's names after the write
    };
    const kind kinds[] = {
        {"nothing",
         [](const fs::path&) {},
         [&](const fs::path& d) {
             EXPECT_EQ(read_all(d / "out"), data);
             EXPECT_EQ(mode_of(d / "out") & 07777, 0666 & ~umask_now);
         },
         {"out"}},
        {"private file",
         [](const fs::path& d) {
             put(d / "out", "old");
             ::chmod((d / "out").c_str(), 0600);
         },
         [&](const fs::path& d) {
             EXPECT_EQ(read_all(d / "out"), data);
             EXPECT_EQ(mode_of(d / "out") & 07777, 0600u);
         },
         {"out"}},
        {"file of another owner",
         [](const fs::path& d) {
             put(d / "out", "old");
             ::chmod((d / "out").c_str(), 0751);
             if (::geteuid() == 0 && ::chown((d / "out").c_str(), 1234, 5678) != 0) ADD_FAILURE() << "chown";
         },
         [&](const fs::path& d) {
             EXPECT_EQ(read_all(d / "out"), data);
             struct stat st {};
             ASSERT_EQ(::stat((d / "out").c_str(), &st), 0);
             EXPECT_EQ(st.st_mode & 07777, 0751u);
             if (::geteuid() == 0) {
                 EXPECT_EQ(st.st_uid, 1234u);
                 EXPECT_EQ(st.st_gid, 5678u);
             }
         },
         {"out"}},
        {"link to a file in another folder",
         [](const fs::path& d) {
             fs::create_directories(d / "elsewhere");
             put(d / "elsewhere" / "real", "old");
             ::chmod((d / "elsewhere" / "real").c_str(), 0640);
             fs::create_symlink("elsewhere/real", d / "out");
         },
         [&](const fs::path& d) {
             EXPECT_TRUE(fs::is_symlink(d / "out"));
             EXPECT_EQ(fs::read_symlink(d / "out"), "elsewhere/real");
             EXPECT_EQ(read_all(d / "elsewhere" / "real"), data);
             EXPECT_EQ(mode_of(d / "elsewhere" / "real") & 07777, 0640u);
             EXPECT_EQ(names_in(d / "elsewhere"), std::set<std::string>{"real"});
         },
         {"out", "elsewhere"}},
        {"chain of links, the last one dangling",
         [](const fs::path& d) {
             fs::create_directories(d / "sub");
             fs::create_symlink(d / "sub" / "first", d / "out"); // absolute
             fs::create_symlink("../made", d / "sub" / "first"); // relative to its own folder
         },
         [&](const fs::path& d) {
             EXPECT_TRUE(fs::is_symlink(d / "out"));
             EXPECT_TRUE(fs::is_symlink(d / "sub" / "first"));
             EXPECT_EQ(read_all(d / "made"), data);
         },
         {"out", "sub", "made"}},
        {"link to the kernel's link of an open file with a long name",
         [&](const fs::path& d) {
             put(d / long_name, "old");
             open_fd = ::open((d / long_name).c_str(), O_RDONLY);
             fs::create_symlink("/proc/self/fd/" + std::to_string(open_fd), d / "out");
         },
         [&](const fs::path& d) {
             ::close(open_fd);
             EXPECT_EQ(read_all(d / long_name), data);
         },
         {"out", long_name}},
        {"FIFO",
         [](const fs::path& d) { ASSERT_EQ(::mkfifo((d / "out").c_str(), 0600), 0); },
         [&](const fs::path& d) { EXPECT_TRUE(fs::is_fifo(d / "out")); },
         {"out"}},
    };
    for (const kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const fs::path d = dir / k.name;
        fs::create_directories(d);
        k.make(d);
        bytes through_fifo;
        std::thread reader;
        if (fs::is_fifo(d / "out")) reader = std::thread([&] { through_fifo = read_all(d / "out"); });
        EXPECT_EQ(write_in_pieces((d / "out").string(), data), 0);
        if (reader.joinable()) {
            reader.join();
            EXPECT_EQ(through_fifo, data);
        }
        k.check(d);
        EXPECT_EQ(names_in(d), k.left);
    }

    // Standard output (a pipe here) through the kernel's link for it.
    const auto piped = test::run_in_child([] {
        std::printf("%d", write_whole_file("/dev/stdout", {{"piped ", 6}}));
    });
    EXPECT_EQ(piped.out, "piped 0");

    // A device takes the bytes in place and stays the device.
    if (fs::exists("/dev/null")) {
        EXPECT_EQ(write_in_pieces("/dev/null", data), 0);
        EXPECT_TRUE(fs::is_character_file("/dev/null"));
    }
}

TEST(WholeFile, AFailureLeavesNothingOfTheWrite) {
    PELRIN_NOT_IN_WEBASSEMBLY("a POSIX file system (links, FIFOs, devices) and a child process");
    const fs::path dir = scratch("failures");
    const bytes data = content();
    put(dir / "kept", "old");
    put(dir / "plain", "not a folder");
    fs::create_directories(dir / "folder");
    fs::create_symlink("loop_b", dir / "loop_a");
    fs::create_symlink("loop_a", dir / "loop_b");
    fs::create_symlink("nowhere", dir / "dangling");
    struct failure {
        fs::path path;
        existing_file existing;
        int err;
    } failures[] = {
        {dir / "folder", existing_file::replace, EISDIR},
        {dir / "loop_a", existing_file::replace, ELOOP},
        {dir / "missing" / "out", existing_file::replace, ENOENT},
        {dir / "plain" / "out", existing_file::replace, ENOTDIR},
        {dir / "kept", existing_file::keep, EEXIST},
        {dir / "dangling", existing_file::keep, EEXIST},
        {"", existing_file::replace, ENOENT},
    };
    const std::set<std::string> before = names_in(dir);
    for (const failure& f : failures) {
        EXPECT_EQ(write_in_pieces(f.path.string(), data, f.existing), f.err) << f.path;
        EXPECT_EQ(names_in(dir), before) << f.path;
    }
    EXPECT_EQ(read_all(dir / "kept"), (bytes{'o', 'l', 'd'}));

    // A full device says so and is not replaced (as root a rename over it would succeed).
    if (fs::exists("/dev/full")) {
        EXPECT_EQ(write_in_pieces("/dev/full", data), ENOSPC);
        EXPECT_EQ(write_whole_file("/dev/full", {{data.data(), 10}}), ENOSPC);
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }

    // A disk that fills half-way (files limited to 1000 bytes): the old file stays, no
    // temporary is left, and the error is the one the write met.
    auto r = test::run_in_child([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &lim);
        std::printf("%d", write_in_pieces((dir / "kept").string(), data));
    });
    EXPECT_EQ(r.out, std::to_string(EFBIG));
    EXPECT_EQ(read_all(dir / "kept"), (bytes{'o', 'l', 'd'}));
    EXPECT_EQ(names_in(dir), before);

    // A FIFO whose reader goes away without reading: the write fails with EPIPE, and the
    // program lives on (the signal that comes with it would end it).
    const fs::path fifo = scratch("fifo") / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    r = test::run_in_child([&] {
        std::thread reader([&] { ::close(::open(fifo.c_str(), O_RDONLY)); });
        const int err = write_in_pieces(fifo.string(), data);
        reader.join();
        std::printf("%d", err);
    });
    EXPECT_EQ(r.out, std::to_string(EPIPE));
    EXPECT_EQ(r.exit_code, 0);

    // An abandoned write leaves nothing either.
    {
        whole_file f;
        ASSERT_EQ(f.open((dir / "kept").string()), 0);
        ASSERT_EQ(f.write(data.data(), data.size()), 0);
    }
    EXPECT_EQ(read_all(dir / "kept"), (bytes{'o', 'l', 'd'}));
    EXPECT_EQ(names_in(dir), before);
}

TEST(WholeFile, TemporariesNeverMeetAnotherFile) {
    PELRIN_NOT_IN_WEBASSEMBLY("a POSIX file system (hard links, exclusive renames)");
    const fs::path dir = scratch("temporaries");
    // Names an older scheme or another program might have beside the target.
    const char* const others[] = {"out.part", ".out.XXXXXX", "out.tmp", "out~"};
    for (const char* o : others) put(dir / o, o);
    const bytes a(100, 'a'), b(300, 'b');
    const std::string out = (dir / "out").string();

    // Two writers of one name at once: each has its own temporary, the later finish wins, and
    // a writer that must not replace finds the name taken.
    whole_file first, second, fresh;
    ASSERT_EQ(first.open(out), 0);
    ASSERT_EQ(second.open(out), 0);
    ASSERT_EQ(fresh.open(out, existing_file::keep), 0);
    ASSERT_EQ(first.write(a.data(), a.size()), 0);
    ASSERT_EQ(second.write(b.data(), b.size()), 0);
    ASSERT_EQ(fresh.write(b.data(), b.size()), 0);
    EXPECT_EQ(first.finish(), 0);
    EXPECT_EQ(read_all(out), a);
    EXPECT_EQ(fresh.finish(), EEXIST);
    EXPECT_EQ(read_all(out), a);
    EXPECT_EQ(second.finish(), 0);
    EXPECT_EQ(read_all(out), b);
    for (const char* o : others) EXPECT_EQ(read_all(dir / o), bytes(o, o + std::strlen(o))) << o;
    EXPECT_EQ(names_in(dir).size(), std::size(others) + 1);

    // The longest name a folder takes still gets its temporary.
    const std::string longest(255, 'n');
    EXPECT_EQ(write_whole_file((dir / longest).string(), {{a.data(), a.size()}}), 0);
    EXPECT_EQ(read_all(dir / longest), a);
    EXPECT_EQ(names_in(dir).size(), std::size(others) + 2);
}

} // namespace
} // namespace pelrin
