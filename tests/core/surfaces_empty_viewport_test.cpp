// An empty viewport (its right edge left of its left one, or its bottom above its top) takes no
// drawing at all: every operation returns at once, whatever its coordinates, on every surface kind.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/shapes_testing.h"
#include "pelrin/core/images.h"
#include "pelrin/font/pl_font.h"
#include "pelrin/image/pl_image.h"

namespace pelrin::test {
namespace {

// Runs a table of drawing closures against surfaces whose viewport is empty and requires that
// neither a byte nor the bank switch count changes. This type owns an image for the length of a
// scope; the test opens one in the surface's depth and one in another, and prepares the keyed
// image from the first. The closures refer to these images without owning them, so the images must
// outlive each table built from them.
struct opened_image {
    timage img{};
    opened_image(uint16_t w, uint16_t h, uint16_t bpp, int32_t flags) {
        // EXPECT is used because a gtest ASSERT returns from the function, which a constructor
        // does not allow.
        EXPECT_EQ(openimage(img, w, h, bpp, 1, flags), errnoerror);
        std::memset(selbase(img.data), 0x5A, uint32_t(img.size));
    }
    ~opened_image() { closeimage(img); }
};

struct drawing_call {
    const char* name;
    std::function<void(tpelrin&)> draw;
};

// Every drawing operation, near the viewport's corner and far away from it on every side.
std::vector<drawing_call> every_drawing_call(timage& same_depth, timage& other_depth, tkeyedimage& keyed) {
    // Static, so the captureless lambdas below can use both lists and the lists still exist when
    // the closures run after this function has returned.
    static const std::vector<shape_point> wild = {{INT32_MAX, INT32_MAX}, {INT32_MIN, -10}, {5, 5}},
                                          near = {{0, 0}, {3, 1}, {1, 4}};
    // Some shapes have every corner outside but still pass over the viewport's origin, such as the
    // line from (-100, 100) to (100, -100), so looking at the end points alone would not be enough
    // to reject them.
    std::vector<drawing_call> calls = {
        {"putpixel", [](tpelrin& s) { s.putpixel(0, 0, 0x1234); }},
        {"hline", [](tpelrin& s) { s.hline(-5, 0, 40, 0x1234); }},
        {"vline", [](tpelrin& s) { s.vline(0, -5, 40, 0x1234); }},
        {"line", [](tpelrin& s) { s.line(INT32_MAX, INT32_MAX, INT32_MIN, -10, 0x1234, 0); }},
        {"line through", [](tpelrin& s) { s.line(-100, 100, 100, -100, 0x1234, 0); }},
        {"line point", [](tpelrin& s) { s.line(0, 0, 0, 0, 0x1234, 0); }},
        {"antialiased line", [](tpelrin& s) { s.line(INT32_MIN, 3, INT32_MAX, 4, 0x1234, lnantialias); }},
        {"aaline", [](tpelrin& s) { s.aaline(-3, -3, 20, 20, 0x1234); }},
        {"fillrect", [](tpelrin& s) { s.fillrect(-40000, -40000, 40000, 40000, 0x1234, 0); }},
        {"fillrect xor",
         [](tpelrin& s) { s.fillrect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0x1234, fillxor); }},
        {"fillrect add", [](tpelrin& s) { s.fillrect(0, 0, 3, 3, 0x1234, filladd); }},
        {"circle", [](tpelrin& s) { s.circle(0, 0, 5, 0x1234, 0); }},
        {"fill_circle", [](tpelrin& s) { s.fill_circle(2, 2, 30, 0x1234, 0); }},
        {"ellipse", [](tpelrin& s) { s.ellipse(0, 0, 5, 3, 0x1234, 0); }},
        {"fill_ellipse", [](tpelrin& s) { s.fill_ellipse(0, 0, 30, 20, 0x1234, alpha_fill(128)); }},
        {"aa_circle", [](tpelrin& s) { s.aa_circle(1, 1, 6, 0x1234); }},
        {"polyline", [](tpelrin& s) { s.polyline(wild, 0x1234, 0); }},
        {"polygon", [](tpelrin& s) { s.polygon(near, 0x1234, lnantialias); }},
        {"fill_polygon", [](tpelrin& s) { s.fill_polygon(wild, 0x1234, 0); }},
        {"fill_triangle", [](tpelrin& s) { s.fill_triangle(-50, -50, 50, -10, 0, 60, 0x1234, 0); }},
        {"flood_fill", [](tpelrin& s) { s.flood_fill(0, 0, 0x1234, 0); }},
        {"flood_fill far", [](tpelrin& s) { s.flood_fill(-1, -1, 0x1234, fillxor); }},
        {"sysfont", [](tpelrin& s) { sysfont.write(s, 0, 0, "Hello", 0x1234); }},
    };
    for (timage* im : {&same_depth, &other_depth}) {
        // The pointer is captured by value, since im itself is gone after the loop while the image
        // it points to belongs to the caller.
        calls.push_back({"draw", [im](tpelrin& s) { s.draw(-2, -2, *im, drdefault); }});
        calls.push_back({"draw add", [im](tpelrin& s) { s.draw(0, 0, *im, dradd); }});
        // A surface without a proc_scale skips the call, so this entry then passes without testing
        // anything.
        calls.push_back({"scaled draw", [im](tpelrin& s) {
                             if (s.proc_scale) s.proc_scale(-7, -7, 40, 30, *im, 0, s.mode);
                         }});
    }
    calls.push_back({"draw_keyed", [&keyed](tpelrin& s) { draw_keyed(s, 0, 0, keyed); }});
    return calls;
}

TEST(EmptyViewport, EveryOperationLeavesTheSurfaceAsItWas) {
    // Cut to a 10x10 surface: wholly inverted, no column, no row, and empty at the far corner.
    const tviewport empties[] = {{8, 8, -1, -1}, {5, 2, 4, 9}, {2, 5, 9, 4}, {9, 9, 8, 8}, {0, 0, -1, -1}};
    for (const surface_kind& k : every_surface_kind()) {
        // The second image always differs in depth from the surface: 16 bits on a 32-bit one, 32
        // bits on the rest.
        opened_image same(6, 5, k.bpp, 0), other(6, 5, k.bpp == 32 ? 16 : 32, 0);
        tkeyedimage keyed;
        ASSERT_TRUE(prepare_keyed(keyed, same.img, 0));
        for (const tviewport& v : empties) {
            shape_rig rig(k.bpp, 10, 10, k.banked, int16_t(v.x1), int16_t(v.y1), int16_t(v.x2),
                          int16_t(v.y2));
            // Makes sure the viewport really came out empty, as otherwise the calls below could
            // rightly draw.
            ASSERT_TRUE(rig.s().maxx < 0 || rig.s().maxy < 0);
            const std::vector<uint8_t> before = rig.r.snapshot();
            // Read after the rig is built and the snapshot taken, so bank switches made by that
            // setup are not held against the drawing calls.
            const uint32_t switches = rig.r.switches();
            for (const drawing_call& c : every_drawing_call(same.img, other.img, keyed)) {
                c.draw(rig.s());
                const std::string where = kind_name(k) + " viewport (" + std::to_string(v.x1) + ", " +
                                          std::to_string(v.y1) + ")-(" + std::to_string(v.x2) + ", " +
                                          std::to_string(v.y2) + "): " + c.name;
                // Stops at the first change, because before is never renewed and every later call
                // would fail along with the guilty one.
                ASSERT_EQ(rig.r.snapshot(), before) << where;
                EXPECT_EQ(rig.r.switches(), switches) << where << " mapped a bank";
            }
            // Nothing to read back: the image record is left as it was.
            timage got{};
            rig.s().get(-5, -5, 20, 20, got);
            // EXPECT rather than ASSERT, so that closeimage still runs if an image was opened
            // after all.
            EXPECT_FALSE(image_opened(got)) << kind_name(k);
            closeimage(got);
        }
    }
}

} // namespace
} // namespace pelrin::test
