// The five shows. Each runs until its own limit or until Enter; Escape ends the program. Every
// animation step waits for the retrace before it is shown, so a show moves one step a frame at the
// display's pace on any machine instead of as fast as the machine computes.
#include <cmath>

#include "demo/demo_state.h"

namespace plndemo {

namespace {

// Working depth of the shows that need 24 or 32 bits.
uint16_t workdepth() { return screendepth() == 24 ? 24 : 32; }

} // namespace

// Fade-in of the first picture from big blocks, then the alpha-mapped title.
void runblocking() {
    demo_state& g = state();
    const uint16_t d = workdepth();
    check(convertimage(g.image1, g.im1, d));
    check(duplicateimage(g.im1, g.im2));
    int32_t i = g.image1.sizex >> 2;
    const double steps = g.im1.sizex / 4.0;
    // A picture narrower than 4 pixels has no blocks to fade through.
    if (i > 0) do {
            i -= 1;
            blockout(g.im1, g.im2, uint16_t(2 * i), uint16_t(2 * i));
            brightness_image(g.im2, g.im2, uint8_t(255 - near_int(i / steps * 255)));
            waitretrace();
            showimage(g.im2);
        } while (!(i <= 0 || checkbuttons()));
    showimage(g.im1);
    check(closeimage(g.im1));
    check(closeimage(g.im2));

    openfile("images/text.png");
    check(loadpng(g.s, g.im1, 32, 0));
    check(duplicateimage(g.im1, g.im2));
    const int32_t w = g.im1.sizex, h = g.im1.sizey;
    check(openimage(g.memimg, uint16_t(w), uint16_t(h), screendepth(), 0, 0));
    g.screen.get(30, 115, 30 + w - 1, 115 + h - 1, g.im3);
    if (!g.vscreen.init(g.memimg)) return;

    i = w >> 3;
    const double alphasteps = w / 8.0;
    // A title narrower than 8 pixels has no steps to fade through.
    while (i > 0) {
        i -= 1;
        blockout(g.im1, g.im2, uint16_t(i), uint16_t(i));
        brightness_alpha(g.im2, uint8_t(255 - near_int(i / alphasteps * 255)));
        g.vscreen.draw(0, 0, g.im3, 0);
        g.vscreen.draw(0, 0, g.im2, 0);
        g.timer.Delay(25);
        g.screen.draw(30, 115, g.memimg, 0);
        if (i == 0 || checkbuttons()) break;
    }
    g.vscreen.close();
    for (timage* img : {&g.im1, &g.im2, &g.im3, &g.memimg}) check(closeimage(*img));
}

// The light flare added onto the first picture, sliding in from the right.
void runadd() {
    demo_state& g = state();
    check(openimage(g.memimg, uint16_t(dsize.x), uint16_t(dsize.y), screendepth(), 0, 0));
    if (!g.vscreen.init(g.memimg)) return;
    check(convertimage(g.image1, g.im1, screendepth()));
    g.vscreen.draw(0, 0, g.im1, 0);
    int32_t i = 320;
    do {
        i -= 4;
        g.vscreen.draw(0, 0, g.im1, 0);
        const int32_t x = near_int(320 - std::cos(i / 160.0) * 320);
        g.vscreen.draw(x, 0, g.image3, dradd);
        waitretrace();
        showimage(g.memimg);
    } while (!(i == 0 || checkbuttons()));
    check(closeimage(g.im1));
    g.vscreen.close();
    check(closeimage(g.memimg));
}

// Cross-fade between the two pictures, back and forth until Enter.
void runxfade() {
    demo_state& g = state();
    const uint16_t d = workdepth();
    convertimage(g.image1, g.im1, d);
    convertimage(g.image2, g.im2, d);
    int32_t i = 0;
    bool rising = true;
    do {
        const int32_t v = i == 0 ? 0 : 4 * i - 1;
        check(blend(g.im1, g.im2, g.im3, uint8_t(v & 0xFF)));
        waitretrace(); // one step a frame, at the display's pace
        showimage(g.im3);
        i += rising ? 1 : -1;
        if (i == 0 || i == 64) rising = !rising;
    } while (!checkbuttons());
    for (timage* img : {&g.im1, &g.im2, &g.im3}) check(closeimage(*img));
}

// The second picture turning over the first until Enter.
void runrotate() {
    demo_state& g = state();
    check(convertimage(g.image1, g.im1, screendepth()));
    check(convertimage(g.image2, g.im2, screendepth()));
    duplicateimage(g.im2, g.im3);
    int32_t a = 0;
    do {
        a = (a + 1) % 360;
        flipimage(g.im1, g.im3);
        check(rotate_image(g.im2, g.im3, a, -1));
        waitretrace(); // one degree a frame
        showimage(g.im3);
    } while (!checkbuttons());
    for (timage* img : {&g.im1, &g.im2, &g.im3}) check(closeimage(*img));
}

// Sparks and now and then the sprite, blurred and zoomed a little every frame until Enter.
void runscaleup() {
    demo_state& g = state();
    timage frame{}, sprite{};
    openimage(g.memimg, uint16_t(dsize.x), uint16_t(dsize.y), 32, 0, 0);
    auto release = [&] {
        closeimage(sprite);
        closeimage(frame);
        closeimage(g.memimg);
    };
    if (!g.vscreen.init(g.memimg)) {
        release();
        return;
    }
    // A new block holds whatever was in memory before: the zoom starts from black instead.
    g.vscreen.fillrect(0, 0, g.vscreen.maxx, g.vscreen.maxy, 0, 0);
    duplicateimage(g.memimg, frame);
    openfile("images/plnspr.png");
    check(loadpng(g.s, sprite, g.memimg.bpp, 0));
    const uint32_t spark = g.vscreen.rgb(0, 255, 200);
    do {
        for (int n = 0; n < 120; ++n) {
            // x before y, in statements of their own: the order of a call's arguments is the
            // compiler's, and every build must place the sparks alike.
            const int32_t x = int32_t(Random(uint32_t(g.vscreen.maxx - 4))) + 2;
            const int32_t y = int32_t(Random(uint32_t(g.vscreen.maxy - 4))) + 2;
            g.vscreen.putpixel(x, y, spark);
        }
        if (Random(128) == 64)
            g.vscreen.draw((g.memimg.sizex - sprite.sizex) >> 1, (g.memimg.sizey - sprite.sizey) >> 1, sprite,
                           0);
        blur_image(g.memimg);
        flipimage(g.memimg, frame);
        waitretrace(); // one zoom step a frame
        showimage(frame);
        scaleup_image(frame, g.memimg, 7, 7);
    } while (!checkbuttons());
    g.vscreen.close();
    release();
}

} // namespace plndemo
