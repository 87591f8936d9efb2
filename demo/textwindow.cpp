// The text window: 17 lines under the effect area; a new line scrolls the others up and is typed
// character by character unless the text runs at full speed.
#include "demo/demo_state.h"

namespace plndemo {

namespace {

constexpr int32_t winx = 20, winy = 290; // the window on the screen
constexpr int32_t linestep = 10;

void draw_lines(int count, int32_t offset, uint32_t c) {
    demo_state& g = state();
    g.textwin.draw(0, 0, g.tw, 0);
    for (int i = 0; i < count; ++i)
        g.font.write(g.textwin, 0, linestep * i + offset, g.textbuf[i], int32_t(c));
}

} // namespace

void showtext(const std::string& s) {
    demo_state& g = state();
    g.font.setfontattributes(0, 0, textadd);
    uint32_t c = g.textwin.gray(127);
    for (int i = 0; i + 1 < textlines; ++i) g.textbuf[i] = g.textbuf[i + 1];
    g.textbuf[textlines - 1] = s.substr(0, textwidth);

    if (g.fullspeed) {
        draw_lines(textlines, 0, c);
        g.screen.draw(winx, winy, g.memimg2, 0);
        checkbuttons();
    } else {
        for (int32_t d = 9; d >= 0; --d) {
            draw_lines(textlines - 1, d, c);
            waitretrace();
            g.screen.draw(winx, winy, g.memimg2, 0);
        }
        c = g.screen.gray(255);
        int32_t x = 0;
        const std::string& line = g.textbuf[textlines - 1];
        for (char ch : line) {
            const std::string one(1, ch);
            if (!g.fullspeed) g.timer.Delay(45);
            g.font.write(g.screen, winx + x, winy + linestep * (textlines - 1), one, int32_t(c));
            x += g.font.width(one) + 1;
            if (checkbuttons()) g.fullspeed = true;
        }
    }
    g.font.setfontattributes(0, 0, 0);
}

} // namespace plndemo
