#include "tools/chr2plr/chr_convert.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tools/messages.h"

namespace chr2plr {

namespace {

// Reads of the file through these helpers never leave it.
struct reader {
    const std::vector<uint8_t>& f;
    bool inside(size_t pos, size_t len) const { return pos <= f.size() && len <= f.size() - pos; }
    uint16_t word(size_t pos) const { return uint16_t(f[pos] | f[pos + 1] << 8); }
};

int signed7(uint8_t b) { return (b & 0x40) ? int(b & 0x7F) - 128 : int(b & 0x7F); }

struct layout {
    size_t h = 0;       // the stroke header
    uint32_t n = 0;     // characters
    uint32_t first = 0; // first code
    size_t strokes = 0; // the stroke definitions
    int cap = 0, base = 0, desc = 0;
};

std::optional<layout> locate(const reader& r) {
    const auto& f = r.f;
    if (!r.inside(0, 68) || f[0] != 'P' || f[1] != 'K' || f[2] != 8 || f[3] != 8) return std::nullopt;
    size_t e = 0;
    while (e <= 301 && e < f.size() && f[e] != 0x1A) ++e;
    if (e > 301 || e >= f.size() || !r.inside(e + 1, 2)) return std::nullopt;
    layout l;
    l.h = r.word(e + 1);
    if (!r.inside(l.h, 16) || f[l.h] != '+') return std::nullopt;
    l.n = r.word(l.h + 1);
    l.first = f[l.h + 4];
    l.strokes = l.h + r.word(l.h + 5);
    l.cap = int8_t(f[l.h + 8]);
    l.base = int8_t(f[l.h + 9]);
    l.desc = int8_t(f[l.h + 10]);
    // A font without characters, or with codes beyond 255, cannot be described by the header.
    if (l.n == 0 || l.first + l.n > 256) return std::nullopt;
    if (!r.inside(l.h + 16, 3 * size_t(l.n)) || !r.inside(l.strokes, 0)) return std::nullopt;
    return l;
}

void put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// One pass over all characters with the given cap height. Returns false when the font does not
// fit the converter's limits; sets `raise` when a point lies above the cell.
bool build(const reader& r, const layout& l, int sizey, std::vector<uint8_t>& out, size_t& size,
           bool& raise) {
    const auto& f = r.f;
    std::fill(out.begin(), out.end(), 0);
    raise = false;
    size_t pos = size_t(l.n) * 4;
    for (uint32_t i = 0; i < l.n; ++i) {
        put32(&out[4 * i], uint32_t(pos));
        const size_t width = f[l.h + 16 + 2 * size_t(l.n) + i];
        const size_t k = r.word(l.h + 16 + 2 * size_t(i)) / 2;
        size_t points = 0;
        int recsizey = 0;
        for (size_t s = l.strokes + 2 * k;; s += 2) {
            if (!r.inside(s, 2)) return false;
            const uint8_t b0 = f[s], b1 = f[s + 1];
            if (points > 0 && !(b0 & 0x80)) break;
            if (points == max_points) return false;
            const bool draw = (b0 & 0x80) && (b1 & 0x80);
            const int x = std::max(signed7(b0), 0);
            const int y = sizey - signed7(b1);
            if (y < 0) {
                raise = true;
                return true;
            }
            const size_t at = pos + 4 + 3 * points;
            if (at + 3 > out.size()) return false;
            out[at] = draw ? 2 : 1;
            out[at + 1] = uint8_t(x);
            out[at + 2] = uint8_t(y);
            recsizey = std::max(recsizey, y);
            ++points;
            if (!draw && !(b0 & 0x80)) break; // an end or scan marker taken as the first stroke
        }
        out[pos] = uint8_t(width);
        out[pos + 1] = uint8_t(recsizey + 1);
        out[pos + 2] = uint8_t(points);
        out[pos + 3] = uint8_t(points >> 8);
        pos += 4 + 3 * points;
    }
    size = pos;
    return true;
}

// Reads and converts one file, telling on standard error why when it cannot. Files longer than
// max_input bytes are refused before anything is read; folders, devices and read errors are
// refused too.
std::optional<font> load(const std::string& path) {
    std::vector<uint8_t> file;
    if (const int err = plrfile::read_small_file(path, max_input, file)) {
        tools::tell_file_error("chr2plr", "read", path, err);
        return std::nullopt;
    }
    std::optional<font> f = convert(file);
    if (!f)
        tools::tell_file_error("chr2plr", "convert", path, "not a CHR font within the converter's limits");
    return f;
}

bool write(const std::string& path, const font& f) {
    const int err = plrfile::write_font(path, f.head, f.data.data());
    if (err) tools::tell_file_error("chr2plr", "write", path, err);
    return err == 0;
}

bool is_chr_name(const std::string& name) {
    if (name.size() < 5) return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".chr";
}

} // namespace

std::optional<font> convert(const std::vector<uint8_t>& file) {
    const reader r{file};
    auto l = locate(r);
    if (!l) return std::nullopt;

    font out{plrfile::new_header("VECF"), std::vector<uint8_t>(max_output)};
    plrfile::header& hd = out.head;
    std::memcpy(hd.name, &file[4], 32);
    hd.name[31] = 0;
    std::memcpy(hd.copyright, &file[36], 32);
    hd.copyright[31] = 0;
    hd.flags = plrfile::fnscaleable | plrfile::fnvector;
    hd.bpp = 1;
    hd.usedcolors = 1;
    hd.baseline = uint16_t(l->cap + l->base);
    hd.descender = uint16_t(l->cap + l->desc);
    hd.startchar = uint16_t(l->first);
    hd.endchar = uint16_t(l->first + l->n - 1);
    // A font without character 32 has no width for it: such characters advance by nothing.
    hd.spacer =
        (l->first <= 32 && 32 < l->first + l->n) ? file[l->h + 16 + 2 * size_t(l->n) + 32 - l->first] : 0;

    // Fonts whose size fields are too small get their cap height raised until every point lies in
    // the cell; a point's y can be at most 64 above the cap, so the raising always ends.
    int sizey = l->cap;
    size_t size = 0;
    for (;;) {
        bool raise = false;
        if (!build(r, *l, sizey, out.data, size, raise)) return std::nullopt;
        if (!raise) break;
        ++sizey;
        if (sizey > 127 + 64) return std::nullopt;
    }
    hd.sizey = uint16_t(sizey);
    hd.size = int32_t(size);
    out.data.resize(size);
    return out;
}

std::string output_name(const std::string& input) {
    size_t dot = input.rfind('.');
    return (dot == std::string::npos ? input : input.substr(0, dot)) + ".plr";
}

int run(int argc, const char* const* argv) {
    std::printf("\nCHR BGI-Font to Pelrin FoNt (PLR) V1.01 converter 1.1\n");
    const bool mass = argc >= 2 && std::strcmp(argv[1], "*.chr") == 0;
    if (argc < 2 || (argc == 2 && !mass)) {
        std::printf("Converts any BGI CHR-font to an PLR-font, which is useable by Pelrin\n"
                    "WARNING: due to some CHR fonts contain incorrect size variables, the\n"
                    "         converter isn't always able to do a correct conversion!!\n\n"
                    "Usage:\nCHR2PLR [input.chr] [output.plr]\nor CHR2PLR *.chr\nfor mass conversion\n");
        // The help (no arguments) asks for nothing more; a wrong count is told.
        if (argc > 1)
            std::fprintf(stderr,
                         "chr2plr: 2 arguments are needed (input.chr output.plr) or '*.chr', not %d\n",
                         argc - 1);
        return 1;
    }
    if (!mass) {
        const std::optional<font> f = load(argv[1]);
        if (!f) {
            std::printf("Error -- Input file not valid\n");
            return 1;
        }
        if (!write(argv[2], *f)) return 1;
        std::printf("Conversion done.\n");
        return 0;
    }

    std::vector<std::string> names;
    if (DIR* d = opendir(".")) {
        while (dirent* e = readdir(d)) {
            struct stat st;
            if (is_chr_name(e->d_name) && stat(e->d_name, &st) == 0 && S_ISREG(st.st_mode))
                names.push_back(e->d_name);
        }
        closedir(d);
    }
    if (names.empty()) {
        std::printf("Error -- No CHR files found\n");
        std::fprintf(stderr, "chr2plr: no file named *.chr in the current folder\n");
        return 1;
    }
    std::sort(names.begin(), names.end());
    int code = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        std::printf("\r%s      ", name.c_str());
        std::optional<font> f;
        if (i < max_files)
            f = load(name);
        else
            tools::tell_file_error("chr2plr", "convert", name, "more files than one run converts");
        if (!f) {
            std::printf("\nError -- Input file not valid (%s)\n", name.c_str());
            code = 1;
            continue;
        }
        if (!write(output_name(name), *f)) return 1;
    }
    std::printf("\nConversion done. %zu Fonts converted\n", names.size());
    return code;
}

} // namespace chr2plr
