// PLR font files built byte by byte for the tests, and memory streams over them.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "pelrin/platform/newfrontier.h"
#include "pelrin/platform/stream32.h"

namespace pelrin::test {

inline void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
inline void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}
inline uint32_t get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
inline uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// The per-sub-font values (header bytes 88..127, or a 40-byte sub-font record).
struct subvals {
    uint8_t bpp = 1;
    uint16_t bpl = 1, sizex = 8, sizey = 8, baseline = 6, descender = 0, start = 32, end = 127;
    uint8_t distance = 0, rx = 0, ry = 0;
    int32_t usedcolors = 2, spacer = 4;
};

inline void put_sub(std::vector<uint8_t>& b, size_t at, const subvals& s) {
    put32(b, at, 0);
    b[at + 4] = s.bpp;
    put16(b, at + 5, s.bpl);
    put16(b, at + 7, s.sizex);
    put16(b, at + 9, s.sizey);
    put16(b, at + 11, s.baseline);
    put16(b, at + 13, s.descender);
    put16(b, at + 15, s.start);
    put16(b, at + 17, s.end);
    b[at + 19] = s.distance;
    b[at + 20] = s.rx;
    b[at + 21] = s.ry;
    put32(b, at + 22, uint32_t(s.usedcolors));
    put32(b, at + 26, uint32_t(s.spacer));
}

struct headvals {
    std::string id = "Fnt2";
    uint16_t version = 0x0101;
    uint16_t nsub = 0;
    int32_t flags = 0;
    uint16_t data = 0;          // what the file says in the handle field
    bool size_from_data = true; // else `size`
    int32_t size = 0;
    subvals sub;
};

inline std::vector<uint8_t> make_file(const headvals& h, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> b(128, 0);
    std::memcpy(b.data(), h.id.data(), std::min<size_t>(4, h.id.size()));
    put16(b, 4, h.version);
    std::memcpy(b.data() + 6, "Test", 4);
    std::memcpy(b.data() + 70, "BMP1", 4);
    put16(b, 74, h.nsub);
    put16(b, 76, h.data);
    put32(b, 80, uint32_t(h.size_from_data ? int32_t(data.size()) : h.size));
    put32(b, 84, uint32_t(h.flags));
    put_sub(b, 88, h.sub);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// A 1-bit glyph drawn as rows of '#' (set) and '.'; width defaults to the longest row.
struct bitglyph {
    std::vector<std::string> rows;
    int w = -1;
    int width() const {
        if (w >= 0) return w;
        size_t m = 0;
        for (auto& r : rows) m = std::max(m, r.size());
        return int(m);
    }
};
using bitset_map = std::map<int, bitglyph>;

// Data block of a 1-bit font: one table per sub-font, the sub-font records when there are more
// than one, then the glyphs. Codes without a glyph point at a shared empty record.
inline std::vector<uint8_t> bit_data(uint16_t start, uint16_t end, uint16_t bpl,
                                     const std::vector<bitset_map>& subs,
                                     const std::vector<subvals>& records = {}) {
    const size_t count = size_t(end) - start + 1, n = subs.size();
    std::vector<uint8_t> b(n * count * 4 + (n > 1 ? n * 40 : 0), 0);
    for (size_t k = 0; k < n && n > 1; ++k) put_sub(b, n * count * 4 + k * 40, records.at(k));
    const size_t empty = b.size();
    b.push_back(0), b.push_back(0);
    for (size_t k = 0; k < n; ++k)
        for (size_t i = 0; i < count; ++i) {
            auto it = subs[k].find(int(start + i));
            if (it == subs[k].end()) {
                put32(b, (k * count + i) * 4, uint32_t(empty));
                continue;
            }
            put32(b, (k * count + i) * 4, uint32_t(b.size()));
            const bitglyph& g = it->second;
            b.push_back(uint8_t(g.width()));
            b.push_back(uint8_t(g.rows.size()));
            for (auto& r : g.rows) {
                std::vector<uint8_t> row(bpl, 0);
                for (size_t x = 0; x < r.size() && x < bpl * 8u; ++x)
                    if (r[x] == '#') row[x / 8] |= uint8_t(1u << (x % 8));
                b.insert(b.end(), row.begin(), row.end());
            }
        }
    return b;
}

// A memory stream that counts the calls of its destructor procedure.
class watched_stream : public TMemStream32 {
  public:
    int dones = 0;
    void Done() override {
        ++dones;
        TMemStream32::Done();
    }
};

// A memory stream over a copy of some bytes, in a block of its own.
class mem_source {
  public:
    explicit mem_source(const std::vector<uint8_t>& bytes) {
        GetMem32(sel_, int32_t(bytes.size() + 1));
        if (!bytes.empty()) std::memcpy(selbase(sel_), bytes.data(), bytes.size());
        stream.Init(ptr48_of(sel_), int32_t(bytes.size()));
    }
    ~mem_source() {
        if (stream.dones == 0) stream.Done();
        FreeMem32(sel_);
    }
    mem_source(const mem_source&) = delete;
    mem_source& operator=(const mem_source&) = delete;

    watched_stream stream;

  private:
    TSelector sel_ = 0;
};

} // namespace pelrin::test
