// The colour packing procedures of a surface, chosen by its depth.
#include "pelrin/colour/pl_col.h"
#include "pelrin/core/surfaces.h"

namespace pelrin {

void set_colour_procs(tpelrin& s) {
    switch (s.mode.bpp) {
    case 15:
        s.rgb = rgb_15, s.dergb = dergb_15;
        break;
    case 16:
        s.rgb = rgb_16, s.dergb = dergb_16;
        break;
    case 24:
    case 32:
        s.rgb = rgb_2432, s.dergb = dergb_2432;
        break;
    default:
        break;
    }
}

} // namespace pelrin
