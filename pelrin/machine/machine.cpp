/*
 * Starts the PC's parts in a fixed order, once per process.
 */
#include "pelrin/machine/machine.h"

namespace pelrin::machine {

void start_machine() {
    static bool started = false;
    if (started) return;
    // Set before the steps, so a nested call returns at once.
    started = true;
    start_conventional();
    configure_card(default_card());
    start_display();
    bios_set_text_mode(true);
    start_keyboard();
}

} // namespace pelrin::machine
