// What the virtual card shows, and the back ends that present it: a window (SDL2), nothing
// (headless), and PNG files of the presented frames (PELRIN_CAPTURE=DIR).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
    // Shows a frame; nullptr when the card is in text mode.
    virtual void show(const frame* f) = 0;
    // Handles pending window events (keys, closing).
    virtual void pump() {}
    // False where frames go nowhere, so that nobody converts them.
    virtual bool shows() const { return true; }
};

// Provided by display_sdl2.cpp where SDL2 is available; nullptr when no window can be opened.
std::unique_ptr<display_backend> make_window_backend();

// "window" or "headless"; false (and no change) when the window cannot be opened.
bool select_display(const std::string& name);
std::string display_name();

enum class present_reason { retrace, key_poll, timer_wait, mode_change };
// Presents the current picture. Key polls and timer waits present at most 60 times a second;
// a retrace waits for the display's next refresh on the machine clock (pelrin/machine/clock.h).
void present(present_reason why);
void display_mode_changed();
// For the timer unit: a program that waits on a timer still shows its frames.
void on_timer_wait();

// Capture: every presented frame that differs from the one before goes to DIR/frame_NNNNN.png.
void set_capture_dir(const std::string& dir); // "" stops capturing
std::string last_capture_path();
uint32_t captured_frames();
bool write_png_rgb(const std::string& path, const frame& f);

void start_display();

} // namespace pelrin::machine
