// A stroked CHR font of one character 'A': a move to (0, 5) and a stroke to (6, 5) in CHR units
// (y upwards from the origin, cap height 10), i.e. a horizontal bar 5 units below the top of the
// cell; width 8.
#pragma once

#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

namespace pelrin::test {

inline std::vector<uint8_t> small_chr() {
    std::vector<uint8_t> chr(128, 0);
    std::memcpy(&chr[0], "PK\x08\x08", 4);
    chr[80] = 0x1A;
    chr[81] = 128;
    std::vector<uint8_t> head(16 + 3, 0);
    head[0] = '+';
    head[1] = 1;
    head[4] = 'A';
    head[5] = uint8_t(head.size());
    head[8] = 10;
    head[16 + 2] = 8; // width
    const uint8_t strokes[] = {0x80 | 0, 5, 0x80 | 6, 0x80 | 5, 0, 0};
    chr.insert(chr.end(), head.begin(), head.end());
    chr.insert(chr.end(), std::begin(strokes), std::end(strokes));
    return chr;
}

} // namespace pelrin::test
