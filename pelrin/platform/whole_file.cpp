#include "pelrin/platform/whole_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio> // renameat2

namespace pelrin {

namespace {

// As many links as the kernel follows in one path before it gives up with ELOOP.
constexpr int max_links = 40;
// The longest link target followed; longer is no path the system takes.
constexpr size_t max_link_text = 65536;
constexpr size_t buffer_size = 65536;
// A temporary's name is "." + the target's name + ".XXXXXX"; the target's part is cut so that
// the whole fits the longest name a folder entry takes.
constexpr size_t max_name_in_temp = 240;

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links from `path` to the file they end at (which need not exist yet: a link
// to a missing file makes that file, as an ordinary open would). 0 or an errno.
int follow_links(const std::string& path, std::string& target) {
    target = path;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(st.st_mode)) return 0;
        if (hops == max_links) return ELOOP;
        // The size a link reports may be short (the kernel's own links report none or a fixed
        // one): the buffer grows until the whole target fits.
        std::string to;
        for (size_t room = std::max<size_t>(size_t(st.st_size), 255) + 1;; room *= 2) {
            if (room > max_link_text) return ENAMETOOLONG;
            to.assign(room, '\0');
            const ssize_t n = ::readlink(target.c_str(), to.data(), to.size());
            if (n < 0) return errno;
            if (size_t(n) < room) {
                to.resize(size_t(n));
                break;
            }
        }
        target = to.front() == '/' ? to : folder_of(target) + "/" + to;
    }
}

// The permissions an ordinary create gives a new file.
mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool write_all(int fd, const uint8_t* p, size_t size, int& err) {
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            err = n < 0 ? errno : EIO;
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

// A FIFO whose reader has gone answers a write with EPIPE and the signal SIGPIPE, which would end
// the program: while the bytes go out the signal is held back, and one the write raised is taken
// away again (one that was pending before stays pending).
bool write_all_without_sigpipe(int fd, const uint8_t* p, size_t size, int& err) {
    sigset_t pipe_only, before;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_only, &before);
    const bool ok = write_all(fd, p, size, err);
    if (!ok && err == EPIPE && !was_pending) {
        const timespec now{0, 0};
        while (sigtimedwait(&pipe_only, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return ok;
}

// Moves the finished temporary to the target's name without replacing a file that appeared there
// meanwhile. Folders that do not know the atomic no-replace rename get a link and an unlink,
// which refuse an existing name as well.
int place_new(const std::string& temp, const std::string& target) {
#ifdef RENAME_NOREPLACE // (a WebAssembly build's C library has no renameat2)
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
    if (::link(temp.c_str(), target.c_str()) != 0) {
#ifdef __EMSCRIPTEN__
        // A WebAssembly program's files (a page's memory, node's view of the host) have no hard
        // links: the name is looked at, then taken by the rename.
        if (errno == ENOSYS || errno == EPERM || errno == EMLINK || errno == ENOTSUP) {
            struct stat st;
            if (::lstat(target.c_str(), &st) == 0) return EEXIST;
            return ::rename(temp.c_str(), target.c_str()) == 0 ? 0 : errno;
        }
#endif
        return errno;
    }
    ::unlink(temp.c_str());
    return 0;
}

// Gives the new file the replaced one's owner and group; a process that may not give a file away
// keeps at least the group where it can, and where not even that, the new file is the writer's,
// as a copy would be.
void keep_owner(int fd, const struct stat& st) {
    if (st.st_uid == ::geteuid() && st.st_gid == ::getegid()) return;
    if (::fchown(fd, st.st_uid, st.st_gid) == 0) return;
    const int group_kept = ::fchown(fd, uid_t(-1), st.st_gid);
    (void)group_kept;
}

void sync_folder(const std::string& folder) {
    // A folder that cannot be synced (some file systems refuse) still holds the complete file.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
}

} // namespace

bool whole_file::put_out(const uint8_t* p, size_t size, int& err) {
    return in_place_ ? write_all_without_sigpipe(fd_, p, size, err) : write_all(fd_, p, size, err);
}

int whole_file::fail(int err) {
    if (!err_) err_ = err;
    abandon();
    return err_;
}

int whole_file::open(const std::string& path, existing_file existing, bool durable) {
    abandon();
    err_ = 0;
    in_place_ = false;
    existing_ = existing;
    durable_ = durable;
    buffer_.clear();
    if (path.empty()) return fail(ENOENT);

    struct stat st;
    // A name that is wanted new is taken by anything there, a dangling link too.
    if (existing == existing_file::keep && ::lstat(path.c_str(), &st) == 0) return fail(EEXIST);
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return fail(errno);
    if (exists && existing == existing_file::keep) return fail(EEXIST);
    if (exists && S_ISDIR(st.st_mode)) return fail(EISDIR);

    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a FIFO takes the bytes itself (a FIFO's open waits for its reader, as
        // any writer's does). The kernel follows the links, /dev/stdout's among them.
        target_ = path;
        fd_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) return fail(errno);
        in_place_ = true;
        return 0;
    }
    // A regular file, or none yet: the temporary goes beside the file the links end at.
    if (const int err = follow_links(path, target_)) return fail(err);

    const std::string folder = folder_of(target_);
    temp_ = folder + "/." + name_of(target_).substr(0, max_name_in_temp) + ".XXXXXX";
    fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        const int err = errno;
        temp_.clear();
        return fail(err);
    }
    if (exists) {
        // The owner first: a change of owner clears the set-user and set-group bits.
        keep_owner(fd_, st);
        if (::fchmod(fd_, st.st_mode & 07777) != 0) return fail(errno);
    } else if (::fchmod(fd_, new_file_mode()) != 0) {
        return fail(errno);
    }
    return 0;
}

int whole_file::write(const void* data, size_t size) {
    if (err_) return err_;
    if (fd_ < 0) return fail(EBADF);
    const auto* p = static_cast<const uint8_t*>(data);
    if (buffer_.size() + size <= buffer_size) {
        buffer_.insert(buffer_.end(), p, p + size);
        return 0;
    }
    if (const int err = flush()) return err;
    if (size >= buffer_size) {
        int err = 0;
        if (!put_out(p, size, err)) return fail(err);
        return 0;
    }
    buffer_.assign(p, p + size);
    return 0;
}

int whole_file::flush() {
    if (err_) return err_;
    if (fd_ < 0) return fail(EBADF);
    int err = 0;
    if (!buffer_.empty() && !put_out(buffer_.data(), buffer_.size(), err)) return fail(err);
    buffer_.clear();
    return 0;
}

int whole_file::finish() {
    if (const int err = flush()) return err;
    // A device or a FIFO has no disk to sync to (and most refuse the call).
    if (!in_place_ && durable_ && ::fsync(fd_) != 0) return fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) return fail(errno);
    if (in_place_) return 0;
    int err = 0;
    if (existing_ == existing_file::keep)
        err = place_new(temp_, target_);
    else if (::rename(temp_.c_str(), target_.c_str()) != 0)
        err = errno;
    if (err) return fail(err);
    temp_.clear();
    if (durable_) sync_folder(folder_of(target_));
    return 0;
}

void whole_file::abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    buffer_.clear();
}

int write_whole_file(const std::string& path, std::initializer_list<file_part> parts,
                     existing_file existing) {
    whole_file f;
    if (const int err = f.open(path, existing)) return err;
    for (const file_part& p : parts)
        if (const int err = f.write(p.data, p.size)) return err;
    return f.finish();
}

} // namespace pelrin
