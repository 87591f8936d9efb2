/*
 * Opens a video mode through the active display driver and binds the surface to it, undoing each
 * step when a later one fails. The text screen is saved before the mode is set; failures up to
 * that point discard the copy, later ones and close() put it back. In between, the drawing slots
 * are filled by addressing, linear or banked.
 */
#include "pelrin/start/screen.h"

#include "pelrin/core/drivers.h"
#include "pelrin/drivers/textscreen.h"

namespace pelrin {

namespace {
bool known_depth(uint8_t bpp) {
    switch (bpp) {
    case 15:
    case 16:
    case 24:
    case 32:
    case clhi:
    case cltrue:
    case clhitrue:
    case clhitrueno24:
        return true;
    }
    return false;
}
} // namespace

bool tplscreen::init(int32_t xres, int32_t yres, int32_t bpp, int32_t flags) {
    if (workinggfxdrivers == 0 || bpp == 8 || !actdrv) return false;
    // Closing first restores the text screen, so the save below does not run with this surface's
    // old mode still set. The refusals above leave an open mode untouched.
    if (mode_open) close();
    clear_fields();
    pagewait = false;
    mode.device = uint8_t(dvscreen);
    mode.flags = 0;
    textscreen_get();
    // Every failure before the mode is set keeps the text screen as it is, so the saved copy goes:
    // a later screen would otherwise restore this stale copy.
    if (bpp == 24 && !(actdrv->info.capabilities.cinterface & gdlinear)) return textscreen_discard(), false;
    if (!known_depth(uint8_t(bpp))) return textscreen_discard(), false;
    int32_t found = (flags & mdbestfit)
                        ? modetable_mdbestfit(uint16_t(xres), uint16_t(yres), uint16_t(bpp), restab)
                        : modetable_mdauto(uint16_t(xres), uint16_t(yres), uint16_t(bpp), restab);
    if (found == 0) return textscreen_discard(), false;
    if (!actdrv->proc.setupvideo || actdrv->proc.setupvideo(found, mode, flags) != denoerror) {
        textscreen_discard();
        return false;
    }
    auto undo = [&] {
        if (actdrv->proc.closevideo) actdrv->proc.closevideo(mode);
        textscreen_put();
        clear_fields();
        return false;
    };
    bool linear = (mode.flags & mdlinear) != 0;
    if (mode.bpp == 24 && !linear) return undo();
    // Taken from the mode, not the request; corners are inclusive, so 640x480 gives 639 and 479.
    setviewport(*this, 0, 0, int16_t(mode.resx - 1), int16_t(mode.resy - 1));
    if (linear) {
        set4lin(*this);
    } else {
        set4bnk(*this);
        setbank = actdrv->proc.setbank;
        decbank = actdrv->proc.decbank;
        incbank = actdrv->proc.incbank;
    }
    // A slot goes to the driver only if its capability bit is set; otherwise it stays as it was.
    if (!(flags & mdnoaccel)) {
        if (actdrv->info.capabilities.cbitmapping & gdblit) proc_bitblit = actdrv->proc.bitblit;
        if (actdrv->info.capabilities.cprimitives & gdfrect) proc_fillrect = actdrv->proc.fillrect;
        if (actdrv->info.capabilities.cinterface & gdclear) proc_clear = actdrv->proc.clear;
    }
    pagewait = true;
    mode_open = true;
    if (!tpelrin::init()) {
        // Cleared so that a later close() or the destructor does not close the mode again after
        // undo.
        mode_open = false;
        pagewait = false;
        return undo();
    }
    return true;
}

void tplscreen::close() {
    if (!mode_open) return;
    tpelrin::close();
    mode_open = false;
    if (actdrv && actdrv->proc.closevideo) actdrv->proc.closevideo(mode);
    textscreen_put();
}

} // namespace pelrin
