// Failure reporting: message lookup and the replaceable failure procedure.
#pragma once

#include <cstdint>
#include <string>

namespace pelrin {

using tfailproc = void (*)(uint16_t code);

std::string geterrorstring(uint16_t code);
void setfailproc(tfailproc proc);
void check4fail_std(uint16_t code);

// The current failure procedure; check4fail_std once the library has started.
extern constinit tfailproc check4fail;

} // namespace pelrin
