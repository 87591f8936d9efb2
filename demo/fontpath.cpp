// Where the text font comes from: the PELRIN_FONT setting, else verdanab.ttf from the usual font
// folders, else DejaVu Sans Bold.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "demo/demo_state.h"

namespace plndemo {

namespace {

namespace fs = std::filesystem;

// The first file named verdanab.ttf (any case) below dir.
std::string find_verdana(const fs::path& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return {};
    for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (name == "verdanab.ttf" && it->is_regular_file(ec)) return it->path().string();
    }
    return {};
}

} // namespace

std::string fontpath() {
    if (const char* f = std::getenv("PELRIN_FONT"); f && *f) {
        std::error_code ec;
        if (!fs::is_regular_file(f, ec))
            std::fprintf(stderr,
                         "plndemo: PELRIN_FONT=%s names no font file (a TrueType .ttf file is expected); the "
                         "demo runs without text\n",
                         f);
        return f;
    }
    std::vector<fs::path> folders = {"/usr/share/fonts", "/usr/local/share/fonts"};
    if (const char* home = std::getenv("HOME"); home && *home) {
        folders.push_back(fs::path(home) / ".local/share/fonts");
        folders.push_back(fs::path(home) / ".fonts");
    }
    for (const fs::path& dir : folders)
        if (std::string found = find_verdana(dir); !found.empty()) return found;
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
}

} // namespace plndemo
