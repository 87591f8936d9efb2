#include "tools/plnview/page_files.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// (The bodies are JavaScript, which the C++ formatter would break.)
// clang-format off
EM_JS(int, plnview_page_accept_files, (const char* folder), {
    return typeof pelrinPage !== 'undefined' && pelrinPage.there() && pelrinPage.acceptFiles(UTF8ToString(folder))
        ? 1 : 0;
});
// The oldest path given and not yet taken: its length in bytes with the ending zero, copied (and
// taken) only when that fits `size`; 0 when there is none.
EM_JS(int, plnview_page_next_file, (char* to, int size), {
    const path = pelrinPage.nextFile();
    if (path === null) return 0;
    const need = lengthBytesUTF8(path) + 1;
    if (need <= size) {
        stringToUTF8(path, to, size);
        pelrinPage.takeFile();
    }
    return need;
});
// clang-format on
#endif

namespace plnview {

std::function<std::vector<std::string>()> page_files() {
#ifdef __EMSCRIPTEN__
    if (plnview_page_accept_files(page_file_folder)) {
        return [] {
            std::vector<std::string> out;
            std::string path(256, '\0');
            for (int need; (need = plnview_page_next_file(path.data(), int(path.size()))) > 0;) {
                if (size_t(need) > path.size()) {
                    path.resize(size_t(need));
                    continue;
                }
                out.emplace_back(path.c_str());
            }
            return out;
        };
    }
#endif
    return {};
}

} // namespace plnview
