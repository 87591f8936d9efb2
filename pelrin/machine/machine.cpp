/*
 * Builds the PC on the first call only and sends later text-mode requests through the simulated
 * interrupt 10h.
 */
#include "pelrin/machine/machine.h"

#include "pelrin/core/pl_glob.h"

namespace pelrin::machine {

void start_machine() {
    static bool started = false;
    if (started) return;
    started = true;
    start_conventional();
    configure_card(default_card());
    start_display();
    bios_set_text_mode(true);
    start_keyboard();
    set_textmode_hook([] {
        trealregs r{};
        // AL=03h has bit 7 clear, so the screen is cleared too.
        r.RealEAX = 0x0003;
        simulate_realmode_int(0x10, r);
    });
    set_retrace_hook([] { present(present_reason::retrace); });
}

} // namespace pelrin::machine
