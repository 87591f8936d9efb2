// Writing a file whole or not at all. Every writer of user files (PNG files, captured frames,
// the font converters' output) goes through here, so that they all treat the path alike:
// - a symbolic link is followed to its target, which gets the new bytes; the link stays a link;
// - a path that is not a regular file (a device, a FIFO) is written in place, with its own errors
//   (a full device fails with ENOSPC), and is never replaced by a file;
// - a regular file is replaced only by a complete one: the bytes go to a temporary file created
//   exclusively, under a unique name, in the target's folder, and that is renamed over the target
//   once written; the replaced file's permissions (and owner, where the process may give it) are
//   kept; on any failure the temporary is removed and the old file is left as it was.
// Other names of a hard-linked file keep the old bytes: the name written is the one replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace pelrin {

// What a write does when a file is already at the path.
enum class existing_file {
    replace, // replaced by the new one
    keep,    // kept: the write fails with EEXIST and touches nothing (a new name is wanted)
};

class whole_file {
  public:
    whole_file() = default;
    whole_file(const whole_file&) = delete;
    whole_file& operator=(const whole_file&) = delete;
    ~whole_file() { abandon(); }

    // Starts writing `path`: 0, or the errno that stops it (ELOOP for a loop of links, EISDIR for
    // a folder, ENOENT for a missing folder, EEXIST when keeping an existing file...).
    // `durable`: the file and its folder entry are synced to disk before the write counts as
    // done (a picture taken once); frames written many a second leave that to the system.
    int open(const std::string& path, existing_file existing = existing_file::replace, bool durable = true);
    // Appends bytes: 0 or the errno of the failure. After a failure every call fails alike.
    int write(const void* data, size_t size);
    // Writes out what is buffered: 0 or the errno of the failure (ENOSPC for a full disk).
    int flush();
    // Puts the file in place: 0 or the errno of the failure, after which nothing of this write
    // is left (the temporary is gone, an existing file unchanged).
    int finish();
    // Drops an unfinished write: the temporary is removed (a device keeps what it was sent).
    void abandon();

    // The errno of the first failure, 0 while there is none.
    int error() const { return err_; }
    // The file the bytes go to once the links are followed.
    const std::string& target() const { return target_; }

  private:
    int fail(int err);
    bool put_out(const uint8_t* p, size_t size, int& err);

    int fd_ = -1;
    int err_ = 0;
    bool in_place_ = false;
    bool durable_ = true;
    existing_file existing_ = existing_file::replace;
    std::string target_, temp_;
    std::vector<uint8_t> buffer_;
};

// One piece of a file written with write_whole_file.
struct file_part {
    const void* data;
    size_t size;
};

// Writes the parts one after the other as the file at `path` (whole_file's rules; durable):
// 0 or the errno of the failure.
int write_whole_file(const std::string& path, std::initializer_list<file_part> parts,
                     existing_file existing = existing_file::replace);

} // namespace pelrin
