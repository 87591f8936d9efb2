/*
 * Turns 16-bit failure codes into text and writes the report to plerror. The low byte of a code
 * picks the message, the top four bits its importance. Callers reach the handler through
 * check4fail, which starts null and is replaced through setfailproc; check4fail_std has the
 * matching signature.
 */
#include "pelrin/core/failure.h"

#include "pelrin/core/pl_glob.h"

namespace pelrin {

constinit tfailproc check4fail = nullptr;

namespace {
const char* const errerrorstr[errmaxerror + 1] = {
    "No error occured",
    "File not found",
    "Format not supported",
    "File error",
    "Unexpected end of file",
    "Out of memory",
    "Disk full",
    "Color resolution not supported",
    "Generic error",
    "File doesn't contain data",
    "Image has got wrong size",
    "Image too large",
    "Object not opened",
    "Object is memory locked",
    "Memory allocation error",
    "Function not supported by device",
    "File write error",
    "Device error",
    "Device not found",
    "Palette expected",
    "Internal data buffer too small for process",
    "Command exceeds maximum range",
};
} // namespace

std::string geterrorstring(uint16_t code) {
    unsigned index = code & 0xFF;
    // A low byte past the table becomes the generic error, so the array is never indexed beyond
    // its end.
    if (index > errmaxerror) index = errgenerror & 0xFF;
    return errerrorstr[index];
}

void setfailproc(tfailproc proc) { check4fail = proc; }

void check4fail_std(uint16_t code) {
    if (code == 0) return;
    static const char* const importance[] = {"No reason to stop program", "Middle", "Fatal"};
    // Levels above 2 share the last text: 0x3005 gives level 3, shown as "Fatal", with message 5,
    // "Out of memory".
    unsigned level = code >> 12;
    std::string text = "Importance: ";
    text += "\n\r";
    text += importance[level < 2 ? level : 2];
    text += "\n\r";
    text += geterrorstring(code);
    plerror.writeln(text);
}

} // namespace pelrin
