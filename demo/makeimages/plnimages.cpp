// plnimages DIR [FONT]: draws the demo's pictures with Pelrin and writes them into DIR.
#include <cstdio>
#include <string>

#include "demo/makeimages/pictures.h"
#include "pelrin/all.h"

using namespace plnimages;

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::printf("usage: %s DIR [FONT.ttf]\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    // A font that cannot be opened does not stop the run: the title, logo and sprite are then
    // drawn without lettering.
    const std::string font = argc == 3 ? argv[2] : "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    bool ok = write_rgb(dir + "/bg2.png", make_background_tile());
    // Once ok is false, && skips the drawing as well as the writing of the pictures that follow.
    // Files written before the failure stay in DIR.
    ok = ok && write_palette(dir + "/pln-250.png", make_logo(font), logo_palette());
    ok = ok && write_rgb(dir + "/fade1.png", make_landscape());
    ok = ok && write_rgb(dir + "/fade2.png", make_plasma());
    ok = ok && write_rgb(dir + "/flare1.png", make_flare());
    ok = ok && write_rgba(dir + "/text.png", make_title(font));
    ok = ok && write_rgba(dir + "/plnspr.png", make_sprite(font));
    // Exit status 1 means a picture failed to be written, 2 a wrong argument count.
    if (!ok) {
        std::printf("could not write the pictures into %s\n", dir.c_str());
        return 1;
    }
    std::printf("pictures written to %s\n", dir.c_str());
    return 0;
}
