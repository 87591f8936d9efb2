// The run time's untyped file on POSIX descriptors.
#include "pelrin/platform/dosfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace pelrin {

constinit uint8_t FileMode = 2;
constinit uint16_t InOutRes = 0;

uint16_t IOResult() {
    uint16_t r = InOutRes;
    InOutRes = 0;
    return r;
}

namespace dos {
namespace {

constinit transfer_observer g_observer = nullptr;

void fail(uint16_t code) {
    if (InOutRes == 0) InOutRes = code;
}
void fail_errno() { fail(error_from_errno(errno)); }

bool valid_mode(uint16_t m) { return m >= fmClosed && m <= fmInOut; }

// True when an operation on an open file may go ahead; sets the pending error otherwise.
bool usable(const FileRec& f) {
    if (InOutRes != 0) return false;
    if (!valid_mode(f.Mode)) {
        fail(io_file_not_assigned);
        return false;
    }
    if (f.Mode == fmClosed) {
        fail(io_file_not_open);
        return false;
    }
    return true;
}

uint32_t record_size(const FileRec& f) { return f.RecSize ? f.RecSize : 1; }

// A missing file and a missing folder both come back as ENOENT; DOS tells them apart.
uint16_t open_error(const char* name, int e) {
    if (e != ENOENT) return error_from_errno(e);
    std::string dir(name);
    size_t slash = dir.find_last_of('/');
    if (slash == std::string::npos) return io_file_not_found;
    dir.resize(slash == 0 ? 1 : slash);
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return io_path_not_found;
    return io_file_not_found;
}

// `path` is nullptr for a name the system cannot be given whole (it would open another file).
void open_with(FileRec& f, const char* path, int flags, uint8_t access, uint16_t mode, uint16_t recsize) {
    if (InOutRes != 0) return;
    if (!valid_mode(f.Mode)) {
        fail(io_file_not_assigned);
        return;
    }
    if (f.Mode != fmClosed) close(f);
    if (path == nullptr) {
        fail(io_path_not_found);
        return;
    }
    int fd = ::open(path, flags | O_CLOEXEC, 0666);
    if (fd < 0) {
        fail(open_error(path, errno));
        return;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        fail(io_access_denied); // DOS cannot open a folder as a file
        return;
    }
    if (fd > 0xFFFF) { // the record holds a 16-bit handle
        ::close(fd);
        fail(io_too_many_open_files);
        return;
    }
    f.Handle = uint16_t(fd);
    f.Mode = mode;
    f.RecSize = recsize;
    f.Private[0] = access;
}

// Reads or writes until all is moved, the end is met or an error comes; EINTR is retried.
template <typename Op> uint64_t transfer_all(Op op, uint64_t bytes, int& err) {
    uint64_t done = 0;
    err = 0;
    while (done < bytes) {
        size_t part = size_t(std::min<uint64_t>(bytes - done, 1u << 30));
        ssize_t n = op(done, part);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        if (n == 0) break;
        done += uint64_t(n);
    }
    return done;
}

} // namespace

// errno to DOS and run-time codes, in one place.
uint16_t error_from_errno(int e) {
    switch (e) {
    case 0:
        return 0;
    case ENOENT:
        return io_file_not_found;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return io_path_not_found;
    case EMFILE:
    case ENFILE:
        return io_too_many_open_files;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ETXTBSY:
    case EBUSY:
        return io_access_denied;
    case EBADF:
        return io_invalid_handle;
    case ENOMEM:
        return io_not_enough_memory;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return io_disk_write_error;
    case EROFS:
        return io_write_protected;
    case ESPIPE:
    case EOVERFLOW:
        return io_seek_error;
    case EIO:
        return io_hardware_failure;
    default:
        return io_invalid_function;
    }
}

transfer_observer set_transfer_observer(transfer_observer o) {
    transfer_observer old = g_observer;
    g_observer = o;
    return old;
}

void assign(FileRec& f, const std::string& name) {
    f = FileRec{};
    f.Mode = fmClosed;
    f.RecSize = 128;
    size_t n = std::min<size_t>(name.size(), sizeof f.Name - 1);
    std::memcpy(f.Name, name.data(), n);
    f.Name[n] = 0;
    if (n < name.size() || std::strlen(f.Name) < n) f.Private[1] = name_cut;
}

bool is_open(const FileRec& f) { return f.Mode == fmInput || f.Mode == fmOutput || f.Mode == fmInOut; }

namespace {

// True when one part of the path is longer than a file name may be: some systems (WebAssembly's
// view of the host's files among them) would cut it and open another file instead of refusing.
bool has_overlong_part(const std::string& path) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end - start > NAME_MAX) return true;
        start = end + 1;
    }
    return false;
}

// The name to open: the full path when given, else the record's own Name unless it was cut.
// A path with a zero byte in it, or a part longer than a name may be, cannot be handed to the
// system whole.
const char* name_to_open(const FileRec& f, const std::string* path) {
    if (path)
        return path->find('\0') == std::string::npos && !has_overlong_part(*path) ? path->c_str() : nullptr;
    return f.Private[1] == name_cut ? nullptr : f.Name;
}

