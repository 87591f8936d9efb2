// Where the demo's pictures are: images/ beside the program, else images/ in the current folder
// (the demo's own folder in the source tree, where ./dev run starts it), else the installed pictures,
// found from the program's own place so that an installed tree can be moved as a whole.
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "demo/demo_state.h"

#ifndef PELRIN_DEMO_DATA_FROM_BIN
#define PELRIN_DEMO_DATA_FROM_BIN "../share/pelrin/images"
#endif

namespace plndemo {

namespace {

namespace fs = std::filesystem;

fs::path program_folder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

bool is_folder(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_directory(p, ec);
}

// "images" when the current folder's is used, so that messages name the files as they always did.
std::string find_picture_folder() {
    const fs::path bin = program_folder();
    if (!bin.empty() && is_folder(bin / "images")) return (bin / "images").string();
    if (is_folder("images")) return "images";
    if (!bin.empty()) {
        const fs::path installed = (bin / PELRIN_DEMO_DATA_FROM_BIN).lexically_normal();
        if (is_folder(installed)) return installed.string();
    }
    return "images";
}

} // namespace

std::string picture_path(const std::string& path) {
    static const std::string folder = find_picture_folder();
    const std::string prefix = "images/";
    if (path.compare(0, prefix.size(), prefix) != 0) return path;
    return folder + "/" + path.substr(prefix.size());
}

} // namespace plndemo
