// The program's shared services: the state object, file opening, key polling and the end.
#include "demo/demo_state.h"

#include <cstdio>

namespace plndemo {

demo_state& state() {
    static demo_state* st = new demo_state;
    return *st;
}

void openfile(const std::string& name) {
    demo_state& g = state();
    const std::string path = picture_path(name);
    if (!g.s.Init(path, stOpenRead)) {
        g.s.Done();
        // The framed message goes to the console; a log of standard error gets the line too.
        std::fprintf(stderr, "plndemo: %s not found\n", path.c_str());
        std::fflush(stderr);
        plerror.writeln(path + " not found");
        halt(1); // the error device has already ended the program
    }
}

uint16_t screendepth() { return state().screen.mode.bpp; }

void showimage(timage& f) { state().screen.draw(dpos.x, dpos.y, f, 0); }

bool checkbuttons() {
    bool result = false;
    while (keypressed()) {
        const char c = readkey();
        if (c == 13 || c == 27) result = true;
        if (c == 27) doexit();
    }
    return result;
}

void waitenter() {
    // One poll a frame: the wait sleeps until the display's next refresh in between.
    while (!checkbuttons()) waitretrace();
}

void doexit() {
    demo_state& g = state();
    g.timer.Done();
    for (timage* img : {&g.image1, &g.image2, &g.image3, &g.im1, &g.im2, &g.im3}) check(closeimage(*img));
    g.screen.get(0, 0, g.screen.maxx, g.screen.maxy, g.image1);
    for (int step = 0; step < 32; ++step) {
        fadeout_image(g.image1, 8);
        g.screen.draw(0, 0, g.image1, 0);
        // Each step is presented, so the fade is seen (and captured) step by step.
        waitretrace();
    }
    g.screen.close();
    while (keypressed()) readkey();
    halt(0);
}

} // namespace plndemo
