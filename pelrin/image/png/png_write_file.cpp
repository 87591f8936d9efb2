// PNG files on disk, written whole or not at all (pelrin/platform/whole_file.h), and the stand-in
// PC's frame files, which go through the same writer.
#include <cerrno>

#include "pelrin/core/pl_glob.h"
#include "pelrin/image/png/png_write.h"
#include "pelrin/image/pnglib.h"
#include "pelrin/machine/display.h"

namespace pelrin::pnglib {

namespace {

class file_sink final : public png_sink {
  public:
    explicit file_sink(whole_file& f) : f_(f) {}
    bool put(const uint8_t* data, size_t count) override { return f_.write(data, count) == 0; }

  private:
    whole_file& f_;
};

// A full disk (or quota) is told apart from other failures of the writing.
uint16_t write_code_of(int err) { return err == ENOSPC || err == EDQUOT ? errnodiskmem : errwriteerror; }

// Writes the file at `path` (whole_file's rules) with the bytes `produce` hands to its sink, and
// turns a failure into the library's code: errfileerror when the file cannot be made or put in
// place, errnodiskmem for a full disk, errwriteerror for other failed writes, or the producer's
// own code. `err` gets the errno of the failure (ENOMEM for a producer's own failure).
template <class Produce>
uint16_t write_file(const std::string& path, existing_file existing, bool durable, int& err,
                    Produce produce) {
    whole_file file;
    err = file.open(path, existing, durable);
    if (err) return errfileerror;
    file_sink sink(file);
    const uint16_t code = produce(sink);
    if (code == errwriteerror) {
        err = file.error(); // the failure the sink met
        return write_code_of(err);
    }
    if (code != errnoerror) {
        err = ENOMEM;
        return code;
    }
    // Buffered bytes meet a full disk only here.
    if ((err = file.flush())) return write_code_of(err);
    if ((err = file.finish()))
        return err == ENOSPC || err == EDQUOT || err == EIO ? write_code_of(err) : errfileerror;
    return errnoerror;
}

// A captured frame is stored 0x00RRGGBB, which in memory is the 32-bit pixel encoding.
int write_frame(const std::string& path, const machine::frame& f, existing_file existing) {
    if (f.width == 0 || f.height == 0 || f.pixels.size() < size_t(f.width) * f.height) return EINVAL;
    png_source src;
    src.rows = reinterpret_cast<const uint8_t*>(f.pixels.data());
    src.stride = f.width * 4;
    src.width = f.width;
    src.height = f.height;
    src.bpp = 32;
    int err = 0;
    // Frames come many a second: the fastest level, and no wait for the disk. A picture taken
    // once (a new name) is synced as any saved file is.
    const bool durable = existing == existing_file::keep;
    const uint16_t code = write_png_file(path, src, 1, err, existing, durable);
    return code == errnoerror ? 0 : err ? err : ENOMEM;
}

} // namespace

uint16_t write_png_file(const std::string& path, const png_source& src, int32_t level, int& err,
                        existing_file existing, bool durable) {
    return write_file(path, existing, durable, err,
                      [&](png_sink& sink) { return encode_png(src, sink, level); });
}

uint16_t write_file_bytes(const std::string& path, const uint8_t* data, size_t size) {
    int err = 0;
    return write_file(path, existing_file::replace, true, err,
                      [&](png_sink& sink) { return sink.put(data, size) ? errnoerror : errwriteerror; });
}

} // namespace pelrin::pnglib

namespace pelrin {

void start_pnglib() { machine::set_frame_png_writer(pnglib::write_frame); }

} // namespace pelrin
