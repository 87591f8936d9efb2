// Files for tests that write them: a fresh folder below the test build folder, a file's bytes and
// a folder's names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace pelrin::test {

// An empty folder GROUP/NAME below the test build folder (whatever an earlier run left is gone).
inline std::filesystem::path scratch_folder(const std::string& group, const std::string& name) {
    std::filesystem::path p = std::filesystem::path(PELRIN_TEST_BINARY_DIR) / group / name;
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p;
}

inline std::vector<uint8_t> file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::set<std::string> names_in(const std::filesystem::path& dir) {
    std::set<std::string> n;
    for (const auto& e : std::filesystem::directory_iterator(dir)) n.insert(e.path().filename().string());
    return n;
}

} // namespace pelrin::test
