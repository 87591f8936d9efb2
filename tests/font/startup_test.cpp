// Start-up of the system font: the record loaded right after the global unit, its failure report.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "pelrin/core/pl_glob.h"
#include "pelrin/font/pl_font.h"
#include "support/child.h"
#include "support/web_skip.h"

namespace pelrin {
namespace {

TEST(StartUp, SystemFontFailureEndsWithItsMessageAndCode) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    auto c = test::run_in_child([] {
        closefont(fnsystem); // loaded already by this program's start
        const uint32_t budget = set_memory_budget(0);
        set_memory_budget(budget);
        const uint32_t in_use = budget - MemAvail32();
        // Room for the scratch buffer and the stream's copy of the image, not for the font block.
        set_memory_budget(in_use + gfxbufsize + systemfont_bytes + 100);
        start_pl_glob();
        start_system_font(); // the step after it at start-up
        std::printf("not reached\n");
    });
    EXPECT_EQ(c.out, "\nError while loading system font: Out of memory\nQuitting...\n");
    EXPECT_EQ(c.exit_code, 1);
}

TEST(StartUp, SystemFontLoadsThroughAMemoryStream) {
    tfont f{};
    const uint32_t avail = MemAvail32();
    ASSERT_EQ(errnoerror, load_system_font(f));
    EXPECT_EQ(0, std::memcmp(&f, systemfont_image(), 76));
    EXPECT_EQ(0, std::memcmp(selbase(f.data), systemfont_image() + 128, 3584));
    EXPECT_EQ(errnoerror, closefont(f));
    EXPECT_EQ(avail, MemAvail32()) << "the stream's block is released";
    const uint32_t old = set_memory_budget(0);
    EXPECT_EQ(errnomem, load_system_font(f));
    set_memory_budget(old);
}

} // namespace
} // namespace pelrin
