// The console: every byte to standard output as it stands, and the text screen as the video BIOS's
// teletype shows it (line ends, wrapping, scrolling, 25 or 50 rows, graphics modes left alone).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "machine/card_fixture.h"
#include "pelrin/core/failure.h"
#include "pelrin/core/pl_glob.h"
#include "pelrin/platform/exitproc.h"
#include "support/child.h"
#include "support/web_skip.h"

namespace pelrin {
namespace {

using namespace machine;
using test::int10;

// Row `y` of the text screen without its trailing blanks; '?' marks a cell whose attribute is not 7.
std::string screen_row(uint32_t y) {
    std::string s;
    const uint8_t* cell = lowmem() + text_memory + y * 160;
    for (int x = 0; x < 80; ++x) s.push_back(cell[2 * x + 1] == 0x07 ? char(cell[2 * x]) : '?');
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

// Describes the screen after the output: the cursor and every row that is not blank.
std::string screen_summary(uint32_t rows) {
    std::string s =
        "cursor " + std::to_string(lowmem()[bda_cursor]) + "," + std::to_string(lowmem()[bda_cursor + 1]);
    for (uint32_t y = 0; y < rows; ++y)
        if (const std::string r = screen_row(y); !r.empty()) s += " [" + std::to_string(y) + "]" + r;
    return s;
}

std::string lines(int from, int to) {
    std::string s;
    for (int i = from; i <= to; ++i) s += "L" + std::to_string(i) + "\n";
    return s;
}

TEST(Console, StandardOutputGetsTheBytesAndTheTextScreenShowsThem) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    struct {
        const char* what;
        std::string text;
        uint16_t font; // character set loaded first, 0 for the 25-row screen
        std::string screen;
    } cases[] = {
        {"CR LF", "ab\r\ncd", 0, "cursor 2,1 [0]ab [1]cd"},
        {"LF alone starts the line", "ab\ncd\n", 0, "cursor 0,2 [0]ab [1]cd"},
        {"LF CR of the failure text", "x\n\ry", 0, "cursor 1,1 [0]x [1]y"},
        {"CR overwrites", "abc\rX", 0, "cursor 1,0 [0]Xbc"},
        {"backspace, tab, bell", "ab\bc\td\a", 0, "cursor 9,0 [0]ac      d"},
        {"wrap at column 80", std::string(81, 'w'), 0, "cursor 1,1 [0]" + std::string(80, 'w') + " [1]w"},
        {"full line then LF leaves an empty line", std::string(80, 'f') + "\nz", 0,
         "cursor 1,2 [0]" + std::string(80, 'f') + " [2]z"},
        {"scrolls at the bottom row", lines(0, 25), 0,
         [] {
             std::string s = "cursor 0,24";
             for (int i = 2; i <= 25; ++i) s += " [" + std::to_string(i - 2) + "]L" + std::to_string(i);
             return s;
         }()},
        {"50 rows with the 8x8 set", lines(0, 50), 0x1112,
         [] {
             std::string s = "cursor 0,49";
             for (int i = 2; i <= 50; ++i) s += " [" + std::to_string(i - 2) + "]L" + std::to_string(i);
             return s;
         }()},
    };
    for (auto& c : cases) {
        auto r = test::run_in_child([&] {
            int10(0x0003);
            if (c.font) int10(c.font);
            console_write(c.text);
            std::fflush(stdout);
            std::printf("|%s", screen_summary(50).c_str());
        });
        EXPECT_EQ(r.exit_code, 0) << c.what;
        EXPECT_EQ(r.out, c.text + "|" + c.screen) << c.what;
    }
}

TEST(Console, AGraphicsModeKeepsTheTextScreenAndClearingBlanksIt) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    auto r = test::run_in_child([] {
        int10(0x0003);
        console_write("kept\n");
        int10(0x4F02, 0x111);
        console_write("only out\n");
        const std::string during = screen_summary(25);
        int10(0x0003 | 0x80); // back without clearing
        console_write("more");
        const std::string after = screen_summary(25);
        console_clear(); // standard output is a pipe: nothing goes there
        std::fflush(stdout);
        std::printf("|%s|%s|%s", during.c_str(), after.c_str(), screen_summary(25).c_str());
    });
    EXPECT_EQ(r.out, "kept\nonly out\nmore|cursor 0,1 [0]kept|cursor 4,0 [0]more|cursor 0,0");
}

// The failure procedure's report is on the text screen as well as on standard output.
TEST(Console, TheFailureReportReachesTheTextScreen) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    auto r = test::run_in_child([] {
        add_exit_proc([] {
            std::fflush(stdout);
            std::printf("|%s", screen_summary(25).c_str());
        });
        int10(0x4F02, 0x111); // a graphics mode: the report switches back to text
        check4fail_std(errnomem);
    });
    EXPECT_EQ(r.exit_code, 1);
    const std::string report =
        "PLN -- application error\nImportance: \n\rFatal\n\rOut of memory\r\nQuitting...\n";
    EXPECT_EQ(r.out, report +
                         "|cursor 0,5 [0]PLN -- application error [1]Importance: [2]Fatal [3]Out of memory "
                         "[4]Quitting...");
}

} // namespace
} // namespace pelrin
