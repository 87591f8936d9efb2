// The screen layout: the tiled background, the hatched frame, the text band, the information
// column and the logo.
#include "demo/demo_state.h"

namespace plndemo {

namespace {

// Each count is the screen size divided by the tile size, rounded by near_int: a 64-pixel tile
// across 640 pixels gives 10 columns. A zero width or height gives a count of 0, so nothing is
// divided by zero and nothing is drawn.
void tile_background() {
    demo_state& g = state();
    openfile("images/bg2.png");
    check(loadpng(g.s, g.image1, screendepth(), 0));
    const int32_t tw = g.image1.sizex, th = g.image1.sizey;
    const int32_t rows = th > 0 ? near_int(double(g.screen.mode.resy) / th) : 0;
    const int32_t cols = tw > 0 ? near_int(double(g.screen.mode.resx) / tw) : 0;
    for (int32_t row = 0; row < rows; ++row)
        for (int32_t col = 0; col < cols; ++col) g.screen.draw(col * tw, row * th, g.image1, 0);
    check(closeimage(g.image1));
}

void information_column() {
    demo_state& g = state();
    tplscreen& sc = g.screen;
    const int32_t c = int32_t(sc.gray(127));
    auto put = [&](int32_t y, const std::string& text) { g.font.write(sc, 370, y, text, c); };
    g.font.setfontattributes(0, 0, textsub);
    put(70, sc.getversionstring());
    put(90, "A short show of some abilities");
    put(100, "Pelrin does provide. Note that");
    put(110, "this is only a small amount of");
    put(120, "all available features.");
    tdrvinfo info{};
    getcurrentdriverinfo(info);
    put(140, "Card...: " + info.producer.str() + " " + info.name.str());
    put(150, "Memory.: " + std::to_string(info.memory >> 10) + " KB");
    put(160, "Driver.: " + info.drvname.str());
    put(170, "By.....: " + info.drvprod.str());
    put(180, "Version: " + info.drvversionstr.str());
    put(220, "Available memory: " + std::to_string(MemAvail32() >> 10) + " KB");
}

} // namespace

void showscreen() {
    demo_state& g = state();
    tplscreen& sc = g.screen;
    tile_background();

    sc.setpattern(pthatch);
    sc.fillrect(10, 10, 350, 270, sc.gray(127), fillsub);
    // The pattern stays set on the screen, so it is put back here or the lower panel would be
    // hatched too.
    sc.setpattern(ptdefault);
    sc.fillrect(10, 280, 350, 470, sc.gray(100), fillsub);
    // Corners are inclusive: 339 - 20 + 1 = 320 wide and 240 high, the size of the show pictures.
    sc.fillrect(20, 20, 339, 259, 0, 0);

    // Copied after the shading and before any text. textwin draws into memimg2, while tw keeps the
    // empty band that showtext lays down first to wipe the old lines.
    sc.get(20, 290, 340, 470, g.memimg2);
    check(duplicateimage(g.memimg2, g.tw));
    g.textwin.init(g.memimg2);

    information_column();

    openfile("images/pln-250.png");
    check(loadpng(g.s, g.image1, 0, ldauto));
    sc.draw(365, 15, g.image1, 0);
    check(closeimage(g.image1));
}

} // namespace plndemo
