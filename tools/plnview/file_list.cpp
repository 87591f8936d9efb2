/*
 * Turns the command line into one flat list of paths: a folder is replaced by the pictures
 * directly inside it, any other existing path passes through without its content being checked,
 * and the rest are reported.
 */
#include "tools/plnview/file_list.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "pelrin/image/formats/formats.h"

namespace plnview {

namespace {

bool is_picture(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    uint8_t head[128] = {};
    f.read(reinterpret_cast<char*>(head), sizeof head);
    // Only the bytes actually read are passed on, so a file shorter than 128 bytes is judged by
    // what it has.
    const pelrin::picture_format fmt = pelrin::sniff_picture(head, uint32_t(f.gcount()));
    return fmt != pelrin::picture_format::unknown && pelrin::picture_format_readable(fmt);
}

} // namespace

std::vector<std::string> expand_arguments(const std::vector<std::string>& args) {
    std::vector<std::string> out;
    for (const std::string& a : args) {
        std::error_code ec;
        if (std::filesystem::is_directory(a, ec)) {
            std::vector<std::string> found;
            for (const auto& e : std::filesystem::directory_iterator(a, ec))
                if (e.is_regular_file(ec) && is_picture(e.path())) found.push_back(e.path().string());
            // Folder iteration has no specified order; sorting compares bytes, which puts 10.png
            // before 2.png.
            std::sort(found.begin(), found.end());
            if (found.empty()) std::fprintf(stderr, "plnview: %s: no pictures in this folder\n", a.c_str());
            out.insert(out.end(), found.begin(), found.end());
        } else if (std::filesystem::exists(a, ec)) {
            out.push_back(a);
        } else {
            std::fprintf(stderr, "plnview: %s: no such file\n", a.c_str());
        }
    }
    return out;
}

} // namespace plnview
