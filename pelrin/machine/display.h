// What the stand-in PC's monitor shows, and the back ends that present it: a window (SDL2),
// nothing (headless), and PNG files of the presented graphics frames (PELRIN_CAPTURE=DIR).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pelrin/machine/window_fit.h"
#include "pelrin/platform/whole_file.h"

namespace pelrin::machine {

// One presented picture, 0x00RRGGBB per pixel.
struct frame {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

// The picture of the current graphics mode from its display start; false in text mode.
bool current_frame(frame& f);

class display_backend {
  public:
    virtual ~display_backend() = default;
    virtual const char* name() const = 0;
    // Shows a frame: the graphics mode's picture or the drawn text screen. The frame stays alive
    // and unchanged until the next show, so a back end may draw it again (a resized window).
    // `at_retrace`: the program waits for the refresh, so the frame may wait for it too.
    virtual void show(const frame* f, bool at_retrace) = 0;
    // Handles pending window events (keys, closing).
    virtual void pump() {}
    // False where frames go nowhere, so that nobody converts them.
    virtual bool shows() const { return true; }
    // Waits for the display's refresh at or after `deadline` (machine clock) where the back end
    // has refreshes of its own to keep to; false leaves the wait to the machine clock.
    virtual bool wait_refresh(int64_t deadline) {
        (void)deadline;
        return false;
    }
};

// Provided by display_sdl2.cpp where SDL2 is available, by display_page.cpp in a WebAssembly
// build shown in a page (the page's canvas); nullptr when no window can be opened, with the
// reason in `why`.
std::unique_ptr<display_backend> make_window_backend(std::string& why);
#ifdef __EMSCRIPTEN__
// Whether a WebAssembly program runs in a page (display_page.cpp): there the page is its desktop.
bool in_page();
#endif

// "window" or "headless", at once; false (and no change) when the window cannot be opened.
bool select_display(const std::string& name);
// The back end shown now: "headless" until a wanted window has opened.
std::string display_name();
// What start-up does where a window is wanted (PELRIN_DISPLAY=window, or a desktop is there): the
// window opens when the program first needs the monitor (a graphics mode set, a retrace wait, a
// key wait or poll, a timer wait) and shows what the monitor shows then, the text screen with what
// was written on it so far. A program that only computes, writes text or files opens none. When it
// cannot be opened then, one line on standard error says why and the program runs headless.
void open_window_when_needed();

// How the window shapes pictures (PELRIN_ASPECT, read at start-up).
aspect_setting shown_aspect();
void set_shown_aspect(aspect_setting a);

// text_output: a program wrote to the text screen (the console).
enum class present_reason { retrace, key_poll, timer_wait, mode_change, text_output };
// Presents the current picture: the graphics frame, or in text mode the text screen (drawn again
// only where it changed). Key polls, timer waits and text output present at most 60 times a
// second; a retrace waits for the display's next refresh on the machine clock (pelrin/platform/clock.h).
void present(present_reason why);
// How many pictures went to the back end (graphics frames converted, text screens drawn).
uint32_t shown_frames();
void display_mode_changed();
// For the timer unit: a program that waits on a timer still shows its frames.
void on_timer_wait();

// Capture: every presented frame that differs from the one before goes to DIR/frame_NNNNN.png,
// NNNNN its place in the series (a frame that could not be written keeps its number). A folder
// another program captures into is refused with a message; a series that lost frames says how
// many, and the first, when it ends (another folder, no folder, or the program's end).
void set_capture_dir(const std::string& dir); // "" stops capturing
std::string last_capture_path();
uint32_t captured_frames(); // frames written since the program started
// Writes a frame as a PNG file at `path` whole or not at all (pelrin/platform/whole_file.h): 0,
// or the errno of the failure (EEXIST when keeping an existing file). The PNG unit fills the slot
// at its start; until then nothing is written.
using frame_png_writer = int (*)(const std::string& path, const frame& f, existing_file existing);
void set_frame_png_writer(frame_png_writer writer);
int write_frame_png(const std::string& path, const frame& f, existing_file existing = existing_file::replace);
bool write_png_rgb(const std::string& path, const frame& f); // true when written
// Saves a shown picture, at its own size, to the first free pelrin_NNNN.png of the working folder
// from `next_number` on (which moves past it) and says on stderr where or why not: the name
// written, or "" when nothing was.
std::string save_shown_picture(const frame& f, unsigned& next_number);
// The series behind set_capture_dir (capture.cpp): starting one makes and locks the folder (false,
// told on stderr, when it cannot be had); a frame gets the next number and its path, and the
// result of its write (0 or an errno); the first failure of a series is told on stderr with its
// path and reason, once.
bool start_capture_series(const std::string& dir);
void end_capture_series();
int capture_frame(const frame& f, std::string& path);
void report_capture_failure(const std::string& path, int err);

void start_display();

} // namespace pelrin::machine
