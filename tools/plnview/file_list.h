// The files plnview shows: the arguments in their order, a folder standing for the files in it
// (sorted by name) whose first bytes name a format loadimage reads.
#pragma once

#include <string>
#include <vector>

namespace plnview {

// Missing arguments are reported on standard error and left out.
std::vector<std::string> expand_arguments(const std::vector<std::string>& args);

} // namespace plnview
