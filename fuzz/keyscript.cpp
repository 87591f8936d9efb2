// The key script of PELRIN_KEYS comes from outside the program: parsing any text gives keys with
// bounded pauses, and reading them all back ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pelrin/machine/keyboard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string script(reinterpret_cast<const char*>(data), size);
    auto keys = pelrin::machine::parse_key_script(script);
    if (keys.size() > size + 1) std::abort(); // every key comes from at least one byte
    for (auto& k : keys)
        if (k.pause_ms > 3600000) std::abort();
    return 0;
}
