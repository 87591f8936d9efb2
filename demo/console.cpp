// The text-console part of the start: the greeting, the processor extensions and the colour menu.
#include <cstdio>
#include <string>

#include "demo/demo_state.h"

namespace plndemo {

namespace {

// Prints the greeting, then turns one key press into the settings the demo starts with. The chosen
// depth goes into the shared state's startres, while dithering goes into the library's own
// conversion modes. Escape at the menu ends the program instead.
void say(const char* line) { console_write(std::string(line) + "\n"); }

} // namespace

void greet() {
    console_clear(); // a terminal is cleared too; a pipe or file keeps every line
    say("Pelrin Demo ver 0.39");
    say("");
    say("I hope you have a relatively fast machine - although the");
    say("routines are very fast, a 150 Mhz MMX CPU is recommended.");
    say("Vesa 2 or better recommended - it's simply faster ;)");
    say("Please note that this demo is only for first testal purposes");
    say("and does not really do any sophisticated error-detection.");
    say("");
    say("Detected CPU extensions:");
    if (cpuext & cpummx) {
        // Written directly because these strings carry their own newline, which say would double.
        console_write(cpuext & cpu3dn ? "MMX, 3DNow!\n" : "MMX\n");
    } else {
        say("none"); // 3DNow! without MMX is not used by the library
    }
    say("");
    std::fflush(stdout);
}

void resmenu() {
    say("*** Color resolution menu ***");
    say("Note: dithering slows down the 32 to 15/16 conversion by about 50%,");
    say("but looks partially alot better, especially in 15 bpp mode");
    say("WARNING! Your card may NOT support all color resolutions presented");
    say("below. The sooncoming new demo will check this automatically.");
    say("[1] 15 bpp");
    say("[2] 15 bpp + dithering");
    say("[3] 16 bpp");
    say("[4] 16 bpp + dithering");
    say("[5] 32 bpp");
    say("[6] 24 bpp (Linear only)");
    // Pushes out buffered text before the loop below asks for a key, so the menu is readable by
    // then.
    std::fflush(stdout);
    demo_state& g = state();
    bool dither = false;
    for (;;) {
        const char c = readkey();
        if (c == 27) halt(0);
        switch (c) {
        case '1':
            g.startres = 15;
            break;
        case '2':
            g.startres = 15, dither = true;
            break;
        case '3':
        // Enter (13) shares this case, making 16 bpp without dithering the default choice.
        case 13:
            g.startres = 16;
            break;
        case '4':
            g.startres = 16, dither = true;
            break;
        case '5':
            g.startres = 32;
            break;
        case '6':
            g.startres = 24;
            break;
        default:
            // Any other key goes back to readkey; this continue acts on the for loop and skips the
            // break after the switch.
            continue;
        }
        break;
    }
    // Key 2, for example, arrives here with startres 15 and dither true, so all three modes become
    // cnvdither. Without dithering they keep the values they already had.
    if (dither) cnvdrwmd = cnvimgmd = cnvvidmd = cnvdither;
}

} // namespace plndemo
