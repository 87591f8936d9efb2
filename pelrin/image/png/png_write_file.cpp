// PNG files on disk: written beside their name and renamed into place once complete, and the
// stand-in PC's frame capture, which writes through the same writer.
#include <cerrno>
#include <cstdio>

#include "pelrin/core/pl_glob.h"
#include "pelrin/image/png/png_write.h"
#include "pelrin/image/pnglib.h"
#include "pelrin/machine/display.h"

namespace pelrin::pnglib {

namespace {

class file_sink final : public png_sink {
  public:
    explicit file_sink(std::FILE* f) : f_(f) {}
    bool put(const uint8_t* data, size_t count) override {
        if (std::fwrite(data, 1, count, f_) == count) return true;
        err_ = errno ? errno : EIO;
        return false;
    }
    int err() const { return err_; }

  private:
    std::FILE* f_;
    int err_ = 0;
};

uint16_t code_of(int err) { return err == ENOSPC || err == EDQUOT ? errnodiskmem : errwriteerror; }

// A captured frame is stored 0x00RRGGBB, which in memory is the 32-bit pixel encoding.
int write_frame(const std::string& path, const machine::frame& f) {
    if (f.width == 0 || f.height == 0 || f.pixels.size() < size_t(f.width) * f.height) return EINVAL;
    png_source src;
    src.rows = reinterpret_cast<const uint8_t*>(f.pixels.data());
    src.stride = f.width * 4;
    src.width = f.width;
    src.height = f.height;
    src.bpp = 32;
    int err = 0;
    // Frames come many a second: the fastest level.
    const uint16_t code = write_png_file(path, src, 1, err);
    return code == errnoerror ? 0 : err ? err : ENOMEM;
}

} // namespace

uint16_t write_png_file(const std::string& path, const png_source& src, int32_t level, int& err) {
    err = 0;
    const std::string part = path + ".part";
    errno = 0;
    std::FILE* f = std::fopen(part.c_str(), "wb");
    if (!f) {
        err = errno ? errno : EIO;
        return errfileerror;
    }
    file_sink sink(f);
    uint16_t code = encode_png(src, sink, level);
    if (code == errwriteerror) {
        err = sink.err();
        code = code_of(err);
    } else if (code != errnoerror) {
        err = ENOMEM;
    }
    // Buffered bytes meet a full disk only here.
    errno = 0;
    if (std::fclose(f) != 0 && code == errnoerror) {
        err = errno ? errno : EIO;
        code = code_of(err);
    }
    if (code == errnoerror && std::rename(part.c_str(), path.c_str()) != 0) {
        err = errno ? errno : EIO;
        code = errfileerror;
    }
    if (code != errnoerror) std::remove(part.c_str());
    return code;
}

} // namespace pelrin::pnglib

namespace pelrin {

void start_pnglib() { machine::set_frame_png_writer(pnglib::write_frame); }

} // namespace pelrin