void reset_with(FileRec& f, const std::string* path, uint16_t recsize) {
    if (recsize == 0) recsize = 1;
    const char* name = name_to_open(f, path);
    switch (FileMode & 7) {
    case 0:
        open_with(f, name, O_RDONLY, 0, fmInOut, recsize);
        break;
    case 1:
        open_with(f, name, O_WRONLY, 1, fmInOut, recsize);
        break;
    case 2:
        open_with(f, name, O_RDWR, 2, fmInOut, recsize);
        break;
    default:
        fail(io_invalid_access_code);
        break;
    }
}

void rewrite_with(FileRec& f, const std::string* path, uint16_t recsize) {
    if (recsize == 0) recsize = 1;
    open_with(f, name_to_open(f, path), O_RDWR | O_CREAT | O_TRUNC, 2, fmInOut, recsize);
}

} // namespace

void reset(FileRec& f, uint16_t recsize) { reset_with(f, nullptr, recsize); }
void reset(FileRec& f, const std::string& path, uint16_t recsize) { reset_with(f, &path, recsize); }
void rewrite(FileRec& f, uint16_t recsize) { rewrite_with(f, nullptr, recsize); }
void rewrite(FileRec& f, const std::string& path, uint16_t recsize) { rewrite_with(f, &path, recsize); }

void blockread(FileRec& f, void* buf, uint32_t count, uint32_t* result) {
    if (result) *result = 0;
    if (!usable(f)) return;
    if (f.Private[0] == 1) {
        fail(io_access_denied);
        return;
    }
    uint32_t rs = record_size(f);
    uint64_t bytes = uint64_t(count) * rs;
    int err = 0;
    int fd = f.Handle;
    auto* p = static_cast<uint8_t*>(buf);
    uint64_t got = transfer_all([&](uint64_t at, size_t n) { return ::read(fd, p + at, n); }, bytes, err);
    // Whole records are counted; the bytes of a partial last record still arrive.
    uint32_t records = uint32_t(got / rs);
    if (g_observer) g_observer(0, uint32_t(bytes), uint32_t(got));
    if (result) *result = records;
    if (err)
        fail(error_from_errno(err));
    else if (!result && records < count)
        fail(io_read_past_end);
}

void blockwrite(FileRec& f, const void* buf, uint32_t count, uint32_t* result) {
    if (result) *result = 0;
    if (!usable(f)) return;
    if (f.Private[0] == 0) {
        fail(io_access_denied);
        return;
    }
    uint32_t rs = record_size(f);
    uint64_t bytes = uint64_t(count) * rs;
    int err = 0;
    int fd = f.Handle;
    auto* p = static_cast<const uint8_t*>(buf);
    uint64_t put = transfer_all([&](uint64_t at, size_t n) { return ::write(fd, p + at, n); }, bytes, err);
    uint32_t records = uint32_t(put / rs);
    if (g_observer) g_observer(1, uint32_t(bytes), uint32_t(put));
    if (result) *result = records;
    // A full disk is only a short count, as DOS reports it; other failures are errors.
    bool full = err == ENOSPC || err == EFBIG || err == EDQUOT;
    if (err && !full)
        fail(error_from_errno(err));
    else if (!result && records < count)
        fail(io_disk_write_error);
}

void seek(FileRec& f, int32_t pos) {
    if (!usable(f)) return;
    if (pos < 0) {
        fail(io_seek_error);
        return;
    }
    if (::lseek(f.Handle, off_t(pos) * record_size(f), SEEK_SET) < 0) fail_errno();
}

int32_t filepos(FileRec& f) {
    if (!usable(f)) return -1;
    off_t p = ::lseek(f.Handle, 0, SEEK_CUR);
    if (p < 0) {
        fail_errno();
        return -1;
    }
    off_t r = p / record_size(f);
    if (r > INT32_MAX) {
        fail(io_seek_error); // beyond what a 32-bit position can say
        return -1;
    }
    return int32_t(r);
}

int32_t filesize(FileRec& f) {
    if (!usable(f)) return -1;
    struct stat st;
    if (::fstat(f.Handle, &st) != 0) {
        fail_errno();
        return -1;
    }
    off_t r = st.st_size / record_size(f);
    if (r > INT32_MAX) {
        fail(io_seek_error);
        return -1;
    }
    return int32_t(r);
}

bool eof(FileRec& f) {
    int32_t p = filepos(f);
    if (p < 0) return true;
    int32_t s = filesize(f);
    return s < 0 || p >= s;
}

void truncate(FileRec& f) {
    if (!usable(f)) return;
    if (f.Private[0] == 0) {
        fail(io_access_denied);
        return;
    }
    off_t p = ::lseek(f.Handle, 0, SEEK_CUR);
    if (p < 0 || ::ftruncate(f.Handle, p) != 0) fail_errno();
}

void close(FileRec& f) {
    if (!usable(f)) return;
    int r = ::close(f.Handle);
    f.Mode = fmClosed;
    f.Handle = 0;
    // The descriptor is gone even when close reports a failure (Linux); EINTR is no failure.
    if (r != 0 && errno != EINTR) fail_errno();
}

} // namespace dos
} // namespace pelrin
