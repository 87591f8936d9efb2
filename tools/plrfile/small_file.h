// Reading an input file of bounded size, as the converters do: a huge file, a device or a folder
// is refused without a read beyond the bound.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plrfile {

// Reads the whole of `path` into `out` when it is a file of at most `max` bytes: 0, or the errno
// of the refusal (EFBIG for a longer input, EISDIR for a folder, the failure of an open or read).
// Never reads more than max + 1 bytes, so endless inputs (devices, pipes) and huge files are
// refused cheaply.
inline int read_small_file(const std::string& path, size_t max, std::vector<uint8_t>& out) {
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st;
    int err = ::fstat(fd, &st) != 0                               ? errno
              : S_ISDIR(st.st_mode)                               ? EISDIR
              : S_ISREG(st.st_mode) && uint64_t(st.st_size) > max ? EFBIG
                                                                  : 0;
    if (!err) {
        out.resize(max + 1);
        size_t got = 0;
        while (got < out.size()) {
            const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) err = errno;
            if (n <= 0) break;
            got += size_t(n);
        }
        if (!err && got > max) err = EFBIG;
        out.resize(err ? 0 : got);
    }
    ::close(fd);
    return err;
}

} // namespace plrfile
