// Keeps the driver registry of one test to that test: the list, its counts, the active driver and
// the mode table come back as they were. Drivers registered meanwhile drop out of the list and
// their list nodes are released; the drivers themselves belong to whoever made them.
#pragma once

#include "pelrin/core/drivers.h"

namespace pelrin::test {

struct registry_scope {
    tdrvregistered* head = lastdrv.next;
    uint16_t registered = registeredgfxdrivers;
    uint16_t working = workinggfxdrivers;
    tgfxdriver* active = actdrv;
    tmodetable table = restab;

    registry_scope() = default;
    ~registry_scope() {
        // Registration only ever puts nodes in front of the head, so the newer ones come first.
        for (tdrvregistered* n = lastdrv.next; n && n != head;) {
            tdrvregistered* next = n->next;
            delete n;
            n = next;
        }
        lastdrv.next = head;
        registeredgfxdrivers = registered;
        workinggfxdrivers = working;
        actdrv = active;
        restab = table;
    }
    registry_scope(const registry_scope&) = delete;
    registry_scope& operator=(const registry_scope&) = delete;
};

} // namespace pelrin::test
