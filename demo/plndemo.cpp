// plndemo: asks for a colour depth, builds the framed layout and runs the image-effect shows with
// their explanations in the text window. Enter continues, Escape ends with a fade to black.
#include <initializer_list>

#include "demo/demo_state.h"

using namespace plndemo;

namespace {

// Each string becomes one line of the window. showtext cuts it at textwidth and does not wrap, so
// long sentences have to be split by hand; an empty string scrolls in a blank line.
void lines(std::initializer_list<const char*> text) {
    for (const char* line : text) showtext(line);
}

// Each block of explanation is typed anew; a key during the typing shows the rest at once.
void block(std::initializer_list<const char*> text) {
    // showtext sets this flag when a key is pressed and does not clear it, so without the reset
    // one key press would stop the typing in later blocks too.
    state().fullspeed = false;
    lines(text);
}

// The caption goes up before the file is opened, so it is on screen while the picture is being
// read. The stream g.s is shared by all loads.
void load(const char* caption, const std::string& path, timage& image, int32_t bpp) {
    demo_state& g = state();
    showtext(caption);
    openfile(path);
    check(loadpng(g.s, image, bpp, 0));
}

} // namespace

int main() {
    demo_state& g = state();
    greet();
    resmenu();
    if (!g.screen.init(640, 480, g.startres, 0)) {
        plerror.writeln("Error while initializing video mode");
        halt(1);
    }
    g.timer.Init();
    for (std::string& line : g.textbuf) line.clear();
    g.font.init(fontpath()); // without the font the demo runs without visible text
    // Has to run before the first showtext, because it sets up textwin and the two band images
    // that showtext draws with. The font comes earlier still, as the information column is written
    // here.
    showscreen();

    // Loading messages appear at once instead of being typed with a delay after each character.
    g.fullspeed = true;
    showtext("Please wait while loading images...");
    // Both fade pictures are kept at 32 bits because the shows convert them to their own depth.
    // The flare is loaded at screen depth, since runadd draws it straight onto a surface of that
    // depth. image1 must stay loaded up to runrotate, which still uses it.
    load(".fade1.png", "images/fade1.png", g.image1, 32);
    load(".fade2.png", "images/fade2.png", g.image2, 32);
    load(".flare1.png", "images/flare1.png", g.image3, screendepth());

    block({"", "This is an early demonstration of the", "abilities of Pelrin.",
           "What you will see here are only some", "of the image manipulating effects which",
           "are currently built in. More to come", "and shown..."});
    g.timer.Delay(1000);
    showtext("Starting...");
    // Ends by itself: a picture 320 pixels wide gives 320 >> 2 = 80 block steps, then the title
    // fades in.
    runblocking();

    block({"----", "What you saw was a combination of the", "command \"blockout\" and the command",
           "\"brightness_image\". The text is an", "alphamapped image. You may see: working",
           "with images got very easy in Pelrin -", "no half things anymore! To the next...",
           "Press enter to continue..."});
    waitenter();
    runadd();

    block({"----", "This was simply another flag of a", "draw-operation. It was used here to",
           "force draw to add the content of the", "image to the background of the image.",
           "You are also able to subtract the image", "and to work with an alphamap like PNG-",
           "images can contain one.", "The next effect - press enter..."});
    waitenter();
    runxfade();

    block({"----", "This thing is called crossfading or", "alphablending. In Pelrin, the",
           "procedure is called \"blend\". This", "procedure makes of 2 images another,",
           "where you can decide which image", "covers more the other.", "Enter..."});
    waitenter();
    runrotate();

    block({"----", "This is an image rotation. The res-", "ponsible routine for this is called",
           "rotate_image. It doesn't seem to be", "very fast here, but in this demo",
           "the rotation is combined with various", "other routines. You can reach on a",
           "AMD K6-2 300 up to 20 fps at 640x480x16,", "if you only rotate and show the image.", "Enter..."});
    waitenter();
    runscaleup();

    block({"----", "Much more fancy than the other FX...", "Yea, you see two effects combined here.",
           "Scaleup_image and blur_image are doing", "their work here. Check the source to",
           "see the details.", "Enter..."});
    waitenter();

    block({"----", "That's all folks. More to come soon.", "If there occured something which seems",
           "to be a bug, please contact me", "immediately. Thanks.", "",
           "Report problems on the project's issue tracker."});
    g.timer.Delay(1000);
    // Calls lines and not block, so the flag keeps its state: if a key cut the previous block
    // short, this prompt also appears at once.
    lines({"", "Enter to exit ;)"});
    waitenter();
    doexit();
}
