// The image-transfer unit's procedure variables, its variant switch and its start-up.
#include "pelrin/image/pl_image.h"

#include "pelrin/core/pl_glob.h"
#include "pelrin/core/surfaces.h"
#include "pelrin/core/switching.h"
#include "pelrin/image/transfer/scale_wide.h"

namespace pelrin {

constinit trowproc add_15 = add_15_386;
constinit trowproc add_16 = add_16_386;
constinit trowproc sub_15 = sub_15_386;
constinit trowproc sub_16 = sub_16_386;
constinit trowproc add_32 = add_32_386;
constinit trowproc sub_32 = sub_32_386;
constinit trowproc alpha_32 = alpha_32_386;
constinit tblendproc blend_32 = blend_32_386;
constinit tspriteproc spritemem_8 = sprite_8;
constinit tspriteproc spritemem_1516 = sprite_1516;
constinit tspriteproc spritemem_32 = sprite_32;
constinit tresizeproc doublesize_32 = doublesize_32_386;
constinit tresizeproc halfsize_32 = halfsize_32_386;
constinit trowproc add_24 = add_24_386;
constinit trowproc sub_24 = sub_24_386;
constinit trowproc alpha_15 = alpha_15_386;
constinit trowproc alpha_16 = alpha_16_386;
constinit trowproc alpha_24 = alpha_24_386;
constinit tresizeproc doublesize_24 = doublesize_24_386;
constinit tresizeproc halfsize_24 = halfsize_24_386;

namespace pl_image {

void switchcpuext(int32_t flags) {
    const bool v = (flags & cpummx) != 0;
    const cpu_level level = level_of(flags);
    add_15 = pick(level, add_15_386, add_15_sse2, add_15_avx2);
    add_16 = pick(level, add_16_386, add_16_sse2, add_16_avx2);
    sub_15 = pick(level, sub_15_386, sub_15_sse2, sub_15_avx2);
    sub_16 = pick(level, sub_16_386, sub_16_sse2, sub_16_avx2);
    alpha_15 = pick(level, alpha_15_386, alpha_15_sse2, alpha_15_avx2);
    alpha_16 = pick(level, alpha_16_386, alpha_16_sse2, alpha_16_avx2);
    add_32 = pick(level, add_32_386, add_32_mmx, add_32_avx2);
    sub_32 = pick(level, sub_32_386, sub_32_mmx, sub_32_avx2);
    alpha_32 = pick(level, alpha_32_386, alpha_32_mmx, alpha_32_avx2);
    blend_32 = v ? blend_32_mmx : blend_32_386;
    spritemem_8 = v ? spritemem_8_mmx : sprite_8;
    spritemem_1516 = v ? spritemem_1516_mmx : sprite_1516;
    spritemem_32 = v ? spritemem_32_mmx : sprite_32;
    doublesize_32 = v ? doublesize_32_mmx : doublesize_32_386;
    halfsize_32 = v ? halfsize_32_mmx : halfsize_32_386;
    filter::down_column_blocks =
        pick(level, filter::column_blocks{}, filter::column_blocks{}, filter::down_column_blocks_avx2);
    filter::sample32_blocks =
        pick(level, filter::sample_blocks{}, filter::sample_blocks{}, filter::sample32_blocks_avx2);
}

void fill_transfer_slots(tpelrin& surface, bool banked) {
    surface.proc_dr_curr = banked ? dr_bnk_gen : dr_lin_gen;
    surface.proc_dr_conv = banked ? dr_bnk_cnv : dr_lin_cnv;
    surface.proc_gt_curr = banked ? gt_bnk_gen : gt_lin_gen;
    surface.proc_scale = banked ? scale_bnk_gen : scale_lin_gen;
}

} // namespace pl_image

void start_pl_image() {
    registercpuswitch(pl_image::switchcpuext);
    pl_image::switchcpuext(cpuext);
}

} // namespace pelrin
