// The records the video BIOS and the DPMI host exchange with the display driver: the real-mode
// register image and the VBE controller and mode information blocks (standard layouts).
#pragma once

#include <cstddef>
#include <cstdint>

namespace pelrin {

#pragma pack(push, 1)
struct trealregs {
    uint32_t RealEDI, RealESI, RealEBP, Reserved, RealEBX, RealEDX, RealECX, RealEAX;
    uint16_t RealFlags, RealES, RealDS, RealFS, RealGS, RealIP, RealCS, RealSP, RealSS;
};
static_assert(sizeof(trealregs) == 50);
static_assert(offsetof(trealregs, RealEAX) == 28 && offsetof(trealregs, RealES) == 34);

struct tvesainfo {
    char VESASignature[4];
    uint16_t VESAVersion;
    uint32_t OEMStringPtr;
    uint32_t Capabilities;
    uint32_t VideoModePtr; // real-mode far pointer: offset in the low word, segment in the high word
    uint16_t totalmemory;  // in 64 KiB units
    uint16_t OemSoftwareRev;
    uint32_t OemVendorNamePtr;
    uint32_t OemProductNamePtr;
    uint32_t OemProductRevPtr;
    uint8_t Reserved[222];
    uint8_t OemData[256];
};
static_assert(sizeof(tvesainfo) == 512);
static_assert(offsetof(tvesainfo, VideoModePtr) == 14 && offsetof(tvesainfo, totalmemory) == 18);

struct tmodeinfo {
    uint16_t ModeAttributes;
    uint8_t WinAAttributes;
    uint8_t WinBAttributes;
    uint16_t WinGranularity; // KiB
    uint16_t Winsize;        // KiB
    uint16_t WinASegment;
    uint16_t WinBSegment;
    uint32_t WinFuncPtr;
    uint16_t BytesPerScanLine;
    uint16_t XResolution;
    uint16_t YResolution;
    uint8_t XCharsize;
    uint8_t YCharsize;
    uint8_t NumberOfPlanes;
    uint8_t BitsPerPixel;
    uint8_t NumberOfBanks;
    uint8_t MemoryModel;
    uint8_t BankSize;
    uint8_t NumberOfImagePages;
    uint8_t Reserved1;
    uint8_t RedMaskSize, RedFieldPosition;
    uint8_t GreenMaskSize, GreenFieldPosition;
    uint8_t BlueMaskSize, BlueFieldPosition;
    uint8_t RsvdMaskSize, RsvdFieldPosition;
    uint8_t DirectColorModeInfo;
    uint32_t PhysBasePtr;
    uint32_t OffScreenMemOffset;
    uint16_t OffScreenMemSize;
    uint16_t LinBytesPerScanLine;
    uint8_t BnkNumberOfImagePages;
    uint8_t LinNumberOfImagePages;
    uint8_t LinRedMaskSize, LinRedFieldPosition;
    uint8_t LinGreenMaskSize, LinGreenFieldPosition;
    uint8_t LinBlueMaskSize, LinBlueFieldPosition;
    uint8_t LinRsvdMaskSize, LinRsvdFieldPosition;
    uint32_t MaxPixelClock;
    uint8_t Reserved2[190];
};
static_assert(sizeof(tmodeinfo) == 256);
static_assert(offsetof(tmodeinfo, BytesPerScanLine) == 16 && offsetof(tmodeinfo, BitsPerPixel) == 25);
static_assert(offsetof(tmodeinfo, RedMaskSize) == 31 && offsetof(tmodeinfo, PhysBasePtr) == 40);
#pragma pack(pop)

// Mode attribute bits of tmodeinfo.ModeAttributes.
constexpr uint16_t vbe_mode_supported = 0x01;
constexpr uint16_t vbe_mode_colour = 0x08;
constexpr uint16_t vbe_mode_graphics = 0x10;
constexpr uint16_t vbe_mode_lfb = 0x80;
// Window attribute bits.
constexpr uint8_t vbe_win_exists = 0x01;
constexpr uint8_t vbe_win_readable = 0x02;
constexpr uint8_t vbe_win_writable = 0x04;

} // namespace pelrin
