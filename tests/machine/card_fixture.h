// Helpers for tests that talk to the stand-in PC: BIOS calls by register and cards built for a test.
#pragma once

#include <cstdint>
#include <cstring>

#include "pelrin/core/drivers.h"
#include "pelrin/machine/machine.h"

namespace pelrin::test {

inline trealregs int10(uint32_t eax, uint32_t ebx = 0, uint32_t ecx = 0, uint32_t edx = 0, uint16_t es = 0,
                       uint32_t edi = 0) {
    trealregs r{};
    r.RealEAX = eax;
    r.RealEBX = ebx;
    r.RealECX = ecx;
    r.RealEDX = edx;
    r.RealES = es;
    r.RealEDI = edi;
    machine::simulate_realmode_int(0x10, r);
    return r;
}

inline uint16_t ax(const trealregs& r) { return uint16_t(r.RealEAX); }

// Builds the card for one test and runs driver detection again; the card before it comes back after.
struct card_scope {
    machine::card_config was = machine::card();
    explicit card_scope(const machine::card_config& c) {
        machine::configure_card(c);
        machine::bios_set_text_mode(true);
        redetect_gfxdrivers();
    }
    ~card_scope() {
        machine::configure_card(was);
        machine::bios_set_text_mode(true);
        redetect_gfxdrivers();
    }
    card_scope(const card_scope&) = delete;
    card_scope& operator=(const card_scope&) = delete;
};

// A card with just the given modes.
inline machine::card_config card_with(std::initializer_list<machine::vbe_mode> modes) {
    machine::card_config c = machine::default_card();
    c.modes.assign(modes.begin(), modes.end());
    return c;
}

} // namespace pelrin::test
