// Display drivers: the driver record, the registry of drivers, the active driver and the table of
// available modes with its two searches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pelrin {

struct tmode; // pelrin/core/surfaces.h

#pragma pack(push, 1)
// A length-prefixed string of N bytes, the length byte included.
template <size_t N> struct pstring {
    uint8_t len = 0;
    char chars[N - 1] = {};

    std::string str() const { return std::string(chars, len < N - 1 ? len : N - 1); }
    void set(const std::string& s) {
        len = uint8_t(s.size() < N - 1 ? s.size() : N - 1);
        for (size_t i = 0; i < N - 1; ++i) chars[i] = i < len ? s[i] : '\0';
    }
};

struct tcapabilities {
    int32_t cinterface;
    int32_t cclipping;
    int32_t cbitmapping;
    int32_t cprimitives;
    int32_t cpolygons;
    uint8_t reserved[16];
};
static_assert(sizeof(tcapabilities) == 36);

struct tdrvinfo {
    pstring<32> drvname;
    uint16_t drvversion;
    uint16_t drvsubversion;
    pstring<12> drvversionstr;
    pstring<52> drvprod;
    pstring<52> copyright;
    pstring<32> producer;
    pstring<32> name;
    int32_t rev;
    int32_t subrev;
    tcapabilities capabilities;
    int32_t memory;
    int32_t linearaddress;
    uint16_t bustype;
    uint8_t priority;
    uint8_t reserved[16];
};
#pragma pack(pop)
static_assert(sizeof(tdrvinfo) == 287);
static_assert(offsetof(tdrvinfo, name) == 184);
static_assert(offsetof(tdrvinfo, capabilities) == 224);
static_assert(offsetof(tdrvinfo, priority) == 270);

#pragma pack(push, 1)
struct tmoderec {
    uint16_t resx;
    uint16_t resy;
    int32_t mode;
};
static_assert(sizeof(tmoderec) == 8);

constexpr int maxmodes_per_depth = 25;
struct tdepthtable {
    uint16_t avmodes;
    tmoderec mode[maxmodes_per_depth];
};
// Depth tables in the fixed order 8, 15, 16, 24, 32 bits.
struct tmodetable {
    tdepthtable depth[5];
};
#pragma pack(pop)

using detect_proc = uint16_t (*)();
using fillmodetable_proc = void (*)(tmodetable& table);
using setupvideo_proc = uint16_t (*)(int32_t modenum, tmode& mode, int32_t flags);
using closevideo_proc = void (*)(tmode& mode);
using fillrect_drv_proc = void (*)(int32_t x, int32_t y, int32_t sizex, int32_t sizey, uint32_t col,
                                   int32_t flags);
using setbank_drv_proc = void (*)(uint16_t bank);
using bankstep_drv_proc = void (*)();
using setdisplaypos_proc = void (*)(uint16_t x, uint16_t y);
using setvirtualscreenwidth_proc = uint16_t (*)(uint16_t width);
using driver_defined_proc = void (*)(); // slots whose arguments each driver defines

struct tdrvprocs {
    detect_proc detect = nullptr;
    fillmodetable_proc fillmodetable = nullptr;
    driver_defined_proc fillrefreshtable = nullptr;
    setupvideo_proc setupvideo = nullptr;
    closevideo_proc closevideo = nullptr;
    driver_defined_proc setclip = nullptr;
    driver_defined_proc setrefresh = nullptr;
    fillrect_drv_proc fillrect = nullptr;
    driver_defined_proc bitblit = nullptr;
    driver_defined_proc scale = nullptr;
    driver_defined_proc fillpoly = nullptr;
    driver_defined_proc clear = nullptr;
    setbank_drv_proc setbank = nullptr;
    bankstep_drv_proc incbank = nullptr;
    bankstep_drv_proc decbank = nullptr;
    setdisplaypos_proc setdisplaypos = nullptr;
    setvirtualscreenwidth_proc setvirtualscreenwidth = nullptr;
    driver_defined_proc savestate = nullptr;
    driver_defined_proc restorestate = nullptr;
    driver_defined_proc switchdacto8 = nullptr;
    void* reserved[32] = {};
};

struct tgfxdriver {
    tdrvinfo info;
    tdrvprocs proc;
};
using pgfxdriver = tgfxdriver*;

struct tdrvregistered {
    tgfxdriver* driver = nullptr;
    uint16_t detected = 0;
    tdrvregistered* next = nullptr;
};

// --- the registry ---------------------------------------------------------------------------------
extern constinit uint16_t registeredgfxdrivers;
extern constinit uint16_t workinggfxdrivers;
extern constinit tdrvregistered lastdrv; // list head; next is the most recently registered driver
extern constinit tgfxdriver* actdrv;     // nil until chosen
extern constinit tmodetable restab;

bool registergfxdriver(pgfxdriver driver);
bool getcurrentdriverinfo(tdrvinfo& info);

void modetable_sort(tmodetable& table);
int32_t modetable_mdauto(uint16_t resx, uint16_t resy, uint16_t bpp, tmodetable& table);
int32_t modetable_mdbestfit(uint16_t resx, uint16_t resy, uint16_t bpp, tmodetable& table);

// Walks the list from its head: the first detected driver keeps the place unless a later one has
// a strictly higher priority; with none detected, the first registered driver.
tgfxdriver* choose_active_driver();

// Runs every registered driver's detection again, recounts the working ones, chooses the active
// driver and refills and sorts the mode table: for a display that was rebuilt (tests rebuild the
// stand-in PC's card with other properties).
void redetect_gfxdrivers();

void pln_exit();

} // namespace pelrin
