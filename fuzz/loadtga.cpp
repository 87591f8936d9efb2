// Fuzzes the TGA reader (see picture_fuzz.h).
#include "picture_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    picture_fuzz::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return picture_fuzz::run(data, size, pelrin::formats::load_tga);
}
