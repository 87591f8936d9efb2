/*
 * Shows one picture at a time and waits for a key, a frame's end or newly added files. The run
 * loop holds the file list, the current index and one picture state; loading a file resets that
 * state, drawing reads it, and keys or the animation timer change it. Leaving the inner waiting
 * loop is what causes a redraw, after a load if the file changed. The zoom helpers and the text
 * line work on plain numbers and need no screen.
 */
#include "tools/plnview/viewer.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "pelrin/all.h"
#include "pelrin/image/formats/formats.h"

namespace plnview {

using namespace pelrin;

int fitting_zoom(int w, int h) {
    if (w <= 0 || h <= 0) return 1;
    // Integer division rounds down, so the tighter side decides: 200 x 100 gives min(640 / 200,
    // 464 / 100) = 3. A 1000 x 500 picture gives 0, raised to 1.
    return std::max(1, std::min(screen_w / w, area_h / h));
}

int larger_zoom(int zoom, int w, int h) {
    // For 10 x 10 the fitting multiple is 46, so 46 is the limit; for 200 x 100 it is 3, so 16 is.
    return std::max(zoom, std::min(zoom + 1, std::max(16, fitting_zoom(w, h))));
}

int shown_delay_ms(int delay_ms) { return delay_ms < 20 ? 100 : delay_ms; }

std::string describe(const std::string& path, int w, int h, int depth, const char* format, int frame,
                     int frames, int zoom) {
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Longer names become 29 characters plus three dots, 32 in all, leaving room for the figures
    // after them.
    if (name.size() > 32) name = name.substr(0, 29) + "...";
    char line[160];
    if (frames > 1)
        std::snprintf(line, sizeof line, "%s  %dx%d  %d bits  %s  frame %d/%d  x%d", name.c_str(), w, h,
                      depth, format, frame + 1, frames, zoom);
    else
        std::snprintf(line, sizeof line, "%s  %dx%d  %d bits  %s  x%d", name.c_str(), w, h, depth, format,
                      zoom);
    return line;
}

namespace {

// The state of the file on show; facts are filled in only when error is errnoerror.
struct shown_picture {
    timage image{};
    picture_facts facts;
    uint16_t error = errnoerror;
    std::string why; // the error in words
    int frame = 0, zoom = 1;
};

// The format a file's first bytes name (unknown when it cannot be read).
picture_format format_of(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    uint8_t head[128] = {};
    f.read(reinterpret_cast<char*>(head), sizeof head);
    return sniff_picture(head, uint32_t(f.gcount()));
}

void open_picture(const std::string& path, shown_picture& p) {
    // The old image must be closed before the reset below, which overwrites the only handle to it.
    // The reset also returns to frame 0.
    closeimage(p.image);
    p = shown_picture{};
    p.error = loadimage(path, p.image, 32, 0);
    if (p.error != errnoerror) {
        // A format this build was made without is told as such, not as a damaged file.
        const picture_format f = p.error == errfalseformat ? format_of(path) : picture_format::unknown;
        p.why = f != picture_format::unknown && !picture_format_readable(f)
                    ? std::string(picture_format_name(f)) + " pictures are not in this build"
                    : geterrorstring(p.error);
        std::fprintf(stderr, "plnview: %s: %s\n", path.c_str(), p.why.c_str());
        return;
    }
    // Must follow the load directly, since it reports on the latest picture loaded.
    p.facts = last_loaded_picture();
    p.zoom = fitting_zoom(p.image.sizex, p.image.sizey);
}

void render(tplscreen& screen, const std::string& path, shown_picture& p) {
    screen.fillrect(0, 0, screen_w - 1, screen_h - 1, screen.rgb(0, 0, 0), filldefault);
    std::string text;
    if (p.error == errnoerror) {
        // The frame is selected before the size is read and the picture drawn, so both refer to
        // that frame.
        if (p.image.numofimages > 1) setsubimage(p.image, uint16_t(p.frame));
        const int w = p.image.sizex * p.zoom, h = p.image.sizey * p.zoom;
        // A picture larger than the area gets negative offsets and stays centred: a width of 1000
        // gives x = -180.
        const int x = (screen_w - w) / 2, y = (area_h - h) / 2;
        if (p.zoom == 1)
            screen.draw(x, y, p.image, drdefault);
        else
            screen.proc_scale(x, y, w, h, p.image, drdefault, screen.mode);
        text = describe(path, p.image.sizex, p.image.sizey, p.facts.depth,
                        picture_format_name(p.facts.format), p.frame, p.image.numofimages, p.zoom);
    } else {
        const size_t slash = path.find_last_of('/');
        text = (slash == std::string::npos ? path : path.substr(slash + 1)) + ": " + p.why;
    }
    // Painted after the picture, so an enlarged one reaching below the picture area cannot cover
    // the text.
    screen.fillrect(0, area_h, screen_w - 1, screen_h - 1, screen.rgb(40, 40, 48), filldefault);
    sysfont.write(screen, 4, area_h + 4, text, int32_t(screen.rgb(230, 230, 230)));
}

} // namespace

int run(std::vector<std::string> files, const std::function<std::vector<std::string>()>& added) {
    tplscreen screen;
    if (!screen.init(screen_w, screen_h, 32, mdauto)) {
        std::fprintf(stderr, "plnview: no 640x480 screen at 32 bits\n");
        return 1;
    }
    size_t index = 0;
    shown_picture p;
    open_picture(files[index], p);
    bool failed = p.error != errnoerror; // a file that did not load makes the exit code 1
    for (;;) {
        render(screen, files[index], p);
        // Wait for a key, or for the animation's next frame; each retrace is a 60th of a second.
        const bool animated = p.error == errnoerror && p.image.numofimages > 1;
        const int delay = animated ? shown_delay_ms(frame_delay_ms(p.image, uint16_t(p.frame))) : 0;
        // Starts again at 0 after every redraw, so a zoom key gives the current frame its full
        // time once more.
        int sixtieths = 0;
        int step = 0; // files to move by
        for (;;) {
            waitretrace();
            if (keypressed()) {
                const char c = readkey();
                if (c == 27) {
                    closeimage(p.image);
                    screen.close();
                    return failed ? 1 : 0;
                }
                // A zero announces a key without a character; its scan code comes with a second
                // read, which must happen here or it would be taken for a key of its own.
                if (c == 0) {
                    const char scan = readkey();
                    step = scan == 77 || scan == 80 ? 1 : scan == 75 || scan == 72 ? -1 : 0;
                } else if (c == ' ' || c == 13) {
                    step = 1;
                } else if (c == 8) {
                    step = -1;
                } else if (c == '+' || c == '=') {
                    p.zoom = larger_zoom(p.zoom, p.image.sizex, p.image.sizey);
                } else if (c == '-') {
                    p.zoom = std::max(p.zoom - 1, 1);
                } else {
                    // Other keys change nothing, so waiting goes on without a redraw.
                    continue;
                }
                break;
            }
            // Compares in whole numbers, without rounding the delay: 100 ms is reached at 6
            // retraces (6000 >= 6000), 20 ms at 2 (2000 >= 1200).
            if (animated && ++sixtieths * 1000 >= delay * 60) {
                p.frame = (p.frame + 1) % p.image.numofimages;
                break;
            }
            // Files given while the viewer runs join the list; the first of them is shown.
            if (added) {
                const std::vector<std::string> more = added();
                if (!more.empty()) {
                    files.insert(files.end(), more.begin(), more.end());
                    // With 3 files and 2 added, 5 - 2 = 3 is the index of the first new one.
                    index = files.size() - more.size();
                    open_picture(files[index], p);
                    failed = failed || p.error != errnoerror;
                    break;
                }
            }
        }
        if (step != 0) {
            // Wraps at both ends. Adding the size before subtracting keeps the unsigned index from
            // going below zero: from 0 of 3 files, (0 + 3 - 1) % 3 = 2.
            index = step > 0 ? (index + 1) % files.size() : (index + files.size() - 1) % files.size();
            open_picture(files[index], p);
            failed = failed || p.error != errnoerror;
        }
    }
}

} // namespace plnview
