// The image-transfer unit's procedure variables, its variant switch and its start-up.
#include "pelrin/image/pl_image.h"

#include "pelrin/core/pl_glob.h"
#include "pelrin/core/surfaces.h"
#include "pelrin/core/switching.h"
#include "pelrin/image/image_routines.h"

namespace pelrin {

// Holds the row routine pointers that image drawing calls through, each set at compile time to a
// plain variant, so they can be called even before start-up. start_pl_image registers switchcpuext
// and runs it once, which turns the CPU flags into a level and applies it to two tables of
// routines. Filling a surface's slots is separate and depends only on whether the surface is
// banked.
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
    use_level(image_routines, level_of(flags));
    use_level(image_resize_routines, level_of(flags));
}

void fill_transfer_slots(tpelrin& surface, bool banked) {
    // The slots are plain pointers, so a surface that changes between linear and banked must be
    // filled again.
    surface.proc_dr_curr = banked ? dr_bnk_gen : dr_lin_gen;
    surface.proc_dr_conv = banked ? dr_bnk_cnv : dr_lin_cnv;
    surface.proc_gt_curr = banked ? gt_bnk_gen : gt_lin_gen;
    surface.proc_scale = banked ? scale_bnk_gen : scale_lin_gen;
}

} // namespace pl_image

void start_pl_image() {
    registercpuswitch(pl_image::switchcpuext);
    // Applies the current flags now, without relying on the registration to do so.
    pl_image::switchcpuext(cpuext);
}

} // namespace pelrin
