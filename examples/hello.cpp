// A first Pelrin program: open a 640x480 screen, draw a picture (PNG, JPEG, GIF, ...) with its
// alpha channel over a gradient, write a line of TrueType text and wait for a key.
//
//   hello PICTURE FONT.ttf
#include <cstdio>
#include <string>

#include "pelrin/all.h"

using namespace pelrin;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::printf("usage: %s PICTURE FONT.ttf\n", argv[0]);
        return 2;
    }
    tplscreen screen;
    if (!screen.init(640, 480, 32, mdauto)) {
        std::printf("no 640x480 screen at 32 bits\n");
        return 1;
    }
    // A background to blend onto.
    for (int32_t y = 0; y < 480; ++y)
        screen.hline(0, y, 640, screen.rgb(uint8_t(y / 4), 40, uint8_t(120 - y / 4)));

    timage picture{};
    check4fail(loadimage(argv[1], picture, 32, 0)); // any format the library reads
    screen.draw((640 - picture.sizex) / 2, 120, picture, drdefault);
    closeimage(picture);

    tttf font;
    if (font.init(argv[2])) {
        font.setfontsize(24);
        font.write(screen, 40, 40, "Hello from Pelrin - press a key", screen.rgb(255, 255, 255));
        font.close();
    }
    waitretrace(); // shows the frame
    readkey();
    screen.close();
    return 0;
}
