// Writing an output file whole or not at all, and reading an input file of bounded size. The
// converters share these so that a full disk, a size limit or a killed run never leaves a partial
// font under the requested name, and an existing file survives a failed write.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace plrfile {

struct part {
    const void* data;
    size_t size;
};

namespace detail {

inline bool write_all(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

inline std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The permissions a newly created file gets, as an ordinary create would give them.
inline mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace detail

// Writes the parts one after the other to a temporary file in the folder of `path` and, once every
// byte is written and on disk, renames it over `path`. On any failure the temporary file is removed,
// an existing file of that name is left as it was, and the result is false.
inline bool replace_file(const std::string& path, std::initializer_list<part> parts) {
    if (path.empty()) return false;
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, detail::new_file_mode()) == 0;
    for (const part& p : parts)
        if (ok && p.size > 0) ok = detail::write_all(fd, p.data, p.size);
    if (ok) ok = ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // The new name is durable once the folder is on disk too; a folder that cannot be synced
    // (some file systems refuse) still holds the complete file.
    const int dir = ::open(detail::folder_of(path).c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

// Reads the whole of `path` into `out` when it is a file of at most `max` bytes. Never reads more
// than max + 1 bytes, so endless inputs (devices, pipes) and huge files are refused cheaply; a
// folder or any read error gives false.
inline bool read_small_file(const std::string& path, size_t max, std::vector<uint8_t>& out) {
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    struct stat st;
    bool ok =
        ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode) && !(S_ISREG(st.st_mode) && uint64_t(st.st_size) > max);
    if (ok) {
        out.resize(max + 1);
        size_t got = 0;
        while (got < out.size()) {
            const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ok = false;
            if (n <= 0) break;
            got += size_t(n);
        }
        if (got > max) ok = false;
        out.resize(ok ? got : 0);
    }
    ::close(fd);
    return ok;
}

} // namespace plrfile
