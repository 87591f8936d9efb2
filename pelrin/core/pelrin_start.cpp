// Start-up of the core unit.
#include <cstdio>

#include "pelrin/core/pelrin.h"

namespace pelrin {

void start_pelrin() {
    std::printf("\n%s\n", pl_versionstr);
    setfailproc(check4fail_std);
}

} // namespace pelrin
