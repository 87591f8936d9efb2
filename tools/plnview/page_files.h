// Pictures the user gives plnview while it runs in a page: chosen with the page's button or
// dropped on its screen, written into the page's memory file system by web/pelrin_page.js.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace plnview {

// Where the page writes them (each in a folder of its own, under its own name).
inline constexpr const char* page_file_folder = "/added";

// In a page: asks the page to take files and returns what hands over the paths given since
// the last call, in the order given. Elsewhere (a window, node): an empty function.
std::function<std::vector<std::string>()> page_files();

} // namespace plnview
