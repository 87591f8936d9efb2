#include "pelrin/start/startup.h"

#include "pelrin/colour/pl_col.h"
#include "pelrin/core/pl_glob.h"
#include "pelrin/drivers/drv_vesa.h"
#include "pelrin/font/pl_font.h"
#include "pelrin/image/pl_fx.h"
#include "pelrin/image/pl_image.h"
#include "pelrin/image/pnglib.h"
#include "pelrin/machine/machine.h"
#include "pelrin/platform/newfrontier.h"
#include "pelrin/timer/timebase.h"

namespace pelrin {

void start_pelrin();

void start_library() {
    static bool started = false;
    if (started) return;
    started = true;
    // The order of the units: each one only relies on those before it. The per-depth drivers and
    // the deflate decoder have nothing to start.
    start_newfrontier();
    machine::start_machine(); // the stand-in PC, before anything reaches its memory or BIOS
    // The error device's text-mode switch and the retrace go to the stand-in PC.
    set_textmode_hook([] {
        trealregs r{};
        r.RealEAX = 0x0003;
        machine::simulate_realmode_int(0x10, r);
    });
    set_retrace_hook([] { machine::present(machine::present_reason::retrace); });
    start_pl_glob();
    start_system_font();
    start_pl_col();
    start_drv_vesa();
    start_pelrin();
    start_pl_image();
    start_timebase();
    start_pnglib();
    start_pl_fx();
    start_pl_font();
}

library_starter::library_starter() {
    static int count = 0;
    if (count++ == 0) start_library();
}

} // namespace pelrin
