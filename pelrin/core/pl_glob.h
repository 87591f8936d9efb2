// The library's shared vocabulary: codes, flags, patterns, version, the scratch buffer, the error
// device and the small utility routines every unit uses.
#pragma once

#include <cstdint>
#include <string>

#include "pelrin/platform/newfrontier.h"

namespace pelrin {

// --- error codes: low byte indexes the message table, high nibble is the importance -------------
constexpr uint16_t errnoerror = 0x0000;
constexpr uint16_t errfilenotfound = 0x0001;
constexpr uint16_t errfalseformat = 0x1002;
constexpr uint16_t errfileerror = 0x1003;
constexpr uint16_t errfalseend = 0x1004;
constexpr uint16_t errnomem = 0x2005;
constexpr uint16_t errnodiskmem = 0x2006;
constexpr uint16_t errfalsebpp = 0x1007;
constexpr uint16_t errgenerror = 0x1008;
constexpr uint16_t errempty = 0x1009;
constexpr uint16_t errwrongsize = 0x000A;
constexpr uint16_t errtoolarge = 0x100B;
constexpr uint16_t errnotopen = 0x100C;
constexpr uint16_t errlocked = 0x100D;
constexpr uint16_t erralloc = 0x200E;
constexpr uint16_t errnodvsupport = 0x100F;
constexpr uint16_t errwriteerror = 0x1010;
constexpr uint16_t errdeverror = 0x1011;
constexpr uint16_t errdevnotfound = 0x1012;
constexpr uint16_t errnopal = 0x1013;
constexpr uint16_t errsmallbuffer = 0x1014;
constexpr uint16_t errrangeerror = 0x1015;
constexpr uint16_t errmaxerror = 0x15;

// --- display-driver results -----------------------------------------------------------------------
constexpr int32_t denoerror = 0;
constexpr int32_t defail = 1;
constexpr int32_t demdnotav = 2;
constexpr int32_t denosupport = 3;
constexpr int32_t denodrvsupp = 4;

// --- image flags -----------------------------------------------------------------------------------
constexpr int32_t imdefault = 0;
constexpr int32_t impalette = 0x00000001;
constexpr int32_t imsprite = 0x00000002;
constexpr int32_t imrle = 0x00000004;
constexpr int32_t imalpha = 0x00000008;
constexpr int32_t imswap = 0x00000010;
constexpr int32_t imgreyscale = 0x00000020;
constexpr int32_t imcursor = 0x00000100;
constexpr int32_t imlocked = 0x01000000;
constexpr int32_t imallpal = 0x02000000;
constexpr int32_t immulti = 0x04000000;
constexpr int32_t imidentical = 0x08000000;

// --- draw flags ------------------------------------------------------------------------------------
constexpr int32_t drdefault = 0;
constexpr int32_t dradd = 0x100;
constexpr int32_t drsub = 0x200;
constexpr int32_t drdither = 0x400;
constexpr int32_t drxor = 0x800;
constexpr int32_t dror = 0x1000;
constexpr int32_t drand = 0x2000;
constexpr int32_t drbilinear = 0x01000000;

// --- load flags ------------------------------------------------------------------------------------
constexpr int32_t lddefault = 0;
constexpr int32_t ldauto = 1;
constexpr int32_t ldalpha = 2;
constexpr int32_t lddither = 0x400;
constexpr int32_t ldhasalpha = 0x01000000;
constexpr int32_t ldallpal = 0x02000000;

// --- conversion flags ------------------------------------------------------------------------------
constexpr int32_t cnvdefault = 0;
constexpr int32_t cnvswap = 1;
constexpr int32_t cnvdither = 0x400;

// --- screen-mode request flags and mode attributes ----------------------------------------------
constexpr int32_t mdauto = 0;
constexpr int32_t mdbanked = 1;
constexpr int32_t mdnoaccel = 2;
constexpr int32_t mdbestfit = 4;

constexpr int32_t mdlinear = 1;
constexpr int32_t mdtwowin = 2;
constexpr int32_t mdgreyscale = 4;

// --- colour classes --------------------------------------------------------------------------------
constexpr int32_t clhi = 0x81;
constexpr int32_t cltrue = 0x82;
constexpr int32_t clhitrue = 0x84;
constexpr int32_t clhitrueno24 = 0x88;

// --- device kinds ----------------------------------------------------------------------------------
constexpr int32_t dvscreen = 1;
constexpr int32_t dvmemory = 2;
constexpr int32_t dvwindow = 4;

// --- display-driver capability bits ----------------------------------------------------------------
// cinterface
constexpr int32_t gdbanked = 1;
constexpr int32_t gdlinear = 2;
constexpr int32_t gdsetoffset = 4;
constexpr int32_t gdvwidth = 8;
constexpr int32_t gdrate = 0x10;
constexpr int32_t gdclear = 0x20;
constexpr int32_t gddac8bit = 0x40;
constexpr int32_t gdsavestate = 0x80;
// cclipping
constexpr int32_t gdcliprect = 1;
// cbitmapping
constexpr int32_t gdscale = 1;
constexpr int32_t gdblit = 2;
constexpr int32_t gdyuv2rgb = 4;
constexpr int32_t gdalphamap = 8;
// cprimitives
constexpr int32_t gdfrect = 1;
constexpr int32_t gdfcirlce = 2;
constexpr int32_t gdfellipse = 4;
constexpr int32_t gdcirlce = 8;
constexpr int32_t gdellpse = 0x10;
constexpr int32_t gdfstyle = 0x10000;
constexpr int32_t gdftransstyle = 0x20000;
constexpr int32_t gdfaddsub = 0x40000;
constexpr int32_t gdfalpha = 0x80000;
constexpr int32_t gdlinestyle = 0x01000000;
// cpolygons
constexpr int32_t gdpoly = 1;

// --- bus kinds (16-bit) ----------------------------------------------------------------------------
constexpr uint16_t cdbusunknown = 0;
constexpr uint16_t cdbusisa = 1;
constexpr uint16_t cdbuseisa = 2;
constexpr uint16_t cdbusmca = 3;
constexpr uint16_t cdbusvl = 4;
constexpr uint16_t cdbuspci = 5;
constexpr uint16_t cdbusagp = 6;

// --- processor extension bits ----------------------------------------------------------------------
constexpr int32_t cpummx = 1;
constexpr int32_t cpu3dn = 2;
// AVX2 with the operating system's support for its registers; used together with cpummx.
constexpr int32_t cpuavx2 = 4;

// --- fill, line and line-style flags ---------------------------------------------------------------
constexpr int32_t filldefault = 0;
constexpr int32_t fillsub = 0x01000000;
constexpr int32_t filladd = 0x02000000;
constexpr int32_t fillxor = 0x04000000;
constexpr int32_t fillantialias = 0x08000000;

constexpr int32_t lndefault = 0;
constexpr int32_t lnantialias = 1;

constexpr int32_t lnsdefault = int32_t(0xFFFFFFFFu);
constexpr int32_t lnsdotted = int32_t(0xCCCCCCCCu);
constexpr int32_t lnsdashed = int32_t(0xF8F8F8F8u);
constexpr int32_t lnscenter = int32_t(0xFC78FC78u);

// --- font and text flags ---------------------------------------------------------------------------
constexpr int32_t fnfixed = 1;
constexpr int32_t fnmulti = 2;
constexpr int32_t fnanimate = 4;
constexpr int32_t fnanipos = 8;
constexpr int32_t fnscaleable = 0x10;
constexpr int32_t fnvector = 0x20;
constexpr int32_t fnlocked = 0x01000000;

constexpr int32_t textleft = 0;
constexpr int32_t textright = 1;
constexpr int32_t textcentered = 2;
constexpr int32_t texttop = 0;
constexpr int32_t textbottom = 1;
constexpr int32_t textdefault = 0;
constexpr int32_t textunderline = 1;
constexpr int32_t textstrikeout = 2;
constexpr int32_t textantialias = 4;
constexpr int32_t textsub = 0x100;
constexpr int32_t textadd = 0x200;

// --- mode-setting flags reserved for the driver interface ------------------------------------------
constexpr int32_t svdefault = 0;
constexpr int32_t svinterlace = 0x100;
constexpr int32_t svsmallest = 0x200;

// --- other constants -------------------------------------------------------------------------------
constexpr uint32_t idimage = 0x726E6C50; // "Plnr"
constexpr uint32_t gfxbufsize = 0x20000;

#pragma pack(push, 1)
struct tpattern {
    uint8_t solid; // 1 for the solid pattern
    uint8_t rows[8];
};
#pragma pack(pop)
static_assert(sizeof(tpattern) == 9);

constexpr tpattern ptdefault{1, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
constexpr tpattern ptline{0, {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00}};
constexpr tpattern ptliteslash{0, {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}};
constexpr tpattern ptslash{0, {0x07, 0x0E, 0x1C, 0x38, 0x70, 0xE0, 0xC1, 0x83}};
constexpr tpattern ptbkslash{0, {0x07, 0x83, 0xC1, 0xE0, 0x70, 0x38, 0x1C, 0x0E}};
constexpr tpattern ptltbkslash{0, {0x5A, 0x2D, 0x96, 0x4B, 0xA5, 0xD2, 0x69, 0xB4}};
constexpr tpattern pthatch{0, {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88}};
constexpr tpattern ptxhatch{0, {0x18, 0x24, 0x42, 0x81, 0x81, 0x42, 0x24, 0x18}};
constexpr tpattern ptinterleave{0, {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33}};
constexpr tpattern ptwidedot{0, {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00}};
constexpr tpattern ptclosedot{0, {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00}};

inline constexpr const char* pl_versionstr = "PLN b2.0901.BP";
constexpr int32_t pl_versionnum = 0x200;
constexpr int32_t pl_versionsubnum = 0x901;

// --- the scratch buffer ----------------------------------------------------------------------------
extern constinit TSelector gfxbufsel;
extern constinit TSelOfs32 gfxbufptr;
extern constinit uint8_t* gfxbufptr32; // the same buffer as an ordinary pointer

// --- the error device ------------------------------------------------------------------------------
// A text device with a 128-character buffer. Writing to it (and every flush) switches the display
// to text mode, frames the text with "PLN -- application error" and "Quitting..." and ends the
// program with exit code 1.
struct plerror_device {
    static constexpr size_t buffer_size = 128;
    bool open = false;
    char buffer[buffer_size] = {};
    size_t used = 0;

    bool open_for(char mode); // 'w' only; anything else fails with I/O error 5
    int last_io_error = 0;
    void write(const std::string& text);   // whole write statement: buffers, flushes when full and at the end
    void writeln(const std::string& text); // ends the line with CR, LF
    void close() {}

  private:
    [[noreturn]] void flush();
};
extern constinit plerror_device plerror;

// --- utility routines ------------------------------------------------------------------------------
void swaplong(int32_t& a, int32_t& b);
void swapint(int16_t& a, int16_t& b);
void swapendian32(uint32_t& v);
std::string inttostr(int32_t v);
bool getbit(uint8_t value, uint8_t bit);
void waitretrace();
int32_t strtoint(const std::string& s);

// The stand-in PC hooks the error device needs: the text-mode switch and the retrace. The machine
// installs them at start-up; until then they do nothing.
using plain_hook = void (*)();
void set_textmode_hook(plain_hook h);
void set_retrace_hook(plain_hook h);

// The built-in system font, the font of every new surface: a record of the font unit
// (font/pl_font.h, which defines it and loads it at start-up in start_system_font).
struct tfont;
extern constinit tfont fnsystem;

void start_pl_glob();

} // namespace pelrin
