// The viewer: one picture at a time on a 640 x 480 screen at 32 bits, grown by whole multiples,
// with its file name, size, depth and format on the text line below it; animations play at
// their frame delays.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace plnview {

// The picture area above the text line.
constexpr int screen_w = 640, screen_h = 480, text_h = 16, area_h = screen_h - text_h;

// The largest whole multiple at which a w x h picture fits the picture area (at least 1).
int fitting_zoom(int w, int h);
// The multiple one larger than `zoom` for a w x h picture: up to 16 times, or up to the fitting
// multiple where that is larger (so a small picture shown at its fitting size never shrinks).
int larger_zoom(int zoom, int w, int h);
// The display time of an animation frame: delays under 20 ms show for 100 ms, as browsers do
// (many files carry 0 for "as fast as you can", which no one means).
int shown_delay_ms(int delay_ms);
// The text line for a loaded picture.
std::string describe(const std::string& path, int w, int h, int depth, const char* format, int frame,
                     int frames, int zoom);

// Runs the viewer over the files (at least one); the exit code: 0 after Escape, 1 when the
// screen cannot be opened or a file shown did not load (its error was told on standard error).
// `added`, when given, is asked between pictures for files given since (in the page: chosen or
// dropped by the user); they join the end of the list and the first of them is shown.
int run(std::vector<std::string> files, const std::function<std::vector<std::string>()>& added = {});

} // namespace plnview
