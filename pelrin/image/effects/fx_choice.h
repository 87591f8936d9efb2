// The kernel each effect takes for an image's depth: one first-match list for each effect
// (core/depth_rules.h). The lists read the procedure variables when they are made, so they follow
// the processor level. A depth without a rule has no kernel: the effect refuses the image with
// errfalsebpp and, for an opened image, the combination is reported once (core/unsupported.h).
#pragma once

#include <array>

#include "pelrin/core/depth_rules.h"
#include "pelrin/core/images.h"
#include "pelrin/core/unsupported.h"
#include "pelrin/image/pl_fx.h"
#include "pelrin/image/pl_image.h"

namespace pelrin::fx {

inline std::array<depth_rule<tbrightproc>, 4> brightness_rules() {
    return {{{15, brightness_15}, {16, brightness_16}, {24, brightness_24}, {32, brightness_32}}};
}

// Images with an alpha channel only; 32 bits is the one depth that carries it.
using tchannelproc = void (*)(TSelOfs32 row, uint32_t count, uint8_t bright);
inline std::array<depth_rule<tchannelproc>, 1> alpha_rules() { return {{{32, brightness_chn}}}; }

inline std::array<depth_rule<tfadeproc>, 4> fadeout_rules() {
    return {{{15, fadeout_15}, {16, fadeout_16}, {24, fadeout_24}, {32, fadeout_32}}};
}

// The table blend of the plain level: one call over the whole frame, or one a row over the row's
// pixels (each image advancing by its own bpl). The vector level blends every depth alike.
struct table_blend {
    void (*kernel)(TSelOfs32 src1, TSelOfs32 src2, TSelOfs32 dst, TSelOfs32 table, uint32_t count);
    bool per_row;
    explicit operator bool() const { return kernel != nullptr; }
};
inline std::array<depth_rule<table_blend>, 2> blend_rules() {
    return {{{24, {blend_24_fast, true}}, {32, {blend_32_fast, false}}}};
}

// `keep`: the kernels that leave the destination pixels outside the source as they are.
inline std::array<depth_rule<trotateproc>, 5> rotate_rules(bool keep) {
    return {{{8, keep ? rotate_8_trans : rotate_8},
             {15, keep ? rotate_1516_trans : rotate_1516},
             {16, keep ? rotate_1516_trans : rotate_1516},
             {24, keep ? rotate_24_trans : rotate_24},
             {32, keep ? rotate_32_trans : rotate_32}}};
}

inline std::array<depth_rule<tblockproc>, 5> blockout_rules() {
    return {{{8, block_8}, {15, block_1516}, {16, block_1516}, {24, block_24}, {32, block_32}}};
}

inline std::array<depth_rule<tblurproc>, 2> blur_rules() { return {{{24, blur_24}, {32, blur_32}}}; }

inline std::array<depth_rule<tscaleupproc>, 5> scaleup_rules() {
    return {{{8, scaleup_8}, {15, scaleup_1516}, {16, scaleup_1516}, {24, scaleup_24}, {32, scaleup_32}}};
}

// The kernel for `bpp`-bit images in the list `make()` gives, empty when none; a miss on an
// opened image is reported as `effect`'s. Kept out of line: the list then lives in this call's
// frame alone, and the effect's row loop keeps its row addresses in registers.
template <class Make>
[[gnu::noinline]] auto choose_kernel(const char* effect, Make make, int32_t bpp, bool opened) {
    const auto k = first_match(make(), bpp);
    if (!k && opened) report_unsupported_effect(effect, bpp);
    return k;
}

// The kernel of `image`'s depth (a closed record is refused for what it is, not for its depth).
template <class Make> auto choose(const char* effect, Make make, const timage& image) {
    return choose_kernel(effect, make, image.bpp, image_opened(image));
}

} // namespace pelrin::fx
