/*
 * Keeps the linked list of registered graphics drivers, picks the active one and answers searches
 * in its mode table. Registration probes a driver and links it in but leaves actdrv and restab
 * alone; redetect_gfxdrivers then probes the whole list again, chooses by priority and refills and
 * sorts restab. The mode searches work on whatever table the caller passes, first settling on one
 * depth table and then scanning it for the first mode that fits.
 */
#include "pelrin/core/drivers.h"

#include <cstring>

#include "pelrin/core/pl_glob.h"

namespace pelrin {

constinit uint16_t registeredgfxdrivers = 0;
constinit uint16_t workinggfxdrivers = 0;
constinit tdrvregistered lastdrv{};
constinit tgfxdriver* actdrv = nullptr;
constinit tmodetable restab{};

bool registergfxdriver(pgfxdriver driver) {
    auto* node = new tdrvregistered; // list nodes live as long as the program
    node->driver = driver;
    node->detected = driver && driver->proc.detect ? driver->proc.detect() : 0;
    // lastdrv is only a list head: its next is the newest driver, and the oldest sits at the tail.
    node->next = lastdrv.next;
    lastdrv.next = node;
    if (node->detected > 0) ++workinggfxdrivers;
    ++registeredgfxdrivers;
    return true;
}

// On false, with no active driver, info is left untouched.
bool getcurrentdriverinfo(tdrvinfo& info) {
    if (!actdrv) return false;
    std::memcpy(&info, &actdrv->info, sizeof(tdrvinfo));
    return true;
}

namespace {

template <class Key> void exchange_sort(tdepthtable& t, Key key) {
    // avmodes may exceed the limit, so only the first maxmodes_per_depth entries are sorted;
    // first_fit applies the same cap.
    uint16_t n = t.avmodes > maxmodes_per_depth ? maxmodes_per_depth : t.avmodes;
    for (uint16_t j = 0; j < n; ++j)
        for (uint16_t k = j; k < n; ++k)
            if (key(t.mode[k]) < key(t.mode[j])) std::swap(t.mode[j], t.mode[k]);
}

int depth_index(uint16_t bpp) {
    switch (bpp) {
    case 8:
        return 0;
    case 15:
        return 1;
    case 16:
        return 2;
    case 24:
        return 3;
    case 32:
        return 4;
    }
    return -1;
}

using fits_fn = bool (*)(const tmoderec& m, uint16_t x, uint16_t y);
bool fits_exact(const tmoderec& m, uint16_t x, uint16_t y) { return m.resx == x && m.resy == y; }
bool fits_at_least(const tmoderec& m, uint16_t x, uint16_t y) { return m.resx >= x && m.resy >= y; }

int first_fit(const tdepthtable& t, uint16_t x, uint16_t y, fits_fn fits) {
    uint16_t n = t.avmodes > maxmodes_per_depth ? maxmodes_per_depth : t.avmodes;
    for (uint16_t i = 0; i < n; ++i)
        if (fits(t.mode[i], x, y)) return i;
    return -1;
}

// The depth table a request uses: a depth, or a colour class tried in its order.
int choose_table(uint16_t bpp, uint16_t x, uint16_t y, const tmodetable& table, fits_fn fits) {
    // Uses the same fit test as the final scan, so a class settles on a depth that can really
    // serve the size.
    auto has = [&](int d) { return first_fit(table.depth[d], x, y, fits) >= 0; };
    switch (bpp) {
    case 1:
    case 2:
    case 4:
    case 8:
        return 0;
    case 15:
    case 16:
    case 24:
    case 32:
        return depth_index(bpp);
    case clhi:
        // The last choice of a class is returned unchecked; if it has no fit either, search ends
        // with 0.
        return has(2) ? 2 : 1;
    case cltrue:
        if (has(4)) return 4;
        // Here 24 bits is taken when it lists any mode at all, fitting or not.
        return table.depth[3].avmodes > 0 ? 3 : 4;
    case clhitrue:
        if (has(4)) return 4;
        if (has(3)) return 3;
        if (has(2)) return 2;
        return 1;
    case clhitrueno24:
        if (has(4)) return 4;
        if (has(2)) return 2;
        return 1;
    }
    return -1;
}

// Returns the mode number, or 0 both for an unknown bpp and for no fitting mode.
int32_t search(uint16_t x, uint16_t y, uint16_t bpp, const tmodetable& table, fits_fn fits) {
    int d = choose_table(bpp, x, y, table, fits);
    if (d < 0) return 0;
    int i = first_fit(table.depth[d], x, y, fits);
    return i < 0 ? 0 : table.depth[d].mode[i].mode;
}

} // namespace

void modetable_sort(tmodetable& table) {
    for (tdepthtable& t : table.depth) {
        exchange_sort(t, [](const tmoderec& m) { return m.resx; });
        exchange_sort(t, [](const tmoderec& m) { return m.resy; });
    }
}

int32_t modetable_mdauto(uint16_t resx, uint16_t resy, uint16_t bpp, tmodetable& table) {
    return search(resx, resy, bpp, table, fits_exact);
}

// In a table ordered by modetable_sort, heights ascend, so the hit has the lowest height that
// fits.
int32_t modetable_mdbestfit(uint16_t resx, uint16_t resy, uint16_t bpp, tmodetable& table) {
    return search(resx, resy, bpp, table, fits_at_least);
}

tgfxdriver* choose_active_driver() {
    tdrvregistered* best = nullptr;
    tdrvregistered* last = nullptr;
    for (tdrvregistered* n = lastdrv.next; n; n = n->next) {
        last = n;
        if (n->detected == 0) continue;
        // The strict comparison keeps the first of equals, and the list runs from newest to
        // oldest, so of two detected drivers with priority 5 the later registered wins.
        if (!best || n->driver->info.priority > best->driver->info.priority) best = n;
    }
    if (best) return best->driver;
    // With nothing detected the tail is used, which is the first driver registered; an empty list
    // gives nullptr.
    return last ? last->driver : nullptr;
}

void redetect_gfxdrivers() {
    workinggfxdrivers = 0;
    for (tdrvregistered* n = lastdrv.next; n; n = n->next) {
        n->detected = n->driver->proc.detect ? n->driver->proc.detect() : 0;
        if (n->detected > 0) ++workinggfxdrivers;
    }
    // Must follow the loop, since the choice reads the fresh detected values.
    actdrv = choose_active_driver();
    // Cleared first so that no modes of the previous driver remain when the new one has no
    // fillmodetable.
    restab = tmodetable{};
    if (actdrv && actdrv->proc.fillmodetable) {
        actdrv->proc.fillmodetable(restab);
        modetable_sort(restab);
    }
}

} // namespace pelrin
