/*
 * Opens a memory surface on a new image and checks that its font is the system font, whose data
 * must already be loaded.
 */
#include <gtest/gtest.h>

#include "pelrin/core/surfaces.h"
#include "pelrin/font/pl_font.h"

namespace pelrin {
namespace {

TEST(SurfaceFont, NewSurfacesStartWithTheSystemFont) {
    timage img{};
    ASSERT_EQ(openimage(img, 16, 16, 32, 0, 0), errnoerror);
    tplmem mem;
    ASSERT_TRUE(mem.init(img));
    EXPECT_EQ(mem.mode.font.font, &fnsystem);
    EXPECT_NE(fnsystem.data, 0); // loaded at start-up
    mem.close();
    closeimage(img);
}

} // namespace
} // namespace pelrin
