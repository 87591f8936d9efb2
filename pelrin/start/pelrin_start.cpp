// Start-up of the core unit: version, processor variants, failure procedure, display drivers and
// the mode table; and its exit procedure.
#include <cstdio>
#include <iostream>
#include <string>

#include "pelrin/core/drivers.h"
#include "pelrin/start/pelrin.h"
#include "pelrin/drivers/drv_vesa.h"
#include "pelrin/font/pl_font.h"
#include "pelrin/machine/console.h"
#include "pelrin/machine/vbe_records.h"
#include "pelrin/platform/exitproc.h"

namespace pelrin {

void pln_exit() {
    closefont(fnsystem);
    if (gfxbufsel) FreeMem32(gfxbufsel);
    gfxbufptr = TSelOfs32{};
    gfxbufptr32 = nullptr;
    // After a run-time error the report must be readable: back to the text mode.
    if (exit_code() != 0) {
        trealregs r{};
        r.RealEAX = 0x0003;
        intr32(0x10, r);
    }
}

void start_pelrin() {
    console_write(std::string("\n") + pl_versionstr + "\n");
    detect_cpuext();
    setfailproc(check4fail_std);
    console_write("Registered drivers: " + std::to_string(registeredgfxdrivers) + "\n");
    console_write("Working drivers   : " + std::to_string(workinggfxdrivers) + "\n");
    if (workinggfxdrivers == 0) {
        console_write("*** WARNING ***\n"
                      "PLN -- Error while initializing video drivers\n"
                      "No supported card detected. Please install a VESA 1.2+ driver to\n"
                      "work with GFX modes in PLN.\n"
                      "Press enter to continue...\n");
        std::fflush(stdout);
        // One line, or the end of the input: an unattended run does not wait.
        std::string line;
        std::getline(std::cin, line);
    }
    actdrv = choose_active_driver();
    if (actdrv && actdrv->proc.fillmodetable) {
        actdrv->proc.fillmodetable(restab);
        modetable_sort(restab);
    }
    add_exit_proc(pln_exit);
}

} // namespace pelrin
