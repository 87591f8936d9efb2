// The JPEG writer (libjpeg-turbo): colour images as 4:2:0 colour JPEGs, greyscale palette
// images as grey ones, at the quality asked for.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "pelrin/core/pl_glob.h"
#include "pelrin/image/formats/writers.h"

namespace pelrin::formats {

namespace {

// mgr must stay the first member: libjpeg holds just a pointer to it, and on_error casts that
// pointer back to the whole struct to reach jump.
struct write_failure {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, so control jumps back to the setjmp in
// compress, which reports errnomem whatever the libjpeg error was.
[[noreturn]] void on_error(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<write_failure*>(cinfo->err)->jump, 1);
}
void quiet(j_common_ptr, int) {}

// Keeps only trivial locals, since longjmp runs no destructors; the row buffer belongs to
// encode_jpeg and comes in by reference.
uint16_t compress(jpeg_compress_struct& c, write_failure& fail, const flat_picture& p, int32_t quality,
                  std::vector<uint8_t>& row, unsigned char*& mem, unsigned long& size) {
    if (setjmp(fail.jump)) return errnomem;
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = p.w;
    c.image_height = p.h;
    c.input_components = p.grey ? 1 : 3;
    c.in_color_space = p.grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    // Reads in_color_space, so that is set before it, and resets the quality, so jpeg_set_quality
    // comes after it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    for (uint32_t y = 0; y < p.h; ++y) {
        const uint8_t* s = &p.pixels[size_t(y) * p.w * (p.indexed ? 1 : 3)];
        if (p.indexed) {
            // Palette pixels become their colours (a grey palette's level).
            for (uint32_t x = 0; x < p.w; ++x) {
                const uint8_t* e = p.palette[s[x]];
                if (p.grey)
                    row[x] = e[1];
                else
                    row[3 * x] = e[0], row[3 * x + 1] = e[1], row[3 * x + 2] = e[2];
            }
            s = row.data();
        }
        JSAMPROW r = const_cast<JSAMPROW>(s);
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    return errnoerror;
}

} // namespace

uint16_t encode_jpeg(const flat_picture& p, int32_t quality, std::vector<uint8_t>& out) {
    jpeg_compress_struct c;
    // Zeroed so that jpeg_destroy_compress finds no memory manager to release if creation fails
    // early.
    std::memset(&c, 0, sizeof c);
    write_failure fail;
    std::memset(&fail, 0, sizeof fail);
    c.err = jpeg_std_error(&fail.mgr);
    fail.mgr.error_exit = on_error;
    fail.mgr.emit_message = quiet;
    std::vector<uint8_t> row(size_t(p.w) * 3);
    // A null buffer makes jpeg_mem_dest allocate one with malloc, hence std::free below;
    // jpeg_finish_compress stores the final address and size here.
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    const uint16_t code = compress(c, fail, p, quality, row, mem, size);
    if (code == errnoerror) out.assign(mem, mem + size);
    jpeg_destroy_compress(&c);
    std::free(mem);
    return code;
}

} // namespace pelrin::formats
