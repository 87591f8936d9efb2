// plndemo: the program-wide state and the procedures the main sequence, the layout, the text
// window and the shows share.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "pelrin/all.h"
#include "pelrin/platform/exitproc.h"

namespace plndemo {

using namespace pelrin;

struct tpoint {
    int32_t x, y;
};

constexpr tpoint dpos{20, 20};    // top-left corner of the effect area
constexpr tpoint dsize{320, 240}; // size of the effect area
constexpr int textlines = 17;     // lines of the text window; the last is the newest
constexpr size_t textwidth = 80;  // characters kept of a line

struct demo_state {
    tplscreen screen;
    timage memimg{}, memimg2{}, tw{};
    tplmem vscreen, textwin;
    timage image1{}, image2{}, image3{};
    timage im1{}, im2{}, im3{};
    tZTimer timer;
    TFileStream32 s;
    tttf font;
    std::string textbuf[textlines];
    bool fullspeed = false;
    uint16_t startres = 16;
};

// The one state object. It is never destroyed: the program ends through doexit or the error
// device, and nothing of it may outlive the library's own exit procedures.
demo_state& state();

// Nearest integer, halves to even.
inline int32_t near_int(double v) { return int32_t(std::nearbyint(v)); }

// A picture's place: "images/NAME" in the folder the pictures were found in (picture_folder.cpp).
std::string picture_path(const std::string& path);
// Opens `path` (through picture_path) for reading on the state's stream; a missing file ends the
// program with "<path as opened> not found" on the error device.
void openfile(const std::string& path);
// Passes the code to the failure procedure (which ends the program on any error).
inline void check(uint16_t code) { check4fail(code); }
// The screen's depth.
uint16_t screendepth();
// screen.draw(20, 20, f, 0)
void showimage(timage& f);

// True when Enter or Escape was among the waiting keys (all of them are read); Escape ends the
// program through doexit.
bool checkbuttons();
void waitenter();
[[noreturn]] void doexit();

// The greeting and the processor-extension line on the console.
void greet();
void resmenu();
void showscreen();
void showtext(const std::string& s);

void runblocking();
void runadd();
void runxfade();
void runrotate();
void runscaleup();

// The TrueType font of the text: PELRIN_FONT, else verdanab.ttf from the usual font folders,
// else DejaVu Sans Bold.
std::string fontpath();

} // namespace plndemo
