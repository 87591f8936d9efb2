/*
 * Drives a display through the VESA BIOS by simulating real-mode interrupt 0x10. Detection fills
 * vesainfo, from which mode listing and mode setup take the version, memory size and mode list
 * pointer, so it has to run first. Setup chooses a linear frame buffer or banked windows and fills
 * the surface's mode record; the bank procedures then rely on the shifter, twowins and lastbank
 * that a banked setup leaves behind. The start routine puts the procedures in the driver record
 * and registers it.
 */
#include "pelrin/drivers/drv_vesa.h"

#include <cstring>
#include <string>

#include "pelrin/core/pl_glob.h"
#include "pelrin/core/surfaces.h"
#include "pelrin/drivers/textscreen.h"
#include "pelrin/machine/conventional.h"
#include "pelrin/machine/video_bios.h"

namespace pelrin {

constinit tgfxdriver vbedriver{};
constinit tvesainfo vesainfo{};
// Holds the latest mode query: listing modes overwrites it just as setup does, so it describes the
// active mode only until the next listing.
constinit tmodeinfo modeinfo{};
constinit tmode* modeptr = nullptr;
constinit bool twowins = false;
constinit uint8_t shifter = 0;

namespace {

// Low byte 0x4F means the function is supported, high byte 0 that it succeeded.
constexpr uint16_t vbe_ok = 0x004F;

// The driver record as it stands before detection.
void initial_info(tdrvinfo& info) {
    info = tdrvinfo{};
    info.drvname.set("VBE 1.2+ Driver");
    info.drvversion = 54;
    info.drvsubversion = 2082;
    info.drvversionstr.set("0.36.0822");
    info.drvprod.set("Pelrin display drivers");
    info.copyright.set("Copyright the Pelrin developers");
    info.producer.set("VESA");
    info.capabilities.cinterface = gdbanked | gdsetoffset | gdvwidth;
    info.priority = 1;
}

// A conventional-memory transfer block for one BIOS call.
struct dos_block {
    TSelector sel = 0;
    uint16_t segment = 0;
    explicit dos_block(uint32_t bytes) {
        uint32_t r = GlobalDosAlloc(bytes);
        sel = TSelector(r);
        segment = uint16_t(r >> 16);
    }
    ~dos_block() {
        if (sel) GlobalDosFree(sel);
    }
    // Copying is barred because two owners would free the same selector twice.
    dos_block(const dos_block&) = delete;
    dos_block& operator=(const dos_block&) = delete;
};

// The BIOS reaches the record as ES:DI, here segment:0 of a temporary conventional-memory block.
// With copy_in the caller's bytes go in first, which the info call needs for its signature;
// otherwise the block is zeroed, so fields the BIOS leaves alone read as 0. The record is
// overwritten even when the BIOS reports failure; only a failed allocation leaves it untouched.
bool bios_info_call(uint16_t function, uint16_t mode, void* record, uint32_t bytes, bool copy_in) {
    dos_block block(bytes);
    if (!block.sel) return false;
    uint8_t* p = ptr48(ptr48_of(block.sel), bytes);
    if (copy_in)
        std::memcpy(p, record, bytes);
    else
        std::memset(p, 0, bytes);
    trealregs r{};
    r.RealEAX = function;
    r.RealECX = mode;
    r.RealES = block.segment;
    r.RealEDI = 0;
    intr32(0x10, r);
    std::memcpy(record, ptr48(ptr48_of(block.sel), bytes), bytes);
    return (r.RealEAX & 0xFFFF) == vbe_ok;
}

void set_window(uint16_t window, uint16_t position) {
    trealregs r{};
    r.RealEAX = 0x4F05;
    r.RealEBX = window;
    r.RealEDX = position;
    intr32(0x10, r);
}

void set_both_windows() {
    // Converts a 64 KiB bank number to window granularity units: with 4 KiB granularity shifter is
    // 4, so bank 3 becomes position 48, which is 192 KiB.
    uint16_t position = uint16_t(uint32_t(lastbank) << shifter);
    set_window(0, position);
    if (twowins) set_window(1, position);
}

uint32_t bit_length(uint32_t v) {
    uint32_t n = 0;
    while (v) ++n, v >>= 1;
    return n;
}

} // namespace

bool intr32(uint8_t intno, trealregs& regs) { return machine::simulate_realmode_int(intno, regs); }

bool getvesainfo(tvesainfo& info) { return bios_info_call(0x4F00, 0, &info, sizeof info, true); }

bool getmodeinfo(tmodeinfo& info, uint16_t mode) {
    return bios_info_call(0x4F01, mode, &info, sizeof info, false);
}

bool initvesamode(uint16_t mode, bool lfb) {
    trealregs r{};
    r.RealEAX = 0x4F02;
    // Bit 14 of the mode number asks the BIOS for the linear frame buffer.
    r.RealEBX = uint32_t(mode) + (lfb ? 0x4000 : 0);
    intr32(0x10, r);
    return (r.RealEAX & 0xFFFF) == vbe_ok;
}

uint16_t detect_vesa() {
    // Detection starts from the record as it was before any detection, so that running it again
    // on another card leaves nothing of the first one behind.
    initial_info(vbedriver.info);
    std::memset(&vesainfo, 0, sizeof vesainfo);
    // VBE2 on input asks for the version 2 form of the record; the BIOS replaces it with VESA,
    // which is what the check below expects.
    std::memcpy(vesainfo.VESASignature, "VBE2", 4);
    if (!getvesainfo(vesainfo)) return 0;
    if (std::memcmp(vesainfo.VESASignature, "VESA", 4) != 0 || vesainfo.VESAVersion < 0x102) return 0;
    tdrvinfo& info = vbedriver.info;
    // The major version is in the high byte and the minor in the low one, so 0x102 is shown as
    // 1.2.
    info.name.set(std::to_string(vesainfo.VESAVersion >> 8) + "." +
                  std::to_string(vesainfo.VESAVersion & 0xFF));
    info.rev = vesainfo.VESAVersion;
    info.memory = int32_t(uint32_t(vesainfo.totalmemory) * 65536);
    if (vesainfo.VESAVersion >= 0x200) info.capabilities.cinterface |= gdlinear;
    return 1;
}

void fillmodetable_vesa(tmodetable& table) {
    uint16_t list[512];
    // Entries that are not copied stay 0xFFFF, the end mark of the list, so a list cut short below
    // still ends.
    std::memset(list, 0xFF, sizeof list);
    // The list may lie anywhere in the first megabyte; only what is inside it is read.
    uint32_t at = machine::far_to_linear(vesainfo.VideoModePtr);
    // Rounded down to whole 16-bit entries: a list at 0xFFFFD has 3 bytes left, of which 2 are
    // read.
    uint32_t bytes = at >= 0x100000 ? 0 : std::min<uint32_t>(sizeof list, 0x100000 - at) & ~1u;
    if (bytes) std::memcpy(list, ptr48(TSelOfs32{at, LowMem}, bytes), bytes);
    for (tdepthtable& t : table.depth) t.avmodes = 0;
    const uint64_t memory = uint64_t(vesainfo.totalmemory) * 65536;
    for (uint16_t number : list) {
        if (number == 0xFFFF) break;
        tmodeinfo mi;
        if (!getmodeinfo(mi, number)) continue;
        modeinfo = mi;
        if (mi.MemoryModel == 0) continue;
        int d;
        switch (mi.BitsPerPixel) {
        case 8:
            d = 0;
            break;
        case 15:
        case 16:
            // Only 5- and 6-bit green channels are 15- and 16-bit colour.
            d = mi.GreenMaskSize == 5 ? 1 : mi.GreenMaskSize == 6 ? 2 : -1;
            break;
        case 24:
        case 32:
            // Eight reserved bits mean four-byte pixels, even if the BIOS reports 24 bits; setup
            // makes the same distinction when it sets bpp.
            d = mi.RsvdMaskSize == 8 ? 4 : 3;
            break;
        default:
            d = -1;
        }
        if (d < 0) continue;
        tdepthtable& t = table.depth[d];
        if (t.avmodes >= maxmodes_per_depth) continue;
        // At least one full page has to fit in video memory.
        if (uint64_t(mi.BytesPerScanLine) * mi.YResolution > memory) continue;
        // Bit 4 marks a graphics mode and bit 0 one the hardware supports; both are required.
        if (!(mi.ModeAttributes & 0x10) || !(mi.ModeAttributes & 0x01)) continue;
        t.mode[t.avmodes] = tmoderec{mi.XResolution, mi.YResolution, int32_t(number)};
        ++t.avmodes;
    }
}

uint16_t setupvideo_vesa(int32_t modenum, tmode& mode, int32_t flags) {
    // The mode is remembered once it is set, and forgotten when it closes: the record belongs to
    // a surface that may be gone by then.
    modeptr = nullptr;
    mode.mode = modenum;
    if (modenum == 0) return demdnotav;
    if (!getmodeinfo(modeinfo, uint16_t(modenum))) return defail;
    // Linear access needs a version 2 BIOS, no request for banking, the mode's linear attribute
    // and a physical address. If one is missing, setup uses banked windows.
    bool linear = vesainfo.VESAVersion >= 0x200 && !(flags & mdbanked) && (modeinfo.ModeAttributes & 0x80) &&
                  modeinfo.PhysBasePtr != 0;
    // Refused before the display is touched: a mode without lines, or a window granularity that
    // is no power of two up to 64 KiB, would give wrong addresses or a division by zero below.
    uint32_t gran = modeinfo.WinGranularity;
    if (modeinfo.BytesPerScanLine == 0 || modeinfo.YResolution == 0) return defail;
    if (!linear && (gran == 0 || gran > 64 || (gran & (gran - 1)) != 0)) return defail;
    if (linear) mode.flags |= mdlinear;
    mode.memsize = uint32_t(vesainfo.totalmemory) * 65536;

    trealregs r{};
    r.RealEAX = 0x0003;
    intr32(0x10, r);
    if (!initvesamode(uint16_t(modenum), linear)) return defail;

    if (linear) {
        uint32_t address = PhysicalAddressMapping(modeinfo.PhysBasePtr, mode.memsize);
        TSelector sel = address ? CreateDescriptor(address, mode.memsize) : 0;
        if (!sel) {
            // Without a way to the frame buffer the mode cannot be drawn on: leave it again.
            r = trealregs{};
            r.RealEAX = 0x0003;
            intr32(0x10, r);
            mode.flags &= ~mdlinear;
            return defail;
        }
        mode.linearptr = address;
        // Keeps the privilege level in bits 5 and 6 and makes the segment a present, writable data
        // segment.
        SetSegmentAccessRights(sel, uint16_t((GetSegmentAccessRights(sel) & 0xFF70) | 0x93));
        mode.writeptr = mode.readptr = sel;
    } else {
        // Attribute bit 1 means readable and bit 2 writable. If window A cannot do both, reads and
        // writes may go through different windows, so each bank change has to move both.
        bool a_rw = (modeinfo.WinAAttributes & 0x02) && (modeinfo.WinAAttributes & 0x04);
        twowins = !a_rw;
        if (twowins) mode.flags |= mdtwowin;
        if (modeinfo.WinBAttributes & 0x01) {
            // The order matters: window A is assigned after B and so wins wherever it has the
            // needed access.
            if (modeinfo.WinBAttributes & 0x04) mode.writeptr = GetRMSelector(modeinfo.WinBSegment);
            if (modeinfo.WinAAttributes & 0x04) mode.writeptr = GetRMSelector(modeinfo.WinASegment);
            if (modeinfo.WinBAttributes & 0x02) mode.readptr = GetRMSelector(modeinfo.WinBSegment);
            if (modeinfo.WinAAttributes & 0x02) mode.readptr = GetRMSelector(modeinfo.WinASegment);
        } else {
            mode.writeptr = mode.readptr = GetRMSelector(modeinfo.WinASegment);
        }
        // Matches no ordinary bank, so the first setbank reaches the BIOS instead of being skipped
        // as already set.
        lastbank = 0xFFFF;
        // Granularity 64 has bit length 7 and gives shift 0; granularity 1 gives 6. The earlier
        // check for a power of two up to 64 keeps this from going negative.
        shifter = uint8_t(7 - bit_length(gran));
    }

    mode.bpp = modeinfo.BitsPerPixel;
    if (modeinfo.GreenMaskSize == 5) mode.bpp = 15;
    if (modeinfo.RsvdMaskSize == 8 && mode.bpp == 24) mode.bpp = 32;
    mode.requiredlines = 0;
    mode.requiredmem = 0;
    // Rounds up to whole bytes, so 15 bits take 2.
    mode.pixel = (mode.bpp + 7u) / 8u;
    mode.resx = modeinfo.XResolution;
    mode.resy = modeinfo.YResolution;
    mode.bpl = modeinfo.BytesPerScanLine;
    // Last scan line that fits in memory: 4 MiB at 2048 bytes per line gives 2047. With 768
    // visible lines the page count below is 2.
    mode.lasty = int32_t(mode.memsize / mode.bpl) - 1;
    mode.numofpages = uint8_t(mode.memsize / (uint32_t(mode.resy) * mode.bpl));
    modeptr = &mode;
    return denoerror;
}

void closevideo_vesa(tmode& mode) {
    modeptr = nullptr;
    // Only the linear path created a descriptor of its own; banked selectors come from
    // GetRMSelector and are not freed here.
    if ((mode.flags & mdlinear) && mode.writeptr != 0) FreeDescriptor(mode.writeptr);
    trealregs r{};
    r.RealEAX = textscreen.mode & 0xFF;
    intr32(0x10, r);
}

void setbank_vesa(uint16_t bank) {
    if (bank == lastbank) return;
    lastbank = bank;
    set_both_windows();
}

// Steps from the remembered bank without comparing, so lastbank must match the window's real
// position beforehand.
void incbank_vesa() {
    ++lastbank;
    set_both_windows();
}

void decbank_vesa() {
    --lastbank;
    set_both_windows();
}

void setdisplaypos_vesa(uint16_t x, uint16_t y) {
    trealregs r{};
    r.RealEAX = 0x4F07;
    r.RealEBX = 0;
    r.RealECX = x;
    r.RealEDX = y;
    intr32(0x10, r);
}

// Returns the width in pixels that the BIOS granted, which may differ from the request, or 0 when
// no mode is set or the call fails.
uint16_t setvirtualscreenwidth_vesa(uint16_t width) {
    if (!modeptr || modeptr->pixel == 0) return 0;
    trealregs r{};
    r.RealEAX = 0x4F06;
    // Subfunction 2 takes the width in bytes and subfunction 0 in pixels: 1024 pixels of 2 bytes
    // are passed as 2048 or 1024. Both answer in bytes, hence the division at the end.
    if (modeptr->flags & mdlinear) {
        r.RealEBX = 2;
        r.RealECX = uint32_t(width) * modeptr->pixel;
    } else {
        r.RealEBX = 0;
        r.RealECX = width;
    }
    intr32(0x10, r);
    if ((r.RealEAX & 0xFFFF) != vbe_ok) return 0;
    return uint16_t((r.RealEBX & 0xFFFF) / modeptr->pixel);
}

void start_drv_vesa() {
    initial_info(vbedriver.info);
    tdrvprocs& p = vbedriver.proc;
    p = tdrvprocs{};
    p.detect = detect_vesa;
    p.fillmodetable = fillmodetable_vesa;
    p.setupvideo = setupvideo_vesa;
    p.closevideo = closevideo_vesa;
    p.setbank = setbank_vesa;
    p.incbank = incbank_vesa;
    p.decbank = decbank_vesa;
    p.setdisplaypos = setdisplaypos_vesa;
    p.setvirtualscreenwidth = setvirtualscreenwidth_vesa;
    // Registers the address of the global record, so later changes by detection show through the
    // same pointer.
    registergfxdriver(&vbedriver);
}

} // namespace pelrin
