// Fails a test that leaves the library's global state changed for the tests after it: the driver
// registry and mode table, the processor variants, the card, the display back end and a
// grabbed text screen. Test programs run every test in one process when started by hand, so a
// test that changes such state must put it back (the scopes in tests/support do).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pelrin/core/drivers.h"
#include "pelrin/core/switching.h"
#include "pelrin/drivers/textscreen.h"
#include "pelrin/machine/card.h"
#include "pelrin/machine/display.h"
#include "support/routine_tables.h"

namespace pelrin::test {

struct global_state {
    tdrvregistered* drivers = nullptr;
    uint16_t registered = 0, working = 0;
    tgfxdriver* active = nullptr;
    tmodetable table{};
    int32_t ext = 0;
    std::vector<uint8_t> slots; // every switchable slot of every unit's table, byte for byte
    bool vbe = false;
    uint16_t vbe_version = 0, granularity = 0;
    bool strict = false;
    uint32_t lfb = 0;
    size_t modes = 0;
    bool text_grabbed = false;
    std::string display;

    static global_state now() {
        global_state s;
        s.drivers = lastdrv.next;
        s.registered = registeredgfxdrivers;
        s.working = workinggfxdrivers;
        s.active = actdrv;
        s.table = restab;
        s.ext = cpuext;
        for_each_switchable([&](const auto& entry) {
            const auto* p = reinterpret_cast<const uint8_t*>(entry.slot);
            s.slots.insert(s.slots.end(), p, p + sizeof *entry.slot);
        });
        const machine::card_config& c = machine::card();
        s.vbe = c.vbe_present;
        s.vbe_version = c.vbe_version;
        s.granularity = c.granularity_kib;
        s.strict = c.strict_windows;
        s.lfb = c.lfb_address;
        s.modes = c.modes.size();
        s.text_grabbed = textscreen.grabbed;
        s.display = machine::display_name();
        return s;
    }

    // What differs from `before`, "" when nothing does.
    std::string changes_since(const global_state& before) const {
        std::string out;
        auto note = [&](bool changed, const char* what) {
            if (changed) out += std::string(out.empty() ? "" : ", ") + what;
        };
        note(drivers != before.drivers || registered != before.registered || working != before.working,
             "driver registry");
        note(active != before.active, "active driver");
        note(std::memcmp(&table, &before.table, sizeof table) != 0, "mode table");
        note(ext != before.ext, "cpuext");
        note(slots != before.slots, "processor variants");
        note(vbe != before.vbe || vbe_version != before.vbe_version || granularity != before.granularity ||
                 strict != before.strict || lfb != before.lfb || modes != before.modes,
             "card");
        note(text_grabbed != before.text_grabbed, "grabbed text screen");
        note(display != before.display, "display back end");
        return out;
    }
};

// A test event listener: it notes the state when a test starts and adds a failure to the test
// when the state differs at its end (end events reach it before the result is printed).
class state_guard : public ::testing::EmptyTestEventListener {
    global_state before;
    void OnTestStart(const ::testing::TestInfo&) override { before = global_state::now(); }
    void OnTestEnd(const ::testing::TestInfo& info) override {
        if (info.result()->Skipped()) return;
        const std::string changed = global_state::now().changes_since(before);
        if (!changed.empty()) ADD_FAILURE() << "the test left global state changed: " << changed;
    }
};

} // namespace pelrin::test
