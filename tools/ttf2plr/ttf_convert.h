// TrueType fonts to 1-bit font files at one point size.
#pragma once

namespace ttf2plr {

// The whole program: banner, arguments, render, save. Returns the exit code.
int run(int argc, const char* const* argv);

} // namespace ttf2plr
