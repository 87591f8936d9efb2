// The routine tables of surfaces by depth: set4lin and set4bnk fill a surface's drawing slots
// with the per-depth driver family of its depth and addressing and its image-transfer slots.
// They live at the top of the library because they bring the drivers and the image unit together.
#include "pelrin/core/surfaces.h"
#include "pelrin/drivers/alpha_span.h"
#include "pelrin/drivers/drv_1516.h"
#include "pelrin/drivers/drv_2432.h"
#include "pelrin/image/pl_image.h"

namespace pelrin {

namespace {

struct depth_family {
    tproc_pp pp;
    tproc_ap ap;
    tproc_gp gp;
    tproc_pp addp, subp;
    tproc_hline hline;
    tproc_patternln pline;
    tproc_vline vline;
    tproc_line line;
    tcalcofs calcofs;
    tproc_alpha_span alpha_span;
};

constexpr depth_family family_15_lin{.pp = pp_1516_lin,
                                     .ap = ap_15_lin,
                                     .gp = gp_1516_lin,
                                     .addp = addp_15_lin,
                                     .subp = subp_15_lin,
                                     .hline = hline_1516_lin,
                                     .pline = pline_1516_lin,
                                     .vline = vline_1516_lin,
                                     .line = line_1516_lin,
                                     .calcofs = calcofs_1516_lin,
                                     .alpha_span = alpha_span_15_lin};
constexpr depth_family family_16_lin{.pp = pp_1516_lin,
                                     .ap = ap_16_lin,
                                     .gp = gp_1516_lin,
                                     .addp = addp_16_lin,
                                     .subp = subp_16_lin,
                                     .hline = hline_1516_lin,
                                     .pline = pline_1516_lin,
                                     .vline = vline_1516_lin,
                                     .line = line_1516_lin,
                                     .calcofs = calcofs_1516_lin,
                                     .alpha_span = alpha_span_16_lin};
constexpr depth_family family_24_lin{.pp = pp_24_lin,
                                     .ap = ap_24_lin,
                                     .gp = gp_24_lin,
                                     .addp = addp_24_lin,
                                     .subp = subp_24_lin,
                                     .hline = hline_24_lin,
                                     .pline = pline_24_lin,
                                     .vline = vline_24_lin,
                                     .line = line_24_lin,
                                     .calcofs = calcofs_24_lin,
                                     .alpha_span = alpha_span_24_lin};
constexpr depth_family family_32_lin{.pp = pp_32_lin,
                                     .ap = ap_32_lin,
                                     .gp = gp_32_lin,
                                     .addp = addp_32_lin,
                                     .subp = subp_32_lin,
                                     .hline = hline_32_lin,
                                     .pline = pline_32_lin,
                                     .vline = vline_32_lin,
                                     .line = line_32_lin,
                                     .calcofs = calcofs_32_lin,
                                     .alpha_span = alpha_span_32_lin};
constexpr depth_family family_15_bnk{.pp = pp_1516_bnk,
                                     .ap = ap_15_bnk,
                                     .gp = gp_1516_bnk,
                                     .addp = addp_15_bnk,
                                     .subp = subp_15_bnk,
                                     .hline = hline_1516_bnk,
                                     .pline = pline_1516_bnk,
                                     .vline = vline_1516_bnk,
                                     .line = line_1516_bnk,
                                     .calcofs = calcofs_1516_bnk,
                                     .alpha_span = alpha_span_15_bnk};
constexpr depth_family family_16_bnk{.pp = pp_1516_bnk,
                                     .ap = ap_16_bnk,
                                     .gp = gp_1516_bnk,
                                     .addp = addp_16_bnk,
                                     .subp = subp_16_bnk,
                                     .hline = hline_1516_bnk,
                                     .pline = pline_1516_bnk,
                                     .vline = vline_1516_bnk,
                                     .line = line_1516_bnk,
                                     .calcofs = calcofs_1516_bnk,
                                     .alpha_span = alpha_span_16_bnk};
constexpr depth_family family_32_bnk{.pp = pp_32_bnk,
                                     .ap = ap_32_bnk,
                                     .gp = gp_32_bnk,
                                     .addp = addp_32_bnk,
                                     .subp = subp_32_bnk,
                                     .hline = hline_32_bnk,
                                     .pline = pline_32_bnk,
                                     .vline = vline_32_bnk,
                                     .line = line_32_bnk,
                                     .calcofs = calcofs_32_bnk,
                                     .alpha_span = alpha_span_32_bnk};

void install(tpelrin& s, const depth_family& f) {
    s.proc_pp = f.pp;
    s.proc_ap = f.ap;
    s.proc_gp = f.gp;
    s.proc_addp = f.addp;
    s.proc_subp = f.subp;
    s.proc_hline = f.hline;
    s.proc_patternln = f.pline;
    s.proc_vline = f.vline;
    s.proc_line = f.line;
    s.mode.calcofs = f.calcofs;
    s.proc_alpha_span = f.alpha_span;
}

} // namespace

void set4lin(tpelrin& scrobj) {
    pl_image::fill_transfer_slots(scrobj, false);
    switch (scrobj.mode.bpp) {
    case 15:
        install(scrobj, family_15_lin);
        break;
    case 16:
        install(scrobj, family_16_lin);
        break;
    case 24:
        install(scrobj, family_24_lin);
        break;
    case 32:
        install(scrobj, family_32_lin);
        break;
    default:
        break;
    }
}

void set4bnk(tpelrin& scrobj) {
    pl_image::fill_transfer_slots(scrobj, true);
    switch (scrobj.mode.bpp) {
    case 15:
        install(scrobj, family_15_bnk);
        break;
    case 16:
        install(scrobj, family_16_bnk);
        break;
    case 32:
        install(scrobj, family_32_bnk);
        break;
    default:
        break; // no banked 24-bit family
    }
}

} // namespace pelrin
