#include "pelrin/core/startup.h"

#include "pelrin/core/pl_glob.h"
#include "pelrin/platform/newfrontier.h"
#include "pelrin/platform/timebase.h"

namespace pelrin {

void start_pelrin();

void start_library() {
    static bool started = false;
    if (started) return;
    started = true;
    // The order of the units: each one only relies on those before it.
    start_newfrontier();
    start_pl_glob();
    // pl_col, drv_1516, drv_2432, drv_vesa
    start_pelrin();
    // pl_image
    start_timebase();
    // pnglib, pl_fx, pl_font
}

library_starter::library_starter() {
    static int count = 0;
    if (count++ == 0) start_library();
}

} // namespace pelrin
