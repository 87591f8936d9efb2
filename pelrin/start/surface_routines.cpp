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

// families[depth][banked], depths 15, 16, 24 and 32: the per-depth driver routines under their
// names; 15 and 16 bits share every routine that only moves storage.
constexpr depth_family families[4][2] = {
    {
        {.pp = pp_1516_lin,
         .ap = ap_15_lin,
         .gp = gp_1516_lin,
         .addp = addp_15_lin,
         .subp = subp_15_lin,
         .hline = hline_1516_lin,
         .pline = pline_1516_lin,
         .vline = vline_1516_lin,
         .line = line_1516_lin,
         .calcofs = calcofs_1516_lin,
         .alpha_span = alpha_span_15_lin},
        {.pp = pp_1516_bnk,
         .ap = ap_15_bnk,
         .gp = gp_1516_bnk,
         .addp = addp_15_bnk,
         .subp = subp_15_bnk,
         .hline = hline_1516_bnk,
         .pline = pline_1516_bnk,
         .vline = vline_1516_bnk,
         .line = line_1516_bnk,
         .calcofs = calcofs_1516_bnk,
         .alpha_span = alpha_span_15_bnk},
    },
    {
        {.pp = pp_1516_lin,
         .ap = ap_16_lin,
         .gp = gp_1516_lin,
         .addp = addp_16_lin,
         .subp = subp_16_lin,
         .hline = hline_1516_lin,
         .pline = pline_1516_lin,
         .vline = vline_1516_lin,
         .line = line_1516_lin,
         .calcofs = calcofs_1516_lin,
         .alpha_span = alpha_span_16_lin},
        {.pp = pp_1516_bnk,
         .ap = ap_16_bnk,
         .gp = gp_1516_bnk,
         .addp = addp_16_bnk,
         .subp = subp_16_bnk,
         .hline = hline_1516_bnk,
         .pline = pline_1516_bnk,
         .vline = vline_1516_bnk,
         .line = line_1516_bnk,
         .calcofs = calcofs_1516_bnk,
         .alpha_span = alpha_span_16_bnk},
    },
    {
        {.pp = pp_24_lin,
         .ap = ap_24_lin,
         .gp = gp_24_lin,
         .addp = addp_24_lin,
         .subp = subp_24_lin,
         .hline = hline_24_lin,
         .pline = pline_24_lin,
         .vline = vline_24_lin,
         .line = line_24_lin,
         .calcofs = calcofs_24_lin,
         .alpha_span = alpha_span_24_lin},
        {}, // no banked 24-bit family
    },
    {
        {.pp = pp_32_lin,
         .ap = ap_32_lin,
         .gp = gp_32_lin,
         .addp = addp_32_lin,
         .subp = subp_32_lin,
         .hline = hline_32_lin,
         .pline = pline_32_lin,
         .vline = vline_32_lin,
         .line = line_32_lin,
         .calcofs = calcofs_32_lin,
         .alpha_span = alpha_span_32_lin},
        {.pp = pp_32_bnk,
         .ap = ap_32_bnk,
         .gp = gp_32_bnk,
         .addp = addp_32_bnk,
         .subp = subp_32_bnk,
         .hline = hline_32_bnk,
         .pline = pline_32_bnk,
         .vline = vline_32_bnk,
         .line = line_32_bnk,
         .calcofs = calcofs_32_bnk,
         .alpha_span = alpha_span_32_bnk},
    },
};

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

// The image-transfer slots, then the family of the surface's depth and addressing (none for
// other depths).
void set_family(tpelrin& s, bool banked) {
    pl_image::fill_transfer_slots(s, banked);
    const uint16_t bpp = s.mode.bpp;
    const int d = bpp == 15 ? 0 : bpp == 16 ? 1 : bpp == 24 ? 2 : bpp == 32 ? 3 : -1;
    if (d >= 0 && families[d][banked].pp) install(s, families[d][banked]);
}

} // namespace

void set4lin(tpelrin& scrobj) { set_family(scrobj, false); }
void set4bnk(tpelrin& scrobj) { set_family(scrobj, true); }

} // namespace pelrin
